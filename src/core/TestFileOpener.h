#pragma once

// Where the integration tests see the files the built program opens: with
// BINORAMA_TEST_OPENED_FILES naming a file, each file the program would hand
// to the desktop to open (Utils::executeFile) has its path appended to that
// file, one a line, instead. The tests' window system (offscreen) has no
// desktop behind it and opens nothing. Without the variable nothing changes.
//
// Main thread, once at start-up.
class TestFileOpener
{
public:
    static void installFromEnvironment();
};
