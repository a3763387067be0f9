#pragma once

#include <QString>
#include <QStringList>

class Queue;

// A step that takes files out of a job's folder which an older save state
// may still name (the archives once extracted, the pieces of a joined file)
// sets them aside beside the job's folder rather than deleting them, and
// goes on once the save that no longer names them is committed. They are
// deleted only once that save has reached the disk; a start from an older
// save state (after a power cut) puts them back first.
//
// The folder lies beside the job's folder, on the same file system, so that
// setting aside is a rename, and outside it, so that no later step of the
// job (the search for nested archives, the clean-up, the move to the final
// folder) meets what it holds.
//
// Any thread; one job's files are handled by one step at a time.
class SetAsideFiles
{
public:
    // "<folder holding the job's folder>/.binorama-set-aside-<qid>"; empty
    // when the job has no folder or no identifier.
    static QString folderFor(const Queue& job);
    // Moves each of `paths` (entries directly in the job's folder) into the
    // job's set-aside folder. False when one could not be renamed there (its
    // file stays where it was; those moved before it stay set aside).
    static bool setAside(const Queue& job, const QStringList& paths);
    // Moves what the job's set-aside folder holds back into its folder and
    // removes the set-aside folder. A name taken in the job's folder keeps
    // its file; the set-aside one is dropped. Where one cannot go back (the
    // job's folder is gone), the set-aside folder is kept whole.
    static void putBack(const Queue& job);
    // Removes the files of `paths` (by name) set aside in `folder`, then the
    // folder once it is empty: another step's files set aside there later
    // wait for their own save.
    static void remove(const QString& folder, const QStringList& paths);
    // Removes the set-aside folder at `folder` with all it holds.
    static void removeAll(const QString& folder);

    // Every set-aside folder where jobs make them: in the download folder
    // (beside the job folders) and in the folders directly in it (those of
    // the newsgroups, when jobs are filed by newsgroup). The temporary
    // folders lie inside job folders and the final folder receives jobs
    // past every step that sets files aside: neither holds one.
    static QStringList foldersInDownloadFolder();
    // The identifier of the job whose files the set-aside folder at
    // `folder` holds.
    static QString qidOf(const QString& folder);
};
