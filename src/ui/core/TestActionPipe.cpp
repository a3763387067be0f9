#include "ui/core/TestActionPipe.h"

#include "core/Logger.h"

#include <QAction>
#include <QFile>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<TestActionPipe> TestActionPipe::fromEnvironment(QWidget* window)
{
    const QByteArray path = qgetenv("BINORAMA_TEST_ACTION_PIPE");
    if (path.isEmpty() || !window) return nullptr;
    // Read and write: the pipe never reads as ended when a writer closes it.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        BLOG(3, "Cannot open the test action pipe %@ (%ld)", QFile::decodeName(path), long(errno));
        return nullptr;
    }
    return std::unique_ptr<TestActionPipe>(new TestActionPipe(window, fd));
}

TestActionPipe::TestActionPipe(QWidget* window, int fd) : window_(window), fd_(fd)
{
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TestActionPipe::readPipe);
}

TestActionPipe::~TestActionPipe()
{
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void TestActionPipe::readPipe()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString name = QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
        if (!name.isEmpty()) trigger(name);
    }
}

void TestActionPipe::trigger(const QString& name)
{
    QAction* action = window_ ? window_->findChild<QAction*>(name) : nullptr;
    if (!action || !action->isEnabled()) {
        BLOG(3, "No menu action %@ for the test action pipe", name);
        return;
    }
    BLOG(2, "Menu action from the test action pipe: %@", name);
    action->trigger();
}
