// Writes files as its arguments say, for the tests of what a power cut
// leaves of them (PowerCutFiles), which run it with the recording preload
// library and kill it. It works on one file at a time, the current one:
//
//   create HOW PATH  makes PATH and opens it, with HOW one of open, open64,
//                    openat, openat64, creat, creat64, tmpfile (nameless,
//                    then linked to PATH) or mkstemp (then renamed to PATH)
//   append PATH      opens PATH to append, made when missing (O_CREAT)
//   write N          N more bytes at its end (byte i of a file: 'a' + i % 26)
//   fsync, fdatasync, fsync-read (through a read-only descriptor of its own)
//                    syncs it
//   syncfs, sync     syncs its file system (through its folder), or all
//   shorten N        cuts it to N bytes
//   close, reopen    closes it; opens it again to append
//   rename PATH, link PATH
//   elsewhere PATH N makes PATH with N bytes as another process would (a
//                    tool it runs): with the system's calls themselves, which
//                    the recording does not see; PATH is then the current
//                    file, closed
//
// Then it prints "ready" and waits for its standard input to end.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string current;
int fd = -1;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "power_cut_file_writer: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

int check(int result, const std::string& what)
{
    if (result < 0) fail(what);
    return result;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

int create(const std::string& how, const std::string& path)
{
    const char* name = path.c_str();
    if (how == "open") return ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (how == "open64") return ::open64(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (how == "openat") return ::openat(AT_FDCWD, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (how == "openat64") return ::openat64(AT_FDCWD, name, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (how == "creat") return ::creat(name, 0644);
    if (how == "creat64") return ::creat64(name, 0644);
    if (how == "tmpfile") {
        const int nameless =
            check(::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644), path);
        const std::string self = "/proc/self/fd/" + std::to_string(nameless);
        check(::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW), path);
        return nameless;
    }
    if (how == "mkstemp") {
        std::string pattern = path + ".XXXXXX";
        const int made = check(::mkstemp(pattern.data()), path);
        check(::rename(pattern.c_str(), name), path);
        return made;
    }
    errno = EINVAL;
    fail("create " + how);
}

void writeMore(long count)
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    std::vector<char> bytes(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        bytes[size_t(i)] = char('a' + (end + i) % 26);
    if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) fail("write " + current);
}

void makeElsewhere(const std::string& path, long count)
{
    const int made =
        int(::syscall(SYS_openat, AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (made < 0) fail("elsewhere " + path);
    std::vector<char> bytes(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        bytes[size_t(i)] = char('a' + i % 26);
    if (::syscall(SYS_write, made, bytes.data(), bytes.size()) != long(bytes.size()))
        fail("elsewhere " + path);
    ::syscall(SYS_close, made);
    current = path;
    fd = -1;
}

void fsyncThroughAnother()
{
    const int reading = check(::open(current.c_str(), O_RDONLY | O_CLOEXEC), current);
    check(::fsync(reading), "fsync-read " + current);
    ::close(reading);
}

// Through its folder: the file may be closed.
void syncFileSystem()
{
    const int folder = check(::open(folderOf(current).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), current);
    check(::syncfs(folder), "syncfs " + current);
    ::close(folder);
}

void run(const std::vector<std::string>& words)
{
    for (size_t at = 0; at < words.size(); ++at) {
        const std::string& step = words[at];
        const auto argument = [&] {
            if (++at == words.size()) fail(step + " wants an argument");
            return words[at];
        };
        if (step == "create") {
            const std::string how = argument();
            current = argument();
            fd = check(create(how, current), current);
        } else if (step == "append" || step == "reopen") {
            if (step == "append") current = argument();
            fd = check(::open(current.c_str(), O_WRONLY | O_APPEND | (step == "append" ? O_CREAT : 0), 0644),
                       current);
        } else if (step == "write") {
            writeMore(std::stol(argument()));
        } else if (step == "fsync") {
            check(::fsync(fd), step);
        } else if (step == "fdatasync") {
            check(::fdatasync(fd), step);
        } else if (step == "fsync-read") {
            fsyncThroughAnother();
        } else if (step == "syncfs") {
            syncFileSystem();
        } else if (step == "sync") {
            ::sync();
        } else if (step == "shorten") {
            check(::ftruncate(fd, off_t(std::stol(argument()))), step);
        } else if (step == "close") {
            check(::close(fd), step);
        } else if (step == "rename") {
            const std::string to = argument();
            check(::rename(current.c_str(), to.c_str()), step);
            current = to;
        } else if (step == "elsewhere") {
            const std::string path = argument();
            makeElsewhere(path, std::stol(argument()));
        } else if (step == "link") {
            check(::link(current.c_str(), argument().c_str()), step);
        } else {
            errno = EINVAL;
            fail(step);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    run(std::vector<std::string>(argv + 1, argv + argc));
    std::puts("ready");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
