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
}

} // namespace
