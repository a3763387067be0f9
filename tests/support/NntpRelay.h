#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A relay on 127.0.0.1 between a news client and a real news server on
// another port of 127.0.0.1 (INN), passing every byte both ways, that can be
// made to misbehave the way a server or a proxy in between does:
// - stalled posts: it answers POST itself with "340" and then nothing at
//   all on that connection (the article goes nowhere), as a server that
//   takes the command and never reads the article;
// - a held reply: the n-th article posted through it reaches the server,
//   but the server's reply to it, and anything after it on that
//   connection, never reaches the client, so the client cannot tell that
//   the server has it;
// - connections closed as they ask for an article: the next article
//   commands (BODY, ARTICLE) each close the connection they come on instead
//   of reaching the server, as a server that closed an idle connection just
//   as the client asks on it.
// Each can be switched at any time; a switch applies to the commands that
// follow (a stalled connection stays stalled).
//
// One thread of its own serves every connection, so the relay goes on while
// the test's thread blocks. stop() (and the destructor) closes everything.
class NntpRelay
{
public:
    NntpRelay();
    ~NntpRelay();
    NntpRelay(const NntpRelay&) = delete;
    NntpRelay& operator=(const NntpRelay&) = delete;

    // Listens on a free port of 127.0.0.1; each connection it accepts opens
    // one to `upstreamPort`.
    bool start(quint16 upstreamPort);
    void stop();
    quint16 port() const { return port_; }

    void setStallPosts(bool on) { stallPosts_.store(on); }
    // 0: no reply is held.
    void holdReplyToArticle(int number) { holdArticle_.store(number); }
    // The next `count` article commands close their connection (0: none).
    void closeAtArticleRequests(int count) { closeAtArticles_.store(count); }

    // POST commands answered by the relay itself and left without a reply.
    int stalledPosts() const { return stalledPosts_.load(); }
    // Articles passed on to the server, whole.
    int articlesRelayed() const { return articlesRelayed_.load(); }
    // The reply to the article of holdReplyToArticle() has been held back.
    bool replyHeld() const { return replyHeld_.load(); }
    // Connections closed at an article command (closeAtArticleRequests()).
    int connectionsClosedAtArticles() const { return closedAtArticles_.load(); }

private:
    struct Link;
    void run();
    void accept();
    // False when the link is to be closed.
    bool fromClient(Link& link);
    bool fromServer(Link& link);
    bool handleCommands(Link& link);
    bool handleArticle(Link& link);
    // The command is an article request that closeAtArticleRequests() closes.
    bool closesAt(const QByteArray& line);

    int listenFd_ = -1;
    quint16 port_ = 0;
    quint16 upstreamPort_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stallPosts_{false};
    std::atomic<int> holdArticle_{0};
    std::atomic<int> stalledPosts_{0};
    std::atomic<int> articlesRelayed_{0};
    std::atomic<bool> replyHeld_{false};
    std::atomic<int> closeAtArticles_{0};
    std::atomic<int> closedAtArticles_{0};
    std::thread thread_;
    std::vector<std::unique_ptr<Link>> links_;
};
