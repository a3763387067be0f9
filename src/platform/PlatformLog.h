#pragma once

#include "platform/SourceLocation.h"
#include "platform/StringFormat.h"

#include <QString>

// Log lines of the platform stand-ins (a folder that cannot be watched, ...).
// The program's log lives above this floor: it registers itself as the sink
// at start-up, and the lines then read as its own, with the caller taken from
// the call site. Until a sink is registered (a tool, a test program that
// registers none) the lines go to the standard error stream.
//
// Call it through PLATFORM_LOG(level, format, args...): the macro supplies
// the call site. Any thread may log.
class PlatformLog
{
public:
    using Sink = void (*)(const SourceLocation& where, int level, const QString& message);

    // Once at start-up, on the main thread, before other threads log; null
    // returns to the standard error stream. Returns the sink it replaces.
    static Sink setSink(Sink sink);

    // `format` follows printf conventions with "%@" for objects, as the
    // program's log does.
    template <typename... Args>
    static void level(const SourceLocation& where, int lvl, const QString& format, const Args&... args)
    {
        write(where, lvl, sformat(format, args...));
    }

    static void write(const SourceLocation& where, int lvl, const QString& message);
};

#define PLATFORM_LOG(lvl, ...) ::PlatformLog::level(SourceLocation::current(), (lvl), __VA_ARGS__)
