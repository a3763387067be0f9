#include "support/NntpRelay.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool sendAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

bool sendAll(int fd, const QByteArray& bytes)
{
    return sendAll(fd, bytes.constData(), bytes.size());
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct NntpRelay::Link
{
    int client = -1;
    int server = -1;
    // Client bytes not yet passed on: a command line not yet whole, or what
    // came while the server's answer to a POST was awaited.
    QByteArray pending;
    // Server bytes of a status line not yet whole, while the answer to a
    // POST is awaited.
    QByteArray answer;
    bool awaitingPostAnswer = false;
    bool inArticle = false;
    // The last bytes of the article passed on, to find its end across reads.
    QByteArray articleTail;
    // Stalled: nothing more is passed on either way.
    bool stalled = false;
    // The server's replies go nowhere from now on.
    bool holdingReplies = false;
    // The number of the article in progress or last sent (from 1), and what
    // becomes of it.
    int article = 0;
    bool refusing = false;  // its bytes go nowhere
    bool dropAnswer = false; // its answer closes the connection
    QByteArray refusal;     // its answer in place of the server's
    // The server's answer to the article just sent is awaited.
    bool awaitingArticleAnswer = false;

    ~Link()
    {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

NntpRelay::NntpRelay() = default;

NntpRelay::~NntpRelay()
{
    stop();
}

bool NntpRelay::start(quint16 upstreamPort)
{
    upstreamPort_ = upstreamPort;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    running_.store(true);
    thread_ = std::thread([this] { run(); });
    return true;
}

void NntpRelay::stop()
{
    running_.store(false);
    if (thread_.joinable()) thread_.join();
    links_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void NntpRelay::run()
{
    while (running_.load()) {
        std::vector<pollfd> fds;
        fds.push_back({listenFd_, POLLIN, 0});
        for (const std::unique_ptr<Link>& link : links_) {
            fds.push_back({link->client, POLLIN, 0});
            fds.push_back({link->server, POLLIN, 0});
        }
        // A short wait: stop() is noticed without a wake-up of its own.
        if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0) continue;
        const size_t polled = links_.size();
        if (fds[0].revents & POLLIN) accept();
        std::vector<std::unique_ptr<Link>> kept;
        for (size_t i = 0; i < links_.size(); ++i) {
            bool open = true;
            // One accepted in this turn was not polled yet.
            if (i < polled) {
                Link& link = *links_[i];
                const short c = fds[1 + 2 * i].revents;
                const short s = fds[2 + 2 * i].revents;
                if (c & (POLLIN | POLLHUP | POLLERR)) open = fromClient(link);
                if (open && (s & (POLLIN | POLLHUP | POLLERR))) open = fromServer(link);
            }
            if (open) kept.push_back(std::move(links_[i]));
        }
        links_ = std::move(kept);
    }
}

void NntpRelay::accept()
{
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    auto link = std::make_unique<Link>();
    link->client = client;
    link->server = connectTo(upstreamPort_);
    if (link->server < 0) return; // closes the client: no server to relay to
    links_.push_back(std::move(link));
}

bool NntpRelay::fromClient(Link& link)
{
    char buffer[65536];
    const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    if (link.stalled) return true;
    link.pending.append(buffer, n);
    return link.inArticle ? handleArticle(link) : handleCommands(link);
}

bool NntpRelay::handleCommands(Link& link)
{
    while (!link.awaitingPostAnswer && !link.inArticle) {
        const qsizetype end = link.pending.indexOf('\n');
        if (end < 0) return true;
        const QByteArray line = link.pending.left(end + 1);
        link.pending.remove(0, end + 1);
        const bool post = line.trimmed().toUpper() == "POST";
        if (post && stallPosts_.load()) {
            link.stalled = true;
            link.pending.clear();
            stalledPosts_.fetch_add(1);
            return sendAll(link.client, QByteArray("340 Send article to be posted\r\n"));
        }
        if (closesAt(line)) return false;
        if (!sendAll(link.server, line)) return false;
        link.awaitingPostAnswer = post;
    }
    return link.inArticle ? handleArticle(link) : true;
}

void NntpRelay::refuseArticle(int number, const QByteArray& statusLine)
{
    std::lock_guard<std::mutex> locker(refusalLock_);
    refusal_ = statusLine;
    refuseArticle_.store(number);
}

void NntpRelay::beginArticle(Link& link)
{
    link.inArticle = true;
    link.articleTail = "\r\n"; // an article that is empty ends at once
    link.article = articlesBegun_.fetch_add(1) + 1;
    if (link.article == 1) firstArticleAt_.store(QDateTime::currentMSecsSinceEpoch());
    link.dropAnswer = link.article == dropArticle_.load();
    link.refusing = link.article == refuseArticle_.load();
    if (link.refusing) {
        std::lock_guard<std::mutex> locker(refusalLock_);
        link.refusal = refusal_ + "\r\n";
    }
}

bool NntpRelay::closesAt(const QByteArray& line)
{
    const QByteArray command = line.trimmed().split(' ').value(0).toUpper();
    if (command != "BODY" && command != "ARTICLE") return false;
    for (int left = closeAtArticles_.load(); left > 0;) {
        if (closeAtArticles_.compare_exchange_weak(left, left - 1)) {
            closedAtArticles_.fetch_add(1);
            return true;
        }
    }
    return false;
}

bool NntpRelay::handleArticle(Link& link)
{
    // The article ends with a line holding a single dot.
    const QByteArray seen = link.articleTail + link.pending;
    const qsizetype end = seen.indexOf("\r\n.\r\n");
    if (end < 0) {
        if (!link.refusing && !sendAll(link.server, link.pending)) return false;
        link.articleTail = seen.right(4);
        link.pending.clear();
        return true;
    }
    const qsizetype inPending = end + 5 - link.articleTail.size();
    // A refused article: the server gets an empty one, which it refuses.
    if (!(link.refusing ? sendAll(link.server, QByteArray(".\r\n"))
                        : sendAll(link.server, link.pending.constData(), inPending)))
        return false;
    link.pending.remove(0, inPending);
    link.articleTail.clear();
    link.inArticle = false;
    link.awaitingArticleAnswer = true;
    if (link.refusing) {
        articlesRefused_.fetch_add(1);
        return handleCommands(link);
    }
    articlesRelayed_.fetch_add(1);
    if (link.article == holdArticle_.load()) {
        link.holdingReplies = true;
        replyHeld_.store(true);
    }
    return handleCommands(link);
}

bool NntpRelay::answerToArticle(Link& link, QByteArray bytes)
{
    link.answer += bytes;
    const qsizetype end = link.answer.indexOf('\n');
    if (end < 0) return true;
    QByteArray line = link.answer.left(end + 1);
    const QByteArray rest = link.answer.mid(end + 1);
    link.answer.clear();
    link.awaitingArticleAnswer = false;
    if (link.dropAnswer) {
        answerDropped_.store(true);
        return false;
    }
    if (link.refusing) {
        line = link.refusal;
    } else if (line.startsWith("240")) {
        if (articlesTaken_.load() + 1 == holdTaken_.load()) {
            link.holdingReplies = true;
            replyHeld_.store(true);
            return true;
        }
        articlesTaken_.fetch_add(1);
    }
    return sendAll(link.client, line + rest);
}

bool NntpRelay::fromServer(Link& link)
{
    char buffer[65536];
    const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    if (link.stalled || link.holdingReplies) return true;
    QByteArray bytes(buffer, n);
    if (link.awaitingArticleAnswer) return answerToArticle(link, bytes);
    if (link.awaitingPostAnswer) {
        // Whether the client sends an article next: only after a 340.
        link.answer += bytes;
        const qsizetype end = link.answer.indexOf('\n');
        if (end < 0) return true;
        bytes = link.answer;
        link.answer.clear();
        link.awaitingPostAnswer = false;
        if (bytes.startsWith("340")) beginArticle(link);
        if (!sendAll(link.client, bytes)) return false;
        return link.inArticle ? (link.pending.isEmpty() || handleArticle(link)) : handleCommands(link);
    }
    return sendAll(link.client, bytes);
}
