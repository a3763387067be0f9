#pragma once

#include "platform/DelegateLifetime.h"
#include "queue/model/CleanupItem.h"

#include <QList>

// What the job's clean-up step asks of the user's clean-up patterns
// (CleanupItemsController implements it). The queue holds it weakly;
// src/engine wires it.
class CleanupPatternsInterface : public DelegateLifetime
{
public:
    // A copy of the patterns in the user's order. Any thread: the list is
    // copied under its own lock, so a clean-up in progress works on the
    // patterns as they were when it began.
    virtual QList<CleanupItem> arrayCleanupItems() const = 0;
};
