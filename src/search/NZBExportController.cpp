/*
 * Drives one NZB export request at a time. downloadContentForQueue makes a fresh DeepLookupSocket
 * with this controller as its delegate, and the socket's result, failure or cancel callback
 * releases it. A result is parsed on the global dispatch pool and handed back on the main thread
 * to the controller's own delegate. exportNZBForQueue runs an NZBExportWriter on the stack and
 * relays its finish or failure. socket_ and nzbExportWriter_ are the state cancelSearch reads, and
 * every socket callback first checks that it comes from the current socket.
 */
#include "search/NZBExportController.h"

#include "platform/Dispatch.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupSocket.h"
#include "search/NZBExportWriter.h"

NZBExportController::NZBExportController(QObject* parent) : QObject(parent)
{}

NZBExportController::~NZBExportController()
{
    releaseSocket();
}

bool NZBExportController::downloadContentForQueue(const QueuePtr& job)
{
    if (!job) return false;
    // Any earlier request is dropped first, so only the newest socket's callbacks pass the
    // identity checks below.
    releaseSocket();
    // Parented to the controller, so it is also destroyed with it if it is never released.
    socket_ = new DeepLookupSocket(this);
    socket_->setDelegate(this);
    return socket_->startNZBExportSearchFor(job);
}

void NZBExportController::releaseSocket()
{
    if (!socket_) return;
    // Possibly inside one of its own calls: it goes once that has returned,
    // and whatever it would still say reaches no one.
    socket_->setDelegate(nullptr);
    socket_->deleteLater();
    // Clearing the QPointer at once makes socket() return null, and cancelSearch no longer reaches
    // this socket.
    socket_ = nullptr;
}

void NZBExportController::nzbExportSearchResults(DeepLookupSocket& socket, const std::optional<QString>& text,
                                                 const QueuePtr& obj)
{
    // A late report from a socket that was already replaced or released is ignored.
    if (&socket != socket_) return;
    releaseSocket();
    parseSearchResult(text, obj);
}

void NZBExportController::parseSearchResult(const std::optional<QString>& text, const QueuePtr& job)
{
    // The QPointer lets the main-thread step notice that the controller was destroyed while the
    // parse ran; the result is then dropped unreported.
    QPointer<NZBExportController> self(this);
    // Text and job are captured by value, so the pooled parse reads no controller state off the
    // main thread.
    Dispatch::global([self, text, job] {
        NZBExportParser::Result result = NZBExportParser().parseSearchResult(text);
        Dispatch::onMain([self, result = std::move(result), job] {
            if (self) self->parsingFinished(result, job);
        });
    });
}

void NZBExportController::parsingFinished(const NZBExportParser::Result& result, const QueuePtr& job)
{
    if (NZBExportControllerDelegate* d = delegate_.get()) d->searchResults(result, job);
}

void NZBExportController::searchFailed(DeepLookupSocket& socket, const QString& title,
                                       const QString& subtitle, const QueuePtr& obj)
{
    if (&socket != socket_) return;
    // Cleared before the socket goes on to its result call: a failure is
    // reported once, and no parse follows it.
    releaseSocket();
    if (NZBExportControllerDelegate* d = delegate_.get()) d->searchFailed(title, subtitle, obj);
}

void NZBExportController::searchCancelledForObj(DeepLookupSocket& socket, const QueuePtr& obj)
{
    if (&socket != socket_) return;
    releaseSocket();
    if (NZBExportControllerDelegate* d = delegate_.get()) d->searchCancelledForObj(obj);
}

void NZBExportController::exportNZBForQueue(const QueuePtr& root, const QString& path, bool merge)
{
    if (root) root->setNzbExportUrl(path);
    // The writer lives only for this call; nzbExportWriter_ points at it just while it writes, so
    // that cancelSearch, called from a delegate callback, can reach it.
    NZBExportWriter writer;
    writer.setDelegate(this);
    // Without a clock set here, the writer keeps its own.
    if (clock_) writer.setClock(clock_);
    nzbExportWriter_ = &writer;
    writer.createdNZBForQueue(root, merge);
    // Cleared again for the case where the writer returned without a report, so isWriting() is
    // false once this returns.
    nzbExportWriter_ = nullptr;
}

void NZBExportController::releaseWriter()
{
    // Before the report goes on: a cancel asked for inside it finds no
    // writer, so the write is reported once.
    if (!nzbExportWriter_) return;
    nzbExportWriter_->setDelegate(nullptr);
    nzbExportWriter_ = nullptr;
}

void NZBExportController::nzbWriteFinishedForQueue(const QueuePtr& job)
{
    releaseWriter();
    if (NZBExportControllerDelegate* d = delegate_.get()) d->nzbWriteFinishedForQueue(job);
}

void NZBExportController::nzbWriteFailed(const QString& title, const QString& subtitle, const QueuePtr& job)
{
    releaseWriter();
    if (NZBExportControllerDelegate* d = delegate_.get()) d->nzbWriteFailed(title, subtitle, job);
}

void NZBExportController::cancelSearch()
{
    // Either, both or neither may be running; only the ones that are get the cancel.
    if (socket_) socket_->cancelSearch();
    if (nzbExportWriter_) nzbExportWriter_->cancelWriting();
}
