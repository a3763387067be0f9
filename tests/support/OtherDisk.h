#pragma once

#include <QString>
#include <QTemporaryDir>

// A folder on another file system than the test's own, for moves that must
// copy (EXDEV); /dev/shm is a tmpfs on the machines the tests run on.
class OtherDisk
{
public:
    // Whether the folder was made, on another file system than `path`.
    bool usableFor(const QString& path) const;
    QString path() const { return dir_.path(); }
    QString at(const QString& relative) const;

private:
    QTemporaryDir dir_{QStringLiteral("/dev/shm/binorama-test-XXXXXX")};
};
