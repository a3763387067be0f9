#pragma once

#include "queue/model/QueueObjectDelegate.h"

#include <QList>
#include <QString>

#include <optional>

// What a file-list reply of the search service gave for one job. A failed
// request, or a reply that reported an error, is an error (the job may ask
// again), never an empty list received.
struct ChildQueryResult
{
    // The file parts in reply order; empty on an error.
    QList<QueuePtr> contentArray;
    std::optional<QString> error;

    bool failed() const { return error.has_value(); }
};
