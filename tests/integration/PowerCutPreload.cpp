// Loaded into the built program (LD_PRELOAD) by the tests that cut its
// power: with BINORAMA_TEST_POWER_CUT_RECORD naming a folder, every SQLite
// file the program writes is recorded there as the disk confirms it (see
// PowerCutFiles). Without the variable it does nothing.

#include "support/PowerCutFiles.h"

#include <cstdlib>

namespace {

[[gnu::constructor]] void recordWhenAsked()
{
    const char* folder = std::getenv("BINORAMA_TEST_POWER_CUT_RECORD");
    if (folder && *folder) PowerCutFiles::record(folder);
    // The program alone records: the tools it runs (par2, 7zz, the desktop's
    // registration tools) would load this library too, and in a sanitized
    // build the sanitizer's runtime with it.
    ::unsetenv("BINORAMA_TEST_POWER_CUT_RECORD");
    ::unsetenv("LD_PRELOAD");
}

} // namespace
