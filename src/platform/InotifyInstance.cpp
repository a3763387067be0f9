/*
 * Owns one non-blocking inotify descriptor and the socket notifier that calls the owner back when
 * it becomes readable. readEvents() then drains every queued event and hands each one to a
 * callback.
 */
#include "platform/InotifyInstance.h"

#include "platform/PlatformLog.h"

#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

InotifyInstance::~InotifyInstance()
{
    close();
}

QString InotifyInstance::errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool InotifyInstance::open(const QString& folder, QObject* owner, std::function<void()> readable)
{
    // Opening again while open does nothing and keeps the first callback.
    if (fd_ >= 0) return true;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        PLATFORM_LOG(3, "Cannot watch folder (not a folder): %@", folder);
        return false;
    }
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        PLATFORM_LOG(3, "Cannot watch folder %@ :: %@", folder, errorText(errno));
        return false;
    }
    // The notifier is parented to the owner, and close() deletes it before the descriptor goes.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, owner);
    QObject::connect(notifier_, &QSocketNotifier::activated, owner, [readable = std::move(readable)] {
        if (readable) readable();
    });
    return true;
}

void InotifyInstance::close()
{
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void InotifyInstance::readEvents(const std::function<void(const inotify_event& event)>& each)
{
    // 64 KiB, aligned so that event headers can be read in place.
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // On the non-blocking descriptor, read returns -1 once drained, which ends the loop.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // Each record is a header followed by len bytes of name, so the next record starts
            // right after it.
            at += ssize_t(sizeof(struct inotify_event) + ev->len);
            each(*ev);
        }
    }
}
