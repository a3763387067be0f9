/*
 * Runs the start-up checks with every side effect replaced: a Recorder's lambdas stand in for the
 * steps, a scripted answerer replies to the dialogs, and a fake supplies the connections. Each
 * test then compares the questions asked, the warning lines of the log, the settings left behind
 * and the order of steps. Each test makes a fresh TempHome and puts its folders and flags into the
 * shared UserDefaults before the checks run, and the steps must be set before
 * applicationDidStartGUI or a single check is called. The save-state restore finishes later
 * through the event loop, so tests wait for its step instead of reading it at once.
 */
#include "core/StartupChecks.h"

#include "platform/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/FakeMainConnections.h"
#include "support/LogFileReader.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace {

// Every step the checks call, by name, in order; the background restore also
// says whether it ran off the main thread.
struct Recorder
{
    // Names appended by the recording steps, in call order; the restore lambda appends nothing
    // here, only its continuation saveStateLoaded does.
    QStringList steps;
    // Each tag passed to the preferences window, in call order.
    QList<int> prefsTags;
    // Atomic because the restore lambda writes it on another thread while the test thread later
    // reads it.
    std::atomic<bool> loadedOffMain{false};
    // What isDefaultAppForNZB answers, read at call time; false unless a test sets it, so the
    // default-app question is asked by default.
    bool isDefault = false;

    // Every lambda captures this, so the Recorder must outlive the StartupChecks that holds the
    // returned Steps, including the restore that finishes on another thread.
    StartupChecks::Steps make()
    {
        StartupChecks::Steps s;
        // The inner lambda keeps the raw name pointer, so only string literals, which live for the
        // whole run, are passed in.
        auto rec = [this](const char* name) { return [this, name] { steps << QString::fromLatin1(name); }; };
        s.statsStartUp = rec("statsStartUp");
        s.updateCollapseButtonBottom = rec("updateCollapseButtonBottom");
        s.isDefaultAppForNZB = [this] { return isDefault; };
        s.makeDefaultAppForNZB = rec("makeDefaultAppForNZB");
        s.showPrefsWindowWithViewTag = [this](int tag) { prefsTags << tag; };
        s.checkFreeSpaceOnDisk = rec("checkFreeSpaceOnDisk");
        s.startWatchFolderController = rec("startWatchFolderController");
        s.startLoadingSaveStateTimer = rec("startLoadingSaveStateTimer");
        s.loadCleanupItems = rec("loadCleanupItems");
        s.disableExportMenuItem = rec("disableExportMenuItem");
        // Compares against the application object's thread, so a QCoreApplication must exist; it
        // records true whenever the restore ran on any thread but the main one.
        s.loadSaveStateFromDB = [this] { loadedOffMain = QThread::currentThread() != qApp->thread(); };
        s.saveStateLoaded = rec("saveStateLoaded");
        s.resetWatchdogQueue = rec("resetWatchdogQueue");
        return s;
    }
};

// The message part of each warning line of the log, in order.
QStringList warnings(const TempHome& home)
{
    QStringList out;
    // Reads the whole log file afresh on each call, so every warning written in this TempHome so
    // far is returned, not just the newest.
    for (const QString& line : LogFileReader(home.logFilePath()).lines()) {
        if (!line.startsWith(QLatin1String("[WARN]"))) continue;
        const qsizetype bar = line.indexOf(QLatin1String(" | ["));
        // The message starts after the first ']' that follows " | [", which is after the bracketed
        // caller; for "[WARN] <time> | [caller]Text" this yields "Text".
        out << line.mid(line.indexOf(QLatin1Char(']'), bar) + 1);
    }
    return out;
}

void setFolder(const char* key, const QString& path)
{
    // UserDefaults takes the value first and the key second.
    UserDefaults::standard().setObject(path, QString::fromLatin1(key));
}

} // namespace

TEST(StartupChecks, AsksEveryQuestionInOrderLogsEachProblemAndSwitchesBrokenFeaturesOff)
{
    TempHome home;
    UserDefaults& d = UserDefaults::standard();
    // Every folder lies below a "gone" folder that is never made, so all three folder checks find
    // nothing.
    setFolder("downloadPath", home.path() + "/gone/downloads");
    d.setBool(true, "moveAfterDownload");
    setFolder("moveAfterDownloadPath", home.path() + "/gone/final");
    d.setBool(true, "enableWatchFolder");
    setFolder("watchFolderPath", home.path() + "/gone/watch");
    d.setBool(true, "showDialogMakeDefaultForNZB");

    // Answers are used in the order the questions come: the first goes to the default-app question
    // and the last, Yes, to the server question.
    ScriptedDialogAnswerer answers;
    // Default app: "Don't show again"; then the alerts; servers: Yes.
    answers.script({1002, 1000, 1000, 1000, 1000});
    // Left with its defaults; the server question being asked below shows that these count as no
    // active server.
    FakeMainConnections connections;
    Recorder rec;
    StartupChecks checks;
    checks.setSteps(rec.make());
    checks.setConnectionsController(&connections);
    // Everything up to handing the restore to another thread runs inside this call, so the dialogs
    // and steps can be checked right after it.
    checks.applicationDidStartGUI();

    // The titles follow the order of the checks: the default app, then the download, move and
    // watch folders, then the servers.
    EXPECT_EQ(
        answers.askedTitles(),
        QStringList({"Make Binorama the default app to open NZB files?", "Download folder no longer exists",
                     "Move after download folder no longer exists",
                     "Your configured Watchfolder no longer exists", "No active news servers configured"}));
    const QList<DialogRequest> asked = answers.asked();
    EXPECT_EQ(asked[0].info, "You can always change this setting in the Preferences.");
    EXPECT_EQ(asked[0].activeButton, 1);
    EXPECT_EQ(asked[1].info, "You must set the folder before continuing.");
    // The download folder alert offers one button only, so it cannot be cancelled.
    ASSERT_EQ(asked[1].buttons.size(), 1); // forced: no Cancel
    EXPECT_EQ(asked[2].info, "This feature is now disabled.");
    EXPECT_EQ(asked[3].info, "This feature is now disabled.");
    EXPECT_EQ(asked[4].info, "Would you like to configure them now?");
    EXPECT_EQ(asked[4].activeButton, 1);

    EXPECT_EQ(
        warnings(home),
        QStringList({"Download folder no longer exists or access is denied.",
                     "'Move After Download' folder no longer exists or access is denied. This feature is "
                     "now disabled.",
                     "'Watchfolder' no longer exists or access is denied. This feature is now disabled.",
                     "No active nntpservers configured."}));
    // A tag comes only from an answer that leads to the preferences: 2 after the download folder
    // alert, 1 after Yes to the server question; the move and watch folder alerts open none.
    EXPECT_EQ(rec.prefsTags, QList<int>({2, 1}));
    // "Don't show again" switched the default-app question off for later runs.
    EXPECT_FALSE(d.boolForKey("showDialogMakeDefaultForNZB"));
    // A missing folder switches its feature off in the stored settings, as the alerts' text says.
    EXPECT_FALSE(d.boolForKey("moveAfterDownload"));
    EXPECT_FALSE(d.boolForKey("enableWatchFolder"));

    // The Watchdog reset does not wait for the restore; the restore's
    // continuation comes back to the main thread afterwards.
    const QStringList before = {"statsStartUp",
                                "updateCollapseButtonBottom",
                                "checkFreeSpaceOnDisk",
                                "startWatchFolderController",
                                "startLoadingSaveStateTimer",
                                "loadCleanupItems",
                                "disableExportMenuItem",
                                "resetWatchdogQueue"};
    // Read before any waiting, this list ends with resetWatchdogQueue because the restore's
    // continuation has not come back through the event loop yet.
    EXPECT_EQ(rec.steps, before);
    // Waits, with a limit of 3000, until the continuation appends exactly one more step.
    ASSERT_TRUE(waitUntil([&] { return rec.steps.size() == before.size() + 1; }, 3000));
    EXPECT_EQ(rec.steps.last(), "saveStateLoaded");
    EXPECT_TRUE(rec.loadedOffMain);
}

TEST(StartupChecks, AsksNothingWhenFoldersAndAServerOfEitherKindAreThere)
{
    // A normal server alone and then a backup server alone must each count as an active server.
    for (const bool backupOnly : {false, true}) {
        TempHome home;
        UserDefaults& d = UserDefaults::standard();
        setFolder("downloadPath", home.makeFolder("dl"));
        d.setBool(true, "moveAfterDownload");
        setFolder("moveAfterDownloadPath", home.makeFolder("final"));
        d.setBool(true, "enableWatchFolder");
        setFolder("watchFolderPath", home.makeFolder("watch"));
        ScriptedDialogAnswerer answers;
        FakeMainConnections connections;
        connections.normalServers = !backupOnly;
        connections.backupServers = backupOnly;
        Recorder rec;
        // Already the handler, so the default-app question is skipped.
        rec.isDefault = true;
        StartupChecks checks;
        checks.setSteps(rec.make());
        checks.setConnectionsController(&connections);
        checks.applicationDidStartGUI();
        // Streaming backupOnly names the pass that failed.
        EXPECT_TRUE(answers.asked().isEmpty()) << backupOnly;
        EXPECT_TRUE(warnings(home).isEmpty()) << backupOnly;
        EXPECT_TRUE(d.boolForKey("moveAfterDownload"));
        EXPECT_TRUE(d.boolForKey("enableWatchFolder"));
        // Also makes sure the restore has finished before this pass's Recorder, whose this its
        // lambdas hold, goes out of scope.
        EXPECT_TRUE(waitUntil([&] { return rec.steps.contains("saveStateLoaded"); }, 3000));
    }
}

TEST(StartupChecks, DefaultAppQuestionFollowsItsAnswerAndItsSetting)
{
    struct Case
    {
        bool showDialog;
        bool alreadyDefault;
        // A scripted button code; 0 is the case without an answer.
        long answer;
        bool asked;
        bool madeDefault;
        bool settingAfter;
    };
    // Only "Don't show again" turns the setting off; in the switched-off case it stays off because
    // it was never on.
    const Case cases[] = {
        {true, false, 1000, true, true, true},    // Yes
        {true, false, 1001, true, false, true},   // No
        {true, false, 1002, true, false, false},  // Don't show again
        {true, false, 0, true, false, true},      // no answer counts as No
        {true, true, 1000, false, false, true},   // already the handler
        {false, false, 1000, false, false, false} // switched off
    };
    for (const Case& c : cases) {
        TempHome home;
        UserDefaults::standard().setBool(c.showDialog, "showDialogMakeDefaultForNZB");
        ScriptedDialogAnswerer answers;
        // One answer is scripted in each pass; where no question is expected it stays unused.
        answers.script({c.answer});
        Recorder rec;
        rec.isDefault = c.alreadyDefault;
        StartupChecks checks;
        checks.setSteps(rec.make());
        // Runs this one check alone, with no connections controller set.
        checks.makeAsDefaultAppForNZBExtension();
        EXPECT_EQ(answers.asked().size(), c.asked ? 1 : 0) << c.answer;
        EXPECT_EQ(rec.steps.contains("makeDefaultAppForNZB"), c.madeDefault) << c.answer;
        EXPECT_EQ(UserDefaults::standard().boolForKey("showDialogMakeDefaultForNZB"), c.settingAfter)
            << c.answer;
    }
}

TEST(StartupChecks, NoToTheServerQuestionOpensNoSettings)
{
    TempHome home;
    ScriptedDialogAnswerer answers;
    // The code for No.
    answers.script({1001});
    Recorder rec;
    StartupChecks checks;
    checks.setSteps(rec.make());
    checks.checkForActiveNNTPServers();
    EXPECT_EQ(answers.askedTitles(), QStringList({"No active news servers configured"}));
    // No opens no preferences window, so no tag is recorded.
    EXPECT_TRUE(rec.prefsTags.isEmpty());
}

TEST(StartupChecks, AQuitDuringAQuestionStopsTheChecks)
{
    TempHome home;
    UserDefaults::standard().setObject(home.path() + "/gone", "downloadPath");
    UserDefaults::standard().setBool(true, "showDialogMakeDefaultForNZB");
    ScriptedDialogAnswerer answers;
    Recorder rec;
    bool quitting = false;
    StartupChecks::Steps steps = rec.make();
    // Only this test sets isTerminating; the other tests leave it as make() returns it.
    steps.isTerminating = [&] { return quitting; };
    // The quit request arrives while the first question is up.
    steps.isDefaultAppForNZB = [&] {
        // Set just before the question is put, so the quit is already requested by the time the
        // answer comes back.
        quitting = true;
        return false;
    };
    StartupChecks checks;
    checks.setSteps(std::move(steps));
    checks.applicationDidStartGUI();
    // Lets any queued step or continuation run, so the lists below show that none was started
    // after the quit.
    spinEventLoop(100);
    // The question is still shown, but nothing after it is: no download folder alert and no
    // warning, even though that folder is missing.
    EXPECT_EQ(answers.askedTitles(), QStringList({"Make Binorama the default app to open NZB files?"}));
    // Only the two steps that come before the default-app question ran.
    EXPECT_EQ(rec.steps, QStringList({"statsStartUp", "updateCollapseButtonBottom"}));
    EXPECT_TRUE(warnings(home).isEmpty());
}

// The desktop's download folder is made when it is the folder in use and
// missing; a folder the user chose, or a default that cannot be a folder,
// still stops the start with the alert.
TEST(StartupChecks, AMissingDefaultDownloadFolderIsMadeSilentlyAndAChosenOneIsAskedFor)
{
    const struct
    {
        const char* name;
        bool chosen;       // the user set a folder of their own
        bool fileInPlace;  // a plain file stands where the folder should be
        bool madeSilently; // else: the alert, and no folder made
    } cases[] = {{"default, missing", false, false, true},
                 {"chosen, missing", true, false, false},
                 {"default, a file in its place", false, true, false}};
    for (const auto& c : cases) {
        TempHome home;
        UserDefaults& d = UserDefaults::standard();
        // The registered default, not the stored value, is the folder that may be made without
        // asking.
        const QString defaultFolder = d.registeredDefaults().value("downloadPath").toString();
        // Makes sure the default is TempHome's own downloads folder, so removing it below touches
        // nothing outside the test.
        ASSERT_EQ(defaultFolder, home.downloadsPath()) << c.name;
        ASSERT_TRUE(QDir(defaultFolder).removeRecursively()) << c.name;
        const QString chosen = home.path() + "/gone/downloads";
        // Only in this case does the stored downloadPath differ from the registered default.
        if (c.chosen) setFolder("downloadPath", chosen);
        if (c.fileInPlace) {
            QFile file(defaultFolder);
            // Opening for writing leaves an empty plain file at the default's path; it is closed
            // when file leaves the block.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        }
        ScriptedDialogAnswerer answers;
        // One Yes for the alert, which is the only question this check can ask.
        answers.script({1000});
        Recorder rec;
        StartupChecks checks;
        checks.setSteps(rec.make());
        // Runs the download folder check alone.
        checks.checkDownloadFolder();

        if (c.madeSilently) {
            EXPECT_TRUE(QFileInfo(defaultFolder).isDir()) << c.name;
            EXPECT_TRUE(answers.asked().isEmpty()) << c.name;
            EXPECT_TRUE(warnings(home).isEmpty()) << c.name;
            EXPECT_TRUE(rec.prefsTags.isEmpty()) << c.name;
        } else {
            // When the alert comes, no folder is made: the chosen path stays missing, and in the
            // file case the default's path still holds the file.
            EXPECT_FALSE(QFileInfo(c.chosen ? chosen : defaultFolder).isDir()) << c.name;
            EXPECT_EQ(answers.askedTitles(), QStringList({"Download folder no longer exists"})) << c.name;
            EXPECT_EQ(warnings(home), QStringList({"Download folder no longer exists or access is denied."}))
                << c.name;
            // Tag 2 follows the download folder alert, as in the full start-up above.
            EXPECT_EQ(rec.prefsTags, QList<int>({2})) << c.name;
        }
    }
}
