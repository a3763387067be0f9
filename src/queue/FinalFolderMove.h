#pragma once

#include <QString>
#include <QStringList>

// The move of a finished job's files into its final folder (the setting
// moveAfterDownloadPath), which a kill may cut short anywhere and a restart,
// which finds the job in the save state at this step or before it, takes up
// again.
//
// Before the first entry moves, the final folder chosen is recorded, with
// the folder the entries are taken from, in a small file of the job's own
// ("finalfolders/<job>" in the application-support folder, outside the save
// state). A move that finds its record continues into that folder instead
// of choosing again (which, finding the first one taken, would number a
// second); one whose download folder is gone while the recorded folder is
// there has nothing left to move and finishes there. A final folder that is
// not recorded for the job was made by someone else: the job gets a
// numbered alternative of it.
//
// Across file systems each entry is copied under a temporary name of the
// job's own (".binorama-moving-<job>") and renamed once whole; a resumed
// move removes only that one, and takes an entry found whole in the final
// folder already as moved.
//
// The record goes once the job has left this step (forget()) or the queue.
class FinalFolderMove
{
public:
    enum class Result {
        Moved,         // every file is in `destination`
        NoDestination, // no final folder could be had (unset, or not made)
        Failed,        // the files could not all be moved
    };
    struct Outcome
    {
        Result result = Result::Failed;
        QString destination;
    };

    // Pool thread: moves the job `qid`'s files from its download folder
    // `source` (its newsgroups `groups` for the newsgroup sub-folder) and
    // deletes that folder once all are moved.
    [[nodiscard]] static Outcome run(const QString& qid, const QString& source, const QString& groups);

    // Any thread: removes the job's record.
    static void forget(const QString& qid);
    // The identifiers of the jobs that have a record.
    static QStringList recordedJobs();

    // The record of the job `qid` (its path); empty without an
    // application-support folder.
    static QString recordPath(const QString& qid);
    // The name of the job's copy under way in its final folder.
    static QString partialName(const QString& qid);
};
