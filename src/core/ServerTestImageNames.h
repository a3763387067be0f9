#pragma once

// The Artwork names of the server test's result images. The test's presenter
// (nntp) puts them on each side of the window and the widget library
// (controls) registers the drawings under them, so they are named on the
// floor both include.
struct ServerTestImageNames
{
    static constexpr const char* kIdle = "icon_servertest_idle";
    static constexpr const char* kFinished = "icon_servertest_finished";
    static constexpr const char* kError = "icon_servertest_error";
};
