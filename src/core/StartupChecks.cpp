/*
 * Runs the start-up sequence through the callbacks in Steps, skipping any that is unset. Two first
 * steps run, then the modal questions one after another, then the timers and loaders; the saved
 * queue is read on the global pool and its completion is posted back to the main thread.
 * isTerminating is asked before each question and after the last, so a quit begun while a dialog
 * was up ends the sequence. The folder checks turn off a feature whose folder is gone, or point to
 * preferences for the download folder.
 */
#include "core/StartupChecks.h"

#include "core/DialogBoxes.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/MainConnectionsInterface.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

void StartupChecks::applicationDidStartGUI()
{
    call(steps_.statsStartUp);
    call(steps_.updateCollapseButtonBottom);
    // Each question runs modally; a quit may have begun while it was up.
    const std::function<void()> questions[] = {
        [this] { makeAsDefaultAppForNZBExtension(); }, [this] { checkDownloadFolder(); },
        [this] { checkMoveAfterDownloadFolder(); }, [this] { checkWatchFolder(); },
        [this] { checkForActiveNNTPServers(); }};
    for (const auto& question : questions) {
        if (terminating()) return;
        question();
    }
    if (terminating()) return;
    call(steps_.checkFreeSpaceOnDisk);
    call(steps_.startWatchFolderController);
    call(steps_.startLoadingSaveStateTimer);
    call(steps_.loadCleanupItems);
    call(steps_.disableExportMenuItem);

    // The two callbacks are copied into the closures instead of being read through this, so the
    // pool task and its continuation carry their own copies.
    std::function<void()> load = steps_.loadSaveStateFromDB;
    std::function<void()> loaded = steps_.saveStateLoaded;
    Dispatch::global([load, loaded] {
        if (load) load();
        Dispatch::onMain([loaded] {
            if (loaded) loaded();
        });
    });
    // Runs straight away on the main thread, without waiting for the restore on the pool to
    // finish.
    call(steps_.resetWatchdogQueue);
}

void StartupChecks::makeAsDefaultAppForNZBExtension()
{
    UserDefaults& d = UserDefaults::standard();
    if (!d.boolForKey(QStringLiteral("showDialogMakeDefaultForNZB"))) return;
    // When the check callback is unset, the program counts as already being the handler and no
    // question is asked.
    if (!steps_.isDefaultAppForNZB || steps_.isDefaultAppForNZB()) return;
    const int answer = DialogBoxes::alertBoxYesNoWithNotShowAgain(
        QStringLiteral("Make Binorama the default app to open NZB files?"),
        QStringLiteral("You can always change this setting in the Preferences."), true);
    // An answer of 0 calls makeDefaultAppForNZB, and 2 turns the question off for good; any other
    // answer changes nothing.
    if (answer == 0)
        call(steps_.makeDefaultAppForNZB);
    else if (answer == 2)
        d.setBool(false, QStringLiteral("showDialogMakeDefaultForNZB"));
}

void StartupChecks::checkFolders()
{
    checkDownloadFolder();
    checkMoveAfterDownloadFolder();
    checkWatchFolder();
}

void StartupChecks::checkDownloadFolder()
{
    // The default folder is made first, so a home that has no download folder yet passes the
    // access check without an alert.
    makeDefaultFolderIfMissing(QStringLiteral("downloadPath"));
    if (FileUtils::enableFileAccessForKey(QStringLiteral("downloadPath"))) return;
    BLOG(4, "Download folder no longer exists or access is denied.");
    DialogBoxes::alertBoxOpenPreferences(QStringLiteral("Download folder no longer exists"),
                                         QStringLiteral("You must set the folder before continuing."), true);
    if (steps_.showPrefsWindowWithViewTag) steps_.showPrefsWindowWithViewTag(2);
}

// The desktop's download folder is the default, and many homes have none
// until something makes it: made here, as the desktop itself makes it on
// first use. A folder the user chose is never made; that one being gone is
// the user's to hear about.
bool StartupChecks::makeDefaultFolderIfMissing(const QString& key)
{
    UserDefaults& d = UserDefaults::standard();
    const QString folder = d.stringForKey(key);
    const QString registered = d.registeredDefaults().value(key).toString();
    // Only the registered default is made: the stored path must equal it after cleanPath, so
    // "/home/u/Downloads/" matches "/home/u/Downloads". An empty stored or registered value makes
    // nothing.
    if (folder.isEmpty() || registered.isEmpty() || QDir::cleanPath(folder) != QDir::cleanPath(registered))
        return false;
    if (QFileInfo::exists(folder)) return false;
    // mkpath also makes missing parents. A failure is silent here, and the access check that
    // follows decides what the user hears.
    if (!QDir().mkpath(folder)) return false;
    BLOG(2, "Created the default folder of %@: %@", key, folder);
    return true;
}

void StartupChecks::checkMoveAfterDownloadFolder()
{
    UserDefaults& d = UserDefaults::standard();
    // Access is checked only while the feature is on, so a disabled feature never raises the
    // alert.
    if (!d.boolForKey(QStringLiteral("moveAfterDownload")) ||
        FileUtils::enableFileAccessForKey(QStringLiteral("moveAfterDownloadPath")))
        return;
    BLOG(4,
         "'Move After Download' folder no longer exists or access is denied. This feature is now disabled.");
    DialogBoxes::alertBoxDefault(QStringLiteral("Move after download folder no longer exists"),
                                 QStringLiteral("This feature is now disabled."));
    // The setting is turned off, so the alert is shown once and not at every start.
    d.setBool(false, QStringLiteral("moveAfterDownload"));
}

void StartupChecks::checkWatchFolder()
{
    UserDefaults& d = UserDefaults::standard();
    if (!d.boolForKey(QStringLiteral("enableWatchFolder")) ||
        FileUtils::enableFileAccessForKey(QStringLiteral("watchFolderPath")))
        return;
    BLOG(4, "'Watchfolder' no longer exists or access is denied. This feature is now disabled.");
    DialogBoxes::alertBoxDefault(QStringLiteral("Your configured Watchfolder no longer exists"),
                                 QStringLiteral("This feature is now disabled."));
    d.setBool(false, QStringLiteral("enableWatchFolder"));
}

void StartupChecks::checkForActiveNNTPServers()
{
    // A missing controller counts as having no active servers.
    if (connectionsController_ && (connectionsController_->checkForNormalActiveNNTPServers() ||
                                   connectionsController_->checkForBackupActiveNNTPServers()))
        return;
    // Servers there may be, in a store that could not be read: the user is
    // told that, not asked to configure servers anew.
    const QString unreadable = steps_.serverStoreReadFailure ? steps_.serverStoreReadFailure() : QString();
    // An empty text, or no callback at all, means the store was read, so the usual question
    // follows.
    if (!unreadable.isEmpty()) {
        DialogBoxes::alertBoxDefault(QStringLiteral("Saved news servers cannot be read"), unreadable);
        return;
    }
    BLOG(4, "No active nntpservers configured.");
    // Preferences open at tag 1 only after a yes, and only when that callback is set.
    if (DialogBoxes::alertBoxYesNo(QStringLiteral("No active news servers configured"),
                                   QStringLiteral("Would you like to configure them now?"), true) &&
        steps_.showPrefsWindowWithViewTag)
        steps_.showPrefsWindowWithViewTag(1);
}
