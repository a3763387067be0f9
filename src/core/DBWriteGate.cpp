#include "core/DBWriteGate.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <atomic>
#include <memory>

namespace {

struct Gate
{
    QRecursiveMutex mutex;
    std::atomic<int> waiting{0};
};

// One gate per store file for the whole run: a program has a few dozen
// store files at most (one index per download folder used).
Gate& gateFor(const QString& path)
{
    static QMutex registryLock;
    static QHash<QString, std::shared_ptr<Gate>> gates;
    QMutexLocker locker(&registryLock);
    std::shared_ptr<Gate>& gate = gates[path];
    if (!gate) gate = std::make_shared<Gate>();
    return *gate;
}

} // namespace

DBWriteGate::DBWriteGate(const QString& path, Wait wait)
{
    if (path.isEmpty()) return;
    Gate& gate = gateFor(path);
    if (gate.mutex.tryLock()) {
        mutex_ = &gate.mutex;
        return;
    }
    if (wait == Wait::IfFree) return;
    ++gate.waiting;
    gate.mutex.lock();
    --gate.waiting;
    mutex_ = &gate.mutex;
}

DBWriteGate::~DBWriteGate()
{
    if (mutex_) mutex_->unlock();
}

int DBWriteGate::waiting(const QString& path)
{
    return gateFor(path).waiting.load();
}
