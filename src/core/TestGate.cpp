#include "core/TestGate.h"

#include <QByteArray>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

// Read at each pass: a test program that runs its tests over and over
// gives each run a folder of its own.
QByteArray gatesFolder()
{
    return qgetenv("BINORAMA_TEST_GATES");
}

bool exists(const QByteArray& path)
{
    return ::access(path.constData(), F_OK) == 0;
}

} // namespace

void TestGate::pass(const char* name)
{
    pass(name, {});
}

void TestGate::pass(const char* name, const std::function<bool()>& stop)
{
    const QByteArray folder = gatesFolder();
    if (folder.isEmpty()) return;
    const QByteArray gate = folder + '/' + name;
    if (!exists(gate)) return;
    const int fd = ::open((gate + ".reached").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    constexpr int kPollMs = 20;
    constexpr int kMaxWaitMs = 10 * 60 * 1000;
    const struct timespec pause = {0, kPollMs * 1000000L};
    for (int waited = 0; waited < kMaxWaitMs && exists(gate) && !(stop && stop()); waited += kPollMs)
        ::nanosleep(&pause, nullptr);
}
