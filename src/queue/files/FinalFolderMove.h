#pragma once

#include <QString>
#include <QStringList>

// The move of a finished job's files into its final folder (the setting
// moveAfterDownloadPath), which a kill may cut short anywhere and a restart,
// which finds the job in the save state at this step or before it, takes up
// again.
//
// The final folder chosen is recorded, with the folder the entries are
// taken from and the names of those entries, in a small file of the job's
// own ("finalfolders/<job>" in the application-support folder, outside the
// save state), on the disk before the final folder is made. A move that
// finds its record continues into that folder instead of choosing again
// (which, finding the first one taken, would number a second), as long as
// the folder is not there, empty, or holds nothing but the job's entries; a
// folder that holds anything else is someone else's, and the job gets a
// numbered alternative of it, recorded before it is made. So a job has one
// final folder however often it is killed.
//
// A job whose download folder is gone has its files moved only when its
// final folder holds every one of its entries and no copy cut short (the
// download folder goes last); otherwise (the download folder's disk not
// mounted yet, say) the move fails saying what is where, and the job stays
// failed: it is not run again at a restart, so its files stay where they
// were until the user moves them.
//
// Across file systems each entry is copied under a temporary name of the
// job's own (".binorama-moving-<job>") and renamed once whole; a resumed
// move removes only that one, and takes an entry found whole in the final
// folder already as moved. No such copy stays behind a move that ended.
//
// A failed move keeps what it moved where it is, and its reason (which
// folders hold the job's files) is recorded too, for the job's row after a
// restart. The record goes once the job has left this step moved
// (forget()) or the queue.
class FinalFolderMove
{
public:
    enum class Result {
        Moved,         // every file is in `destination`
        NoDestination, // no final folder is set
        Failed,        // the files could not all be moved: see `reason`
    };
    struct Outcome
    {
        Result result = Result::Failed;
        QString destination;
        // Why it failed, and which folders hold the job's files.
        QString reason;
    };

    // Pool thread: moves the job `qid`'s files from its download folder
    // `source` (its newsgroups `groups` for the newsgroup sub-folder) and
    // deletes that folder once all are moved. `gone`: names of the job's
    // files known to be gone from the download folder (the user took the
    // job on without them): a move taken up again does not wait for them.
    [[nodiscard]] static Outcome run(const QString& qid, const QString& source, const QString& groups,
                                     const QStringList& gone = {});

    // Any thread: removes the job's record.
    static void forget(const QString& qid);
    // The identifiers of the jobs that have a record.
    static QStringList recordedJobs();
    // The final folder recorded for the job's move (under way, cut short or
    // failed); empty when none is.
    static QString destinationOf(const QString& qid);
    // The reason recorded for the job's failed move; empty when none.
    static QString failureReason(const QString& qid);

    // The record of the job `qid` (its path); empty without an
    // application-support folder.
    static QString recordPath(const QString& qid);
    // The name of the job's copy under way in its final folder.
    static QString partialName(const QString& qid);
};
