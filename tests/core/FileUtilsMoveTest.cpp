#include "core/FileOperations.h"
#include "core/FileUtils.h"

#include "platform/UserDefaults.h"

#include "support/OtherDisk.h"
#include "support/SyncWatch.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool exists(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

struct Moves : ::testing::Test
{
    TempHome home;
    QString root = home.makeFolder("moves");
    QString at(const QString& relative) const { return QDir(root).filePath(relative); }
};

} // namespace

TEST_F(Moves, WithoutOverwriteAnExistingTargetIsNeverReplaced)
{
    write(at("src.bin"), "new");
    write(at("dst.bin"), "old");
    EXPECT_FALSE(FileUtils::renameFilenameFromUrl(at("src.bin"), at("dst.bin"), false));
    EXPECT_EQ(read(at("dst.bin")), "old");
    EXPECT_EQ(read(at("src.bin")), "new");

    EXPECT_TRUE(FileUtils::renameFilenameFromUrl(at("src.bin"), at("dst.bin"), true));
    EXPECT_EQ(read(at("dst.bin")), "new");
    EXPECT_FALSE(exists(at("src.bin")));

    EXPECT_TRUE(FileUtils::renameFilenameFromString(at("dst.bin"), at("moved.bin"), false));
    EXPECT_EQ(read(at("moved.bin")), "new");
    EXPECT_FALSE(FileUtils::renameFilenameFromString(QString(), at("x"), false));
    EXPECT_FALSE(FileUtils::renameFilenameFromString(at("moved.bin"), QString(), false));
    EXPECT_FALSE(FileUtils::renameFilenameFromUrl(at("missing"), at("x"), false));
    EXPECT_FALSE(exists(at("x")));
}

TEST_F(Moves, EveryStrategyRefusesAnExistingTarget)
{
    // The plain system rename would replace both of these: a file, and an
    // empty folder under a folder.
    using Strategy = int (*)(const QString&, const QString&);
    const Strategy strategies[] = {&FileOperations::renameNoReplace, &FileOperations::fallbackRenameNoReplace,
                                   &FileOperations::copyThenRemove, &FileOperations::moveNoReplace};
    int n = 0;
    for (Strategy move : strategies) {
        SCOPED_TRACE(n);
        const QString dir = at(QString("s%1").arg(n++));
        write(dir + "/file.src", "new");
        write(dir + "/file.dst", "old");
        EXPECT_EQ(move(dir + "/file.src", dir + "/file.dst"), EEXIST);
        EXPECT_EQ(read(dir + "/file.dst"), "old");
        EXPECT_EQ(read(dir + "/file.src"), "new");

        write(dir + "/folder.src/inner", "x");
        QDir().mkpath(dir + "/folder.dst");
        EXPECT_EQ(move(dir + "/folder.src", dir + "/folder.dst"), EEXIST);
        EXPECT_TRUE(QDir(dir + "/folder.dst").isEmpty());
        EXPECT_EQ(read(dir + "/folder.src/inner"), "x");

        // And each moves when the target is free.
        EXPECT_EQ(move(dir + "/file.src", dir + "/file.free"), 0);
        EXPECT_EQ(read(dir + "/file.free"), "new");
        EXPECT_FALSE(exists(dir + "/file.src"));
        EXPECT_EQ(move(dir + "/folder.src", dir + "/folder.free"), 0);
        EXPECT_EQ(read(dir + "/folder.free/inner"), "x");
        EXPECT_FALSE(exists(dir + "/folder.src"));
    }
}

TEST_F(Moves, AcrossFileSystemsByCopyAndRemoval)
{
    OtherDisk other;
    if (!other.usableFor(root)) GTEST_SKIP() << "no second file system here";
    const QString outside = at("outside.txt");
    write(outside, "keep me");
    write(at("job/a.mkv"), QByteArray(3 * 1024 * 1024 + 17, 'v'));
    write(at("job/sub/b.nfo"), "info");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(at("job/link")).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(at("job/sub/b.nfo")).constData(), 0640), 0);

    EXPECT_TRUE(FileUtils::renameFilenameFromUrl(at("job"), other.at("job"), false));
    EXPECT_FALSE(exists(at("job")));
    EXPECT_EQ(read(other.at("job/a.mkv")).size(), 3 * 1024 * 1024 + 17);
    EXPECT_EQ(read(other.at("job/sub/b.nfo")), "info");
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(other.at("job/sub/b.nfo")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The link is copied as a link; what it points to is untouched.
    EXPECT_EQ(QFileInfo(other.at("job/link")).symLinkTarget(), outside);
    EXPECT_EQ(read(outside), "keep me");

    // Across file systems an existing target is refused as well.
    write(at("again.bin"), "new");
    write(other.at("again.bin"), "old");
    EXPECT_FALSE(FileUtils::renameFilenameFromUrl(at("again.bin"), other.at("again.bin"), false));
    EXPECT_EQ(read(other.at("again.bin")), "old");
    EXPECT_EQ(read(at("again.bin")), "new");

    // A copy that cannot be completed leaves the source and no half target.
    write(at("odd/first"), "1");
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("odd/pipe")).constData(), 0600), 0);
    EXPECT_NE(FileOperations::moveNoReplace(at("odd"), other.at("odd")), 0);
    EXPECT_FALSE(exists(other.at("odd")));
    EXPECT_EQ(read(at("odd/first")), "1");
}

// A second name for a file another job keeps (a hard link on the same file
// system, a copy on another), or a file of its own with the other's bytes (a
// clone where the file system shares data, else a copy), which writing into
// either leaves the other as it was. The source stays as it was, an existing
// target is never replaced, only a regular file is given one, and nothing but
// the target is left behind.
TEST_F(Moves, ASecondNameOrAnOwnCopyLeavesTheSourceAsItWas)
{
    struct Case
    {
        const char* name;
        int (*make)(const QString&, const QString&);
        bool sharesTheFile;
    };
    const QByteArray film = QByteArray(3 << 20, 'f') + "the end";
    OtherDisk other;
    for (const Case& c : {Case{"link", &FileOperations::linkOrCopyNoReplace, true},
                          Case{"own", &FileOperations::cloneOrCopyNoReplace, false}}) {
        SCOPED_TRACE(c.name);
        auto in = [&](const QString& relative) { return at(QString::fromLatin1(c.name) + '/' + relative); };
        write(in("A/film.mkv"), film);
        ASSERT_EQ(c.make(in("A/film.mkv"), in("B/film.mkv")), ENOENT);
        QDir().mkpath(in("B"));
        ASSERT_EQ(c.make(in("A/film.mkv"), in("B/film.mkv")), 0);
        struct stat a;
        struct stat b;
        ASSERT_EQ(stat(QFile::encodeName(in("A/film.mkv")).constData(), &a), 0);
        ASSERT_EQ(stat(QFile::encodeName(in("B/film.mkv")).constData(), &b), 0);
        EXPECT_EQ(a.st_ino == b.st_ino, c.sharesTheFile);
        EXPECT_EQ(read(in("B/film.mkv")), film);
        EXPECT_EQ(QDir(in("B")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({QStringLiteral("film.mkv")}));
        {
            QFile f(in("B/film.mkv"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(100));
            ASSERT_EQ(f.write("TAG"), 3);
        }
        EXPECT_EQ(read(in("A/film.mkv")) == film, !c.sharesTheFile);

        write(in("C/film.mkv"), "kept");
        EXPECT_EQ(c.make(in("A/film.mkv"), in("C/film.mkv")), EEXIST);
        EXPECT_EQ(read(in("C/film.mkv")), "kept");
        EXPECT_EQ(c.make(in("A"), in("D")), EINVAL);
        EXPECT_FALSE(exists(in("D")));

        if (!other.usableFor(root)) continue;
        const QByteArray source = read(in("A/film.mkv"));
        const QString across = other.at(QString::fromLatin1(c.name) + ".mkv");
        ASSERT_EQ(c.make(in("A/film.mkv"), across), 0);
        EXPECT_EQ(read(across), source);
        EXPECT_EQ(read(in("A/film.mkv")), source);
    }
    if (!other.usableFor(root)) GTEST_SKIP() << "no second file system here";
}

TEST_F(Moves, FinishedJobDescendsSingleFoldersAndKeepsHiddenFilesVisible)
{
    write(at("job/x/y/a.mkv"), "a");
    write(at("job/x/y/.nfo"), "n");
    write(at("job/x/y/sub/c.txt"), "c");
    const QString dest = at("final/Show");
    ASSERT_TRUE(FileUtils::moveFilesFromSourceFolder(at("job"), dest));
    EXPECT_EQ(read(dest + "/a.mkv"), "a");
    EXPECT_EQ(read(dest + "/nfo"), "n"); // ".nfo" arrives as "nfo"
    EXPECT_EQ(read(dest + "/sub/c.txt"), "c");
    EXPECT_FALSE(exists(dest + "/x"));
    EXPECT_FALSE(exists(at("job/x/y/a.mkv")));

    // Taken names give alternatives; several folders are moved as they are.
    write(at("job2/a.mkv"), "second");
    write(at("job2/one/1"), "1");
    write(at("job2/two/2"), "2");
    ASSERT_TRUE(FileUtils::moveFilesFromSourceFolder(at("job2"), dest));
    EXPECT_EQ(read(dest + "/a.mkv"), "a");
    EXPECT_EQ(read(dest + "/a.1.mkv"), "second");
    EXPECT_EQ(read(dest + "/one/1"), "1");
    EXPECT_EQ(read(dest + "/two/2"), "2");

    // Nothing at the end of the chain: nothing to move, which is success.
    QDir().mkpath(at("job3/only/empty"));
    EXPECT_TRUE(FileUtils::moveFilesFromSourceFolder(at("job3"), at("final/Three")));
    EXPECT_TRUE(QFileInfo(at("final/Three")).isDir());

    EXPECT_FALSE(FileUtils::moveFilesFromSourceFolder(at("missing"), dest));
    EXPECT_FALSE(FileUtils::moveFilesFromSourceFolder(QString(), dest));
    // A destination that cannot be made: nothing moves.
    write(at("job4/f"), "f");
    write(at("blocker"), "");
    EXPECT_FALSE(FileUtils::moveFilesFromSourceFolder(at("job4"), at("blocker/dest")));
    EXPECT_EQ(read(at("job4/f")), "f");
}

TEST_F(Moves, FinishedJobToAnotherFileSystem)
{
    OtherDisk other;
    if (!other.usableFor(root)) GTEST_SKIP() << "no second file system here";
    write(at("job/only/a.mkv"), "a");
    write(at("job/only/b.mkv"), "b");
    ASSERT_TRUE(FileUtils::moveFilesFromSourceFolder(at("job"), other.at("Final")));
    EXPECT_EQ(read(other.at("Final/a.mkv")), "a");
    EXPECT_EQ(read(other.at("Final/b.mkv")), "b");
    EXPECT_TRUE(QDir(at("job/only")).isEmpty());
}

// Whether a destination holds what a source holds: the test a resumed move
// uses to take an entry as moved already.
TEST_F(Moves, ADestinationHoldsACopyOnlyWhenEverythingOfTheSourceIsThereByteForByte)
{
    write(at("src/file"), "same");
    write(at("dst/file"), "same");
    write(at("dst/other"), "sama");
    write(at("dst/longer"), "same!");
    write(at("src/tree/x"), "1");
    write(at("src/tree/y/z"), "2");
    write(at("dst/tree/x"), "1");
    write(at("dst/tree/y/z"), "2");
    write(at("dst/tree/extra"), "3");
    write(at("dst/part/x"), "1");
    QDir().mkpath(at("dst/part/y"));
    ASSERT_EQ(::symlink("file", QFile::encodeName(at("src/link")).constData()), 0);
    ASSERT_EQ(::symlink("file", QFile::encodeName(at("dst/link")).constData()), 0);
    ASSERT_EQ(::symlink("other", QFile::encodeName(at("dst/elsewhere")).constData()), 0);
    struct Case
    {
        const char* target;
        const char* source;
        bool holds;
    };
    const Case cases[] = {
        {"dst/file", "src/file", true},      {"dst/other", "src/file", false},
        {"dst/longer", "src/file", false},   {"dst/missing", "src/file", false},
        {"dst/file", "src/missing", false},  {"dst/tree", "src/tree", true}, // the target may hold more
        {"dst/part", "src/tree", false},     {"dst/tree/x", "src/tree", false},
        {"dst/link", "src/link", true},      {"dst/elsewhere", "src/link", false},
        {"dst/file", "src/link", false},     {"dst/link", "src/file", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileOperations::holdsCopyOf(at(c.target), at(c.source)), c.holds) << c.target << " / " << c.source;
}

// A move cut short and taken up again: what is whole in the destination
// already is not moved a second time (its source only removed), a different
// file of the same name still gets an alternative, and of the copies cut
// short only the mover's own is removed.
TEST_F(Moves, AResumedMoveTakesWhatIsWholeThereAsMovedAndRemovesOnlyItsOwnCopyCutShort)
{
    write(at("job/a.bin"), "aaa");
    write(at("job/b.bin"), "bbb");
    write(at("job/sub/c.txt"), "c");
    write(at("job/.nfo"), "n");
    const QString dest = at("final/Show");
    write(dest + "/a.bin", "aaa");
    write(dest + "/sub/c.txt", "c");
    write(dest + "/sub/d.txt", "d");
    write(dest + "/nfo", "another file");
    write(dest + "/.binorama-moving-me", "cut short");
    write(dest + "/.binorama-moving-other", "someone else's");

    FileUtils::FolderMove how;
    how.partialName = ".binorama-moving-me";
    how.resuming = true;
    ASSERT_TRUE(FileUtils::moveFolderEntries(at("job"), dest, how));
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({".binorama-moving-other", "a.bin", "b.bin", "nfo", "nfo.1.", "sub"}));
    EXPECT_EQ(read(dest + "/a.bin"), "aaa");
    EXPECT_EQ(read(dest + "/b.bin"), "bbb");
    EXPECT_EQ(read(dest + "/nfo"), "another file");
    EXPECT_EQ(read(dest + "/nfo.1."), "n");
    EXPECT_EQ(read(dest + "/sub/c.txt"), "c");
    EXPECT_EQ(read(dest + "/sub/d.txt"), "d");
    EXPECT_EQ(read(dest + "/.binorama-moving-other"), "someone else's");
    EXPECT_TRUE(QDir(at("job")).isEmpty());

    // A move that is not taken up again moves an equal file all the same.
    write(at("job2/a.bin"), "aaa");
    how.resuming = false;
    ASSERT_TRUE(FileUtils::moveFolderEntries(at("job2"), dest, how));
    EXPECT_EQ(read(dest + "/a.1.bin"), "aaa");
}

// A move killed between the rename that brought an entry into the
// destination and the sync of that folder, taken up again: the entry found
// there whole leaves its source only once the destination is synced, so
// that a power cut then cannot lose both names. A sync that fails is a
// failed move, the source staying where it is.
TEST_F(Moves, AResumedMoveRemovesASourceFoundMovedOnlyOnceTheDestinationIsSynced)
{
    struct Case
    {
        const char* name;
        int syncError;
    };
    for (const Case& c : {Case{"synced", 0}, Case{"the sync fails", EIO}}) {
        SCOPED_TRACE(c.name);
        const QString job = at(QStringLiteral("job-%1").arg(c.syncError));
        const QString dest = at(QStringLiteral("final-%1/Show").arg(c.syncError));
        write(job + "/a.bin", "aaa");
        write(job + "/b.bin", "bbb");
        write(dest + "/a.bin", "aaa");
        const QString synced = QFileInfo(dest).canonicalFilePath();
        QList<bool> sourceThereAtSync;
        FileUtils::FolderMove how;
        how.partialName = ".binorama-moving-me";
        how.resuming = true;
        QString failure;
        bool moved = false;
        {
            SyncWatch watch([&](const QString& folder) {
                if (folder != synced) return 0;
                sourceThereAtSync.append(exists(job + "/a.bin"));
                return c.syncError;
            });
            moved = FileUtils::moveFolderEntries(job, dest, how, &failure);
        }
        ASSERT_FALSE(sourceThereAtSync.isEmpty());
        EXPECT_TRUE(sourceThereAtSync.first()) << "the source went before its copy's name was on the disk";
        EXPECT_EQ(read(dest + "/a.bin"), "aaa");
        if (c.syncError == 0) {
            EXPECT_TRUE(moved);
            EXPECT_EQ(read(dest + "/b.bin"), "bbb");
            EXPECT_TRUE(QDir(job).isEmpty());
        } else {
            EXPECT_FALSE(moved);
            EXPECT_EQ(failure, QString::fromLocal8Bit(std::strerror(EIO)) +
                                   " (the folder could not be synced) :: " + dest);
            EXPECT_EQ(read(job + "/a.bin"), "aaa");
            EXPECT_EQ(read(job + "/b.bin"), "bbb");
        }
    }
}

// Across file systems each entry is copied whole under the mover's name and
// then renamed: a copy that fails leaves neither that name nor the entry's
// own in the destination.
TEST_F(Moves, AcrossFileSystemsAnEntryArrivesUnderItsNameOnlyWhole)
{
    OtherDisk other;
    if (!other.usableFor(root)) GTEST_SKIP() << "no second file system here";
    const QByteArray big(3 * 1024 * 1024 + 5, 'b');
    write(at("job/big.bin"), big);
    write(at("job/sub/c.txt"), "c");
    FileUtils::FolderMove how;
    how.partialName = ".binorama-moving-me";
    ASSERT_TRUE(FileUtils::moveFolderEntries(at("job"), other.at("Final"), how));
    EXPECT_EQ(QDir(other.at("Final")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"big.bin", "sub"}));
    EXPECT_TRUE(read(other.at("Final/big.bin")) == big);
    EXPECT_EQ(read(other.at("Final/sub/c.txt")), "c");
    EXPECT_TRUE(QDir(at("job")).isEmpty());

    write(at("odd/a.bin"), "a");
    QDir().mkpath(at("odd/z"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("odd/z/pipe")).constData(), 0600), 0);
    EXPECT_FALSE(FileUtils::moveFolderEntries(at("odd"), other.at("Odd"), how));
    EXPECT_EQ(QDir(other.at("Odd")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"a.bin"}));
    EXPECT_TRUE(exists(at("odd/z/pipe")));
}

// Across file systems a folder of the job is copied whole before its source
// goes: the names in the copy are on the disk by then, as each file's bytes
// are, so that a power cut after the removal cannot lose them.
TEST_F(Moves, AcrossFileSystemsAFolderCopyIsSyncedBeforeItsSourceGoes)
{
    OtherDisk other;
    if (!other.usableFor(root)) GTEST_SKIP() << "no second file system here";
    write(at("job/sub/c.txt"), "c");
    const QString finals = other.at("Final");
    QDir().mkpath(finals);
    const QString destination = QFileInfo(finals).canonicalFilePath();
    QStringList syncedWithTheSourceThere;
    QStringList syncedAfterItWent;
    FileUtils::FolderMove how;
    how.partialName = ".binorama-moving-me";
    {
        SyncWatch watch([&](const QString& folder) {
            if (folder.startsWith(destination + "/"))
                (exists(at("job/sub/c.txt")) ? syncedWithTheSourceThere : syncedAfterItWent).append(folder);
            return 0;
        });
        ASSERT_TRUE(FileUtils::moveFolderEntries(at("job"), finals, how));
    }
    EXPECT_EQ(syncedWithTheSourceThere, QStringList({destination + "/.binorama-moving-me"}));
    EXPECT_TRUE(syncedAfterItWent.isEmpty()) << syncedAfterItWent.join(", ").toStdString();
    EXPECT_EQ(read(finals + "/sub/c.txt"), "c");
    EXPECT_FALSE(exists(at("job/sub")));
}

// The final folder of a job is chosen without being made, so that its name
// can be on the disk elsewhere first; made, it is the folder chosen.
TEST_F(Moves, TheFinalFolderIsChosenBeforeItIsMade)
{
    UserDefaults::standard().setString(at("final"), "moveAfterDownloadPath");
    ASSERT_TRUE(QDir().mkpath(at("final/Show")));
    const QString chosen = FileUtils::moveAfterDownloadFolderPath("Show", QString());
    EXPECT_EQ(chosen, at("final/Show.1"));
    EXPECT_FALSE(exists(chosen));
    EXPECT_EQ(FileUtils::getMoveAfterDownloadFolder("Show", QString()), chosen);
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    UserDefaults::standard().setString(QString(), "moveAfterDownloadPath");
    EXPECT_EQ(FileUtils::moveAfterDownloadFolderPath("Show", QString()), QString());
}

// A move that fails says what failed and where; what moved before it stays
// moved, and an entry's copy cut short is not left behind.
TEST_F(Moves, AFailedMoveSaysWhichEntryFailedAndWhy)
{
    OtherDisk other;
    if (!other.usableFor(root)) GTEST_SKIP() << "no second file system here";
    write(at("job/a.bin"), "a");
    QDir().mkpath(at("job/z"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("job/z/pipe")).constData(), 0600), 0);
    FileUtils::FolderMove how;
    how.partialName = ".binorama-moving-me";
    int arrived = 0;
    how.afterEach = [&arrived] { ++arrived; };
    QString failure;
    EXPECT_FALSE(FileUtils::moveFolderEntries(at("job"), other.at("Final"), how, &failure));
    EXPECT_EQ(failure, QString::fromLocal8Bit(std::strerror(ENOTSUP)) + " :: z");
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(QDir(other.at("Final")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"a.bin"}));
    EXPECT_TRUE(exists(at("job/z/pipe")));
}

// Which of a moved folder's entries a destination holds: under the name the
// move gives (no leading dot) or a numbered alternative of it, each entry
// there holding one at most.
TEST_F(Moves, ADestinationHoldsAnEntryUnderItsMovedNameOrANumberedOne)
{
    write(at("dst/nfo"), "1");
    write(at("dst/nfo.1."), "2");
    write(at("dst/a.1.bin"), "3");
    write(at("dst/other"), "4");
    const FileUtils::EntriesInFolder in =
        FileUtils::entriesIn(at("dst"), {".nfo", "nfo", "a.bin", "b.bin", "a.bin"});
    EXPECT_TRUE(in.listed);
    EXPECT_EQ(in.held, QStringList({".nfo", "nfo", "a.bin"}));
    EXPECT_EQ(in.missing, QStringList({"b.bin", "a.bin"}));
    EXPECT_EQ(in.others, QStringList({"other"}));
    EXPECT_FALSE(FileUtils::entriesIn(at("missing"), {"a"}).listed);
}
