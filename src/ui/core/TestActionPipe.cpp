#include "ui/core/TestActionPipe.h"

#include "core/Logger.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QKeySequence>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The Qt GUI library's own entry for a typed key's shortcuts, which its test
// library uses as well: the key goes through the shortcut map with the
// modality rules of real input.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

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
        if (!name.isEmpty()) run(name);
    }
}

void TestActionPipe::run(const QString& line)
{
    if (line.startsWith(QLatin1String("key:")))
        pressKeys(line.mid(4));
    else if (line.startsWith(QLatin1String("press:")))
        pressButton(line.mid(6));
    else
        trigger(line);
}

void TestActionPipe::pressKeys(const QString& keys)
{
    const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
    // The dialog on top has the focus, as a window system gives it to a
    // modal window that comes up.
    QWindow* target = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->windowHandle()
                                                        : QGuiApplication::focusWindow();
    if (!target && window_) target = window_->windowHandle();
    if (sequence.isEmpty() || !target) {
        BLOG(3, "No keys %@ or no window for them from the test action pipe", keys);
        return;
    }
    const QKeyCombination combination = sequence[0];
    // As the window system hands a typed key over: the shortcuts first.
    const bool taken = qt_sendShortcutOverrideEvent(target, ulong(QDateTime::currentMSecsSinceEpoch()),
                                                    combination.key(), combination.keyboardModifiers());
    BLOG(2, "Keys from the test action pipe: %@ (%@)", keys,
         taken ? QStringLiteral("a shortcut took them") : QStringLiteral("no shortcut took them"));
}

void TestActionPipe::pressButton(const QString& title)
{
    QWidget* dialog = QApplication::activeModalWidget();
    QAbstractButton* button = nullptr;
    if (dialog) {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == title) button = b;
        }
    }
    if (!button) {
        BLOG(3, "No button %@ on a dialog for the test action pipe", title);
        return;
    }
    BLOG(2, "Button from the test action pipe: %@", title);
    button->click();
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
