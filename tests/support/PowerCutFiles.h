#pragma once

#include <string>
#include <vector>

// What a power cut leaves of the files a process writes: each SQLite file
// as it was when the disk last confirmed it (its last sync), and a file made
// since and never synced not at all; each other file it created under its
// name, as long as its last sync confirmed, or empty; and so each file that
// another process made while it recorded (a tool the program runs, which
// writes the files of a job's steps): as long as the recording process's
// syncs confirmed it, or empty. A killed program loses nothing the system
// took from it; this is the harder case, where the system's own buffers go
// too.
//
// The writing process records, in a folder of the test's, the content each
// SQLite file had at each of its syncs: record() routes every SQLite file it
// opens from then on through a file layer that does so, and passes
// everything on to the default layer unchanged. The built program records
// when it is started with the preload library "binorama_power_cut_preload"
// and BINORAMA_TEST_POWER_CUT_RECORD naming the folder; the library's
// stand-ins for the system's calls record there too the length of each
// other file it creates at each sync (PowerCutFileLog), which a process
// that calls record() itself does not. Once the process is killed,
// cutPower() puts back what was recorded, as the machine would find the
// files after the cut.
//
// Plain C++ and SQLite only: it runs inside the program through the preload
// library.
namespace PowerCutFiles {

// Records into `folder` (made when missing) from now on, until
// stopRecording().
void record(const std::string& folder);
// SQLite files opened from now on go to the default layer again (a test of
// this process that recorded; the program records until it is killed).
void stopRecording();

// After the recording process has ended: every SQLite file recorded in
// `folder` that is there gets its last synced content back, or is removed
// when it never had one (a file the program renamed or removed itself stays
// so); the shared-memory index beside each (never on the disk) goes. Then
// every regular file below `fileFolders` that the process created is cut
// to the length its last sync confirmed, or emptied when none did, under
// each of its names (only the length goes back, never up: bytes rewritten
// within it after the sync stay); so is every file born there since the
// (last) recording began that another process made, by the process's own
// syncs of it. Files that were there before stay as they are, and so do all
// of them when no folder is named. Answers how many files were put back,
// removed or cut.
int cutPower(const std::string& folder, const std::vector<std::string>& fileFolders = {});

// While the process records (or after): what a power cut now would leave of
// the file `path` written to `target`; `target` is removed when nothing of
// it would be left (a SQLite file met and never synced, or one not met at
// all), and empty for a file the process created and never synced.
void copyWhatWouldBeLeft(const std::string& folder, const std::string& path, const std::string& target);

} // namespace PowerCutFiles
