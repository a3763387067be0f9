#pragma once

#include <functional>

// A point at which the integration tests hold the built program, to kill it
// at a moment they could not catch otherwise (in the middle of a copy, just
// after a move).
//
// BINORAMA_TEST_GATES names a folder. The gate `name` is closed while the
// file "<folder>/<name>" exists: pass() then makes "<folder>/<name>.reached"
// and waits until that file is gone (at most ten minutes, so that a program
// whose test went away goes on by itself). Without the variable, or with the
// gate open, pass() returns at once.
//
// Any thread.
class TestGate
{
public:
    static void pass(const char* name);
    // The same for work that can be cancelled: it goes on as soon as `stop`
    // says so, open gate or not.
    static void pass(const char* name, const std::function<bool()>& stop);
};
