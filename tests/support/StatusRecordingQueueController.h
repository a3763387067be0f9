#pragma once

#include "queue/QueueController.h"

#include <QHash>
#include <QList>

#include <functional>

// The real scheduler, also noting every job code it is told of, so that a
// test can see the status a job entered even after the state machine has
// moved it on.
class StatusRecordingQueueController : public QueueController
{
public:
    void statusChangedForQueueObject(const QueuePtr& queue, qint64 fromValue, qint64 toValue) override
    {
        if (queue) seen_[queue->title()].append(toValue);
        if (queue && onJobStatus) onJobStatus(queue, toValue);
        QueueController::statusChangedForQueueObject(queue, fromValue, toValue);
    }
    // Told of each job code before the scheduler's handler runs: a test
    // stores the queue there, as a run killed at that step left it.
    std::function<void(const QueuePtr& job, qint64 status)> onJobStatus;
    void statusChangedForFilepart(const QueuePtr& filepart, qint64 fromValue, qint64 toValue) override
    {
        if (filepart) partsSeen_[filepart.get()].append(toValue);
        QueueController::statusChangedForFilepart(filepart, fromValue, toValue);
    }

    // Codes in the order they were reported, for the job of `title`.
    QList<qint64> statusesOf(const QString& title) const { return seen_.value(title); }
    // Codes in the order they were reported, for the file part `filepart`.
    QList<qint64> statusesOfFilepart(const QueuePtr& filepart) const { return partsSeen_.value(filepart.get()); }

private:
    QHash<QString, QList<qint64>> seen_;
    QHash<const Queue*, QList<qint64>> partsSeen_;
};
