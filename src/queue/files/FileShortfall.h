#pragma once

#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include <QString>

// What a download's files lack once their articles are in: a file no server
// had any article of, articles missing in a written file (their bytes zeros),
// a file whose bytes never reached the disk. The files pane tells it of each
// file, a job's end of the job as a whole. A file a repair made whole lacks
// nothing. Reads the fields of the part and of its job's set only; any
// thread.
class FileShortfall
{
public:
    enum class State {
        Whole,           // nothing missing, or not yet downloaded
        ArticlesMissing, // written, some of its articles zeros
        NotOnAnyServer,  // no server had any of its articles: nothing written
        NotWritten,      // its write or its decoding failed (also when the
                         // file waits, after a restart, to be written again
                         // once its job is resumed)
        ChangedOnDisk,   // written, and its file holds other bytes since
        GoneFromDisk,    // written, and its file is no longer there
    };

    // Why a written file is not what was written when it is gone: the part's
    // `notAsWritten` with this text stands for GoneFromDisk, any other text
    // for ChangedOnDisk.
    static QString goneFromDiskReason();
    // The part's `notAsWritten` of a written file that its job's own steps
    // have taken on, so that what was written no longer proves it: the
    // extraction or the clean-up took it away, or its set's repair took it
    // on under a name other than its own (a file under a name of the set is
    // proven by the digest the set holds for it instead). No shortfall: the
    // job knows where its bytes went, and no check of the written files
    // looks at it again.
    static QString handedOnReason();
    static bool isHandedOn(const Queue& part);
    // The written parts of `job` whose files are at `paths` are handed on
    // (the job's steps take those files away).
    static void markHandedOn(const Queue& job, const QStringList& paths);
    // Why a file counted as one no server had was not fetched when it has
    // no articles (a restart found none kept for it): it cannot be fetched
    // again.
    static QString articlesNotKeptReason();

    static State stateOf(const Queue& part);
    // Whether the part's bytes are a file of `set`, which checks and repairs
    // them: its member, a file under a member's name, or a split piece of
    // one (the set describes the joined file).
    static bool isFileOfSet(const Queue& part, const RepairObjectPtr& set);
    // Every file of `set` is whole on the disk (its repair made them so, or
    // a check of the set found them so): none of them lacks what its
    // articles lacked. The job stays incomplete only for a file the set does
    // not name.
    static void markFilesOfSetWhole(Queue& job, const RepairObjectPtr& set);
    // The articles the part lacks: every one of a file no server had; the
    // ones the writer found missing in a written file.
    static qint64 missingArticlesOf(const Queue& part);
    // What the files pane says of a part that lacks something, the text of
    // its state first, the reason after it; empty for a whole part.
    static QString describe(const Queue& part);
    // The word for it where there is room for little more: "Incomplete",
    // "Download Error" (the text of a file no server had), "Not written",
    // "Changed" or "Gone" (a written file changed or gone from the disk);
    // empty for a whole part.
    static QString label(const Queue& part);

    // A job's files, its PAR2 files aside (they mend, they are not what was
    // asked for): those missing (a written file gone from the disk among
    // them), the articles missing in all of them, the files known to lack
    // articles without knowing how many (marked by a version that did not
    // keep the number across a restart), and the written files that hold
    // other bytes since.
    struct Counts
    {
        qint64 files = 0;
        qint64 articles = 0;
        qint64 incompleteFiles = 0;
        qint64 changedFiles = 0;
        bool isEmpty() const
        {
            return files <= 0 && articles <= 0 && incompleteFiles <= 0 && changedFiles <= 0;
        }
    };
    static Counts ofJob(const Queue& job);
    // "2 files and 130 articles missing", "3 articles missing", "1 incomplete
    // file", "1 file missing, 1 incomplete file", "1 file changed on disk";
    // empty when nothing is.
    static QString describe(const Counts& counts);
};
