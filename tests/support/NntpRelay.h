#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A relay on 127.0.0.1 between a news client and a real news server on
// another port of 127.0.0.1 (INN), passing every byte both ways, that can be
// made to misbehave the way a server or a proxy in between does:
// - stalled posts: it answers POST itself with "340" and then nothing at
//   all on that connection (the article goes nowhere), as a server that
//   takes the command and never reads the article;
// - a held reply: the n-th article posted through it (or the n-th the
//   server takes) reaches the server, but the server's reply to it, and
//   anything after it on that connection, never reaches the client, so the
//   client cannot tell that the server has it;
// - a dropped answer: the n-th article reaches the server, and when the
//   server answers it the relay closes the client's connection instead of
//   passing the answer on (a connection lost after the server took it);
// - a refusal: the n-th article never reaches the server (the server is
//   sent an empty one in its place), and the client is answered with a
//   status line of the test's choosing in place of the server's answer;
// - connections closed as they ask for an article: the next article
//   commands (BODY, ARTICLE) each close the connection they come on instead
//   of reaching the server, as a server that closed an idle connection just
//   as the client asks on it.
// Articles are counted from 1 in the order their POST is answered with 340,
// over every connection. Each can be switched at any time; a switch applies
// to the articles or commands that follow (a stalled connection stays
// stalled).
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
    // The same for the server's answer "240" that would be the `number`-th
    // passed on (articlesTaken()): the server took that article. 0: none.
    void holdTakenAnswer(int number) { holdTaken_.store(number); }
    // 0: no answer is dropped.
    void dropAnswerToArticle(int number) { dropArticle_.store(number); }
    // `statusLine` without its line end ("441 437 Duplicate content"); 0:
    // no article is refused.
    void refuseArticle(int number, const QByteArray& statusLine);
    // The next `count` article commands close their connection (0: none).
    void closeAtArticleRequests(int count) { closeAtArticles_.store(count); }

    // POST commands answered by the relay itself and left without a reply.
    int stalledPosts() const { return stalledPosts_.load(); }
    // Articles passed on to the server, whole.
    int articlesRelayed() const { return articlesRelayed_.load(); }
    // The reply to the article of holdReplyToArticle() or holdTakenAnswer()
    // has been held back.
    bool replyHeld() const { return replyHeld_.load(); }
    // The answer to the article of dropAnswerToArticle() came and its
    // connection was closed.
    bool answerDropped() const { return answerDropped_.load(); }
    // Articles refused by the relay itself.
    int articlesRefused() const { return articlesRefused_.load(); }
    // Answers "240" (article posted) passed on to the client.
    int articlesTaken() const { return articlesTaken_.load(); }
    // Articles begun (their POST answered with 340), and when the first one
    // began (ms since the epoch; 0 before).
    int articlesBegun() const { return articlesBegun_.load(); }
    qint64 firstArticleAt() const { return firstArticleAt_.load(); }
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
    void beginArticle(Link& link);
    // Bytes from the server while the answer to an article is awaited.
    bool answerToArticle(Link& link, QByteArray bytes);
    // The command is an article request that closeAtArticleRequests() closes.
    bool closesAt(const QByteArray& line);

    int listenFd_ = -1;
    quint16 port_ = 0;
    quint16 upstreamPort_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stallPosts_{false};
    std::atomic<int> holdArticle_{0};
    std::atomic<int> holdTaken_{0};
    std::atomic<int> dropArticle_{0};
    std::atomic<int> refuseArticle_{0};
    QByteArray refusal_; // under refusalLock_
    mutable std::mutex refusalLock_;
    std::atomic<int> stalledPosts_{0};
    std::atomic<int> articlesBegun_{0};
    std::atomic<int> articlesRelayed_{0};
    std::atomic<int> articlesRefused_{0};
    std::atomic<int> articlesTaken_{0};
    std::atomic<qint64> firstArticleAt_{0};
    std::atomic<bool> replyHeld_{false};
    std::atomic<bool> answerDropped_{false};
    std::atomic<int> closeAtArticles_{0};
    std::atomic<int> closedAtArticles_{0};
    std::thread thread_;
    std::vector<std::unique_ptr<Link>> links_;
};
