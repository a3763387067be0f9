/*
 * The constructor makes a FIFO that only the owner can use. pick() opens it write-only and
 * non-blocking, which fails when no reader has it open.
 */
#include "support/MenuPipe.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

MenuPipe::MenuPipe(const QString& path) : path_(path)
{
    ok_ = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool MenuPipe::pick(const QStringList& actions) const
{
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const QByteArray lines = actions.join(u'\n').toUtf8() + '\n';
    // A short write counts as a failure.
    const bool written = ::write(fd, lines.constData(), size_t(lines.size())) == lines.size();
    ::close(fd);
    return written;
}
