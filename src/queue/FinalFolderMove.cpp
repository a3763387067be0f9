#include "queue/FinalFolderMove.h"

#include "core/FileOperations.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace {

const QString& recordPrefix()
{
    static const QString prefix = QStringLiteral("job-");
    return prefix;
}

// A job identifier as part of a file name, reversibly.
QString encoded(const QString& qid)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(qid));
}

QString recordsFolder()
{
    const QString support = UserDefaults::standard().stringForKey(QStringLiteral("appSupportPath"));
    if (support.isEmpty()) return QString();
    return QDir(support).filePath(QStringLiteral("finalfolders"));
}

struct Record
{
    QString destination; // the final folder
    QString from;        // the folder whose entries go there
};

Record readRecord(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines[0].isEmpty()) return {};
    return {lines[0], lines[1]};
}

// Written whole or not at all, and on the disk before anything moves.
bool writeRecord(const QString& path, const Record& record)
{
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = (record.destination + QLatin1Char('\n') + record.from + QLatin1Char('\n')).toUtf8();
    if (file.write(text) != text.size() || !file.commit()) return false;
    FileOperations::syncFolder(QFileInfo(path).path());
    return true;
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

FinalFolderMove::Outcome moved(const QString& destination)
{
    return {FinalFolderMove::Result::Moved, destination};
}

FinalFolderMove::Outcome failed(const QString& destination = QString())
{
    return {FinalFolderMove::Result::Failed, destination};
}

} // namespace

QString FinalFolderMove::recordPath(const QString& qid)
{
    const QString folder = recordsFolder();
    if (folder.isEmpty() || qid.isEmpty()) return QString();
    return QDir(folder).filePath(recordPrefix() + encoded(qid));
}

QString FinalFolderMove::partialName(const QString& qid)
{
    return QStringLiteral(".binorama-moving-") + encoded(qid);
}

void FinalFolderMove::forget(const QString& qid)
{
    const QString path = recordPath(qid);
    if (!path.isEmpty()) QFile::remove(path);
}

QStringList FinalFolderMove::recordedJobs()
{
    const QString folder = recordsFolder();
    if (folder.isEmpty()) return {};
    QStringList qids;
    for (const QString& name : QDir(folder).entryList({recordPrefix() + QLatin1Char('*')}, QDir::Files))
        qids.append(QUrl::fromPercentEncoding(name.mid(recordPrefix().size()).toLatin1()));
    return qids;
}

FinalFolderMove::Outcome FinalFolderMove::run(const QString& qid, const QString& source, const QString& groups)
{
    const QString path = recordPath(qid);
    const Record recorded = readRecord(path);
    FileUtils::FolderMove how;
    how.partialName = partialName(qid);
    QString destination;
    QString from;

    if (!recorded.destination.isEmpty()) {
        destination = recorded.destination;
        if (!FileUtils::doesFolderExists(source)) {
            // Cut short after the last entry moved: its folder went last.
            if (!FileUtils::doesFolderExists(destination)) {
                BLOG(3, "Neither the download folder nor the final folder is there :: %@ => %@", source,
                     destination);
                return failed();
            }
            BLOG(1, "Files already moved :: %@ => %@", source, destination);
            return moved(destination);
        }
        // Taken up where it was cut short, from the folder chosen then (what
        // is left of it may no longer look like a chain of single folders).
        from = !recorded.from.isEmpty() && isSameOrInside(recorded.from, source) &&
                       FileUtils::doesFolderExists(recorded.from)
                   ? recorded.from
                   : FileUtils::folderToMoveFrom(source);
        how.resuming = true;
    } else {
        if (UserDefaults::standard().stringForKey(QStringLiteral("moveAfterDownloadPath")).isEmpty())
            return {Result::NoDestination, QString()};
        // No folder is made for files that are not there.
        if (!FileUtils::doesFolderExists(source)) {
            BLOG(3, "%@ :: %@", QString::fromLocal8Bit(std::strerror(ENOENT)), source);
            return failed();
        }
        from = FileUtils::folderToMoveFrom(source);
        if (from.isEmpty()) return failed();
        destination = FileUtils::getMoveAfterDownloadFolder(QFileInfo(source).fileName(), groups);
        if (destination.isEmpty()) return {Result::NoDestination, QString()};
        if (!writeRecord(path, {destination, from}))
            BLOG(3, "Could not record the final folder of %@ :: %@", source, destination);
    }
    BLOG(1, "Moving files :: %@ => %@", source, destination);
    if (from.isEmpty() || !FileUtils::moveFolderEntries(from, destination, how)) return failed(destination);
    FileUtils::deleteFolderAndContents(source);
    return moved(destination);
}
