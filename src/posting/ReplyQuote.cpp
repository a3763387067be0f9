/*
 * Builds the texts of a reply to a downloaded article: the "Re:" subject, an attribution line with
 * a UTC date and the poster's name, and a quote of the article body. buildQuoteTextForQueue joins
 * formatDate, formatPosterStringForQueue and formatQuoteTextForQueue. The quote reads at most
 * kMaxQuoteFileBytes of the file named by bodyFilePath, decodes it as UTF-8 and passes its lines
 * to quoteLines. extractMsgIdFromQueueObject gives the Message-ID of the first article. No state
 * is kept between calls.
 */
#include "posting/ReplyQuote.h"

#include "core/Logger.h"
#include "platform/StringFormat.h"
#include "queue/model/Segment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

namespace {

// `bytes` without a UTF-8 sequence left incomplete at its end.
qsizetype completeUtf8Length(const QByteArray& bytes)
{
    // Walks back over continuation bytes to the last lead byte, whose value gives its sequence
    // length. For example, a buffer ending E2 82 stops at E2 (back 2, needs 3), so the two bytes
    // are dropped; an ASCII last byte keeps the full size.
    for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const uchar c = uchar(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte
        const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

} // namespace

QString ReplyQuote::makeSubject(const QString& title)
{
    if (title.size() >= 3 && title.left(3).toLower() != QLatin1String("re:")) return sformat(u"Re: %@", title);
    return title;
}

QString ReplyQuote::bodyFilePath(const QueuePtr& filepart)
{
    if (!filepart) return {};
    // For a whole job, the job gives the folder, but the file name is always taken from the object
    // passed in.
    const QueuePtr job = filepart->isFilepart() ? filepart->queue() : filepart;
    if (!job || job->downloadUrl().isEmpty() || filepart->filename().isEmpty()) return {};
    return QDir(job->downloadUrl()).filePath(filepart->filename());
}

QString ReplyQuote::buildQuoteTextForQueue(const QueuePtr& filepart)
{
    if (!filepart) return {};
    return sformat(u"On %@, \"%@\" wrote:\n\n", formatDate(filepart->date()), formatPosterStringForQueue(filepart)) +
           formatQuoteTextForQueue(filepart);
}

QString ReplyQuote::formatQuoteTextForQueue(const QueuePtr& filepart)
{
    const QString path = bodyFilePath(filepart);
    // A folder or a missing file gives an empty quote, and nothing is logged.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::shared()->writeToConsole(
            sformat(u"%s %@\n", "-[PostWC formatQuoteTextForQueue:]", file.errorString()));
        return {};
    }
    QByteArray bytes = file.read(kMaxQuoteFileBytes);
    if (bytes.isEmpty()) return {};
    // A cut file is quoted up to its last whole line (or, without one, its
    // last whole character): a split character must not make text "binary".
    if (file.size() > kMaxQuoteFileBytes) {
        // For example, with the last newline at offset 1000, the first 1001 bytes are kept. A
        // result of -1 or 0 means there is no usable line end, so the cut falls back to whole
        // characters.
        const qsizetype cut = bytes.lastIndexOf('\n');
        if (cut > 0)
            bytes.truncate(cut + 1);
        else
            bytes.truncate(completeUtf8Length(bytes));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Any invalid sequence replaces the whole text with a single marker line, which is still
    // quoted.
    if (utf8.hasError()) text = sformat(u" -- Binary file: %@ --", filepart->filename());
    // Removing CR makes CR LF files split into the same lines as LF files.
    text.remove(QLatin1Char('\r'));
    return quoteLines(text.split(QLatin1Char('\n')));
}

QString ReplyQuote::quoteLines(QStringList lines)
{
    QStringList kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        // An empty line is dropped when the next one is also empty, so a run keeps only its last
        // one: "a","","","b" becomes "a","","b".
        if (!last && lines[i].isEmpty() && lines[i + 1].isEmpty()) continue;
        kept.append(lines[i]);
    }
    // After collapsing, at most one empty line can remain at each end, so one removal per end is
    // enough. The empty string after a final newline is removed here.
    if (!kept.isEmpty() && kept.first().isEmpty()) kept.removeFirst();
    if (!kept.isEmpty() && kept.last().isEmpty()) kept.removeLast();
    QString out;
    for (const QString& line : kept)
        out += sformat(u"> %@\n", line);
    return out + QStringLiteral("\n");
}

QString ReplyQuote::formatDate(qint64 seconds)
{
    // Day and month names in English, as news readers print them.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    return QLocale(QLocale::English).toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" GMT");
}

QString ReplyQuote::formatPosterStringForQueue(const QueuePtr& object)
{
    const QueuePtr owner = object && object->isFilepart() ? object->queue() : object;
    if (!owner || owner->poster().isEmpty()) {
        Logger::shared()->writeToConsole(sformat(u"%s Poster is nil\n", "-[PostWC formatPosterStringForQueue:]"));
        return {};
    }
    static const QRegularExpression address(QStringLiteral("\\s*\\<.*\\>\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString poster = owner->poster();
    poster.remove(address);
    return poster.size() < 2 ? owner->poster() : poster;
}

QString ReplyQuote::extractMsgIdFromQueueObject(const QueuePtr& object)
{
    if (!object) return {};
    QueuePtr part = object;
    if (!object->isFilepart()) {
        const QList<QueuePtr> parts = object->fileparts();
        if (parts.isEmpty()) return {};
        part = parts.first();
    }
    const QList<SegmentPtr> segments = part->segments();
    if (segments.isEmpty() || !segments.first()) return {};
    return segments.first()->mid();
}
