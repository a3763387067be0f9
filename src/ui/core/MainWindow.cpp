/*
 * Builds the main window around MainVC: a quit action bound to the platform's quit keys, a menu
 * bar whose items each call a MainVC member, and the dropping of local files. Quit requests,
 * dropped files and window activation go to the delegate when one is set. Closing the window is
 * refused when the delegate declines to terminate. buildMenuBar builds the menus once; a second
 * call finds the File menu and returns.
 */
#include "ui/core/MainWindow.h"

#include "ui/core/AppDelegate.h"
#include "ui/core/MainVC.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Binorama"));
    setAcceptDrops(true);
    resize(1100, 700);
    // The desktop's quit shortcut asks to quit like closing the window.
    quit_ = new QAction(QStringLiteral("Quit Binorama"), this);
    quit_->setObjectName(QStringLiteral("menuQuit"));
    quit_->setShortcuts(quitKeys());
    // As an application shortcut it fires while any window of the program is active, not only this
    // one.
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    // With this role Qt places the item in the application menu on platforms that have one.
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, this, [this] {
        // Without a delegate the quit action does nothing.
        if (delegate_) delegate_->requestTermination();
    });
    addAction(quit_);
}

QList<QKeySequence> MainWindow::quitKeys()
{
    // Some platforms define no standard quit binding, so Ctrl+Q is used when the list comes back
    // empty.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (keys.isEmpty()) keys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    return keys;
}

namespace {

struct MenuItem
{
    const char* name; // the controller's command; empty for a separator
    const char* title;
    // Called on the controller when the item is triggered; null only for separators, which never
    // reach the connect.
    void (MainVC::*command)();
    // The empty default leaves the item without a shortcut.
    QKeySequence shortcut = {};
};

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& title, MainVC* vc,
               std::initializer_list<MenuItem> items)
{
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    for (const MenuItem& item : items) {
        // An empty name marks a separator; its title and command are ignored.
        if (!*item.name) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.title));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.shortcut);
        // With vc as the context object, the connection is removed when the controller is
        // destroyed.
        QObject::connect(action, &QAction::triggered, vc, item.command);
    }
    return menu;
}

} // namespace

void MainWindow::buildMenuBar(MainVC* vc)
{
    QMenuBar* bar = menuBar();
    // Returns when there is no controller or the menus already exist, so a repeated call adds no
    // duplicate menus.
    if (!vc || bar->findChild<QMenu*>(QStringLiteral("menuFile"))) return;
    const MenuItem separator{"", "", nullptr};

    QMenu* file = addMenu(
        bar, "menuFile", QStringLiteral("&File"), vc,
        {{"menuOpenNZBFile", "Open NZB…", &MainVC::menuOpenNZBFile, QKeySequence::Open},
         {"menuExportAsNZBFile", "Export as NZB…", &MainVC::menuExportAsNZBFile},
         {"menuPostMessage", "Post Message…", &MainVC::menuPostMessage},
         separator,
         {"mnuShowPreferences", "Preferences…", &MainVC::mnuShowPreferences, QKeySequence::Preferences}});
    // The quit action belongs to the window rather than the controller, so it is appended here and
    // shared with the window's own shortcut.
    file->addSeparator();
    file->addAction(quit_);

    addMenu(bar, "menuQueue", QStringLiteral("&Queue"), vc,
            {{"menuPauseSelectedQueueObjects", "Pause Selected", &MainVC::menuPauseSelectedQueueObjects},
             {"menuResumeSelectedQueueObjects", "Resume Selected", &MainVC::menuResumeSelectedQueueObjects},
             {"menuCancelSelectedQueueObjects", "Cancel Selected", &MainVC::menuCancelSelectedQueueObjects},
             separator,
             {"menuPauseAllQueueObjects", "Pause All", &MainVC::menuPauseAllQueueObjects},
             {"menuResumeAllQueueObjects", "Resume All", &MainVC::menuResumeAllQueueObjects},
             {"menuCancelAllQueueObjects", "Cancel All", &MainVC::menuCancelAllQueueObjects},
             separator,
             {"menuCleanupQueue", "Clean Up", &MainVC::menuCleanupQueue},
             {"menuToggleFilesPanel", "Files Panel", &MainVC::menuToggleFilesPanel}});

    addMenu(bar, "menuView", QStringLiteral("&View"), vc,
            {{"menuShowDeepLookup", "Search", &MainVC::menuShowDeepLookup},
             {"menuShowQueue", "Queue", &MainVC::menuShowQueue},
             {"menuShowLog", "Log", &MainVC::menuShowLog},
             {"menuShowWatchdog", "Watchdog", &MainVC::menuShowWatchdog},
             {"menuShowStatistics", "Statistics", &MainVC::menuShowStatistics},
             separator,
             {"menuToggleConnectionsView", "Connections", &MainVC::menuToggleConnectionsView}});

    addMenu(
        bar, "menuWindow", QStringLiteral("&Window"), vc,
        {{"menuShowMainWindow", "Main Window", &MainVC::menuShowMainWindow},
         {"menuShowBandwidthLimiterWindow", "Bandwidth Limiter", &MainVC::menuShowBandwidthLimiterWindow}});

    addMenu(bar, "menuHelp", QStringLiteral("&Help"), vc,
            {{"menuShowDocumentation", "Documentation", &MainVC::menuShowDocumentation,
              QKeySequence::HelpContents},
             separator,
             {"menuOpenForumWebpage", "Forum", &MainVC::menuOpenForumWebpage},
             {"menuOpenSupportWebpage", "Support", &MainVC::menuOpenSupportWebpage},
             {"menuOpenAgreementWebpage", "Agreement", &MainVC::menuOpenAgreementWebpage},
             {"menuOpenPrivacyPolicyWebpage", "Privacy Policy", &MainVC::menuOpenPrivacyPolicyWebpage},
             separator,
             {"showAboutWindow", "About Binorama", &MainVC::showAboutWindow}});
    // The About item was created just above, so the lookup cannot come back null; its role moves
    // it to the application menu where the platform has one.
    bar->findChild<QAction*>(QStringLiteral("showAboutWindow"))->setMenuRole(QAction::AboutRole);

    // Enabled by the search page while results are chosen.
    QAction* exportNZB = bar->findChild<QAction*>(QStringLiteral("menuExportAsNZBFile"));
    exportNZB->setEnabled(false);
    // The controller keeps this pointer to enable and disable the item later.
    vc->setMnuItemExportNZB(exportNZB);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Every drag is accepted as a copy, whatever it carries, so the cursor shows that a drop is
    // possible.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList files;
    if (const QMimeData* mime = event->mimeData()) {
        for (const QUrl& url : mime->urls()) {
            // Only local files are kept: a drop of one file URL and one web address yields a
            // single path.
            if (url.isLocalFile()) files.append(url.toLocalFile());
        }
    }
    if (!files.isEmpty() && delegate_) delegate_->openFiles(files);
    // A drop without file names is still accepted, as the user expects.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool MainWindow::event(QEvent* event)
{
    if (delegate_) {
        // Activation and deactivation are reported to the delegate before the base class handles
        // the event as usual.
        if (event->type() == QEvent::WindowActivate)
            delegate_->windowDidBecomeKey();
        else if (event->type() == QEvent::WindowDeactivate)
            delegate_->windowDidResignKey();
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // When the delegate declines, the close is ignored and the window stays open; without a
    // delegate the window closes normally.
    if (delegate_ && !delegate_->applicationShouldTerminate()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
