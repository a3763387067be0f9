#pragma once

// The program as a user runs it: the built executable started on an NZB
// file with a news server in its server store, ended by a termination
// signal (or killed), started again. Everything it knows comes from the
// files of a temporary home the test prepares: the settings file, the server
// store, and what the program itself saved.

#include "support/InnServer.h"
#include "support/LogFileReader.h"
#include "support/MenuPipe.h"
#include "support/PostedFiles.h"
#include "support/QStringPrinting.h"
#include "support/ScriptedNntpServer.h"
#include "support/TempHome.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

QStringList entries(const QString& folder);
// The entries of `folder` with their bytes.
QMap<QString, QByteArray> contentOf(const QString& folder);

// The gates at which the program holds (it reads BINORAMA_TEST_GATES; see
// TestGate): closed by the test, reached by the program, opened by the test
// again.
class ProgramGates
{
public:
    explicit ProgramGates(const QString& folder) : folder_(folder) {}
    QString folder() const { return folder_; }
    bool close(const QString& name) const;
    bool reached(const QString& name) const;
    void open(const QString& name) const;

private:
    QString path(const QString& name) const;
    QString folder_;
};

class ProgramRun : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedNntpServer server;
    QString downloadFolder;
    QString finalFolder;
    QString nzbPath;
    LogFileReader log{home.logFilePath()};
    std::unique_ptr<QProcess> program;
    int runs = 0;
    // The logs of earlier runs: each start of the program empties its log.
    QString earlierLogs;
    // Set for every program the test starts, over this process's own.
    QMap<QString, QString> environment;

    void SetUp() override;
    void TearDown() override;

    // The server as the user entered it in the settings window.
    void storeServer(qint64 connections) { storeServer(server.port(), connections); }
    // The scripted server serves `files` but keeps the second article of the
    // last one back (the connection that asks for it gets no answer), so the
    // job cannot finish; answers that article's message-id.
    QByteArray serveHoldingOneArticleBack(const QList<PostedFile>& files);
    // The program started on an NZB of `files` that cannot finish (as
    // above), once the held article was asked for; `held` is its id.
    void startWithAJobThatCannotFinish(const QList<PostedFile>& files, QByteArray* held);
    // The same run quit then: every store the program keeps is made, the
    // job in the save state.
    void runOnceWithAJobThatCannotFinish(const QList<PostedFile>& files, QByteArray* held);
    // The bandwidth limit the user sets, for the runs that follow: 100 KB/s,
    // or none.
    static void limitBandwidth(bool on);
    // A watch folder the user chose ("watch" in the home); answers its path.
    QString useWatchFolder();
    void storeServer(quint16 port, qint64 connections);

    QString outputPath(int run) const { return home.path() + QStringLiteral("/run%1.out").arg(run); }

    void start(const QStringList& arguments);
    // The built program on `arguments`, its output in `output`; null when
    // it did not start.
    std::unique_ptr<QProcess> launch(const QStringList& arguments, const QString& output);
    // SIGTERM, as a log-out or `kill` sends it; the program runs its closing
    // phases and ends by itself.
    void quit();
    // SIGKILL, as a crash or a power cut ends it: nothing of the closing
    // runs. The tools it runs at that moment (par2, 7zz) go with it.
    void killNow();

    // The time the closing phase of the last quit took to close the
    // connections, in seconds, as the program logged it.
    std::optional<double> connectionsClosedAfterSeconds() const;

    bool finishedLogged() const { return finishedLogged(QStringLiteral("Holiday Pictures")); }
    bool finishedLogged(const QString& title) const;

    // The start-up questions that log what they ask. With no one to answer,
    // a question would hold the program up for good.
    QStringList startUpQuestionsAsked() const;

    // Waits for `condition`, or until the program ended early or is stuck
    // on a question; true when the condition held.
    bool waitWhileRunning(const std::function<bool()>& condition, int timeoutMs = 90000);
    bool waitUntilFinished() { return waitWhileRunning([&] { return finishedLogged(); }); }

    // Every file as posted in the job's folder below the final folder, and
    // nothing left in the download folder but the program's index.
    void expectFilesInFinalFolder(const QList<PostedFile>& files)
    {
        EXPECT_EQ(entries(finalFolder), QStringList({QStringLiteral("Holiday Pictures")}));
        expectFilesInFinalFolder(QStringLiteral("Holiday Pictures"), files);
    }
    // The same for the folder of the job `job`, among others.
    void expectFilesInFinalFolder(const QString& job, const QList<PostedFile>& files);
    // The next start, without arguments: the job finishes, `files` exact in
    // its folder below the final folder, never having taken its own download
    // folder for another's.
    void restartUntilFinishedInTheFolderItClaimed(const QList<PostedFile>& files);
    // The job finished repaired by par2, with `data` exact in its folder
    // below the final folder.
    void expectRepairedInFinalFolder(const PostedFile& data);

    qsizetype bodyCommands() const;

    // The titles and statuses of the jobs in the save state, in its order.
    QList<QPair<QString, qint64>> storedJobs() const;
    // The parts of the save state by name, with their stored status.
    static QMap<QString, qint64> storedPartStatus();
    // The program logged the part `name` finished (written to disk).
    bool partFinished(const QString& name) const;
    // The program logged the file of the part `name` synced and digested:
    // it is stored as written from now on.
    bool onTheDiskAsWritten(const QString& name) const;
    // Another NZB, of one small file made from `seed` and served, dropped
    // into the watch folder `watch`: its admission saves the queue at once.
    void dropAnotherNzb(const QString& watch, std::uint32_t seed);
    // The same, then waits until the parts `finished` are stored Finished;
    // true when they are.
    bool saveThroughTheWatchFolder(const QString& watch, std::uint32_t seed, const QStringList& finished);
    // Runs `sql` on the save state the program left, as a row of the shape a
    // test gives it by hand; false when no row changed.
    static bool changeStoredRows(const QString& sql);
    // The log shows at least `times` saves of the queue.
    bool savedAtLeast(int times) const;

    // The download folder of the job "Holiday Pictures".
    QString jobFolder() const;
    // The job reached the end of its road, or a state it cannot leave.
    bool jobEnded() const;
    // The warning of a job's end that names what it lacks ("Partial
    // finished :: <title> (1 file missing)") comes after the end's status
    // line and "Queue Finished": a test that checks it waits for it, not
    // for those. True when it came.
    bool waitForEndWarning(const QString& title = QStringLiteral("Holiday Pictures"));

    // The menu pipe through which the test acts as the user does (null
    // until useMenu()), and the free-space guard off, which would stop a
    // job before a small disk is full. Before the program starts.
    std::unique_ptr<MenuPipe> menu;
    void useMenu();
    // Show the queue, pick `action` ("menuResumeAllQueueObjects").
    void pickInQueue(const char* action);
    // Show the queue, click the row of the job titled `job`, then the row
    // of its file `file` in the files pane, and pick `action` of the files
    // pane's menu ("mnuItemDownload"); fails unless the program took every
    // step.
    void pickOnFile(const QString& job, const QString& file, const char* action);
};

// A run in which the test picks menu items, as the user does (useMenu()).
class ProgramRunWithMenu : public ProgramRun
{
protected:
    void SetUp() override;
};

// The same road against a real news server: a private INN on 127.0.0.1
// holding the files, posted to it before the program starts.
class ProgramRunOnInn : public ProgramRun
{
protected:
    InnServer inn;

    void SetUp() override;
    void TearDown() override;
    // Every file posted to the server.
    void post(const QList<PostedFile>& files);
    // "Film.mkv" (2 MB from `seed`) and its PAR2 set (slices of 100 KB, four
    // recovery blocks) posted in articles of 100 KB, film first, index next;
    // the server stored with three connections, and finished downloads left
    // in the download folder, where a later job may find them.
    void postFilmWithPar2Set(std::uint32_t seed, QList<PostedFile>* files);
    // "data.bin" (10 MB in 15 slices) with its PAR2 set of two recovery
    // blocks, and "notes.nfo" (1.6 MB) last, which the set does not name
    // (`*nfo` is its index), all posted in articles of 100 KB; the server
    // stored with three connections, and finished downloads left in the
    // download folder.
    void postDataAndNotes(QList<PostedFile>* files, int* nfo);
};
