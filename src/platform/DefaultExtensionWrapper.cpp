/*
 * Makes this program the default handler of a file type on a freedesktop desktop, and reports
 * which applications handle a type. A file extension becomes a MIME type name through Qt's MIME
 * database, with "nzb" known even where the system has no definition for it. The current default
 * is asked for and set through the xdg-mime tool, and handlers are listed by scanning .desktop
 * files in the applications folders. Setting this program's own id first writes its desktop entry,
 * with Exec pointing at the running executable, and for the NZB type installs the shipped MIME
 * definition when no data folder has one.
 */
#include "platform/DefaultExtensionWrapper.h"

#include "platform/StringFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

// Applies separately to the tool's start and to its finish, so a hung tool makes the caller give
// up after about twenty seconds, plus one second for the kill.
constexpr int kToolTimeoutMs = 10000;
// Returned for "nzb" when the MIME database has no type for it, and the type whose shipped
// definition installNZBMimeTypeIfMissing() writes.
const QLatin1String kNZBType("application/x-nzb");
// The files the program ships (data/), built into it.
const QLatin1String kShippedDesktopEntry(":/desktop/binorama.desktop");
// Both are Qt resource paths (leading ':'), read through QFile as if they were files.
const QLatin1String kShippedMimeType(":/desktop/binorama-nzb.xml");

// An unreadable resource gives an empty string, which the callers treat as failure.
QString shippedFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void printToConsole(const QString& text)
{
    // Text goes to stderr in the local 8-bit encoding, with a newline appended.
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

// Runs a desktop tool found on PATH and gives its standard output; false when
// it is missing, hangs or fails.
bool runTool(const QString& name, const QStringList& arguments, QString* output = nullptr)
{
    // A tool missing from PATH fails here at once, before any process is started.
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) return false;
    QProcess process;
    // Stderr stays on its own channel, so only standard output ever ends up in `output`.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) return false;
    // Closing stdin gives the tool end of input at once, so a tool that reads from it does not
    // block.
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs)) {
        // The hung process is killed and reaped before the QProcess goes out of scope.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // Output is filled in even for a nonzero exit code, although the call still returns false.
    if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Example: " ..nzb " becomes "nzb"; "." or "" becomes empty, which callers treat as no type.
QString normalizedExtension(const QString& fileExtension)
{
    QString ext = fileExtension.trimmed();
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

// One argument of a desktop file's Exec line, quoted where the desktop entry
// rules require it; then escaped as a string value of the file.
QString execArgument(const QString& argument)
{
    // Any of these characters forces the argument into double quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    // A literal percent is doubled so it is not read as a field code such as %F.
    arg.replace(QLatin1Char('%'), QLatin1String("%%"));
    // An empty argument is quoted too, so it still counts as one argument.
    bool quote = arg.isEmpty();
    for (QChar c : arg)
        quote = quote || reserved.contains(c);
    if (quote) {
        QString quoted;
        for (QChar c : arg) {
            // Inside the quotes only these four characters get a backslash.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // Second level of escaping: string values treat backslash as an escape, so every backslash,
    // including those added above, is doubled. Example: `/a b$` becomes `"/a b\$"`, then `"/a
    // b\\$"`.
    arg.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return arg;
}

struct DesktopEntry
{
    QStringList mimeTypes;
    bool hidden = false;
};

// An unreadable file gives an entry with no types that is not hidden, so it never matches.
DesktopEntry readDesktopEntry(const QString& path)
{
    DesktopEntry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entry;
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the main group, so keys of later groups such as actions
            // are skipped.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("MimeType")) {
            // Types are lower-cased so they match the lower-cased wanted type regardless of case.
            for (const QString& t : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                entry.mimeTypes.append(t.trimmed().toLower());
        } else if (key == QLatin1String("Hidden")) {
            // Only the exact value "true" hides an entry.
            entry.hidden = value == QLatin1String("true");
        }
    }
    return entry;
}

// The desktop file ids of every application declaring `uti`. An id found in
// an earlier folder (the user's) hides the same id further on.
QStringList handlersForType(const QString& uti)
{
    QStringList handlers;
    if (uti.isEmpty()) return handlers;
    const QString wanted = uti.toLower();
    QSet<QString> seen;
    // The user's folder comes first in this list, so its entries take precedence over the
    // system's.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QStringList found;
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Example: "kde/foo.desktop" under the folder gets the id "kde-foo.desktop".
            QString id = QDir(dir).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // An id is marked as seen even when its entry is hidden or does not match, so a hidden
            // user copy removes the system entry of the same id.
            if (seen.contains(id)) continue;
            seen.insert(id);
            const DesktopEntry entry = readDesktopEntry(path);
            if (!entry.hidden && entry.mimeTypes.contains(wanted)) found.append(id);
        }
        // Sorting happens within each folder only; the folder order is kept between them.
        found.sort();
        handlers += found;
    }
    return handlers;
}

} // namespace

QString DefaultExtensionWrapper::applicationBundleIdentifier()
{
    return QStringLiteral("binorama.desktop");
}

// Matching the made-up name "x.<ext>" with MatchExtension reads no file and looks only at the
// extension; the default type counts as unknown. Example: ".NZB" on a system without an nzb
// definition falls through to kNZBType.
QString DefaultExtensionWrapper::UTIforFileExtension(const QString& fileExtension)
{
    const QString ext = normalizedExtension(fileExtension);
    if (ext.isEmpty()) return QString();
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault()) return type.name();
    // Known to us even where the system's MIME database is not.
    if (ext.compare(QLatin1String("nzb"), Qt::CaseInsensitive) == 0) return kNZBType;
    return QString();
}

QString DefaultExtensionWrapper::getDefaultBundleIdentifierForFileExtension(const QString& fileExtension)
{
    return getDefaultBundleIdentifierForUti(UTIforFileExtension(fileExtension));
}

bool DefaultExtensionWrapper::isBundleIdentifier(const QString& bundleIdentifier,
                                                 const QString& fileExtension)
{
    const QString current = getDefaultBundleIdentifierForFileExtension(fileExtension);
    // An empty current default never matches, not even an empty identifier.
    return !current.isEmpty() && current == bundleIdentifier;
}

bool DefaultExtensionWrapper::makeBundleIdentifier(const QString& bundleIdentifier,
                                                   const QString& fileExtension)
{
    const QString uti = UTIforFileExtension(fileExtension);
    // Only desktop file ids, names ending in ".desktop", are accepted.
    bool ok = !uti.isEmpty() && bundleIdentifier.endsWith(QLatin1String(".desktop"));
    // For this program's own id the entry is rewritten first, so the default points at a file
    // whose Exec is the running executable.
    if (ok && bundleIdentifier == applicationBundleIdentifier()) {
        ok = installDesktopEntry(QCoreApplication::applicationFilePath());
        // A failed MIME type install does not fail the call.
        if (ok && uti == kNZBType) installNZBMimeTypeIfMissing();
    }
    // The result counts only if the query afterwards reports the same id; once ok is false,
    // xdg-mime is not run.
    ok = ok && runTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"), bundleIdentifier, uti}) &&
         getDefaultBundleIdentifierForUti(uti) == bundleIdentifier;
    if (!ok)
        printToConsole(sformat(u"%s Unable to set %@ as default for file extension %@", Q_FUNC_INFO,
                               bundleIdentifier, fileExtension));
    return ok;
}

QStringList DefaultExtensionWrapper::getSupportedBundleIdentifiersForExtension(const QString& fileExtension)
{
    return handlersForType(UTIforFileExtension(fileExtension));
}

QString DefaultExtensionWrapper::getDefaultBundleIdentifierForUti(const QString& uti)
{
    // The id is the first nonempty line, trimmed; a missing tool, a failure or no output gives an
    // empty string.
    if (uti.isEmpty()) return QString();
    QString output;
    if (!runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), uti},
                 &output))
        return QString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.first().trimmed();
}

QStringList DefaultExtensionWrapper::getSupportedBundleIdentifiersForUti(const QString& uti)
{
    const QStringList handlers = handlersForType(uti);
    // The list is also printed to stderr.
    printToConsole(sformat(u"%s %@", Q_FUNC_INFO, handlers));
    return handlers;
}

bool DefaultExtensionWrapper::installDesktopEntry(const QString& executable)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (dir.isEmpty() || executable.isEmpty() || !QDir().mkpath(dir)) return false;
    // QSaveFile replaces the target only on commit, so every early return leaves an existing entry
    // as it was.
    QSaveFile file(QDir(dir).filePath(applicationBundleIdentifier()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // The shipped entry, started from where this program is.
    QStringList lines = shippedFile(kShippedDesktopEntry).split(QLatin1Char('\n'));
    // A missing resource gives an empty string, which splits into a single element, so fewer than
    // two lines means nothing to write.
    if (lines.size() < 2) return false;
    for (QString& line : lines)
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=%1 %F").arg(execArgument(QFileInfo(executable).absoluteFilePath()));
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    if (!file.commit()) return false;
    // Desktops that read the folder's MIME cache see the entry at once.
    runTool(QStringLiteral("update-desktop-database"), {dir});
    return true;
}

// A type counts as installed when any data folder holds its generated file, e.g.
// mime/application/x-nzb.xml for "application/x-nzb".
bool DefaultExtensionWrapper::isMimeTypeInstalled(const QString& uti)
{
    if (uti.isEmpty()) return false;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (QFileInfo(QDir(dir).filePath(QStringLiteral("mime/") + uti + QStringLiteral(".xml"))).isFile())
            return true;
    }
    return false;
}

bool DefaultExtensionWrapper::installNZBMimeTypeIfMissing()
{
    // Nothing is written when some data folder already defines the type.
    if (isMimeTypeInstalled(kNZBType)) return true;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return false;
    const QString mimeDir = QDir(dataHome).filePath(QStringLiteral("mime"));
    // Definitions go into mime/packages; update-mime-database builds the per-type files from them.
    const QString packages = QDir(mimeDir).filePath(QStringLiteral("packages"));
    if (!QDir().mkpath(packages)) return false;
    QSaveFile file(QDir(packages).filePath(QStringLiteral("binorama-nzb.xml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QByteArray definition = shippedFile(kShippedMimeType).toUtf8();
    // An empty resource fails, and the uncommitted save file is discarded.
    if (definition.isEmpty()) return false;
    file.write(definition);
    if (!file.commit()) return false;
    runTool(QStringLiteral("update-mime-database"), {mimeDir});
    // Checked again, so a missing update-mime-database tool makes the call return false even
    // though the definition was written.
    return isMimeTypeInstalled(kNZBType);
}
