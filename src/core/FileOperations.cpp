/*
 * Implements FileOperations on Linux system calls, each public call answering 0 or an errno. A
 * move goes through moveNoReplace, renameNoReplaceNoCopy and renameNoReplace, falling back to
 * fallbackRenameNoReplace when renameat2 is rejected, and to copyThenRemove on EXDEV. removeAt and
 * removeBelow call each other to delete a tree through folder descriptors without following links;
 * copyEntry recurses to copy one, with writeAll and copyFileData moving the bytes. Copies and
 * durable writes sync data before anything relies on it being on the disk.
 */
#include "core/FileOperations.h"

#include "core/TestGate.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

// The parent folder of a path and its last component, for the *at calls.
struct PathParts
{
    std::string dir;
    std::string name;
};

// Trailing slashes are dropped, except for a lone "/". So "a/b/" gives {"a", "b"}, "name" gives
// {".", "name"}, "/x" gives {"/", "x"}, and "/" gives an empty name, which callers refuse.
PathParts splitPath(const QByteArray& path)
{
    std::string p = path.toStdString();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return {".", p};
    return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

int removeBelow(int dirFd);

// The entries of `dir` but "." and ".."; answers 0 or the errno of a
// failed read (the names read before it are kept).
int readNames(DIR* dir, std::vector<std::string>& names)
{
    // errno is cleared before each readdir because readdir answers null both at the end and on
    // failure; only a set errno tells them apart.
    errno = 0;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        errno = 0;
    }
    return errno;
}

// The text of the link at `path` (size from its lstat); empty on failure,
// with errno set.
std::string readLinkText(const std::string& path, const struct stat& st)
{
    // The buffer has one byte beyond the lstat size; a reported size of 0 falls back to 256.
    std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 256) + 1);
    const ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
    if (n < 0) return {};
    return std::string(link.data(), size_t(n));
}

// Removes `name` inside the folder `parentFd` without following links.
int removeAt(int parentFd, const char* name)
{
    struct stat st;
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // Anything but a folder, including a symbolic link, is unlinked as an entry, so a link's
    // target is never touched.
    if (!S_ISDIR(st.st_mode)) return unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
    // O_NOFOLLOW: should the folder be swapped for a link between the stat
    // and the open, the open fails instead of entering the link's target.
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = removeBelow(fd); // closes fd
    if (err) return err;
    return unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

int removeBelow(int dirFd)
{
    // fdopendir takes over the descriptor, so it is closed here on failure and by closedir
    // otherwise.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        const int err = errno;
        close(dirFd);
        return err;
    }
    std::vector<std::string> names;
    // All names are read before any removal, so deleting entries does not disturb the listing. A
    // failure still goes on to the other entries, and the first errno met is the answer.
    int err = readNames(dir, names);
    for (const std::string& n : names) {
        const int e = removeAt(dirfd(dir), n.c_str());
        if (e && !err) err = e;
    }
    closedir(dir);
    return err;
}

// Answers 0 or the errno of the failed write.
int writeAll(int fd, const char* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        // write may take fewer bytes than asked or be interrupted; either way the loop continues
        // from where it stopped.
        const ssize_t w = write(fd, data + done, size - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += size_t(w);
    }
    return 0;
}

int copyFileData(int in, int out)
{
    std::vector<char> buffer(1 << 20);
    // TestGate::pass runs between chunks but not before the first; a retry after an interrupted
    // read also counts as a later turn.
    for (bool first = true;; first = false) {
        if (!first) TestGate::pass("copying");
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (const int err = writeAll(out, buffer.data(), size_t(n))) return err;
    }
}

void copyTimes(int fd, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(fd, times);
}

// Copies the entry `source` to `target`, which is made exclusively;
// `made` tells whether it was.
int copyEntry(const std::string& source, const std::string& target, bool& made)
{
    made = false;
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return errno;
    // A link is copied as a new link with the same text, so nothing it points to is read.
    if (S_ISLNK(st.st_mode)) {
        const std::string link = readLinkText(source, st);
        if (link.empty()) return errno;
        if (symlink(link.c_str(), target.c_str()) != 0) return errno;
        made = true;
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // The folder is made 0700 so that its children can be made even when the source's mode
        // forbids writing. Its own mode and times are applied once they are in, since adding
        // entries would change the times again.
        if (mkdir(target.c_str(), 0700) != 0) return errno;
        made = true;
        DIR* dir = opendir(source.c_str());
        if (!dir) return errno;
        std::vector<std::string> names;
        int err = readNames(dir, names);
        closedir(dir);
        bool child = false;
        for (size_t i = 0; !err && i < names.size(); ++i)
            err = copyEntry(source + "/" + names[i], target + "/" + names[i], child);
        if (err) return err;
        chmod(target.c_str(), st.st_mode & 07777);
        const int fd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        copyTimes(fd, st);
        // The source is removed afterwards, so the names in the copy must be
        // on the disk first, as each file's bytes are.
        if (fsync(fd) != 0 && !FileOperations::isSyncUnsupported(errno)) err = errno;
        close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) return ENOTSUP; // devices, sockets and pipes are not moved between disks
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return errno;
    // O_EXCL makes the file exclusively, so an existing target answers EEXIST, is left untouched,
    // and made stays false.
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int err = errno;
        close(in);
        return err;
    }
    made = true;
    int err = copyFileData(in, out);
    // The source is removed afterwards, so the copy must be on the disk
    // first.
    if (!err && fsync(out) != 0) err = errno;
    if (!err) copyTimes(out, st);
    close(in);
    if (close(out) != 0 && !err) err = errno;
    return err;
}

bool noRenameat2(int err)
{
    // These are the errors meaning renameat2 or its flag is not supported here; for these, the
    // fallback is tried.
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

} // namespace

int FileOperations::renameNoReplace(const QString& source, const QString& target)
{
    const QByteArray s = QFile::encodeName(source);
    const QByteArray t = QFile::encodeName(target);
    // Atomic: an existing target answers EEXIST and nothing moves.
    return renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int FileOperations::fallbackRenameNoReplace(const QString& source, const QString& target)
{
    const QByteArray s = QFile::encodeName(source);
    const QByteArray t = QFile::encodeName(target);
    struct stat st;
    if (lstat(s.constData(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        // rename() replaces only an empty folder: making the target
        // exclusively first means it can only replace the one just made.
        if (mkdir(t.constData(), 0700) != 0) return errno;
        if (rename(s.constData(), t.constData()) == 0) return 0;
        const int err = errno;
        rmdir(t.constData());
        return err;
    }
    // The file gets the second name and then loses the first; if losing the first fails, the new
    // name is removed, so the entry is not left under both.
    if (link(s.constData(), t.constData()) == 0) {
        if (unlink(s.constData()) == 0) return 0;
        const int err = errno;
        unlink(t.constData());
        return err;
    }
    const int linkErr = errno;
    // Any other link error, EXDEV and EEXIST among them, is the answer. Otherwise a placeholder
    // claims the name exclusively, so the rename can replace only it, and a failed rename removes
    // it.
    if (linkErr != EPERM && linkErr != ENOTSUP && linkErr != EOPNOTSUPP && linkErr != EMLINK) return linkErr;
    // No hard links here (FAT, some network shares).
    const int fd = open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    close(fd);
    if (rename(s.constData(), t.constData()) == 0) return 0;
    const int err = errno;
    unlink(t.constData());
    return err;
}

int FileOperations::copyTree(const QString& source, const QString& target)
{
    const std::string s = QFile::encodeName(source).toStdString();
    const std::string t = QFile::encodeName(target).toStdString();
    struct stat st;
    if (lstat(s.c_str(), &st) != 0) return errno;
    // The target must be absent before the copy starts; copyEntry then makes each entry
    // exclusively.
    if (lstat(t.c_str(), &st) == 0) return EEXIST;
    bool made = false;
    const int err = copyEntry(s, t, made);
    // Everything at the target was made by this copy (it began
    // exclusively), so it can go whole.
    if (err && made) removeTree(target);
    return err;
}

int FileOperations::copyThenRemove(const QString& source, const QString& target)
{
    if (const int err = copyTree(source, target)) return err;
    // Answers 0 once the copy is whole, whatever removing the source answers.
    removeTree(source);
    return 0;
}

int FileOperations::syncFolder(const QString& folder)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

int FileOperations::syncFileData(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a pipe, and O_NOFOLLOW makes a link fail the open;
    // anything not a regular file then answers EINVAL.
    int fd = open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    bool wholeFileSystem = false;
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        // Written by a tool with a mode that shuts this process out: the
        // folder can still be opened, and its file system synced whole.
        fd = open(splitPath(native).dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        wholeFileSystem = true;
    }
    if (fd < 0) return errno;
    struct stat st;
    int err = 0;
    // The type check is skipped on the whole-file-system path, whose descriptor is the folder and
    // not the file. A sync the file system cannot do counts as success.
    if (!wholeFileSystem && fstat(fd, &st) != 0)
        err = errno;
    else if (!wholeFileSystem && !S_ISREG(st.st_mode))
        err = EINVAL;
    else if ((wholeFileSystem ? syncfs(fd) : fdatasync(fd)) != 0 && !FileOperations::isSyncUnsupported(errno))
        err = errno;
    close(fd);
    return err;
}

namespace {

std::string durableWriteTemporaryOf(const PathParts& parts)
{
    // The temporary sits beside the target in the same folder, so the rename that replaces the
    // target stays on one file system and is atomic.
    return parts.dir + "/.writing-" + parts.name;
}

} // namespace

QString FileOperations::durableWriteTemporary(const QString& path)
{
    const PathParts parts = splitPath(QFile::encodeName(path));
    if (parts.name.empty()) return QString();
    return QFile::decodeName(QByteArray::fromStdString(durableWriteTemporaryOf(parts)));
}

int FileOperations::writeFileDurably(const QString& path, const QByteArray& bytes)
{
    const PathParts parts = splitPath(QFile::encodeName(path));
    if (parts.name.empty()) return EINVAL;
    const std::string target = parts.dir + "/" + parts.name;
    const std::string temporary = durableWriteTemporaryOf(parts);
    // O_TRUNC overwrites a temporary left by an earlier cut write; the file keeps mode 0600 after
    // the rename.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = writeAll(fd, bytes.constData(), size_t(bytes.size()));
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    // The rename comes only after the data is synced, so `path` holds either the old bytes or all
    // the new ones; any failure up to here removes the temporary.
    if (!err && rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        unlink(temporary.c_str());
        return err;
    }
    const int syncErr = syncFolder(QFile::decodeName(QByteArray::fromStdString(parts.dir)));
    // The folder sync makes the rename itself survive a crash; a file system that cannot sync
    // folders counts as done.
    return isSyncUnsupported(syncErr) ? 0 : syncErr;
}

bool FileOperations::isSyncUnsupported(int err)
{
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

bool FileOperations::holdsCopyOf(const QString& target, const QString& source)
{
    const std::string s = QFile::encodeName(source).toStdString();
    const std::string t = QFile::encodeName(target).toStdString();
    struct stat ss, ts;
    if (lstat(s.c_str(), &ss) != 0 || lstat(t.c_str(), &ts) != 0) return false;
    // A regular source is held only by a regular target with the same bytes, since sameContent
    // checks both.
    if (S_ISREG(ss.st_mode)) return sameContent(source, target);
    if (S_ISLNK(ss.st_mode)) {
        if (!S_ISLNK(ts.st_mode)) return false;
        const std::string link = readLinkText(s, ss);
        return !link.empty() && readLinkText(t, ts) == link;
    }
    if (!S_ISDIR(ss.st_mode) || !S_ISDIR(ts.st_mode)) return false;
    DIR* dir = opendir(s.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    const bool listed = readNames(dir, names) == 0;
    closedir(dir);
    if (!listed) return false;
    // Recurses per entry: an empty source folder is held by any folder, and extra entries in the
    // target are allowed.
    for (const std::string& n : names) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(n));
        if (!holdsCopyOf(target + QLatin1Char('/') + name, source + QLatin1Char('/') + name)) return false;
    }
    return true;
}

int FileOperations::linkOrCopyNoReplace(const QString& source, const QString& target)
{
    const std::string s = QFile::encodeName(source).toStdString();
    const std::string t = QFile::encodeName(target).toStdString();
    struct stat st;
    if (lstat(s.c_str(), &st) != 0) return errno;
    // Only regular files: a link, folder or device answers EINVAL.
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (link(s.c_str(), t.c_str()) == 0) return 0;
    const int linkErr = errno;
    // EEXIST and other errors are answered as they are; only a file system without hard links, or
    // a target on another file system, falls back to a copy.
    if (linkErr != EXDEV && linkErr != EPERM && linkErr != ENOTSUP && linkErr != EOPNOTSUPP &&
        linkErr != EMLINK)
        return linkErr;
    bool made = false;
    const int err = copyEntry(s, t, made);
    // Because copyEntry uses O_EXCL, a target that existed before the copy leaves made false and
    // is not removed.
    if (err && made) removeTree(target);
    return err;
}

int FileOperations::cloneOrCopyNoReplace(const QString& source, const QString& target)
{
    const QByteArray t = QFile::encodeName(target);
    // The source is opened first and checked through that descriptor with fstat, so the file
    // checked is the one copied; O_NOFOLLOW refuses a link.
    const int in = open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return errno;
    struct stat st;
    const int statErr = fstat(in, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    if (statErr) {
        close(in);
        return statErr;
    }
    struct stat existing;
    if (lstat(t.constData(), &existing) == 0) {
        close(in);
        return EEXIST;
    }
    // Written without a name and named once whole: a crash in the middle of
    // a copy of gigabytes leaves no short file that could pass for the
    // whole one.
    const mode_t mode = st.st_mode & 07777;
    // O_TMPFILE makes an unnamed file in the target's folder; where the file system lacks it, the
    // target is made exclusively by name.
    int out = open(splitPath(t).dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const bool anonymous = out >= 0;
    if (!anonymous) out = open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const int err = errno;
        close(in);
        return err;
    }
    // FICLONE shares the source's data in one call; where it fails, the bytes are copied instead.
    int err = ioctl(out, FICLONE, in) == 0 ? 0 : copyFileData(in, out);
    if (!err && fsync(out) != 0) err = errno;
    if (!err) copyTimes(out, st);
    if (!err && anonymous) {
        // Linking the descriptor's /proc entry gives the unnamed file its name; linkat does not
        // replace, so a target made meanwhile answers EEXIST.
        const std::string self = "/proc/self/fd/" + std::to_string(out);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, t.constData(), AT_SYMLINK_FOLLOW) != 0) err = errno;
    }
    close(in);
    if (close(out) != 0 && !err) err = errno;
    // An unnamed file that failed is gone once closed; only a named one must be unlinked.
    if (err && !anonymous) unlink(t.constData());
    return err;
}

int FileOperations::renameNoReplaceNoCopy(const QString& source, const QString& target)
{
    const int err = renameNoReplace(source, target);
    // Only the errors of an unsupported renameat2 try the fallback; EEXIST, EXDEV and the rest are
    // answered as they are.
    return noRenameat2(err) ? fallbackRenameNoReplace(source, target) : err;
}

int FileOperations::moveNoReplace(const QString& source, const QString& target)
{
    const int err = renameNoReplaceNoCopy(source, target);
    // Only EXDEV, meaning a target on another file system, turns the move into a copy followed by
    // removal.
    return err == EXDEV ? copyThenRemove(source, target) : err;
}

bool FileOperations::entryExists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString FileOperations::errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

int FileOperations::removeTree(const QString& path)
{
    const PathParts parts = splitPath(QFile::encodeName(path));
    // "." and ".." are refused, as is a path whose name splitPath leaves empty ("/" or ""), so the
    // root is never reached.
    if (parts.name.empty() || parts.name == "." || parts.name == "..") return EINVAL;
    const int parent = open(parts.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return errno;
    // The entry is removed through its parent's descriptor, so a link at `path` is removed as a
    // link.
    const int err = removeAt(parent, parts.name.c_str());
    close(parent);
    return err;
}

bool FileOperations::isRegularFile(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileOperations::sameContent(const QString& a, const QString& b)
{
    const QByteArray pathA = QFile::encodeName(a);
    const QByteArray pathB = QFile::encodeName(b);
    struct stat stA, stB;
    if (::lstat(pathA.constData(), &stA) != 0 || ::lstat(pathB.constData(), &stB) != 0) return false;
    if (!S_ISREG(stA.st_mode) || !S_ISREG(stB.st_mode) || stA.st_size != stB.st_size) return false;
    const int fdA = ::open(pathA.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fdA < 0) return false;
    const int fdB = ::open(pathB.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fdB < 0) {
        ::close(fdA);
        return false;
    }
    constexpr size_t kBlock = 1 << 20;
    std::vector<char> bufA(kBlock), bufB(kBlock);
    // Reads exactly `want` bytes unless the file ends first.
    auto readFully = [](int fd, char* into, size_t want) -> ssize_t {
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd, into + got, want - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            got += size_t(n);
        }
        return ssize_t(got);
    };
    bool same = true;
    // Both files are read a whole block at a time, so the blocks compare at the same offsets
    // however short each read is. The loop ends when both reach their ends together; differing
    // lengths, such as from a file changing meanwhile, answer false.
    for (;;) {
        const ssize_t n = readFully(fdA, bufA.data(), kBlock);
        const ssize_t m = readFully(fdB, bufB.data(), kBlock);
        if (n < 0 || m < 0 || n != m || std::memcmp(bufA.data(), bufB.data(), size_t(n)) != 0) {
            same = false;
            break;
        }
        if (n == 0) break;
    }
    ::close(fdA);
    ::close(fdB);
    return same;
}
