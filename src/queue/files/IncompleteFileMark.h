#pragma once

#include "queue/files/FODObject.h"
#include "queue/model/Queue.h"

class FODController;

// A written file some of whose articles are missing says so by its name in
// upper case (unless the user chose otherwise). Not while its job has PAR2
// files and no recovery set of its own yet: the set, once read, may name the
// file and repair it. A member of the set takes the set's name instead; a
// file the set proves no member of is marked when the set is read.
class IncompleteFileMark
{
public:
    // Whether the writer names `part` of `job` in upper case now: it lacks
    // articles, no set names it, and none of its job's may still come.
    static bool marksAtWrite(const QueuePtr& part, const QueuePtr& job);
    // Marks a written part that no set of its job will name (the set, read
    // after the part was written, proved it no member; or the job stopped
    // without a set of its own): its file (`record` in `index`) and the part
    // take the name in upper case. Nothing for a whole part, or when the
    // name is taken.
    static void markWrittenPart(const QueuePtr& part, const FODObjectPtr& record, FODController* index);

private:
    static bool wanted();
};
