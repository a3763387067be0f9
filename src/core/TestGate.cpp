#include "core/TestGate.h"

#include <QByteArray>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

const QByteArray& gatesFolder()
{
    static const QByteArray folder = qgetenv("BINORAMA_TEST_GATES");
    return folder;
}

bool exists(const QByteArray& path)
{
    return ::access(path.constData(), F_OK) == 0;
}

} // namespace

void TestGate::pass(const char* name)
{
    const QByteArray& folder = gatesFolder();
    if (folder.isEmpty()) return;
    const QByteArray gate = folder + '/' + name;
    if (!exists(gate)) return;
    const int fd = ::open((gate + ".reached").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    constexpr int kPollMs = 20;
    constexpr int kMaxWaitMs = 10 * 60 * 1000;
    const struct timespec pause = {0, kPollMs * 1000000L};
    for (int waited = 0; waited < kMaxWaitMs && exists(gate); waited += kPollMs)
        ::nanosleep(&pause, nullptr);
}
