/*
 * Creates the lifetime token whose weak copies tell items that the delegate is gone, and gives
 * each callback an empty default body.
 */
#include "queue/model/QueueObjectDelegate.h"

QueueObjectDelegate::QueueObjectDelegate() : token_(std::make_shared<char>(0))
{}

QueueObjectDelegate::~QueueObjectDelegate() = default;

void QueueObjectDelegate::statusChangedForQueueObject(const QueuePtr&, qint64, qint64)
{}

void QueueObjectDelegate::statusChangedForFilepart(const QueuePtr&, qint64, qint64)
{}

void QueueObjectDelegate::shouldPauseChangedForQueueObject(const QueuePtr&)
{}

void QueueObjectDelegate::pauseChangedForQueueObject(const QueuePtr&)
{}
