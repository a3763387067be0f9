/*
 * Sends one newsgroup request as a form POST to a path of the search service and turns the
 * finished transfer into a failure report, a result report, or both. It reuses DeepLookupSocket's
 * service address, time-out, reply judge and failure wording. It differs in accepting LIST among
 * the record kinds, in wording connection failures without naming the service, and in tagging its
 * log line with methodName().
 */
#include "search/DeepLookupNewsgroupRequest.h"

#include "platform/StringFormat.h"
#include "search/DeepLookupConsole.h"
#include "search/DeepLookupSocket.h"

#include <QPointer>

// Passed to judgeReply() in place of its default kinds; a reply must begin with one of these
// four-letter words to be judged Good.
const QStringList DeepLookupNewsgroupRequest::kRecordKinds = {QStringLiteral("INFO"), QStringLiteral("LIST"),
                                                              QStringLiteral("DATA")};

DeepLookupNewsgroupRequest::DeepLookupNewsgroupRequest(QObject* parent)
    : QObject(parent), transfer_(new DeepLookupTransfer(this))
{
    transfer_->setFinishedHandler(
        [this](const DeepLookupTransfer::Outcome& outcome) { onFinished(outcome); });
}

void DeepLookupNewsgroupRequest::send(const QString& path, const QByteArray& body)
{
    QUrl url = DeepLookupSocket::serviceURL();
    url.setPath(path);
    transfer_->start(url, body, DeepLookupSocket::timeoutMs());
}

void DeepLookupNewsgroupRequest::onFinished(const DeepLookupTransfer::Outcome& outcome)
{
    if (outcome.connectionFailed) {
        deepLookupConsole(u"%s %@", methodName(),
                          sformat(u"%@ (%d)", outcome.description, int(outcome.error)));
        reportFailure(DeepLookupSocket::connectionFailureTitle(outcome.error, outcome.timedOut,
                                                               outcome.description,
                                                               DeepLookupSocket::FailureWording::Plain),
                      DeepLookupSocket::kPleaseTryAgain);
        // A connection failure ends the request here; no result report follows it.
        return;
    }
    using Verdict = DeepLookupSocket::Verdict;
    const DeepLookupSocket::Judgement judgement =
        DeepLookupSocket::judgeReply(outcome.hadBody, outcome.text, kRecordKinds);
    // reportFailure() may destroy this request, which turns the guard null so that nothing after
    // it touches a destroyed object.
    QPointer<DeepLookupNewsgroupRequest> alive(this);
    if (judgement.failure) {
        reportFailure(judgement.failure->title, judgement.failure->subtitle);
        if (!alive) return;
    }
    // Only Good and NoRecords go on to a result. For example, a reply starting with other text
    // first reports "No data received from server" and then hands over the text. NoBody,
    // Unreadable, Envelope and TooShort stop at the failure, even though Envelope and TooShort
    // carry a text.
    const bool resultFollows = judgement.verdict == Verdict::Good || judgement.verdict == Verdict::NoRecords;
    if (resultFollows && judgement.resultText) reportResult(*judgement.resultText);
}
