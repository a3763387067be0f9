#pragma once

#include "platform/DelegateLifetime.h"

// What the queue controller asks of the connection manager, which
// implements it; the engine wires it in at start-up and the queue holds it
// weakly.
class QueueConnectionsInterface : public DelegateLifetime
{
public:
    // Whether only backup servers are usable, so that a backup server may
    // take any article. Called on connection threads under the queue's
    // `arrayLock`: it must take no lock of the connection manager, whose
    // own lock comes before the queue's. An atomic read.
    virtual bool onlyBackupServersConfigured() = 0;
    // Bytes per second over the last seconds. Main thread, once a second.
    virtual double getAverageBandwidthUsedPerSecond() = 0;
};
