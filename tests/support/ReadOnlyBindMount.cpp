/*
 * Binds the path onto itself and then remounts that bind read-only; mounted_ stays true only when
 * both steps succeed, and the destructor detaches it lazily.
 */
#include "support/ReadOnlyBindMount.h"

#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

ReadOnlyBindMount::ReadOnlyBindMount(const QString& path) : path_(path)
{
    // Without root, nothing is tried and isMounted() reports false.
    if (::geteuid() != 0) return;
    const QByteArray p = QFile::encodeName(path_);
    if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0) return;
    mounted_ = true;
    // A bind mount takes the flags of its source until it is remounted.
    if (::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount2(p.constData(), MNT_DETACH);
        mounted_ = false;
    }
}

ReadOnlyBindMount::~ReadOnlyBindMount()
{
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}
