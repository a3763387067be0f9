/*
 * Sends each log line to the registered sink, held atomically so any thread may read it, or else
 * formats it and writes it to standard error.
 */
#include "platform/PlatformLog.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<PlatformLog::Sink> currentSink{nullptr};

} // namespace

PlatformLog::Sink PlatformLog::setSink(Sink sink)
{
    // exchange returns the previous sink, so a caller can put it back later.
    return currentSink.exchange(sink);
}

void PlatformLog::write(const SourceLocation& where, int lvl, const QString& message)
{
    if (const Sink sink = currentSink.load()) {
        sink(where, lvl, message);
        return;
    }
    // One write per line, so lines of several threads do not interleave.
    const QByteArray line = sformat(u"[%d] %@ (%@:%u)\n", lvl, message, where.file_name(),
                                    unsigned(where.line()))
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
