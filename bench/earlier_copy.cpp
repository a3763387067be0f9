// What a job of PAR2 files alone pays to take an earlier download's file of
// its set into its own folder: the whole-file MD5 that proves the file
// intact (read in any case), then a hard link (a damaged file, for par2 to
// replace) or a file of the job's own (an intact one: a clone where the file
// system makes one, else a copy). Prints each time for files of 256 MiB and
// 1 GiB in a temporary folder (TMPDIR), and the file system's type; the file
// was just written and synced, so it is read from the page cache.
#include "core/FileOperations.h"
#include "postprocess/Par2Utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qint64 done = 0; done < size; done += block.size()) {
        auto* words = reinterpret_cast<quint32*>(block.data());
        for (qsizetype i = 0; i < block.size() / 4; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            words[i] = x;
        }
        if (f.write(block) != block.size()) return false;
    }
    // On the disk, as an earlier download's file is by the time a later
    // job finds it (a clone of dirty data writes it back first).
    return f.flush() && ::fsync(f.handle()) == 0;
}

double millisecondsOf(const std::function<bool()>& step)
{
    QElapsedTimer t;
    t.start();
    const bool ok = step();
    return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    struct statfs fs;
    statfs(QFile::encodeName(dir.path()).constData(), &fs);
    std::printf("folder %s, file system type 0x%lx\n", qPrintable(dir.path()), long(fs.f_type));
    for (const qint64 size : {qint64(256) << 20, qint64(1) << 30}) {
        const QString earlier = dir.filePath(QStringLiteral("earlier.mkv"));
        if (!writeFile(earlier, size)) return 1;
        const QString linked = dir.filePath(QStringLiteral("linked.mkv"));
        const QString own = dir.filePath(QStringLiteral("own.mkv"));
        const double md5 = millisecondsOf([&] { return !Par2Utils::MD5StringForFile(earlier).isEmpty(); });
        const double link =
            millisecondsOf([&] { return FileOperations::linkOrCopyNoReplace(earlier, linked) == 0; });
        const double copy =
            millisecondsOf([&] { return FileOperations::cloneOrCopyNoReplace(earlier, own) == 0; });
        std::printf("%5lld MiB: MD5 %8.1f ms, hard link %6.2f ms, clone or copy (synced) %8.1f ms\n",
                    static_cast<long long>(size >> 20), md5, link, copy);
        for (const QString& f : {earlier, linked, own})
            QFile::remove(f);
    }
    return 0;
}
