#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CleanupItem;
class FODController;
class FODObject;
class Queue;

// The file helpers that work on one job: its folder (`downloadUrl`), its
// file parts and its recovery set. The work on the disk is done by
// FileUtils; this side only reads and fills in the job. No state; any
// thread. A null job does nothing (and has no parts).
class QueueFileUtils
{
public:
    // The job's cleanup: every file in the job's folder and its subfolders
    // whose name matches a checked pattern of `items` (in list order; a
    // pattern containing "par2" only while repair or extraction is on) is
    // deleted. Nothing when the job's folder is the download folder itself or
    // not inside it. Links are removed as links and never followed, so
    // nothing outside the job's folder is touched. `items` is the caller's
    // own copy (CleanupItemsController::arrayCleanupItems()).
    static void deleteUserDefinedFilesFromArray(const QList<CleanupItem>& items,
                                                const std::shared_ptr<Queue>& queue);
    // The files it deletes, deleting nothing.
    static QStringList userDefinedFilesFromArray(const QList<CleanupItem>& items,
                                                 const std::shared_ptr<Queue>& queue);

    // Removes every empty folder at and below the job's folder.
    static void deleteEmptyFoldersForQueue(const std::shared_ptr<Queue>& queue);

    // Fills the job's `rarfiles`, `zipfiles` and `z7files` with the one file
    // per archive set that extraction starts on, taken from the files of the
    // job's recovery set (or, without one, its file parts) found in its
    // folder. Files that are archives only by their container format (comic
    // books, office documents, packages, electronic books) are not taken.
    static void filterFilesToExtract(const std::shared_ptr<Queue>& queue);
    // The same from the files now in the job's folder, after an extraction.
    static void searchSubArchivesForQueue(const std::shared_ptr<Queue>& queue);

    // After a successful extraction: deletes the files of the job's folder
    // that carry an archive signature (container formats excepted).
    static void deleteArchiveFilesForQueue(const std::shared_ptr<Queue>& queue);
    // After a repair: deletes the originals the repair tool set aside
    // ("name.1", "name.2", ...) from the job's folder.
    static void deleteTempRepareFilesForQueue(const std::shared_ptr<Queue>& queue);
    // Deletes the "*.par2" files of the job's folder.
    static void deleteRepairFilesForQueue(const std::shared_ptr<Queue>& queue);
    // None of the deletions above acts unless the job's folder lies strictly
    // inside the download folder.

    // Gives every file below the job's folder whose name is written
    // backwards ("20E10S.wohs.mkv") its proper name ("show.S01E02.mkv"); a
    // written part follows its file's new name, and so does its record in
    // `index` (when given).
    static void reverseFilenames(const std::shared_ptr<Queue>& queue, FODController* index = nullptr);

    // The job's written parts by their file's clean path (two parts may name
    // one file).
    static QMultiHash<QString, std::shared_ptr<Queue>> writtenPartsByPath(const Queue& job);
    // The written file `from` (keyed in `written`) now lies at `to`: its
    // parts take the new name when it stays in the job's folder.
    static void followRenamedFile(const Queue& job,
                                  const QMultiHash<QString, std::shared_ptr<Queue>>& written,
                                  const QString& from, const QString& to);

    // Where the file that `part`'s job wrote for it (also one the user
    // deselected since) is now: where the job's record of it in `index`
    // (when given) has it, else in the job's folder, which is the final
    // folder once the job moved it there, else in the final folder recorded
    // for a move of the job cut short. Whatever is at that path counts, a
    // pipe in its place too (its proof then fails). `record`: the job's
    // record when it names that path, whose stamp tells of the file. Where
    // the file is in none of them, `path` is the first place it was looked
    // for and `found` is false: it is gone.
    struct WrittenFile
    {
        QString path;
        std::shared_ptr<FODObject> record;
        bool found = false;
    };
    static WrittenFile ownWrittenFile(const std::shared_ptr<Queue>& part, FODController* index);
    // Where the file of `part` is now, to be opened: for a written file
    // (also one the user deselected), where ownWrittenFile finds it, the
    // place its proof reads; else where the files-on-disk index (when
    // given) has a file for it. Empty when no regular file is there.
    static QString writtenFilePath(const std::shared_ptr<Queue>& part, FODController* index);

    // --- PAR2 file parts (see FileUtils::checkIfRepairVolumeFile)

    // The PAR2 index file parts, in file order; none when there are none.
    static std::optional<QList<std::shared_ptr<Queue>>>
    getMainRepairFiles(const std::shared_ptr<Queue>& queue);
    // The recovery-volume parts that are not repaired and whose `checkbox`
    // is 1 for `includeDownloaded`, else 0; each with `repairblocks` filled
    // in from its name where it was 0. None when there are none.
    static std::optional<QList<std::shared_ptr<Queue>>> getVolRepairFiles(const std::shared_ptr<Queue>& queue,
                                                                          bool includeDownloaded);
    // The recovery volumes the job may still fetch for blocks its set
    // lacks, in file order: those getVolRepairFiles gives unselected that
    // are not written, hold blocks and, with `ignoreSamples`, are no sample.
    static QList<std::shared_ptr<Queue>> volumesToFetch(const std::shared_ptr<Queue>& queue,
                                                        bool ignoreSamples);
    // Every PAR2 part chosen as above (possibly none).
    static QList<std::shared_ptr<Queue>> getAllRepairFiles(const std::shared_ptr<Queue>& queue,
                                                           bool includeDownloaded);
    // Every file part is a PAR2 file (also when there are none).
    static bool checkIfSetOnlyContainsRepairFiles(const std::shared_ptr<Queue>& queue);

    // --- Split pieces: files posted in numbered pieces (x.avi.001, x.7z.2)

    // The name of the file a piece belongs to (its name without the dot and
    // digits at its end); empty when `filename` is no piece.
    static QString splitPieceTarget(const QString& filename);
    // Whether the pieces `pieces` of the file `target` were joined already:
    // the joined file stands in the job's folder under `target`, the name
    // its first piece's entry took when it was joined (`entryNames`, the
    // names of the job's parts or of its set's files, holds it), and none of
    // the pieces is on disk any more.
    static bool isJoined(const std::shared_ptr<Queue>& queue, const QStringList& entryNames, const QString& target,
                         const QStringList& pieces);
    // Whether a piece among the names of the job's set's files and of its
    // parts is still to be joined: one whose file was not joined already
    // (isJoined).
    static bool hasPiecesToJoin(const std::shared_ptr<Queue>& queue);
    // The names of the job's parts whose files a join took: the pieces it
    // joined (gone from the folder) and the file it joined them into (the
    // first piece's entry, renamed so): neither is the file that was written.
    static QSet<QString> namesTakenByJoins(const std::shared_ptr<Queue>& queue);
};
