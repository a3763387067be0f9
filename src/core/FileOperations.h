#pragma once

#include <QString>

// The file-system primitives under FileUtils' moves and deletions, on the
// system calls themselves, because the convenient ones do the wrong thing
// here: POSIX rename() silently replaces an existing target, and a
// recursive delete that follows symbolic links reaches outside the folder
// it was given (extracted archives may contain such links).
//
// Each operation answers 0 on success or the errno of the failure.
class FileOperations
{
public:
    // Moves `source` (a file, link or folder) to `target`, which must not
    // exist: an existing target is never replaced (EEXIST). Uses an atomic
    // no-replace rename; where the file system lacks it, a hard link or an
    // exclusively made placeholder; across file systems (EXDEV), a copy
    // followed by removal of the source.
    static int moveNoReplace(const QString& source, const QString& target);
    // moveNoReplace() without the copy: across file systems it answers EXDEV
    // and leaves the source where it is. For a move that must be instant.
    static int renameNoReplaceNoCopy(const QString& source, const QString& target);

    // The strategies of moveNoReplace(), one by one.
    static int renameNoReplace(const QString& source, const QString& target);
    // Without renameat2: a folder by renaming onto an empty folder made
    // exclusively; anything else by link() and unlink(), or, where the file
    // system has no hard links, by renaming onto an exclusively made
    // placeholder.
    static int fallbackRenameNoReplace(const QString& source, const QString& target);
    // Copies the tree at `source` to `target` (made exclusively; links
    // copied as links, never followed; file data synced). A failed copy
    // removes what it made. The source stays as it is.
    static int copyTree(const QString& source, const QString& target);
    // copyTree(), then removes the source.
    static int copyThenRemove(const QString& source, const QString& target);

    // Brings the folder's own entries (names made, renamed, removed in it)
    // to the disk.
    static int syncFolder(const QString& folder);
    // Brings the data of the regular file at `path` (not a link) to the
    // disk. A file this process may not open is brought there with its whole
    // file system.
    static int syncFileData(const QString& path);
    // Whether `err`, from syncFolder(), says that the file system cannot
    // sync a folder at all (some network and user-space file systems): no
    // failure of this sync, and nothing to do about it.
    static bool isSyncUnsupported(int err);
    // Makes `path` a file holding `bytes`, whole or not at all, and on the
    // disk when it answers 0: written under ".writing-<name>" beside it,
    // synced, renamed over `path`, and its folder synced (where the file
    // system can: isSyncUnsupported()). A failure leaves `path` as it was,
    // or, when only the last sync failed, replaced but perhaps not yet on
    // the disk.
    static int writeFileDurably(const QString& path, const QByteArray& bytes);
    // The temporary writeFileDurably() writes `path` under: a write cut
    // short (a kill, a failed rename) may leave it there.
    static QString durableWriteTemporary(const QString& path);

    // Whether everything at `source` is at `target` too, byte for byte: the
    // same bytes for a regular file, the same text for a link, and for a
    // folder each of its entries held by the entry of that name in the
    // folder `target` (which may hold more).
    static bool holdsCopyOf(const QString& target, const QString& source);

    // Gives the regular file `source` a second name `target`, which must not
    // exist (EEXIST): a hard link, or where the file system has none or the
    // target lies on another, a copy. The source is left as it is.
    static int linkOrCopyNoReplace(const QString& source, const QString& target);
    // Makes `target`, which must not exist (EEXIST), a file of its own with
    // the bytes of the regular file `source`: a copy-on-write clone where the
    // file system makes one (it shares the data until either is written), a
    // copy elsewhere; synced. Where the file system has anonymous files the
    // target appears whole or not at all. The source is left as it is.
    static int cloneOrCopyNoReplace(const QString& source, const QString& target);

    // Whether anything is at `path`: a file, a folder or a link (one that
    // leads nowhere too).
    static bool entryExists(const QString& path);
    // The system's words for an errno these operations answer.
    static QString errnoText(int err);

    // Removes `path` and, if it is a real folder, everything below it. A
    // symbolic link is removed as a link; nothing it points to is touched.
    static int removeTree(const QString& path);

    // Whether a regular file itself (not a link to one, nor a folder) is at
    // `path`.
    static bool isRegularFile(const QString& path);

    // Whether `a` and `b` are both regular files (not links) with the same
    // bytes. Read in blocks; false when either cannot be read.
    static bool sameContent(const QString& a, const QString& b);
};
