/*
 * Runs the built program as a child process against a temporary home and checks what it leaves
 * behind. SetUp writes the settings into the home; `start`/`launch` spawn the executable with one
 * output file per run, and `quit`/`killNow` end it by signal. The helpers decide when a condition
 * held and what ended up on disk, reading the program's log through `log`, the saved queue through
 * `DBSaveRestore`, the scripted server's command record and the folders. `runs` counts the starts,
 * and each start moves the last run's log into `earlierLogs`. TearDown checks the output of every
 * run and, on failure, prints every log and output. A gate is a file in a folder: `close` writes
 * it empty, the program's arrival shows as a ".reached" file beside it, and `open` removes both.
 */
#include "ProgramRun.h"

#include "core/Logger.h"
#include "nntp/NNTPServersController.h"
#include "platform/UserDefaults.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/DBSaveRestore.h"

#include "support/DownloadFolderEntries.h"
#include "support/EventLoop.h"
#include "support/NntpRule.h"
#include "support/ScriptedServerEntry.h"
#include "support/SqliteProbe.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {

// The processes below `pid`, from the kernel's list of each thread's children.
QList<qint64> descendantsOf(qint64 pid)
{
    // Depth first: each child is followed at once by its own descendants. A thread's children file
    // holds space-separated ids, e.g. "412 415\n" gives 412, then 412's descendants, then 415.
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        // A thread may end between the listing and the open; its file is then gone and is skipped.
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            bool ok = false;
            const qint64 c = child.trimmed().toLongLong(&ok);
            // Splitting on ' ' can leave an empty or newline-only piece at the end, which fails
            // the number parse.
            if (!ok) continue;
            out.append(c);
            out.append(descendantsOf(c));
        }
    }
    return out;
}

} // namespace

bool ProgramGates::close(const QString& name) const
{
    // The gate is closed as long as this empty file exists; false when it could not be written.
    return writeFileBytes(path(name), QByteArray());
}

bool ProgramGates::reached(const QString& name) const
{
    // The program marks its arrival with a sibling file named after the gate plus ".reached".
    return QFileInfo::exists(path(name) + QStringLiteral(".reached"));
}

void ProgramGates::open(const QString& name) const
{
    // Both files go, so a later `close` of the same name does not find a stale arrival mark.
    QFile::remove(path(name));
    QFile::remove(path(name) + QStringLiteral(".reached"));
}

QString ProgramGates::path(const QString& name) const
{
    return QDir(folder_).filePath(name);
}

QStringList entries(const QString& folder)
{
    // Hidden entries are included and the list is sorted by name, so it can be compared with a
    // sorted list of expected names.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QMap<QString, QByteArray> contentOf(const QString& folder)
{
    QMap<QString, QByteArray> content;
    // A QMap keeps the names in key order, so two folders' contents compare entry by entry.
    for (const QString& name : entries(folder))
        content.insert(name, fileBytes(QDir(folder).filePath(name)));
    return content;
}

void ProgramRun::SetUp()
{
    // This process opens the stores below and may log while doing so; its
    // lines go elsewhere, so that the program's log is the program's own.
    UserDefaults::standard().registerDefaults(
        {{QStringLiteral("logFilePath"), home.path() + QStringLiteral("/test-process.log")}});
    Logger::shared()->resetForTesting();
    // The scripted server must be listening before `storeServer` stores its port.
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    downloadFolder = home.makeFolder(QStringLiteral("incoming"));
    finalFolder = home.makeFolder(QStringLiteral("final"));
    // The NZB's name matches the job title "Holiday Pictures" that the helpers below look for in
    // the log and the folders.
    nzbPath = QDir(home.makeFolder(QStringLiteral("nzbs"))).filePath(QStringLiteral("Holiday Pictures.nzb"));

    // The settings as the user left them in the settings window: both
    // folders chosen, the move after download on, and the question about
    // the NZB handler answered "Don't show again".
    UserDefaults& d = UserDefaults::standard();
    d.setObject(downloadFolder, QStringLiteral("downloadPath"));
    d.setObject(finalFolder, QStringLiteral("moveAfterDownloadPath"));
    d.setBool(true, QStringLiteral("moveAfterDownload"));
    d.setBool(false, QStringLiteral("showDialogMakeDefaultForNZB"));
    // The program stops downloading below 10 GB free by default; these
    // jobs need far less, and the test machine's disk may have less.
    d.setDouble(50e6, QStringLiteral("minFreeSpace"));
    // A test talks to its own servers only: no daily look for updates.
    d.setBool(false, QStringLiteral("checkForUpdates"));
    // Writes the settings out to the home's settings file. The program reads them only from there,
    // so this must happen before `start`.
    d.synchronize();
}

void ProgramRun::TearDown()
{
    // A program still running would keep writing its files while they are read below and outlive
    // the test.
    if (program && program->state() != QProcess::NotRunning) killNow();
    // Every run's output is checked, including runs of a test that otherwise passed.
    for (int n = 1; n <= runs; ++n) {
        const QByteArray output = fileBytes(outputPath(n));
        EXPECT_FALSE(output.contains("Job status change outside the state table")) << "run " << n;
    }
    if (HasFailure()) {
        std::cerr << earlierLogs.toStdString() << "--- log of the last run\n"
                  << fileBytes(home.logFilePath()).toStdString();
        for (int n = 1; n <= runs; ++n)
            std::cerr << "--- output of run " << n << "\n" << fileBytes(outputPath(n)).toStdString();
    }
}

void ProgramRun::storeServer(quint16 port, qint64 connections)
{
    NNTPServersController list;
    // One entry, "Main", is written to the server store, and the program reads it at its next
    // start.
    addScriptedServerEntry(list, port, QStringLiteral("Main"), connections);
    ASSERT_TRUE(list.saveNNTPServers());
}

QByteArray ProgramRun::serveHoldingOneArticleBack(const QList<PostedFile>& files)
{
    for (const PostedFile& f : files)
        serve(server, f);
    // `files` must not be empty. The second article of the last file is the one held back.
    const QByteArray held = files.constLast().bracketedMid(1);
    // Rules are added after `serve`, so this one catches the held article's BODY command while
    // every other article is answered.
    server.addRule(NntpRule::on("BODY").withArgument(held).goSilent());
    return held;
}

void ProgramRun::startWithAJobThatCannotFinish(const QList<PostedFile>& files, QByteArray* held)
{
    ASSERT_TRUE(writeNzb(nzbPath, files));
    *held = serveHoldingOneArticleBack(files);
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // A BODY request for the held article shows the job is underway and its last file cannot
    // complete.
    ASSERT_TRUE(waitWhileRunning([&] { return server.bodyRequests(*held) >= 1; }));
}

void ProgramRun::runOnceWithAJobThatCannotFinish(const QList<PostedFile>& files, QByteArray* held)
{
    ASSERT_NO_FATAL_FAILURE(startWithAJobThatCannotFinish(files, held));
    ASSERT_NO_FATAL_FAILURE(quit());
}

void ProgramRun::limitBandwidth(bool on)
{
    UserDefaults& d = UserDefaults::standard();
    // The scheduler is turned off so the setting applies at every hour, not only in scheduled
    // windows.
    d.setBool(on, QStringLiteral("enableBandwidthThrottling"));
    d.setBool(false, QStringLiteral("enableBandwidthThrottlingScheduler"));
    // The limit value is written even when the limit is off, so a later `limitBandwidth(true)`
    // needs nothing else.
    d.setDouble(800000, QStringLiteral("maxBandwidthThroughPut"));
    d.synchronize();
}

QString ProgramRun::useWatchFolder()
{
    const QString watch = home.makeFolder(QStringLiteral("watch"));
    UserDefaults& d = UserDefaults::standard();
    d.setBool(true, QStringLiteral("enableWatchFolder"));
    // Watch folder settings are read at start; this must come before `start`.
    d.setObject(watch, QStringLiteral("watchFolderPath"));
    d.synchronize();
    return watch;
}

void ProgramRun::start(const QStringList& arguments)
{
    // Read before the removal below; run n's log is kept under the heading "log of run n".
    if (runs > 0)
        earlierLogs += QStringLiteral("--- log of run %1\n").arg(runs) + fileBytes(home.logFilePath());
    // The program empties its log when it starts; gone now, the last run's
    // lines cannot be taken for this run's.
    QFile::remove(home.logFilePath());
    // Incremented first, so the first run writes run1.out.
    ++runs;
    program = launch(arguments, outputPath(runs));
    // A null process means the launch failed or the program ended before the check.
    ASSERT_TRUE(program);
}

std::unique_ptr<QProcess> ProgramRun::launch(const QStringList& arguments, const QString& output)
{
    auto process = std::make_unique<QProcess>();
    // The temporary home's HOME and XDG folders are in this process's
    // environment: the program finds the files prepared above.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display, so the program can run its windows on a headless
    // machine.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A status change outside the state table stops the program (and with
    // it the test), saying which.
    env.insert(QStringLiteral("BINORAMA_CHECK_JOB_STATES"), QStringLiteral("1"));
    // Inserted last, so the fixture's own variables override the same names from the system
    // environment.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process->setProcessEnvironment(env);
    // stdout and stderr go, interleaved, into one file per run, which TearDown searches and
    // prints.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(output);
    process->start(QStringLiteral(BINORAMA_BINARY_DIR "/src/binorama"), arguments);
    EXPECT_TRUE(process->waitForStarted(20000)) << process->errorString().toStdString();
    // A process that started and already exited counts as not started too.
    if (process->state() == QProcess::NotRunning) return nullptr;
    return process;
}

void ProgramRun::quit()
{
    // Quitting a program that already ended would hide an early crash, so that case fails here.
    ASSERT_EQ(program->state(), QProcess::Running);
    ::kill(pid_t(program->processId()), SIGTERM);
    // The closing phases may take a while, so this waits up to 60 s.
    const bool ended = program->waitForFinished(60000);
    ASSERT_TRUE(ended) << "still running a minute after SIGTERM";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    // The log was emptied at this run's start, so each closing line must appear exactly once for
    // this run.
    EXPECT_EQ(log.linesWithMessage(QStringLiteral("Closing connections.")).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral(" * Connections are closed after\t: ")).size(), 1);
}

void ProgramRun::killNow()
{
    ASSERT_EQ(program->state(), QProcess::Running);
    const qint64 pid = program->processId();
    // Gathered before the kill: once the program dies, its children are re-parented and no longer
    // listed under its id.
    const QList<qint64> tools = descendantsOf(pid);
    ::kill(pid_t(pid), SIGKILL);
    for (const qint64 tool : tools)
        ::kill(pid_t(tool), SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    // A process ended by SIGKILL is reported as a crash, not as a normal exit.
    EXPECT_EQ(program->exitStatus(), QProcess::CrashExit);
}

std::optional<double> ProgramRun::connectionsClosedAfterSeconds() const
{
    static const QRegularExpression figure(QStringLiteral(" \\* Connections are closed after\t: ([0-9.]+) seconds\\."));
    const QStringList lines = log.linesContaining(QStringLiteral(" * Connections are closed after\t: "));
    // Only the last matching line counts. With none, `value(-1)` gives an empty string, no match,
    // and nullopt.
    const QRegularExpressionMatch m = figure.match(lines.value(lines.size() - 1));
    if (!m.hasMatch()) return std::nullopt;
    // E.g. " * Connections are closed after\t: 2.5 seconds." gives 2.5.
    return m.captured(1).toDouble();
}

bool ProgramRun::finishedLogged(const QString& title) const
{
    // Matches the title exactly after "Queue Finished ", so the check is per job.
    return !log.linesWithMessage(QStringLiteral("Queue Finished ") + title).isEmpty();
}

QStringList ProgramRun::startUpQuestionsAsked() const
{
    QStringList asked;
    for (const char* line :
         {"No active nntpservers configured.", "Download folder no longer exists or access is denied.",
          "'Move After Download' folder no longer exists or access is denied. This feature is now "
          "disabled.",
          "'Watchfolder' no longer exists or access is denied. This feature is now disabled."})
        asked += log.linesWithMessage(QString::fromLatin1(line));
    // Empty when the program asked none of these four questions.
    return asked;
}

bool ProgramRun::waitWhileRunning(const std::function<bool()>& condition, int timeoutMs)
{
    // What the wait saw, not a second look: a condition read off the
    // program's files (a store it is writing) may read otherwise a moment
    // later.
    bool met = false;
    waitUntil(
        [&] {
            met = condition();
            // Besides the condition, the wait also stops when the program has ended or waits on a
            // question nobody will answer, so such a run fails at once instead of after the
            // timeout.
            return met || program->state() == QProcess::NotRunning || !startUpQuestionsAsked().isEmpty();
        },
        timeoutMs);
    const QStringList asked = startUpQuestionsAsked();
    // Even when the condition held, a question asked or a program that ended fails the test.
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
    // False on timeout, and also when the wait stopped for an early exit or a question.
    return met;
}

void ProgramRun::expectRepairedInFinalFolder(const PostedFile& data)
{
    // The checks below are meaningless unless the job finished, so this assertion returns at once.
    ASSERT_TRUE(finishedLogged());
    EXPECT_FALSE(log.linesWithMessage(QStringLiteral(" * Result\t\t: Repair complete.")).isEmpty());
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    const QByteArray repaired = fileBytes(QDir(landed).filePath(data.name));
    EXPECT_EQ(repaired.size(), data.data.size());
    // Comparing with EXPECT_TRUE keeps gtest from printing both byte arrays; the size check above
    // shows how they differ.
    EXPECT_TRUE(repaired == data.data);
}

void ProgramRun::expectFilesInFinalFolder(const QString& job, const QList<PostedFile>& files)
{
    ASSERT_TRUE(entries(finalFolder).contains(job)) << entries(finalFolder).join(u' ').toStdString();
    const QString folder = QDir(finalFolder).filePath(job);
    QStringList names;
    for (const PostedFile& f : files) {
        names.append(f.name);
        const QByteArray written = fileBytes(QDir(folder).filePath(f.name));
        EXPECT_EQ(written.size(), f.data.size()) << f.name.toStdString();
        EXPECT_TRUE(written == f.data) << f.name.toStdString();
    }
    names.sort();
    // Both lists are sorted, so this fails on any missing or extra file in the job's folder.
    EXPECT_EQ(entries(folder), names);
    // What stays in the download folder is the program's index of the
    // files on disk (with its write-ahead log while the program runs: it is
    // written with every save of the queue).
    const QStringList left = entriesBesideTheIndexStore(downloadFolder);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

void ProgramRun::restartUntilFinishedInTheFolderItClaimed(const QList<PostedFile>& files)
{
    // No arguments: the job can come only from the queue the previous run saved.
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(finishedLogged());
    // This log text would show that the program took its own download folder for another job's.
    EXPECT_TRUE(log.linesContaining(QStringLiteral("holds other files")).isEmpty());
    expectFilesInFinalFolder(files);
    ASSERT_NO_FATAL_FAILURE(quit());
}

qsizetype ProgramRun::bodyCommands() const
{
    qsizetype n = 0;
    // Counts every BODY command in the scripted server's record, whatever the article.
    for (const QByteArray& line : server.commandLines())
        if (line.startsWith("BODY ")) ++n;
    return n;
}

QList<QPair<QString, qint64>> ProgramRun::storedJobs() const
{
    QList<QPair<QString, qint64>> jobs;
    for (const QStringList& row : DBSaveRestore().loadQueue()) {
        // Only job rows are kept, in the order `loadQueue` returns them.
        if (row[DBSaveRestore::ColType].toInt() == DBSaveRestore::JobRow)
            jobs.append({row[DBSaveRestore::ColTitle], row[DBSaveRestore::ColStatus].toLongLong()});
    }
    return jobs;
}

QMap<QString, qint64> ProgramRun::storedPartStatus()
{
    QMap<QString, qint64> status;
    for (const QStringList& row : DBSaveRestore().loadQueue()) {
        if (row[DBSaveRestore::ColType].toInt() == DBSaveRestore::FilepartRow)
            status[row[DBSaveRestore::ColTitle]] = row[DBSaveRestore::ColStatus].toLongLong();
    }
    return status;
}

bool ProgramRun::changeStoredRows(const QString& sql)
{
    int changed = 0;
    // False both when the statement fails and when it matched no row, so a mistyped WHERE clause
    // fails the test.
    return sqliteExec(DBSaveRestore().databasePath(), sql, &changed) && changed > 0;
}

bool ProgramRun::partFinished(const QString& name) const
{
    // Looks for the part's name followed by the Finished status code between underscores.
    return !log.linesContaining(name + QStringLiteral(" _%1_ ").arg(FilePartStatus::Finished)).isEmpty();
}

bool ProgramRun::onTheDiskAsWritten(const QString& name) const
{
    return !log.linesContaining(name + QStringLiteral(" is on the disk as written")).isEmpty();
}

void ProgramRun::dropAnotherNzb(const QString& watch, std::uint32_t seed)
{
    // The seed sets the file's bytes, so different seeds give different files.
    const PostedFile extra = PostedFile::make(QStringLiteral("extra.bin"), 30000, 10000, seed);
    serve(server, extra);
    ASSERT_TRUE(writeNzb(QDir(watch).filePath(QStringLiteral("Extra.nzb")), {extra}));
}

bool ProgramRun::saveThroughTheWatchFolder(const QString& watch, std::uint32_t seed, const QStringList& finished)
{
    dropAnotherNzb(watch, seed);
    // Stops when dropping the NZB hit a fatal assertion, which would otherwise return silently
    // from that helper.
    if (::testing::Test::HasFatalFailure()) return false;
    return waitWhileRunning([&] {
        const QMap<QString, qint64> stored = storedPartStatus();
        return std::all_of(finished.begin(), finished.end(),
                           [&](const QString& name) { return stored.value(name) == FilePartStatus::Finished; });
    });
}

bool ProgramRun::savedAtLeast(int times) const
{
    // One such line is logged per save of the queue, and the log holds only the current run.
    return log.linesContaining(QStringLiteral(" * SaveState written in: ")).size() >= times;
}

QString ProgramRun::jobFolder() const
{
    return QDir(downloadFolder).filePath(QStringLiteral("Holiday Pictures"));
}

bool ProgramRun::jobEnded() const
{
    // Failure states are included, so a job that cannot finish ends the wait instead of running to
    // the timeout.
    for (const char* end : {"Queue Finished Holiday Pictures", "Holiday Pictures 16 (Partial finished)",
                            "(Not enough blocks to repair archive)",
                            "Downloaded file not found on disk", "(Repair not possible)",
                            "(Extracting not possible)", "(Joining fileparts Error)",
                            "(Unable to move files (Disk is full or not accessable).)"}) {
        if (!log.linesContaining(QString::fromLatin1(end)).isEmpty()) return true;
    }
    return false;
}

bool ProgramRun::waitForEndWarning(const QString& title)
{
    const QString named = QStringLiteral(" :: ") + title + QStringLiteral(" (");
    // The title followed by " (" picks out the end warning that names what the job lacks from
    // other warnings about the job.
    return waitWhileRunning([&] { return !log.warningsAbout(title).filter(named).isEmpty(); });
}

void ProgramRunOnInn::SetUp()
{
    ProgramRun::SetUp();
    // The news server is started after the base setup, which has already prepared the home.
    ASSERT_TRUE(inn.start()) << inn.errorString().toStdString();
}

void ProgramRunOnInn::TearDown()
{
    ProgramRun::TearDown();
    // The news server's logs are printed before it stops, while they are still there.
    if (HasFailure()) std::cerr << inn.logs().toStdString();
    // The server is stopped last, after the base teardown has killed a program that may still be
    // connected to it.
    inn.stop();
}

void ProgramRunOnInn::post(const QList<PostedFile>& files)
{
    for (const PostedFile& f : files) {
        QString error;
        ASSERT_TRUE(postTo(inn.port(), InnServer::group(), f, &error)) << f.name.toStdString() << ": "
                                                                       << error.toStdString();
    }
}

void ProgramRunOnInn::postDataAndNotes(QList<PostedFile>* files, int* nfo)
{
    // With the move off, finished files stay in the download folder.
    UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 3));
    QString output;
    // 15 slices of 666,668 bytes (a multiple of 4) hold the 10,000,000.
    *files = makeFileWithPar2Set(home.makeFolder(QStringLiteral("staging")), QStringLiteral("data.bin"),
                                 10000000, 81, 666668, 2, 100000, &output);
    // At least the data file and two PAR2 files; on failure the PAR2 tool's output is printed.
    ASSERT_GE(files->size(), 3) << output.toStdString();
    files->append(PostedFile::make(QStringLiteral("notes.nfo"), 1600000, 100000, 82));
    *nfo = int(files->size()) - 1;
    ASSERT_NO_FATAL_FAILURE(post(*files));
}

void ProgramRunOnInn::postFilmWithPar2Set(std::uint32_t seed, QList<PostedFile>* files)
{
    UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 3));
    QString output;
    *files = makeFileWithPar2Set(home.makeFolder(QStringLiteral("staging")), QStringLiteral("Film.mkv"),
                                 2000000, seed, 100000, 4, 100000, &output);
    ASSERT_GE(files->size(), 3) << output.toStdString();
    ASSERT_NO_FATAL_FAILURE(post(*files));
}

void ProgramRunWithMenu::SetUp()
{
    ProgramRun::SetUp();
    // Without a working base setup no menu pipe is made.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(useMenu());
}

void ProgramRun::useMenu()
{
    menu = std::make_unique<MenuPipe>(home.path() + QStringLiteral("/menu"));
    ASSERT_TRUE(menu->isMade());
    // Set in the fixture's environment, so it reaches every program started after this.
    environment.insert(QStringLiteral("BINORAMA_TEST_ACTION_PIPE"), menu->path());
    // A zero minimum turns the free-space guard off.
    UserDefaults::standard().setDouble(0, QStringLiteral("minFreeSpace"));
    UserDefaults::standard().synchronize();
}

void ProgramRun::pickInQueue(const char* action)
{
    // Fails when useMenu() was not called and no pipe exists.
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->pick({QStringLiteral("menuShowQueue"), QString::fromLatin1(action)}));
}

void ProgramRun::pickOnFile(const QString& job, const QString& file, const char* action)
{
    // The program logs each line it takes, and each it cannot take with
    // the reason, in the order written: once the action is logged, so are
    // both rows.
    const QString picked = QStringLiteral("Menu action from the test action pipe: ") + QLatin1String(action);
    const auto refusals = [&] { return log.linesContaining(QStringLiteral(" for the test action pipe")); };
    // Counts are taken before the pick, so lines from earlier picks do not end the wait.
    const qsizetype pickedBefore = log.linesWithMessage(picked).size();
    const qsizetype refusedBefore = refusals().size();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(
        menu->pick({QStringLiteral("menuShowQueue"), QStringLiteral("select:tableviewQueue:") + job,
                    QStringLiteral("select:tableViewQueueFiles:") + file, QString::fromLatin1(action)}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return log.linesWithMessage(picked).size() > pickedBefore || refusals().size() > refusedBefore;
    }));
    // A refusal also ends the wait, so here it must still be absent; any refusal lines are
    // printed.
    ASSERT_EQ(refusals().size(), refusedBefore) << refusals().join(u'\n').toStdString();
}
