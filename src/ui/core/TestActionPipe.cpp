#include "ui/core/TestActionPipe.h"

#include "core/Logger.h"

#include <QAbstractButton>
#include <QAbstractItemView>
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
    scheduleLine();
}

void TestActionPipe::scheduleLine()
{
    if (lineScheduled_ || !pending_.contains('\n')) return;
    lineScheduled_ = true;
    // Queued behind the events the last line posted (a page's layout, its
    // first resize): a line that selects in a page another line has just
    // shown finds the page as the user would see it.
    QMetaObject::invokeMethod(this, &TestActionPipe::runNextLine, Qt::QueuedConnection);
}

void TestActionPipe::runNextLine()
{
    lineScheduled_ = false;
    const qsizetype end = pending_.indexOf('\n');
    if (end < 0) return;
    const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
    pending_.remove(0, end + 1);
    if (!line.isEmpty()) run(line);
    scheduleLine();
}

void TestActionPipe::run(const QString& line)
{
    if (line.startsWith(QLatin1String("key:")))
        pressKeys(line.mid(4));
    else if (line.startsWith(QLatin1String("press:")))
        pressButton(line.mid(6));
    else if (line.startsWith(QLatin1String("select:")))
        selectRow(line.mid(7));
    else if (line.startsWith(QLatin1String("click:")))
        clickButton(line.mid(6));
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

void TestActionPipe::clickButton(const QString& name)
{
    // A user clicks only what is on screen and enabled, in whichever window.
    QAbstractButton* button = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>(name)) {
            if (b->isVisible() && b->isEnabled()) button = b;
        }
        if (button) break;
    }
    if (!button) {
        BLOG(3, "No button %@ on screen for the test action pipe", name);
        return;
    }
    BLOG(2, "Button from the test action pipe: %@", name);
    button->click();
}

void TestActionPipe::selectRow(const QString& viewAndText)
{
    // Object names hold no colon; a title may.
    const qsizetype colon = viewAndText.indexOf(u':');
    const QString name = viewAndText.left(colon);
    const QString text = colon < 0 ? QString() : viewAndText.mid(colon + 1);
    QAbstractItemView* view = nullptr;
    if (window_) {
        // A user clicks only what is on screen: not a page or pane that is
        // not shown, nor a pane collapsed to nothing.
        for (QAbstractItemView* v : window_->findChildren<QAbstractItemView*>(name)) {
            if (v->isVisible() && !v->visibleRegion().isEmpty() && v->model() && v->selectionModel()) {
                view = v;
                break;
            }
        }
    }
    if (!view) {
        BLOG(3, "No view %@ on screen for the test action pipe", name);
        return;
    }
    const QAbstractItemModel* model = view->model();
    QModelIndex found;
    for (int row = 0; row < model->rowCount(view->rootIndex()) && !found.isValid(); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        if (index.data(Qt::DisplayRole).toString() == text) found = index;
    }
    if (!found.isValid()) {
        BLOG(3, "No row %@ in %@ for the test action pipe", text, name);
        return;
    }
    BLOG(2, "Row from the test action pipe: %@ in %@", text, name);
    // What a click on the row does: the view takes the focus (the keys
    // that follow are the view's), the row becomes current and, where the
    // view selects, the selection alone.
    if (view->focusPolicy() & Qt::ClickFocus) view->setFocus(Qt::MouseFocusReason);
    view->scrollTo(found);
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::NoUpdate;
    if (view->selectionMode() != QAbstractItemView::NoSelection) {
        command = QItemSelectionModel::ClearAndSelect;
        if (view->selectionBehavior() == QAbstractItemView::SelectRows) command |= QItemSelectionModel::Rows;
    }
    view->selectionModel()->setCurrentIndex(found, command);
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
