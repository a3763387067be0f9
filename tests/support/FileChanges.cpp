/*
 * Damages a test file on disk in one of several chosen ways, and waits until the file system's
 * clock has moved past a file's last change, so that a later write gets a newer timestamp.
 */
#include "support/FileChanges.h"

#include "support/EventLoop.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace {

std::pair<qint64, qint64> stampOf(const timespec& t)
{
    // A (seconds, nanoseconds) pair compares seconds first, then nanoseconds, which is what
    // std::max and > below rely on.
    return {qint64(t.tv_sec), qint64(t.tv_nsec)};
}

} // namespace

bool changeOnDisk(const QString& path, FileChange how)
{
    const qint64 size = QFileInfo(path).size();
    // Files under 16 bytes are refused, which keeps every offset used below inside the file.
    if (size < 16) return false;
    QFile f(path);
    switch (how) {
    case FileChange::CutToHalf:
        // For example, a 100-byte file is cut to 50 bytes.
        return f.resize(size / 2);
    case FileChange::OneByteInverted: {
        char byte = 0;
        // The byte a third of the way in is read and written back inverted; in a 90-byte file,
        // that is offset 30.
        return f.open(QIODevice::ReadWrite) && f.seek(size / 3) && f.getChar(&byte) && f.seek(size / 3) &&
               f.putChar(char(~byte));
    }
    case FileChange::ZeroedInPart:
        // For example, in a 120-byte file, 20 zero bytes are written from offset 30.
        return f.open(QIODevice::ReadWrite) && f.seek(size / 4) &&
               f.write(QByteArray(size / 6, '\0')) == size / 6;
    case FileChange::ReplacedBySameSize: {
        QByteArray data = fileBytes(path);
        // The lowest bit of byte 10 is flipped in a copy, and the copy is renamed over the path,
        // so the path names a new file of the same size.
        data[10] = char(data[10] ^ 0x01);
        const QString other = path + QStringLiteral(".new");
        return writeFileBytes(other, data) &&
               std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
    }
    case FileChange::Grown:
        return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write("appended", 8) == 8;
    }
    return false;
}

bool clockPassedTheLastChangeOf(const QString& path, const QString& probeFolder)
{
    struct stat file = {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) return false;
    // The file's last change is the later of its modification time and its status-change time.
    const std::pair<qint64, qint64> last = std::max(stampOf(file.st_mtim), stampOf(file.st_ctim));
    const QString probe = QDir(probeFolder).filePath(QStringLiteral("clock-probe"));
    // Each try rewrites the probe and compares the probe's modification time with that stamp, with
    // 10000 as the limit given to waitUntil.
    const bool passed = waitUntil(
        [&] {
            struct stat touched = {};
            return writeFileBytes(probe, QByteArrayLiteral("probe")) &&
                   ::stat(QFile::encodeName(probe).constData(), &touched) == 0 &&
                   stampOf(touched.st_mtim) > last;
        },
        10000);
    QFile::remove(probe);
    return passed;
}
