#pragma once

#include <QString>

// The ways a file is changed on disk after the program wrote it: in place,
// as a disk, another program or a power cut changes it, or replaced whole.
enum class FileChange {
    CutToHalf,          // its tail gone
    OneByteInverted,    // the byte a third of the way in
    ZeroedInPart,       // a sixth of it, from a quarter of the way in
    ReplacedBySameSize, // another file of the same length, one bit apart, put in its place
    Grown,              // eight bytes appended
};

// Changes the file at `path` (of 16 bytes at least) `how`; answers whether
// it was changed.
bool changeOnDisk(const QString& path, FileChange how);

// The file system stamps a file with a coarse clock (milliseconds a step):
// a change made right after the last write could carry that write's times
// and pass for no change at all. Waits (ten seconds at most) until a probe
// file written in `probeFolder`, on the same file system, is stamped later
// than the last change of the file at `path`; false when it never was.
bool clockPassedTheLastChangeOf(const QString& path, const QString& probeFolder);
