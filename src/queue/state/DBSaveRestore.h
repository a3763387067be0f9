#pragma once

#include "core/DBStore.h"
#include "queue/model/Queue.h"
#include "queue/state/SaveStateSnapshot.h"

#include <QList>
#include <QStringList>

#include <functional>

// "savestate.db": the download and upload queue between runs, version 101
// (written, never compared), one table "queue" of 19 columns holding jobs
// (type 1, uploads 4), file parts (2) and articles (3), one row each, a job
// before its parts and a part before its articles.
//
// Part and article rows name the row they belong to: the ID of their job's
// or part's row stands in the column "restorepoint", which such rows do not
// otherwise use. A reader ties them by that key, and falls back to the row
// order only for files written without it.
//
// A job row (type 1) holds in the column "serverid", which only upload rows
// use otherwise, the NZB file the job was imported from while that file
// waits to be deleted (NZBFileDeletions): a start that restores the job
// deletes it. Beside it, the column "ismainpar", which only part rows use
// otherwise, says how: 1 forced (the watch folder's file, to the Trash),
// 0 by the settings. Files written before it said so leave it NULL.
//
// What is known of a download's damage rides in columns its rows leave
// empty otherwise, so that a restart says what it said before (files
// written before these were kept leave them NULL):
// - a job row (type 1): "issample" holds the job's stops as flags
//   (JobStoppedForTheDisk: paused because its disk took no write, a join or
//   an extraction that found no room; JobGoesOnWithItsFiles: the user told it
//   to go on with its files as they are; JobStoppedBeforeItsStep: a job of
//   its last steps, stored at the step it goes on at, waits before it as
//   possibly incomplete for its files; JobHeldForDiskSpace: paused by the
//   program, not by the user, while the disk had too little free space, it
//   goes on by itself once there is room), and "maxsize" the reason of a stop
//   (text): for the disk, in the system's words; for a job stopped as
//   possibly incomplete, its files that are not as written;
// - a download's part row (type 2): "maxsize" the number of articles missing
//   in its written file (0 for none, -1 when the file lacks articles whose
//   number is not known), "embnzb" the number of its articles kept although
//   they failed their CRC check, "groups" why its write failed or, for a
//   written file, why it is not what was written, and "password" the proof
//   of its written file, its MD5 or its CRC-32 with its size
//   (WrittenFileProof; a part is stored as written only once that is known).
//
// An upload keeps what its articles go out with in columns its rows leave
// empty otherwise: an upload row (type 4) its References in "path" (a
// reply), and a text post's article row (type 3), whose "title" holds the
// text, its Message-ID in "identifier" (written before the article first
// went out, so that a post tried again after a restart is the same article).
//
// A save replaces the whole table in one transaction (the old rows are
// deleted inside it): a crash, a kill or a full disk during the save leaves
// the previous queue as it was. The file is kept with a write-ahead log, so
// that the saves made while the program runs never wait for the disk to
// flush; the save at quit syncs, vacuums and leaves the file whole on its
// own (see DBStore::Commit).
class DBSaveRestore : public DBStore
{
public:
    // The row types of the column "type".
    enum RowType { JobRow = 1, FilepartRow = 2, ArticleRow = 3, UploadRow = 4 };
    // The flags of a job row's stops (column "issample").
    enum JobStop {
        JobStoppedForTheDisk = 1,
        JobGoesOnWithItsFiles = 2,
        JobStoppedBeforeItsStep = 4,
        JobHeldForDiskSpace = 8
    };
    // Column positions in a row read back (0 is ID).
    enum Column {
        ColID = 0,
        ColType,
        ColIdentifier,
        ColTitle,
        ColStatus,
        ColPaused,
        ColPassword,
        ColBytes,
        ColIspar,
        ColIsmainpar,
        ColIssample,
        ColTotsegments,
        ColPath,
        ColRestorepoint,
        ColGroups,
        ColMaxsize,
        ColServerid,
        ColEmbnzb,
        ColIsnzb,
        ColumnCount
    };

    DBSaveRestore();

    // Every row in ID order, each as 19 strings (NULL as "").
    QList<QStringList> loadQueue();
    // The same rows handed to `onRow` one at a time as they are read, so
    // that a big queue is never held twice, once as text; `onRow` answers
    // whether to go on. False when the store could not be read.
    bool loadQueue(const std::function<bool(const QStringList& row)>& onRow);
    // Replaces the stored queue with `snapshot`; answers whether it was
    // stored. On a failure nothing changes.
    [[nodiscard]] bool saveQueue(const SaveStateSnapshot& snapshot, Commit commit = Commit::Final);
    // Deletes every row (numbering restarted) and vacuums.
    [[nodiscard]] bool clearDatabase();
    // The stored job `qid` (when it is stored) has `folder` as its download
    // folder from now on, on the disk when this answers (a power cut does
    // not undo it). False when the store refused the change.
    [[nodiscard]] bool storeJobFolder(const QString& qid, const QString& folder);
    // Whether the file exists (a store that was never made holds no job).
    static bool exists();
    // Where the file is (or would be made); empty without the stores' folder.
    static QString filePath();
};
