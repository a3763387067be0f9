/*
 * Turns job titles, newsgroup lists and foreign names into path components, picks download and
 * move-after-download folders from the user's settings, lists and scans folders, moves a job's
 * entries to their final folder, limits deletions to paths strictly inside the download folder,
 * and types archives, repair volumes and reversed names. Settings are read from
 * UserDefaults::standard() at each call. File system work goes through raw POSIX calls on
 * QFile-encoded names or through FileOperations. Taken names get numbered alternatives of the form
 * "stem.N.ext" from numberedName, and createAlternativeFilenameFor, movedAlready and entriesIn all
 * search that same sequence, so a move, a resumed move and a later check agree on where an entry
 * went. Before deleting, the folders above a path are resolved, the path is checked against the
 * canonical download folder, and only that resolved location is acted on.
 */
#include "core/FileUtils.h"

#include "core/FileOperations.h"
#include "core/Logger.h"
#include "core/PropertyListFile.h"
#include "core/WildcardPattern.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

UserDefaults& defaults()
{
    return UserDefaults::standard();
}

QString setting(const char* key)
{
    return defaults().stringForKey(QString::fromLatin1(key));
}

// Every raw system call in this file takes its name through here, so names match those that
// listNames decodes with QFile::decodeName.
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so a symbolic link to a folder is not a folder here; callers therefore count, unlink
// or skip such a link as a file and never descend through it.
bool isRealFolder(const QString& path)
{
    struct stat st;
    return lstat(nativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Adds a slash only when `folder` lacks one, so "/" and "x" give "/x", not "//x".
QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Trailing slashes go first, so "/a/b/" gives "b", and a name without a slash is returned whole;
// "/" alone gives an empty name, which resolvedLocation rejects.
QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Mirrors lastComponent: "/a/b/" gives "/a", "/a" gives "/", and a name without a slash gives ".",
// the current folder.
QString parentFolder(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

// The folders above resolved by the system, the last component as it is:
// the place an operation on `path` would really act on.
QString resolvedLocation(const QString& path)
{
    // The last component stays unresolved, so a link is judged, and later removed, as the link
    // itself. Example: for "/dl/job/../x" the parent "/dl/job/.." resolves to "/dl", giving
    // "/dl/x". The result is empty for an empty path, for a last component that is empty, "." or
    // "..", and for a parent that does not exist, since canonicalFilePath then returns an empty
    // string.
    if (path.isEmpty()) return QString();
    const QString name = lastComponent(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    const QString parent = QFileInfo(parentFolder(path)).canonicalFilePath();
    if (parent.isEmpty()) return QString();
    return joinPath(parent, name);
}

// Resolves every link and "..", and gives empty for a path that does not exist, so callers compare
// real locations.
QString canonicalFolder(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// A name split as its extension is: "a.tar.gz" is "a.tar" + "gz"; a leading
// dot does not start an extension (".nfo" has none).
struct NameParts
{
    QString stem;
    QString extension;
};

// dot <= 0 covers both a name without a dot and a leading dot; a trailing dot, as in "a.", leaves
// the name whole with no extension.
NameParts splitExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// "stem.N.ext" within the component limit (the stem gives way).
QString numberedName(const NameParts& parts, long number)
{
    // Example: stem "movie", extension "mkv" and number 2 give the tail ".2.mkv"; the tail's UTF-8
    // size is taken off the component limit and only the stem is cut to fit, so the number and
    // extension survive.
    const QString tail = sformat(u".%ld.%@", number, parts.extension);
    const QString stem =
        FileUtils::truncateToUtf8Bytes(parts.stem, FileUtils::kMaxComponentBytes - int(tail.toUtf8().size()));
    return stem + tail;
}

// The entries of `folder` (names sorted), or the errno of the failure.
int listNames(const QString& folder, bool includeHidden, QStringList& names)
{
    // Skips "." and "..", and, when includeHidden is false, any name with a leading dot; the
    // result is 0 on success.
    names.clear();
    DIR* dir = opendir(nativePath(folder).constData());
    if (!dir) return errno;
    // readdir returns null both at the end and on an error, and only errno tells the two apart, so
    // errno must be zero before the loop.
    errno = 0;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!includeHidden && e->d_name[0] == '.') continue;
        names.append(QFile::decodeName(e->d_name));
    }
    // Read before closedir, which may set errno itself. On a read error the names read so far stay
    // in `names`.
    const int err = errno;
    closedir(dir);
    // Sorted, so every listing and every scan built on it comes out in the same order for the same
    // folder.
    std::sort(names.begin(), names.end());
    return err;
}

// Full paths, each made by joining `folder` with a name, so they keep the caller's spelling of the
// folder; a failure is logged with its errno text and gives nullopt.
std::optional<QStringList> listEntries(const QString& folder, bool includeHidden)
{
    QStringList names;
    if (const int err = listNames(folder, includeHidden, names)) {
        BLOG(3, "%@ :: %@", FileOperations::errnoText(err), folder);
        return std::nullopt;
    }
    QStringList out;
    out.reserve(names.size());
    for (const QString& n : names)
        out.append(joinPath(folder, n));
    return out;
}

// Depth first, hidden entries included, each folder appended before its contents;
// deleteEmptyFolderUrl reverses that order to reach children first. lstat keeps links to folders
// from being entered, so a link loop cannot recurse. An unreadable folder or entry is logged and
// skipped, and the scan goes on.
void scanTree(const QString& folder, bool wantFolders, QStringList& out)
{
    QStringList names;
    if (const int err = listNames(folder, true, names)) {
        BLOG(3, "%@ :: %@", FileOperations::errnoText(err), folder);
        return;
    }
    for (const QString& n : names) {
        const QString path = joinPath(folder, n);
        struct stat st;
        if (lstat(nativePath(path).constData(), &st) != 0) {
            BLOG(3, "%@ :: %@", FileOperations::errnoText(errno), path);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (wantFolders) out.append(path);
            scanTree(path, wantFolders, out);
        } else if (!wantFolders) {
            out.append(path);
        }
    }
}

// A folder that cannot be read counts as not empty, so it is left alone.
bool folderIsEmpty(const QString& folder)
{
    QStringList names;
    return listNames(folder, true, names) == 0 && names.isEmpty();
}

} // namespace

// ---------------------------------------------------------------------------
// User-chosen folders

bool FileUtils::enableFileAccessForKey(const QString& key)
{
    // The folder stored under `key` must exist and pass access() for write and search (W_OK |
    // X_OK), which is what creating entries in it needs; an unset key gives false.
    const QString folder = defaults().stringForKey(key);
    return !folder.isEmpty() && QFileInfo(folder).isDir() &&
           ::access(nativePath(folder).constData(), W_OK | X_OK) == 0;
}

void FileUtils::disableFileAccessForKey(const QString&)
{}

// Read, change, write: the dictionary at "bookMarksFilePath" is read whole, the absolute folder
// stored under `key` replaces any earlier one, and the other keys are written back unchanged. A
// relative folder is refused.
void FileUtils::saveBookMark(const QString& key)
{
    if (key.isEmpty()) {
        BLOG(3, "Filekey is empty.");
        return;
    }
    const QString folder = defaults().stringForKey(key);
    if (folder.isEmpty()) {
        BLOG(3, "FolderString is empty");
        return;
    }
    if (!QDir::isAbsolutePath(folder)) {
        BLOG(3, "FolderUrl is empty");
        return;
    }
    const QString file = setting("bookMarksFilePath");
    if (file.isEmpty()) {
        BLOG(3, "bookMarksFilePath is empty");
        return;
    }
    BLOG(2, "Adding %@ to bookmarks", folder);
    QMap<QString, QString> bookmarks = PropertyListFile::readDictionary(file);
    bookmarks.insert(key, folder);
    QString error;
    if (!PropertyListFile::writeDictionary(file, bookmarks, &error)) BLOG(3, "%@ :: %@", error, file);
}

// QMap::value gives an empty string for a key that was never saved, as it does when the bookmarks
// file has nothing.
QString FileUtils::loadBookMark(const QString& key)
{
    if (key.isEmpty()) {
        BLOG(4, "Filekey is empty");
        return QString();
    }
    const QString file = setting("bookMarksFilePath");
    if (file.isEmpty()) {
        BLOG(3, "bookMarksFilePath is empty");
        return QString();
    }
    return PropertyListFile::readDictionary(file).value(key);
}

// ---------------------------------------------------------------------------
// The folders of a job

QString FileUtils::safePathComponent(const QString& name, const QString& fallback)
{
    // Example: "a/b" becomes "a_b"; a slash would make a nested path, and control characters an
    // unprintable name. The cut to the component limit counts UTF-8 bytes, and only after it are
    // empty, "." and ".." replaced by `fallback`, since none of them is a usable folder name.
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = truncateToUtf8Bytes(out, kMaxComponentBytes);
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return fallback;
    return out;
}

// C0 controls, DEL and C1 controls are dropped, and a backslash counts as a separator like a
// slash, so "..\\..\\x.txt" yields just "x.txt".
QString FileUtils::safeForeignFileName(const QString& name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
            continue;
        clean.append(c == QLatin1Char('\\') ? QLatin1Char('/') : c);
    }
    // A name ending in a separator names a folder, not a file: nothing.
    QString component = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    if (component == QLatin1String(".") || component == QLatin1String(".."))
        return QString();
    if (component.toUtf8().size() <= kMaxComponentBytes)
        return component;
    // Too long for the file system: shorten the stem and keep a short
    // extension, so that the file still opens as what it is.
    constexpr int kMaxKeptExtensionBytes = 32;
    // Example: an over-long name ending in ".mkv" keeps ".mkv" whole and gives up bytes of its
    // stem; an extension above 32 bytes, or a name whose only dot leads, is cut as a whole
    // instead.
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString extension = component.mid(dot);
        const int extensionBytes = int(extension.toUtf8().size());
        if (extensionBytes <= kMaxKeptExtensionBytes)
            return truncateToUtf8Bytes(component.left(dot), kMaxComponentBytes - extensionBytes) + extension;
    }
    return truncateToUtf8Bytes(component, kMaxComponentBytes);
}

QString FileUtils::formatNewsGroups(const QString& newsgroups)
{
    // Only the first of a comma-separated list counts: "alt.binaries.tv, alt.x" gives "a.b.tv".
    // The replacement applies wherever the text occurs, not only at the start.
    QString first = newsgroups.section(QLatin1Char(','), 0, 0).trimmed();
    first.replace(QLatin1String("alt.binaries."), QLatin1String("a.b."));
    if (first.isEmpty()) return QStringLiteral("newsgroup");
    return safePathComponent(first, QStringLiteral("newsgroup"));
}

QString FileUtils::formatFolder(const QString& title)
{
    // The last quoted part holding something other than spaces wins: `[1/5] "Show" "" "  " yEnc`
    // gives "Show". Empty quotes pass the all_of test too and are skipped, and the non-greedy
    // capture pairs quotes left to right. Without such a part the whole title is used; either way
    // leftover quote marks go, and spaces and tabs are trimmed before the name is cleaned.
    static const QRegularExpression quoted(QStringLiteral("\"(.*?)\""));
    QString folder = title;
    QString candidate;
    for (auto it = quoted.globalMatch(title); it.hasNext();) {
        const QString inner = it.next().captured(1);
        const bool blanksOnly =
            std::all_of(inner.cbegin(), inner.cend(), [](QChar c) { return c == QLatin1Char(' '); });
        if (!blanksOnly) candidate = inner;
    }
    if (!candidate.isNull()) folder = candidate;
    folder.remove(QLatin1Char('"'));
    qsizetype start = 0;
    qsizetype end = folder.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(folder[start]))
        ++start;
    while (end > start && blank(folder[end - 1]))
        --end;
    folder = folder.mid(start, end - start);
    if (folder.isEmpty()) {
        BLOG(4, "Folder name is empty.");
        return QStringLiteral("no_name");
    }
    return safePathComponent(folder, QStringLiteral("no_name"));
}

// Needs "downloadPath" set, writable and existing; with "subFolderTypeTag" at 1 the newsgroup
// folder comes between it and the job folder. No numbered alternative is asked for, so a job that
// runs again reuses its existing folder.
QString FileUtils::getDownloadFolder(const QString& title, const QString& newsgroups)
{
    const QString downloadPath = setting("downloadPath");
    if (downloadPath.isEmpty()) return QString();
    if (!enableFileAccessForKey(QStringLiteral("downloadPath"))) {
        BLOG(4, "No write permission in path:%@", downloadPath);
        return QString();
    }
    if (!doesFolderExists(downloadPath)) return QString();
    QString folder = downloadPath;
    if (defaults().integerForKey(QStringLiteral("subFolderTypeTag")) == 1)
        folder = joinPath(folder, formatNewsGroups(newsgroups));
    QString name = title;
    // ".Show" becomes "Show", so the job folder is not hidden; a lone "." is kept and ends as
    // "no_name" in formatFolder.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    if (!name.isEmpty()) folder = joinPath(folder, formatFolder(name));
    return createFolder(folder, false);
}

namespace {

// The final folder of a job named `name`, before a numbered alternative is
// chosen for a taken name; empty without a final folder.
QString unnumberedMoveAfterDownloadFolder(const QString& name, const QString& newsgroups)
{
    // The base folder need not exist: createFolder later makes every missing folder above the job
    // folder.
    QString folder = setting("moveAfterDownloadPath");
    if (folder.isEmpty()) return QString();
    if (defaults().integerForKey(QStringLiteral("subFolderTypeTag")) == 1)
        folder = joinPath(folder, FileUtils::formatNewsGroups(newsgroups));
    return joinPath(folder, FileUtils::safePathComponent(name, QStringLiteral("no_name")));
}

} // namespace

// Creates the folder, adding ".1", ".2" and so on when the name is already taken.
QString FileUtils::getMoveAfterDownloadFolder(const QString& name, const QString& newsgroups)
{
    return createFolder(unnumberedMoveAfterDownloadFolder(name, newsgroups), true);
}

// Gives the path getMoveAfterDownloadFolder would pick now, without creating anything; another
// entry may take that name before it is created.
QString FileUtils::moveAfterDownloadFolderPath(const QString& name, const QString& newsgroups)
{
    return folderPathFor(unnumberedMoveAfterDownloadFolder(name, newsgroups), true);
}

QString FileUtils::getTextDownloadFolder(const QString& folder)
{
    // The setting is cleaned with an empty fallback, so an unset or unusable text folder name
    // yields no text folder.
    const QString textFolder = safePathComponent(setting("textFolder"), QString());
    if (textFolder.isEmpty() || folder.isEmpty()) return QString();
    return createFolder(joinPath(folder, textFolder), false);
}

// QFileInfo follows links, so a link to a folder counts as a folder here, unlike in isRealFolder.
bool FileUtils::doesFolderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool FileUtils::doesFileExists(const QString& path)
{
    // A dangling link fails exists() but passes isSymLink(), so it counts as a file; a link to a
    // folder is excluded by isDir().
    const QFileInfo info(path);
    return !path.isEmpty() && (info.exists() || info.isSymLink()) && !info.isDir();
}

// Walks by characters, keeping a surrogate pair together so that no character outside the basic
// plane is split, and stops at the first one that would pass the limit. Example: "héllo" with 3
// bytes: "h" takes 1, "é" takes 2, "l" would make 4, giving "hé".
QString FileUtils::truncateToUtf8Bytes(const QString& name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes) return name;
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        const bool pair = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        const QString ch = name.mid(i, pair ? 2 : 1);
        const int n = int(ch.toUtf8().size());
        if (bytes + n > maxBytes) break;
        out += ch;
        bytes += n;
        i += pair ? 2 : 1;
    }
    return out;
}

// The name is cut to the component limit first. With allowAlternative the whole name, dots
// included, is the stem, so a taken "Show.S01" becomes "Show.S01.1", then "Show.S01.2", the stem
// being cut again when the suffix needs room. The search has no upper bound.
QString FileUtils::folderPathFor(const QString& folder, bool allowAlternative)
{
    if (folder.isEmpty()) return QString();
    const QString parent = parentFolder(folder);
    const QString original = lastComponent(folder);
    QString name = original;
    if (name.toUtf8().size() > kMaxComponentBytes) {
        name = truncateToUtf8Bytes(name, kMaxComponentBytes);
        BLOG(1, "Folder truncated to:%@", joinPath(parent, name));
    }
    QString path = name == original ? folder : joinPath(parent, name);
    if (allowAlternative) {
        const NameParts whole{name, QString()};
        for (long n = 1; FileOperations::entryExists(path); ++n) {
            const QString suffix = sformat(u".%ld", n);
            path = joinPath(
                parent,
                truncateToUtf8Bytes(whole.stem, kMaxComponentBytes - int(suffix.toUtf8().size())) + suffix);
        }
    }
    return path;
}

QString FileUtils::createFolder(const QString& folder, bool allowAlternative)
{
    // Without alternatives an existing folder is returned at once and reused. create_directories
    // makes every missing parent; the isDir check after it catches a path that stands as something
    // other than a folder, which is logged as EEXIST when the library set no error code.
    if (folder.isEmpty()) return QString();
    const QString path = folderPathFor(folder, allowAlternative);
    if (!allowAlternative && QFileInfo(path).isDir()) return path;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(nativePath(path).toStdString()), ec);
    if (ec || !QFileInfo(path).isDir()) {
        BLOG(3, "Error creating folder:%@",
             QString::fromLocal8Bit(ec ? ec.message().c_str() : "not a folder"));
        BLOG(3, "Error code:%ld", long(ec ? ec.value() : EEXIST));
        return QString();
    }
    return path;
}

// ---------------------------------------------------------------------------
// Free and safe names

QString FileUtils::checkIfFilenameExists(const QString& name, const QString& folder)
{
    // Returns a name, not a path. Anything of that name in `folder` counts as taken: a taken
    // "a.rar" gives "a.1.rar", then "a.2.rar", with no upper bound.
    const QString original = safePathComponent(name, QStringLiteral("filename"));
    const NameParts parts = splitExtension(original);
    QString free = original;
    // Anything of that name (a folder too) makes the name taken: the caller
    // is going to create a file there.
    for (long n = 1; FileOperations::entryExists(joinPath(folder, free)); ++n)
        free = numberedName(parts, n);
    if (free != original) BLOG(1, "Filename:%@ => %@", original, free);
    return free;
}

// Returns `file` itself when its name is free; otherwise the first free "stem.N.ext" path for N
// from 1 to 100, or empty when all of them are taken. movedAlready and entriesIn search the same
// 100.
QString FileUtils::createAlternativeFilenameFor(const QString& file)
{
    if (file.isEmpty()) return QString();
    if (!FileOperations::entryExists(file)) return file;
    const QString folder = parentFolder(file);
    const QString name = lastComponent(file);
    const NameParts parts = splitExtension(name);
    for (long n = 1; n <= 100; ++n) {
        const QString candidate = joinPath(folder, numberedName(parts, n));
        if (!FileOperations::entryExists(candidate)) {
            BLOG(1, "Renamed:%@ => %@", name, lastComponent(candidate));
            return candidate;
        }
    }
    BLOG(3, "No free name for %@ among 100 alternatives.", file);
    return QString();
}

namespace {

// Goes by code point, so a character outside the basic plane becomes one '_' rather than two.
QString replaceOutside(const QString& text, const std::function<bool(char32_t)>& keep)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (keep(c))
            out += QChar(char16_t(c)); // every kept character is ASCII
        else
            out += QLatin1Char('_');
    }
    return out;
}

QString collapseAndCut(QString text)
{
    // Runs of two or more '_' become one, "a___b" giving "a_b"; the cut to 250 counts UTF-16
    // units, which here are all ASCII characters.
    static const QRegularExpression runs(QStringLiteral("_{2,}+"));
    text.replace(runs, QStringLiteral("_"));
    return text.left(250);
}

bool asciiAlnum(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// Keeps ASCII letters, digits and the listed punctuation, then strips leading dots, whitespace and
// hyphens. Example: "..-my file?.txt" becomes "my file_.txt". An input made only of such leading
// characters gives empty.
QString FileUtils::makeSafeFilename(const QString& text)
{
    static const QString extra = QStringLiteral("._-!\"' \\[]()@");
    QString out = replaceOutside(
        text, [](char32_t c) { return asciiAlnum(c) || (c < 128 && extra.contains(QChar(char16_t(c)))); });
    if (out.isEmpty()) return QString();
    static const QRegularExpression leading(QStringLiteral("^[\\.\\s-]*"));
    out.remove(leading);
    if (out.isEmpty()) return QString();
    return collapseAndCut(out);
}

// Only ASCII letters, digits and "._-!" stay, so spaces and accented letters become '_': "Déjà
// vu.mkv" gives "D_j__vu.mkv", then "D_j_vu.mkv" once the runs collapse.
QString FileUtils::makeUTF8Filename(const QString& text)
{
    static const QString extra = QStringLiteral("._-!");
    QString out = replaceOutside(
        text, [](char32_t c) { return asciiAlnum(c) || (c < 128 && extra.contains(QChar(char16_t(c)))); });
    if (out.isEmpty()) return QString();
    return collapseAndCut(out);
}

// lstat reports a link's own size, not its target's; a failure and an empty file both give 0.
qint64 FileUtils::getFileSizeForFile(const QString& file)
{
    struct stat st;
    if (file.isEmpty() || lstat(nativePath(file).constData(), &st) != 0) return 0;
    return qint64(st.st_size);
}

// "map" shows as a folder. Any other extension is looked up in the MIME database by name only, and
// the generic icon of its type is the fallback theme icon.
QIcon FileUtils::getIconForFileExtension(const QString& extension)
{
    if (extension == QLatin1String("map")) return QIcon::fromTheme(QStringLiteral("folder"));
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

// ---------------------------------------------------------------------------
// Listings

std::optional<QStringList> FileUtils::getFilteredFolderContentFor(const QString& folder,
                                                                  const QString& pattern, bool recursive)
{
    // The folder is resolved first, so returned paths start from its canonical form rather than
    // the caller's spelling. A flat listing leaves hidden entries out, but the recursive scan
    // takes them in, and an unreadable subfolder there is only logged. The pattern is matched,
    // ignoring case, against the last component alone.
    if (folder.isEmpty()) return std::nullopt;
    const QString resolved = canonicalFolder(folder);
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir()) {
        BLOG(3, "%@ :: %@", FileOperations::errnoText(ENOENT), folder);
        return std::nullopt;
    }
    QStringList entries;
    if (recursive) {
        entries = recursiveFileScanForUrl(resolved);
    } else {
        std::optional<QStringList> listed = listEntries(resolved, false);
        if (!listed) return std::nullopt;
        entries = std::move(*listed);
    }
    const WildcardPattern matcher(pattern, WildcardPattern::CaseInsensitive);
    QStringList out;
    for (const QString& e : entries) {
        if (matcher.matches(lastComponent(e))) out.append(e);
    }
    return out;
}

// Non-hidden entries as full paths under the folder as given, unresolved; nullopt when it cannot
// be read.
std::optional<QStringList> FileUtils::getFolderContentFor(const QString& folder)
{
    if (folder.isEmpty()) return std::nullopt;
    return listEntries(folder, false);
}

// Bare names, hidden ones included, sorted; nullopt for an empty or unreadable folder.
std::optional<QStringList> FileUtils::entryNamesOf(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty() || listNames(folder, true, names) != 0) return std::nullopt;
    return names;
}

// Every non-folder under `folder`, hidden entries included; a link to a folder is listed as a file
// and not entered.
QStringList FileUtils::recursiveFileScanForUrl(const QString& folder)
{
    QStringList out;
    if (!folder.isEmpty()) scanTree(folder, false, out);
    return out;
}

// Only the folders, each listed before its own subfolders.
QStringList FileUtils::recursiveFolderScanForUrl(const QString& folder)
{
    QStringList out;
    if (!folder.isEmpty()) scanTree(folder, true, out);
    return out;
}

// Anything that is not a real folder counts as a file, including links, links to folders and paths
// that no longer exist.
FileUtils::FileCounts FileUtils::analizeFileList(const QStringList& list)
{
    FileCounts counts;
    for (const QString& path : list) {
        if (isRealFolder(path))
            ++counts.dirs;
        else
            ++counts.files;
    }
    return counts;
}

// ---------------------------------------------------------------------------
// Moves

bool FileUtils::renameFilenameFromUrl(const QString& source, const QString& target, bool overwrite)
{
    // With overwrite, an existing target, even a whole folder tree, is removed first;
    // moveNoReplace still refuses a target that reappears before the move. A target that cannot be
    // removed, or a failed move, gives false.
    if (source.isEmpty() || target.isEmpty()) return false;
    if (FileOperations::entryExists(target)) {
        if (!overwrite) return false;
        if (FileOperations::removeTree(target) != 0) {
            BLOG(2, "Destination file already exists and cannot be overwritten: %@", target);
            return false;
        }
    }
    if (const int err = FileOperations::moveNoReplace(source, target)) {
        BLOG(2, "%@ :: %@ -> %@", FileOperations::errnoText(err), source, target);
        return false;
    }
    return true;
}

bool FileUtils::renameFilenameFromString(const QString& source, const QString& target, bool overwrite)
{
    return renameFilenameFromUrl(source, target, overwrite);
}

// Descends while a folder holds exactly one real folder and nothing else, hidden entries counted:
// "/job" holding only "Release", which holds files, gives "/job/Release". An empty folder stops
// the descent at itself, and so does a link to a folder, which counts as a file. Empty when
// `source` is not a folder or a listing fails.
QString FileUtils::folderToMoveFrom(const QString& source)
{
    if (source.isEmpty() || !doesFolderExists(source)) return QString();
    QString from = source;
    std::optional<QStringList> entries = listEntries(from, true);
    if (!entries) return QString();
    for (;;) {
        const FileCounts counts = analizeFileList(*entries);
        if (counts.files != 0 || counts.dirs != 1) return from;
        from = entries->first();
        entries = listEntries(from, true);
        if (!entries) return QString();
    }
}

// Moves the entries of the folder that folderToMoveFrom picks, with default FolderMove settings.
bool FileUtils::moveFilesFromSourceFolder(const QString& source, const QString& destination)
{
    const QString from = folderToMoveFrom(source);
    return !from.isEmpty() && moveFolderEntries(from, destination, FolderMove());
}

namespace {

// Renames `from` to `to`, or to a numbered alternative of it where that
// name is taken (also when someone else takes it meanwhile); `to` ends as
// the name last tried. EXDEV when `to` lies on another file system.
int renameToFreeName(const QString& from, QString& to)
{
    // Up to three attempts: each EEXIST from renameNoReplaceNoCopy means the name was taken
    // between the check and the rename, so the next attempt asks for a new alternative. EEXIST is
    // also returned when none of the 100 alternatives is free.
    int err = EEXIST;
    for (int attempt = 0; attempt < 3 && err == EEXIST; ++attempt) {
        if (FileOperations::entryExists(to)) to = FileUtils::createAlternativeFilenameFor(to);
        if (to.isEmpty()) return EEXIST;
        err = FileOperations::renameNoReplaceNoCopy(from, to);
    }
    return err;
}

// What failed in a move, and where.
struct MoveError
{
    // Zero means the entry was moved.
    int err = 0;
    QString where; // the entry, or the folder whose sync failed
    // True when `err` came from syncing a folder rather than from moving the entry.
    bool sync = false;
};

// Moves `entry` to `target` (or a free alternative). Across file systems
// the entry is copied whole under `partial` first and then renamed, so that
// a copy cut short never stands under a real name; the source goes once its
// copy has its name on the disk. Should that sync fail, the copy goes again
// and the entry stays: nothing says the copy would outlive a power cut.
MoveError moveEntryTo(const QString& entry, QString target, const QString& partial)
{
    // The rename in place comes first; any result but EXDEV, success included, ends the move here.
    const int err = renameToFreeName(entry, target);
    if (err != EXDEV) return {err, entry};
    if (const int copyErr = FileOperations::copyTree(entry, partial)) return {copyErr, entry};
    // `target` becomes the name the copy actually got, and the sync below covers that name's
    // folder.
    if (const int renameErr = renameToFreeName(partial, target)) {
        FileOperations::removeTree(partial);
        return {renameErr, entry};
    }
    const QString folder = parentFolder(target);
    if (const int syncErr = FileUtils::syncFolder(folder)) {
        // The source is kept, so after a failed sync the entry still exists once, where it was.
        FileOperations::removeTree(target);
        return {syncErr, folder, true};
    }
    // The source goes only now, once the copy's name has been synced.
    FileOperations::removeTree(entry);
    return {};
}

// Whether `entry` is in the destination already, whole, under `target` or a
// numbered alternative of it: a move cut short between putting it there and
// removing it here.
bool movedAlready(const QString& entry, const QString& target)
{
    // The unnumbered target is checked first, then "stem.1.ext" upward; alternatives are handed
    // out from 1 upward, so the first missing number ends the search. holdsCopyOf decides whether
    // a candidate holds the entry whole.
    if (FileOperations::holdsCopyOf(target, entry)) return true;
    const QString folder = parentFolder(target);
    const NameParts parts = splitExtension(lastComponent(target));
    for (long n = 1; n <= 100; ++n) {
        const QString candidate = joinPath(folder, numberedName(parts, n));
        if (!FileOperations::entryExists(candidate)) return false;
        if (FileOperations::holdsCopyOf(candidate, entry)) return true;
    }
    return false;
}

// `entry`, found whole in `destination` already, leaves here once the name
// it has there is on the disk: the move was cut short between the rename
// that brought it and the sync of the folder, and a power cut now would
// lose both. One sync serves every such entry of a move; a failed one is a
// failed move, the entry staying where it was.
MoveError removeMovedAlready(const QString& entry, const QString& destination, bool& destinationSynced)
{
    // `destinationSynced` is shared through one moveFolderEntries loop, so the folder is synced at
    // the first such entry and later ones only remove their source.
    BLOG(1, "Moved already :: %@", entry);
    if (!destinationSynced) {
        if (const int err = FileUtils::syncFolder(destination)) return {err, destination, true};
        destinationSynced = true;
    }
    FileOperations::removeTree(entry);
    return {};
}

} // namespace

int FileUtils::syncFolder(const QString& folder)
{
    // An error saying that the file system cannot sync folders counts as success, since no sync is
    // possible there; any other error is returned as is.
    const int err = FileOperations::syncFolder(folder);
    if (!FileOperations::isSyncUnsupported(err)) return err;
    BLOG(1, "The file system does not sync folders (%@) :: %@", FileOperations::errnoText(err), folder);
    return 0;
}

// Drops one leading dot so that a hidden entry arrives visible: ".nfo" gives "nfo", "..x" gives
// ".x", and a lone "." stays.
QString FileUtils::movedEntryName(const QString& name)
{
    if (name.size() >= 2 && name.startsWith(QLatin1Char('.'))) return name.mid(1);
    return name;
}

// Each destination entry can be claimed by one name only, in the order of `names`, so two sources
// arriving under one name need two entries there. Example: "a.txt" and ".a.txt" both move as
// "a.txt"; with "a.txt" and "a.1.txt" present the first claims "a.txt", the second "a.1.txt", and
// neither is missing. Unclaimed destination entries end in `others`; an unreadable destination
// leaves `listed` false and every name missing.
FileUtils::EntriesInFolder FileUtils::entriesIn(const QString& destination, const QStringList& names)
{
    EntriesInFolder out;
    const std::optional<QStringList> there = entryNamesOf(destination);
    if (!there) {
        out.missing = names;
        return out;
    }
    out.listed = true;
    QSet<QString> unclaimed(there->begin(), there->end());
    for (const QString& name : names) {
        const QString moved = movedEntryName(name);
        const NameParts parts = splitExtension(moved);
        bool found = unclaimed.remove(moved);
        for (long n = 1; !found && n <= 100; ++n)
            found = unclaimed.remove(numberedName(parts, n));
        (found ? out.held : out.missing).append(name);
    }
    for (const QString& name : *there) {
        if (unclaimed.contains(name)) out.others.append(name);
    }
    return out;
}

bool FileUtils::moveFolderEntries(const QString& from, const QString& destination, const FolderMove& how,
                                  QString* failure)
{
    // Stores the reason when the caller asked for one and returns false, so each exit below both
    // explains and fails.
    const auto fail = [failure](const QString& why) {
        if (failure) *failure = why;
        return false;
    };
    if (from.isEmpty() || !doesFolderExists(from))
        return fail(sformat(u"%@ :: %@", FileOperations::errnoText(ENOENT), from));
    const std::optional<QStringList> entries = listEntries(from, true);
    if (!entries) return fail(sformat(u"The folder cannot be read :: %@", from));
    // No alternative is asked for: the destination is created or reused as it is, so entries from
    // several runs can land in the same folder.
    if (createFolder(destination, false).isEmpty()) {
        BLOG(3, "Error creating destination folder:%@", destination);
        return fail(sformat(u"The folder cannot be made :: %@", destination));
    }
    const QString partial = joinPath(destination, how.partialName);
    // Removed before any entry is copied under that name again.
    if (FileOperations::entryExists(partial)) {
        BLOG(1, "Removing a copy cut short :: %@", partial);
        FileOperations::removeTree(partial);
    }
    bool destinationSynced = false;
    for (const QString& entry : *entries) {
        const QString target = joinPath(destination, movedEntryName(lastComponent(entry)));
        // When resuming, an entry found whole in the destination already only loses its source;
        // every other entry is moved.
        const MoveError e = how.resuming && movedAlready(entry, target)
                                ? removeMovedAlready(entry, destination, destinationSynced)
                                : moveEntryTo(entry, target, partial);
        // The first failure stops the loop: entries moved before it stay moved, and the later ones
        // stay in the source.
        if (e.err) {
            Logger::shared()->writeToConsole(sformat(
                u"%s result:%hhd - error:%@\n", "+[FileUtils moveFilesFromSourceFolder:toDestinationFolder:]",
                0, FileOperations::errnoText(e.err)));
            if (e.sync) {
                BLOG(3, "%@ (the folder could not be synced; %@ stays where it was) :: %@",
                     FileOperations::errnoText(e.err), lastComponent(entry), e.where);
                return fail(sformat(u"%@ (the folder could not be synced) :: %@",
                                    FileOperations::errnoText(e.err), e.where));
            }
            BLOG(3, "%@ :: %@", FileOperations::errnoText(e.err), entry);
            return fail(sformat(u"%@ :: %@", FileOperations::errnoText(e.err), lastComponent(entry)));
        }
        // Called only after an entry has been moved or found moved already.
        if (how.afterEach) how.afterEach();
    }
    // The names moved in by renames, on the disk before anyone takes them
    // for moved (before the source folder goes, before the job is saved
    // finished).
    if (const int err = syncFolder(destination)) {
        BLOG(3, "%@ (the folder could not be synced) :: %@", FileOperations::errnoText(err), destination);
        return fail(sformat(u"%@ (the folder could not be synced) :: %@", FileOperations::errnoText(err),
                            destination));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Deletions

bool FileUtils::isStrictlyInsideDownloadFolder(const QString& path)
{
    // The prefix ends in a slash, so "/dl2/x" is not inside "/dl", and the length test leaves out
    // the download folder itself. Only the folders above `path` are resolved, so a link inside the
    // download folder counts as inside wherever it points; it is the link's own location that is
    // checked.
    const QString base = canonicalFolder(setting("downloadPath"));
    const QString location = resolvedLocation(path);
    if (base.isEmpty() || location.isEmpty()) return false;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return location.startsWith(prefix) && location.size() > prefix.size();
}

void FileUtils::deleteFolderAndContents(const QString& folder)
{
    if (folder.isEmpty()) return;
    // The download folder itself is refused without a log line; any other path outside it is
    // logged.
    if (!isStrictlyInsideDownloadFolder(folder)) {
        if (resolvedLocation(folder) != canonicalFolder(setting("downloadPath")))
            BLOG(4, "Not deleting %@: it is not inside the download folder.", folder);
        return;
    }
    // The path removed is the resolved location the check accepted.
    FileOperations::removeTree(resolvedLocation(folder));
}

void FileUtils::deleteFolderAndContents(const QString& folder, const QString& newsgroups)
{
    // With newsgroup subfolders on, a `folder` whose last component is that newsgroup's folder
    // name is replaced by its parent; the inside check then applies to the parent as to any other
    // path.
    QString target = folder;
    if (defaults().integerForKey(QStringLiteral("subFolderTypeTag")) == 1 &&
        lastComponent(target) == formatNewsGroups(newsgroups))
        target = parentFolder(target);
    deleteFolderAndContents(target);
}

void FileUtils::deleteUserDefinedFiles(const QStringList& patterns, const QString& jobFolder)
{
    for (const QString& file : userDefinedFiles(patterns, jobFolder)) {
        // unlink removes a link itself, not its target; each result is logged.
        if (::unlink(nativePath(file).constData()) == 0)
            BLOG(2, "Cleanup item found and deleted :: %@", lastComponent(file));
        else
            BLOG(3, "%@ :: %@", FileOperations::errnoText(errno), file);
    }
}

QStringList FileUtils::userDefinedFiles(const QStringList& patterns, const QString& jobFolder)
{
    const QString folder = canonicalFolder(jobFolder);
    // The download folder itself and anything outside it yield nothing.
    if (folder.isEmpty() || folder == canonicalFolder(setting("downloadPath"))) return {};
    if (!isStrictlyInsideDownloadFolder(folder)) {
        BLOG(4, "Not cleaning %@: it is not inside the download folder.", jobFolder);
        return {};
    }
    // Patterns naming par2 are skipped below unless repair or extraction is on.
    const bool parsInUse = defaults().boolForKey(QStringLiteral("enableFileRepair")) ||
                           defaults().boolForKey(QStringLiteral("enableFileExtract"));
    // One listing for all patterns; links are entries of their own.
    QStringList files = recursiveFileScanForUrl(folder);
    QStringList matched;
    for (const QString& pattern : patterns) {
        if (pattern.isEmpty()) continue;
        if (pattern.contains(QLatin1String("par2")) && !parsInUse) continue;
        const WildcardPattern matcher(pattern, WildcardPattern::CaseInsensitive);
        // A matched file leaves the pool, so it is listed once even when several patterns match
        // it, and later patterns scan fewer files.
        for (qsizetype i = 0; i < files.size();) {
            if (matcher.matches(lastComponent(files[i])))
                matched.append(files.takeAt(i));
            else
                ++i;
        }
    }
    return matched;
}

bool FileUtils::deleteNZBFile(const QString& file, bool forced)
{
    // True means nothing is left to do: an empty name, an unresolvable one, the download folder,
    // deletion turned off without `forced`, a missing file or a folder all return true at once. A
    // forced deletion, or the trash setting, moves the file to the trash; otherwise it is
    // unlinked. Only a failed trash move or unlink gives false.
    if (file.isEmpty()) return true;
    const QString location = resolvedLocation(file);
    if (location.isEmpty() || location == canonicalFolder(setting("downloadPath"))) return true;
    if (!defaults().boolForKey(QStringLiteral("enableDeleteNZB")) && !forced) return true;
    struct stat st;
    if (lstat(nativePath(location).constData(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
    if (defaults().boolForKey(QStringLiteral("enableDeleteNZBToTrash")) || forced) {
        if (QFile::moveToTrash(location)) return true;
        BLOG(4, "Could not move the NZB file to the Trash :: %@", location);
        return false;
    }
    if (::unlink(nativePath(location).constData()) == 0) return true;
    BLOG(3, "%@ :: %@", FileOperations::errnoText(errno), location);
    return false;
}

void FileUtils::deleteEmptyFolderUrl(const QString& folder)
{
    if (folder.isEmpty() || !isStrictlyInsideDownloadFolder(folder)) return;
    const QString top = resolvedLocation(folder);
    // A link to a folder is not cleaned through.
    if (!isRealFolder(top)) return;
    QStringList folders = recursiveFolderScanForUrl(top);
    // Reversed, the pre-order scan lists every folder after its subfolders, and `top` goes last,
    // so removing "/dl/j/a/b" can make "/dl/j/a" empty in the same pass, and then "/dl/j". A
    // hidden file keeps its folder.
    std::reverse(folders.begin(), folders.end());
    folders.append(top);
    for (const QString& f : folders) {
        if (!folderIsEmpty(f)) continue;
        BLOG(1, "Removing empty folder :: %@", f);
        if (::rmdir(nativePath(f).constData()) != 0) BLOG(3, "%@ :: %@", FileOperations::errnoText(errno), f);
    }
}

void FileUtils::deleteEmptyFolderPath(const QString& path)
{
    if (!path.isEmpty()) deleteEmptyFolderUrl(path);
}

// ---------------------------------------------------------------------------
// Archive typing

QByteArray FileUtils::loadFileData(const QString& file)
{
    // At most the first 64 bytes are read; an unreadable file gives an empty array, which
    // getArchiveTypeFor treats as no archive.
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        BLOG(4, "Error reading file:%@", file);
        return QByteArray();
    }
    return f.read(64);
}

bool FileUtils::checkZipForMicrosoftSignature(const QByteArray& data)
{
    // Needs at least 48 bytes and the marker text anywhere in them, not at a fixed offset.
    return data.size() >= 48 && data.contains(QByteArrayLiteral("[Content_Types].xml"));
}

bool FileUtils::checkZipForEpubSignature(const QByteArray& data)
{
    // The same kind of test, with its own minimum size and marker.
    return data.size() >= 120 && data.contains(QByteArrayLiteral("application/epub+zip"));
}

QString FileUtils::getArchiveTypeFor(const QByteArray& data)
{
    struct Signature
    {
        const char* type;
        QByteArray bytes;
    };
    static const Signature signatures[] = {
        {"zip", QByteArray("\x50\x4B\x03\x04", 4)},
        {"rar4", QByteArray("\x52\x61\x72\x21\x1A\x07\x00", 7)},
        {"rar5", QByteArray("\x52\x61\x72\x21\x1A\x07\x01\x00", 8)},
        {"7z", QByteArray("\x37\x7A\xBC\xAF", 4)},
    };
    // Signatures are tried in list order and the first prefix match decides; archiveStartsIn later
    // folds "rar4" and "rar5" into one family. Reaching a signature longer than the data ends the
    // search with an empty result. A zip carrying either document marker also gives empty, so it
    // is not extracted.
    if (data.size() < 4) return QString();
    for (const Signature& s : signatures) {
        if (data.size() < s.bytes.size()) {
            BLOG(3, "Too few bytes (%ld) to compare the %s signature.", long(data.size()), s.type);
            return QString();
        }
        if (!data.startsWith(s.bytes)) continue;
        const QString type = QString::fromLatin1(s.type);
        if (type == QLatin1String("zip")) {
            if (checkZipForMicrosoftSignature(data)) {
                BLOG(1, "Skipped extracting zip file with Microsoft signature (like .docx)");
                return QString();
            }
            if (checkZipForEpubSignature(data)) {
                BLOG(1, "Skipped extracting zip file with Epub signature.");
                return QString();
            }
        }
        return type;
    }
    return QString();
}

qint64 FileUtils::getRepairBlocks(const QString& filename)
{
    // The count after the '+', '_' or '-' of the last match is returned: "x.vol03+04.par2" gives
    // 4. A name without a volume part gives 0. Unlike checkIfRepairVolumeFile's pattern, this one
    // is not anchored.
    if (filename.isEmpty()) return 0;
    static const QRegularExpression volume(QStringLiteral("\\.vol\\d+[\\+_\\-](\\d+)\\.par2"),
                                           QRegularExpression::CaseInsensitiveOption);
    qint64 blocks = 0;
    for (auto it = volume.globalMatch(filename); it.hasNext();)
        blocks = it.next().captured(1).toLongLong();
    return blocks;
}

// ---------------------------------------------------------------------------
// The files of one job

namespace {

// Formats that are zip, RAR or 7z inside but are the payload themselves: a
// user who downloads a comic book, a package or a document wants that file,
// not its parts, and must not lose it to the archive clean-up.
bool isContainerFormat(const QString& name)
{
    static const QStringList extensions = {
        QStringLiteral("epub"), QStringLiteral("cbz"),   QStringLiteral("cbr"), QStringLiteral("cb7"),
        QStringLiteral("jar"),  QStringLiteral("war"),   QStringLiteral("ear"), QStringLiteral("apk"),
        QStringLiteral("aab"),  QStringLiteral("ipa"),   QStringLiteral("xpi"), QStringLiteral("crx"),
        QStringLiteral("whl"),  QStringLiteral("nupkg"), QStringLiteral("kmz"), QStringLiteral("odt"),
        QStringLiteral("ods"),  QStringLiteral("odp"),   QStringLiteral("odg"), QStringLiteral("docx"),
        QStringLiteral("xlsx"), QStringLiteral("pptx"),
    };
    // Matched by extension alone, ignoring case, so "Book.EPUB" counts; a name without an
    // extension does not.
    return extensions.contains(splitExtension(name).extension.toLower());
}

// The folder when deletions may act in it: strictly inside the
// download folder (never the download folder itself); else empty.
QString folderForDeletions(const QString& folder)
{
    // deleteMatchingFiles and archiveFilesInFolder start here, so they list nothing outside the
    // download folder or in the folder itself.
    if (folder.isEmpty() || !FileUtils::isStrictlyInsideDownloadFolder(folder)) return QString();
    return folder;
}

// Removes one file (a link as a link); folders are left alone.
void deleteFile(const QString& path)
{
    // Each file is checked on its own as well as its folder; a real folder is skipped, and a link
    // is unlinked as itself.
    if (isRealFolder(path) || !FileUtils::isStrictlyInsideDownloadFolder(path)) return;
    if (::unlink(nativePath(path).constData()) != 0)
        BLOG(3, "%@ :: %@", FileOperations::errnoText(errno), path);
}

// Deletes the direct files of `jobFolder` whose names match `pattern`
// and satisfy `accept`.
void deleteMatchingFiles(const QString& jobFolder, const QString& pattern,
                         const std::function<bool(const QString&)>& accept)
{
    // Only direct, non-hidden entries are considered, matched first by pattern and then by
    // `accept`.
    const QString folder = folderForDeletions(jobFolder);
    if (folder.isEmpty()) return;
    const std::optional<QStringList> files = FileUtils::getFilteredFolderContentFor(folder, pattern, false);
    if (!files) return;
    for (const QString& file : *files) {
        if (accept(lastComponent(file))) deleteFile(file);
    }
}

// The archive type of a candidate file, or empty when it is none.
QString archiveTypeOfFile(const QString& path)
{
    // Container formats are skipped before any bytes are read; a folder or a missing file fails
    // doesFileExists.
    if (!FileUtils::doesFileExists(path) || isContainerFormat(lastComponent(path))) return QString();
    return FileUtils::getArchiveTypeFor(FileUtils::loadFileData(path));
}

// Lower is better as the file extraction starts on: "x.rar" or the lowest
// "x.partN.rar" before old-style volumes ("x.r00") and numbered pieces
// ("x.7z.001"), which the tools cannot always open first.
qint64 firstVolumeRank(const QString& name)
{
    static const QRegularExpression partRar(QStringLiteral("\\.part(\\d+)\\.rar$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numbered(QStringLiteral("\\.r?(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Examples: "x.rar" ranks 0, "x.part01.rar" 1, a name without a number such as "x.zip"
    // 999,999,999, "x.r00" 1,000,000,000 and "x.7z.001" 1,000,000,001. The caps keep a partN rank
    // below kLater and a numbered rank at most twice kLater, so even a huge number keeps its
    // group's place.
    constexpr qint64 kLater = 1'000'000'000;
    if (const QRegularExpressionMatch m = partRar.match(name); m.hasMatch())
        return std::min(m.captured(1).toLongLong(), kLater - 1);
    if (name.endsWith(QLatin1String(".rar"), Qt::CaseInsensitive)) return 0;
    if (const QRegularExpressionMatch m = numbered.match(name); m.hasMatch())
        return kLater + std::min(m.captured(1).toLongLong(), kLater);
    return kLater - 1;
}

// The files extraction starts on, one per archive set, from `candidates`
// (file names in the job's folder) in candidate order.
FileUtils::ArchiveStarts archiveStartsIn(const QString& folder, const QStringList& candidates)
{
    // Sets are keyed by family and by the stem without a ".partN" suffix, so "x.part1.rar",
    // "x.part2.rar" and "x.r00" share the key "x", while "x.7z.001" has "x.7z". The lowest rank
    // wins and a tie keeps the name seen first; sets come out in the order of their first
    // candidate.
    static const QRegularExpression partSuffix(QStringLiteral("\\.part\\d+$"),
                                               QRegularExpression::CaseInsensitiveOption);
    struct Entry
    {
        QString family; // "zip", "rar" (RAR 4 and 5) or "7z"
        // The stem of `name` with any ".partN" suffix removed.
        QString key;
        QString name;
        // firstVolumeRank of `name`; the lower one is kept.
        qint64 rank;
    };
    QList<Entry> sets;
    for (const QString& name : candidates) {
        // Names come from NZB subjects and PAR2 descriptions: only a single
        // component may be looked up in the folder.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
            name == QLatin1String(".."))
            continue;
        const QString type = archiveTypeOfFile(joinPath(folder, name));
        if (type.isEmpty()) continue;
        const QString family = type.startsWith(QLatin1String("rar")) ? QStringLiteral("rar") : type;
        QString key = splitExtension(name).stem;
        key.remove(partSuffix);
        const qint64 rank = firstVolumeRank(name);
        auto it = std::find_if(sets.begin(), sets.end(),
                               [&](const Entry& e) { return e.family == family && e.key == key; });
        if (it == sets.end())
            sets.append({family, key, name, rank});
        else if (rank < it->rank)
            *it = {family, key, name, rank};
    }
    FileUtils::ArchiveStarts starts;
    for (const Entry& e : sets) {
        if (e.family == QLatin1String("zip"))
            starts.zipfiles.append(e.name);
        else if (e.family == QLatin1String("rar"))
            starts.rarfiles.append(e.name);
        else
            starts.z7files.append(e.name);
    }
    return starts;
}

// `text` reversed by user-perceived characters, so that a letter with its
// accents, or a character outside the basic plane, stays whole.
QString reversedByCharacters(const QString& text)
{
    // Each grapheme cluster is prepended as the finder walks forward, so "ab́c" gives "cb́a" with
    // the accent still on its b.
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        characters.prepend(text.mid(start, end - start));
        start = end;
    }
    return characters.join(QString());
}

} // namespace

FileUtils::ArchiveStarts FileUtils::archiveStartsFor(const QString& folder, const QStringList& candidates)
{
    // Candidates are names, not paths; archiveStartsIn drops any that contain a slash or are "."
    // or "..".
    return archiveStartsIn(folder, candidates);
}

FileUtils::ArchiveStarts FileUtils::archiveStartsInFolder(const QString& folder)
{
    // Every non-hidden entry of the folder is a candidate, in sorted order, and folders drop out
    // in archiveTypeOfFile. Only the names are kept, joined again with `folder` as given.
    QStringList candidates;
    if (const std::optional<QStringList> entries =
            getFilteredFolderContentFor(folder, QStringLiteral("*"), false)) {
        for (const QString& entry : *entries)
            candidates.append(lastComponent(entry));
    }
    return archiveStartsIn(folder, candidates);
}

void FileUtils::deleteArchiveFilesInFolder(const QString& jobFolder)
{
    // Deletes exactly the list archiveFilesInFolder gives, each file checked again by deleteFile.
    for (const QString& archive : archiveFilesInFolder(jobFolder))
        deleteFile(archive);
}

QStringList FileUtils::archiveFilesInFolder(const QString& jobFolder)
{
    // Archives are recognized by their first bytes, not by their extension, among the direct
    // non-hidden entries; container formats and folders are left out. Nothing is listed for a
    // folder outside the download folder or for the folder itself.
    const QString folder = folderForDeletions(jobFolder);
    if (folder.isEmpty()) return {};
    const std::optional<QStringList> entries = getFolderContentFor(folder);
    if (!entries) return {};
    QStringList archives;
    for (const QString& entry : *entries) {
        if (!isRealFolder(entry) && !archiveTypeOfFile(entry).isEmpty()) archives.append(entry);
    }
    return archives;
}

void FileUtils::deleteTempRepairFilesInFolder(const QString& jobFolder)
{
    // The repair tool sets damaged originals aside as "name.1", "name.2";
    // a payload with a one-letter extension (".c", ".h", ".Z") is not one.
    deleteMatchingFiles(jobFolder, QStringLiteral("*.?"),
                        [](const QString& name) { return name.back().isDigit(); });
}

void FileUtils::deleteRepairFilesInFolder(const QString& jobFolder)
{
    // Every direct non-hidden entry matching "*.par2", ignoring case, is deleted.
    deleteMatchingFiles(jobFolder, QStringLiteral("*.par2"), [](const QString&) { return true; });
}

QString FileUtils::reversedFilename(const QString& name)
{
    // Reversed forms of an episode tag, 1080p, 720p, x264, DD5.1 and nlsubs.
    static const QRegularExpression reversedTag(
        QStringLiteral("\\d{2}e\\d{2}s|p0801|p027|462x|1\\.5DD|sbusln"),
        QRegularExpression::CaseInsensitiveOption);
    // The tag test runs on the whole name, extension included; only the stem is reversed and the
    // extension is kept. Example: "p027.20E10S.wohS.mkv" gives "Show.S01E02.720p.mkv".
    if (!reversedTag.match(name).hasMatch()) return name;
    const NameParts parts = splitExtension(name);
    const QString reversed = reversedByCharacters(parts.stem);
    return parts.extension.isEmpty() ? reversed : reversed + QLatin1Char('.') + parts.extension;
}

QString FileUtils::reverseFilename(const QString& file)
{
    if (file.isEmpty()) return file;
    // Only the file's own name counts: a folder named after the reversed
    // name (a job titled by it) must neither make a correct name reversed
    // nor be renamed itself.
    const QString name = lastComponent(file);
    const QString newName = reversedFilename(name);
    // An unchanged name returns the path untouched.
    if (newName == name) return file;
    const QString target = joinPath(parentFolder(file), newName);
    BLOG(2, "Original filename:%@", file);
    BLOG(2, "%@ (%@) %@", target, splitExtension(newName).stem, target);
    if (target == file) return file;
    // An existing target is refused as EEXIST without trying the move; on any failure the old path
    // is returned, so the caller keeps a name that still exists.
    if (const int err =
            FileOperations::entryExists(target) ? EEXIST : FileOperations::moveNoReplace(file, target)) {
        BLOG(3, "%@ :: %@ -> %@", FileOperations::errnoText(err), file, target);
        return file;
    }
    return target;
}

bool FileUtils::checkIfRepairVolumeFile(const QString& filename)
{
    // Anchored at the end, so "x.vol00+01.par2" matches but "x.vol00+01.par2.bak" does not.
    static const QRegularExpression volume(QStringLiteral("\\.vol\\d+[+_-]\\d+\\.par2$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return volume.match(filename).hasMatch();
}

bool FileUtils::checkIfPar2File(const QString& filename)
{
    // Anywhere in the name and in any case, so "x.PAR2" and "x.vol01+02.par2" both count.
    return filename.contains(QLatin1String(".par2"), Qt::CaseInsensitive);
}

bool FileUtils::checkIfSampleFile(const QString& filename)
{
    // Anywhere in the name and in any case: "movie-SAMPLE.mkv" counts.
    return filename.contains(QLatin1String("sample"), Qt::CaseInsensitive);
}
