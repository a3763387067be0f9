#pragma once

#include <string>

// What a power cut leaves of the SQLite files a process writes: each file as
// it was when the disk last confirmed it (its last sync), and a file made
// since and never synced not at all. A killed program loses nothing the
// system took from it; this is the harder case, where the system's own
// buffers go too.
//
// The writing process records, in a folder of the test's, the content each
// file had at each of its syncs: record() routes every SQLite file it opens
// from then on through a file layer that does so, and passes everything on
// to the default layer unchanged. The built program records when it is
// started with the preload library "binorama_power_cut_preload" and
// BINORAMA_TEST_POWER_CUT_RECORD naming the folder. Once the process is
// killed, cutPower() puts back what was recorded, as the machine would find
// the files after the cut. Files written without SQLite (the downloaded
// files) stay as they are, as if the system had written them out in time.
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

// After the recording process has ended: every file recorded in `folder`
// that is there gets its last synced content back, or is removed when it
// never had one (a file the program renamed or removed itself stays so); the
// shared-memory index beside each (never on the disk) goes. Answers how many
// files were put back or removed.
int cutPower(const std::string& folder);

// While the process records (or after): what a power cut now would leave of
// the file `path` written to `target`; `target` is removed when nothing of
// it would be left (a file met and never synced).
void copyWhatWouldBeLeft(const std::string& folder, const std::string& path, const std::string& target);

} // namespace PowerCutFiles
