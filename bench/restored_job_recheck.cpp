// What it costs to trust no file of a restored job before reading it again:
// a job of large files (1 GiB by default, in files of 256 MiB, slices of
// 1 MiB) whose PAR2 set is known and whose files were written and counted
// in a first run; then, as after a restart, the files-on-disk index read
// back from its store and the job's set restored, which reads every file of
// the job again to count its slices (a file cut short or changed while the
// program was stopped is never taken for intact). Timed with the files in
// the page cache (warm) and after they were dropped from it (cold, as after
// a power cut or a reboot); and, for comparison, the look at the end of a
// download in the same run, which only reads a file whose size, times or
// identity changed since its check (here none: a stat per file).
//
//   bench_restored_job_recheck [MiB] [rounds]
#include "postprocess/RepairController.h"
#include "queue/files/FODController.h"
#include "queue/model/Queue.h"

#include "platform/UserDefaults.h"
#include "support/HandMadePar2Set.h"
#include "support/RepairJobFixture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kFileBytes = qint64(256) << 20;
constexpr qint64 kSlice = qint64(1) << 20;
const QString kQid = QStringLiteral("bench-restored");

QString nameOf(int i)
{
    return QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
}

// Written to the disk, then dropped from the page cache: the next read
// comes from the disk.
bool dropFromPageCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::fdatasync(fd);
    const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Restored
{
    double milliseconds = 0;
    bool intact = false;
};

// A new run: the index from its store, an empty model, the job's parts as
// the save state brings them back (written, with their fids), its set
// restored.
Restored restoreOnce(const QString& folder, int files, const QStringList& fids, bool cold)
{
    FODController index;
    RepairController repair;
    repair.setFodController(&index);
    RepairJobFixture job(folder, kQid);
    job.addPart(QStringLiteral("set.par2"));
    for (int i = 0; i < files; ++i)
        job.addPart(nameOf(i));
    const QList<QueuePtr> parts = job.job()->fileparts();
    for (int i = 0; i < parts.size() && i < fids.size(); ++i) {
        parts[i]->setFid(fids[i]);
        parts[i]->setIsDownloaded(true);
    }
    if (cold) {
        for (int i = 0; i < files; ++i)
            dropFromPageCache(folder + QLatin1Char('/') + nameOf(i));
    }
    QElapsedTimer t;
    t.start();
    runOffMainThread(
        [&] { repair.restoreAndAnalysePar2FilePart(job.part(QStringLiteral("set.par2")), true); });
    return {ms(t), job.job()->canExtract()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempHome home;
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const int files = int(std::max<qint64>(1, (mib << 20) / kFileBytes));
    const QString download = home.makeFolder(QStringLiteral("dl"));
    const QString folder = home.makeFolder(QStringLiteral("dl/job"));
    UserDefaults::standard().setString(download, QStringLiteral("downloadPath"));

    // One block of random bytes under every name: the files are distinct
    // on disk and in the page cache, their content costs memory once.
    QByteArray content(kFileBytes, Qt::Uninitialized);
    {
        QRandomGenerator rng(17);
        auto* words = reinterpret_cast<quint32*>(content.data());
        for (qint64 i = 0; i < kFileBytes / 4; ++i)
            words[i] = rng.generate();
    }
    QList<HandMadePar2Set::Member> members;
    for (int i = 0; i < files; ++i) {
        QFile f(folder + QLatin1Char('/') + nameOf(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) return 1;
        members.append({nameOf(i).toLatin1(), content});
    }
    {
        const QByteArray index = HandMadePar2Set::index(kSlice, members);
        QFile f(folder + QStringLiteral("/set.par2"));
        if (!f.open(QIODevice::WriteOnly) || f.write(index) != index.size()) return 1;
    }
    members.clear();
    content = QByteArray();

    // The first run: every file written and counted.
    QStringList fids;
    double writeMs = 0;
    double endOfDownloadMs = 0;
    bool intactAtWrite = false;
    {
        FODController index;
        RepairController repair;
        repair.setFodController(&index);
        RepairJobFixture job(folder, kQid);
        job.addPart(QStringLiteral("set.par2"));
        QStringList names;
        for (int i = 0; i < files; ++i)
            names << nameOf(i);
        for (const QString& name : names)
            job.addPart(name);
        QElapsedTimer t;
        t.start();
        job.write(repair, job.part(QStringLiteral("set.par2")));
        job.write(repair, names);
        writeMs = ms(t);
        intactAtWrite = job.job()->canExtract();
        // The look before the end of the download is judged.
        std::vector<double> looks;
        for (int r = 0; r < rounds; ++r) {
            t.restart();
            runOffMainThread([&] { (void)repair.checkFilesChangedOnDisk(job.job()); });
            looks.push_back(ms(t));
        }
        endOfDownloadMs = median(looks);
        for (const QueuePtr& p : job.job()->fileparts())
            fids << p->fid();
        if (!index.saveAllEntries()) return 1;
    }

    std::vector<double> warm;
    std::vector<double> cold;
    bool intactRestored = true;
    for (int r = 0; r < rounds; ++r) {
        const Restored w = restoreOnce(folder, files, fids, false);
        const Restored c = restoreOnce(folder, files, fids, true);
        warm.push_back(w.milliseconds);
        cold.push_back(c.milliseconds);
        intactRestored = intactRestored && w.intact && c.intact;
    }
    const double bytes = double(qint64(files) * kFileBytes);
    std::printf(
        "job: %d files of %lld MiB (%.2f GiB), slices of %lld KiB; taken for intact: at the write %d, "
        "restored %d\n",
        files, kFileBytes >> 20, bytes / double(qint64(1) << 30), kSlice >> 10, intactAtWrite,
        intactRestored);
    std::printf("written and counted in the first run:      %9.1f ms (%.0f MB/s)\n", writeMs,
                bytes / 1e3 / writeMs);
    std::printf("look at the end of the download (median):  %9.3f ms (nothing changed: no file read)\n",
                endOfDownloadMs);
    std::printf("restore, files read again, warm (median):  %9.1f ms (%.0f MB/s)\n", median(warm),
                bytes / 1e3 / median(warm));
    std::printf("restore, files read again, cold (median):  %9.1f ms (%.0f MB/s)\n", median(cold),
                bytes / 1e3 / median(cold));
    const auto figures = [](const std::vector<double>& values) {
        QStringList s;
        for (double v : values)
            s << QString::number(v, 'f', 0);
        return s.join(QLatin1Char(' ')).toLatin1();
    };
    std::printf("rounds: %d; warm %s; cold %s\n", rounds, figures(warm).constData(),
                figures(cold).constData());
    return 0;
}
