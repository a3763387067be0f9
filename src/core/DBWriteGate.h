#pragma once

#include <QString>

class QRecursiveMutex;

// One write at a time to a store file within this program, whichever
// connection and thread makes it.
//
// SQLite lets a connection that finds the file's write lock taken wait its
// busy time-out and then fails the write. That suits another program holding
// the file for a moment; it does not suit this program's own writers of the
// same file, one of which may hold the lock while a busy disk takes seconds
// to sync (a checkpoint beginning the log again): a save arriving meanwhile
// would be lost and reported as locked by another program. Every write of a
// store here passes this gate first and waits its turn for as long as the
// write before it takes; what SQLite still finds locked is then held by
// another program.
//
// Recursive: a write may run another (a vacuum after a replace) on the same
// thread.
class DBWriteGate
{
public:
    enum class Wait {
        UntilFree, // a write: waits for the one running
        IfFree,    // work that may be left undone: held only if free now
    };

    explicit DBWriteGate(const QString& path, Wait wait = Wait::UntilFree);
    ~DBWriteGate();
    DBWriteGate(const DBWriteGate&) = delete;
    DBWriteGate& operator=(const DBWriteGate&) = delete;

    bool isHeld() const { return mutex_ != nullptr; }

    // How many writes of `path` are waiting at the gate now.
    static int waiting(const QString& path);

private:
    QRecursiveMutex* mutex_ = nullptr;
};
