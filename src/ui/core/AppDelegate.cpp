/*
 * Wires the main window and its controller together and runs launch and quit. The constructor
 * makes this object the window's delegate, then turns the controller's signals into a
 * terminate-now flag and a direct quit. initialize() has to succeed before launch: it secures the
 * data folder and registers defaults in it. applicationDidFinishLaunching() then shows the window,
 * announces the started GUI once and begins a process activity.
 */
#include "ui/core/AppDelegate.h"

#include "core/DialogBoxes.h"
#include "core/FileUtils.h"
#include "core/SettingsRegistration.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "platform/ProcessActivity.h"
#include "platform/StringFormat.h"
#include "ui/core/MainVC.h"
#include "ui/core/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

AppDelegate::AppDelegate(MainWindow* window, MainVC* mainVC, QObject* parent)
    : QObject(parent), window_(window), mainVC_(mainVC)
{
    if (window_) window_->setDelegate(this);
    // The window's menus run the controller's commands, so they come once
    // both exist; the program and its tests meet them the same way.
    if (window_ && mainVC_) window_->buildMenuBar(mainVC_);
    if (mainVC_) {
        // Only this flag lets applicationShouldTerminate() agree, and nothing here clears it once
        // it is set.
        connect(mainVC_, &MainVC::terminateNowRequested, this, [this] { terminateNow_ = true; });
        connect(mainVC_, &MainVC::quitRequested, this, [] { QCoreApplication::quit(); });
    }
}

// Agrees only after the controller has asked to terminate now. Otherwise it refuses and posts
// ApplicationShouldTerminate, leaving the quit sequence to that notification's observers.
bool AppDelegate::applicationShouldTerminate()
{
    if (terminateNow_) return true;
    // Announced from the event loop: the quit sequence closes the window
    // that is asking here, which cannot happen inside its own close.
    Dispatch::onMain(
        [] { NotificationHub::defaultCenter().post(QStringLiteral("ApplicationShouldTerminate"), nullptr); });
    return false;
}

void AppDelegate::requestTermination()
{
    if (applicationShouldTerminate()) QCoreApplication::quit();
}

AppDelegate::~AppDelegate()
{
    NotificationHub::defaultCenter().removeObserver(this);
    // Unhooked so the window keeps no pointer to a destroyed delegate.
    if (window_) window_->setDelegate(nullptr);
}

// Returns the writable standard location, with component appended when it is not empty, and
// creates that folder if nothing exists there yet. On failure path is set to an empty string and
// false is returned. A path that exists as a file still counts as found, which is why initialize()
// also checks isDir. path may be null.
bool AppDelegate::findOrCreateDirectory(QStandardPaths::StandardLocation location, const QString& component,
                                        QString* path)
{
    QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty()) {
        if (path) *path = QString();
        return false;
    }
    if (!component.isEmpty()) folder = QDir(folder).filePath(component);
    // An empty result from createFolder is taken as failure.
    if (!QFileInfo::exists(folder) && FileUtils::createFolder(folder, false).isEmpty()) {
        if (path) *path = QString();
        return false;
    }
    if (path) *path = folder;
    return true;
}

bool AppDelegate::findOrCreateAppSupportFolder(QString* path)
{
    return findOrCreateDirectory(QStandardPaths::GenericDataLocation, QStringLiteral("Binorama"), path);
}

bool AppDelegate::initialize()
{
    QString appSupport;
    if (!findOrCreateAppSupportFolder(&appSupport) || !QFileInfo(appSupport).isDir() ||
        !QFileInfo(appSupport).isWritable()) {
        // appSupport is emptied when the lookup fails, so the path shown to the user is built
        // again.
        const QString tried = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                  .filePath(QStringLiteral("Binorama"));
        DialogBoxes::alertBoxDefault(QStringLiteral("Unable to access AppSupportPath"),
                                     sformat(u"No access to:\n%@\n\nBinorama will close now.", tried));
        return false;
    }
    SettingsRegistration::registerDefaults(appSupport);
    // Its result is not checked, so a missing db folder does not stop the launch.
    FileUtils::createFolder(QDir(appSupport).filePath(QStringLiteral("db")), false);
    return true;
}

void AppDelegate::applicationDidFinishLaunching()
{
    NotificationHub::defaultCenter().addObserver(QStringLiteral("ReopenMainWindow"), this,
                                                 [this](const Notification&) { reOpenMainWindow(); });
    startGUI();
    disableAppNap();
}

void AppDelegate::startGUI()
{
    showMainWindow();
    // ApplicationDidStartGUI is posted half a second after the window shows; guiStartedPosted_
    // keeps a second startGUI() from posting it again.
    QTimer::singleShot(500, this, [this] { notifyAppThatGUIIsStarted(); });
}

void AppDelegate::notifyAppThatGUIIsStarted()
{
    if (guiStartedPosted_) return;
    guiStartedPosted_ = true;
    NotificationHub::defaultCenter().post(QStringLiteral("ApplicationDidStartGUI"), this);
}

void AppDelegate::disableAppNap()
{
    // Begun at most once; the handle stays in activity_.
    if (!activity_) activity_ = ProcessActivity::begin(QStringLiteral("Deleting in the background"));
}

void AppDelegate::showMainWindow()
{
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::reOpenMainWindow()
{
    showMainWindow();
}

void AppDelegate::openFiles(const QStringList& paths)
{
    addFilesFromOpenFiles(paths);
}

void AppDelegate::addFilesFromOpenFiles(const QStringList& paths)
{
    QStringList files;
    for (const QString& p : paths) {
        // Empty entries are dropped and the rest are made absolute against the current directory:
        // with it at /data, "a.bin" becomes "/data/a.bin". The controller gets the list even when
        // it is empty.
        if (!p.isEmpty()) files.append(QFileInfo(p).absoluteFilePath());
    }
    if (mainVC_) mainVC_->addOpenFiles(files);
}

void AppDelegate::windowDidBecomeKey()
{
    // Focus changes of the window are forwarded as notifications with this object as sender.
    NotificationHub::defaultCenter().post(QStringLiteral("WindowDidBecomeKey"), this);
}

void AppDelegate::windowDidResignKey()
{
    NotificationHub::defaultCenter().post(QStringLiteral("WindowDidResignKey"), this);
}
