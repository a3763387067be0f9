#pragma once

#include <QString>

// One file (or folder) made read-only in place for one test by a read-only
// bind mount of itself: writes to it fail with EROFS, for root too, while
// the folder around it stays writable. Needs root (and a kernel that lets
// this process mount); isMounted() says whether it worked. Unmounted when
// destroyed.
class ReadOnlyBindMount
{
public:
    explicit ReadOnlyBindMount(const QString& path);
    ~ReadOnlyBindMount();
    ReadOnlyBindMount(const ReadOnlyBindMount&) = delete;
    ReadOnlyBindMount& operator=(const ReadOnlyBindMount&) = delete;

    bool isMounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};
