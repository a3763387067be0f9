/*
 * Wires the engine for the end-to-end tests: SetUp points the download and final folders at a
 * temporary home and starts the engine, whose queue controller is swapped for a recording one
 * through a hook. Tests then add scripted servers, post files as articles, write an NZB, import it
 * and poll for the job and the codes it reported. TearDown destroys the engine before the servers,
 * so its connections end while their peers still exist.
 */
#include "EngineEndToEnd.h"

#include "core/MemoryArenas.h"
#include "nntp/NNTPServersController.h"
#include "platform/UserDefaults.h"
#include "queue/NZBController.h"
#include "queue/QueueController.h"
#include "queue/files/FODController.h"

#include "support/DownloadFolderEntries.h"
#include "support/EventLoop.h"
#include "support/ScriptedServerEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <iostream>

void EngineEndToEnd::SetUp()
{
    // As the program's entry does, before the engine's threads start: the
    // memory bounds of these tests hold for the allocator the program runs.
    MemoryArenas::limit();
    downloadFolder = home.makeFolder(QStringLiteral("incoming"));
    finalFolder = home.makeFolder(QStringLiteral("final"));
    UserDefaults& d = UserDefaults::standard();
    d.setObject(downloadFolder, QStringLiteral("downloadPath"));
    d.setObject(finalFolder, QStringLiteral("moveAfterDownloadPath"));
    d.setBool(true, QStringLiteral("moveAfterDownload"));
    startEngine();
}

void EngineEndToEnd::startEngine()
{
    engine = std::make_unique<EngineControllers>();
    EngineControllers::Hooks hooks;
    // The engine builds its queue controller through this hook; only a raw pointer is kept, so
    // `scheduler` is valid only while `engine` lives.
    hooks.makeQueueController = [this] {
        auto recording = std::make_unique<StatusRecordingQueueController>();
        scheduler = recording.get();
        return std::unique_ptr<QueueController>(std::move(recording));
    };
    engine->initControllers(hooks);
}

void EngineEndToEnd::TearDown()
{
    // What the engine logged tells which step went wrong.
    if (HasFailure()) std::cerr << fileBytes(home.logFilePath()).toStdString();
    // The event loop runs briefly before the servers go, so anything still queued from the closed
    // connections is handled while the servers exist.
    engine.reset(); // closes the connections and waits for their threads
    scheduler = nullptr;
    spinEventLoop(20);
    servers.clear();
}

ScriptedNntpServer& EngineEndToEnd::addServer(const QString& alias, qint64 connections, bool backup)
{
    auto nntp = std::make_unique<ScriptedNntpServer>();
    EXPECT_TRUE(nntp->start()) << nntp->errorString().toStdString();
    NNTPServersController* list = engine->nntpServersController();
    addScriptedServerEntry(*list, *nntp, alias, connections, backup);
    list->buildLocalArrays();
    servers.push_back(std::move(nntp));
    return *servers.back();
}

PostedFile EngineEndToEnd::post(const QString& name, const QByteArray& data, qsizetype partBytes,
                                const QString& postedName)
{
    return PostedFile::fromData(name, data, partBytes, postedName);
}

PostedFile EngineEndToEnd::postFile(const QString& path, qsizetype partBytes, const QString& postedName)
{
    const QByteArray data = fileBytes(path);
    EXPECT_FALSE(data.isEmpty()) << path.toStdString();
    return post(QFileInfo(path).fileName(), data, partBytes, postedName);
}

void EngineEndToEnd::damageArticle(PostedFile& f, qsizetype index)
{
    // Data lines are those neither empty nor starting with "=y", which leaves out the yEnc header
    // and trailer lines.
    ASSERT_LT(index, f.bodies.size());
    QList<QByteArray> lines = f.bodies[index].split('\n');
    QList<qsizetype> data;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].isEmpty() && !lines[i].startsWith("=y")) data.append(i);
    }
    ASSERT_GE(data.size(), 3);
    // The middle data line is picked: with 7 data lines, data.size() / 2 is 3, the fourth.
    QByteArray& line = lines[data[data.size() / 2]];
    // Only plain characters change, to other plain ones: an escape left
    // alone keeps the decoded length.
    int changed = 0;
    // The first and last characters are never touched, and neither is any '=' or the character
    // after it. Every other character becomes 'a', or 'b' if it was 'a', so each one counted
    // really changes.
    for (qsizetype i = 1; i + 1 < line.size(); ++i) {
        if (line[i] == '=' || line[i - 1] == '=' || line[i] == '\r') continue;
        line[i] = line[i] == 'a' ? 'b' : 'a';
        ++changed;
    }
    // More than 50 changes makes sure the decoded bytes differ, not merely one that might be
    // absorbed.
    ASSERT_GT(changed, 50);
    f.bodies[index] = lines.join('\n');
}

QString EngineEndToEnd::writeNzb(const QList<PostedFile>& files, const QString& nzbName,
                                 const SegmentArrangement& arrange)
{
    const QString path =
        QDir(home.makeFolder(QStringLiteral("nzbs"))).filePath(nzbName + QStringLiteral(".nzb"));
    // The global writeNzb is named with :: so that this member does not call itself.
    EXPECT_TRUE(::writeNzb(path, files, arrange));
    return path;
}

QueuePtr EngineEndToEnd::import(const QString& path)
{
    engine->nzbController()->parseFileUrl(path, false);
    QueuePtr job;
    // Import is polled for up to 20 s; a null job means none with this NZB path appeared, and if
    // several match, the last one in the queue is returned.
    waitUntil(
        [&] {
            for (const QueuePtr& q : engine->queueController()->queueArray())
                if (q->nzbFile() == path) job = q;
            return job != nullptr;
        },
        20000);
    return job;
}

QList<qint64> EngineEndToEnd::codesOf(const QueuePtr& job) const
{
    // Empty once TearDown has cleared the scheduler, or for a null job.
    return scheduler && job ? scheduler->statusesOf(job->title()) : QList<qint64>();
}

bool EngineEndToEnd::waitForCode(const QueuePtr& job, qint64 code, int ms) const
{
    return waitUntil([&] { return codesOf(job).contains(code); }, ms);
}

QStringList EngineEndToEnd::filesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

QStringList EngineEndToEnd::downloadFolderEntries() const
{
    // The store is awaited so that its temporary name is gone before the folder is listed.
    engine->fodController()->waitForStore();
    return entriesBesideTheIndexStore(downloadFolder);
}

QStringList EngineEndToEnd::entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool containsInOrder(const QList<qint64>& codes, const QList<qint64>& wanted)
{
    // A greedy match in order: codes [1,5,2,5,3] and wanted [5,3] match at positions 1 and 4,
    // giving true; an empty `wanted` is always true.
    qsizetype at = 0;
    for (qint64 code : codes) {
        if (at < wanted.size() && code == wanted[at]) ++at;
    }
    return at == wanted.size();
}

QList<qint64> codesFromLast(const QList<qint64>& codes, qint64 from)
{
    // For codes [1,2,1,3] and from 1, the last 1 is at index 2, giving [1,3].
    const qsizetype i = codes.lastIndexOf(from);
    return i < 0 ? QList<qint64>() : codes.mid(i);
}
