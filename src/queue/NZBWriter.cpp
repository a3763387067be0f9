/*
 * Builds one NZB document in `text_` through calls made in order: begin clears and reserves,
 * makeHeader, then makeFileTag per part (which itself writes the groups and segments elements),
 * then makeFooter, after which the caller reads text() and may pass its bytes to writeNewFile.
 * Every subject, poster, group and message-id passes through escaped, which first makes the text
 * document-safe and then replaces the five XML special characters. hasErrors_ is only ever set and
 * records that at least one part was left out.
 */
#include "queue/NZBWriter.h"

#include "codec/Yenc.h"
#include "core/Logger.h"
#include "platform/StringFormat.h"
#include "queue/model/Segment.h"

#include <QDateTime>
#include <QFile>

// The document is written in UTF-8 and says so: a reader that believed
// another encoding would garble every name outside ASCII.
const QString NZBWriter::kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");
const QString NZBWriter::kDoctype = QStringLiteral("<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.0//EN\" "
                                                   "\"http://www.newzbin.com/DTD/nzb/nzb-1.0.dtd\">\r\n");
const QString NZBWriter::kNzbOpenTag = QStringLiteral("<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">");
const QString NZBWriter::kFooter = QStringLiteral("</nzb>\r\n");

// The default clock is the current time in seconds, with the milliseconds as a fraction; setClock
// replaces it.
NZBWriter::NZBWriter(Options options)
    : options_(std::move(options)),
      clock_([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{}

QString NZBWriter::lineEnd() const
{
    // With the option off this is empty, so the next element follows the tag on the same line.
    return options_.tagsEndTheirLines ? QStringLiteral("\r\n") : QString();
}

void NZBWriter::begin(const QList<QueuePtr>& parts)
{
    text_.clear();
    qsizetype segments = 0;
    for (const QueuePtr& part : parts)
        segments += part ? part->segmentCount() : 0;
    // Only a capacity estimate, the text may grow past it: 512 plus 512 per part plus 160 per
    // segment, so 2 parts with 100 segments in all reserve 512 + 1024 + 16000 = 17536 characters.
    // A null part counts no segments.
    text_.reserve(512 + parts.size() * 512 + segments * 160);
}

void NZBWriter::makeHeader()
{
    text_ += kXmlDeclaration;
    text_ += kDoctype;
    text_ += kNzbOpenTag + lineEnd();
}

void NZBWriter::makeFileTag(const QueuePtr& filepart)
{
    // `filepart` must not be null. Without a job, or without a subject function, the text is null,
    // escaped gives nothing for it, and the part is left out below.
    const QueuePtr job = filepart->queue();
    const QString rawSubject = options_.subject ? options_.subject(filepart) : QString();
    const QString rawPoster = job ? job->poster() : QString();
    const std::optional<QString> subject = escaped(rawSubject);
    const std::optional<QString> poster = escaped(rawPoster);
    if (!subject) BLOG(4, "XMLEscape returned nil for %@ argument :: %@", options_.subjectName, rawSubject);
    if (!poster) BLOG(4, "XMLEscape returned nil for poster argument :: %@", rawPoster);
    if (!subject || !poster) {
        hasErrors_ = true;
        return;
    }
    text_ += sformat(u"<file poster=\"%@\" date=\"%0.f\" subject=\"%@\">\r\n", *poster, clock_(), *subject);
    makeGroupTag(filepart);
    makeSegmentsTag(filepart);
    text_ += QStringLiteral("</file>") + lineEnd();
}

void NZBWriter::makeGroupTag(const QueuePtr& filepart)
{
    text_ += QStringLiteral("<groups>\r\n");
    const QueuePtr job = filepart->queue();
    const QString groups = job ? job->groups() : QString();
    // Splitting on commas turns a job's list such as "a.b,c.d" into one group element each; a
    // piece that fails to escape drops only that group.
    if (!groups.isEmpty()) {
        // Each piece as it stands: a name is not trimmed.
        for (const QString& group : groups.split(QLatin1Char(','))) {
            const std::optional<QString> text = escaped(group);
            if (!text) {
                BLOG(4, "XMLEscape returned nil for newsgroups argument :: %@", groups);
                continue;
            }
            text_ += sformat(u"<group>%@</group>\r\n", *text);
        }
    }
    text_ += QStringLiteral("</groups>\r\n");
}

void NZBWriter::makeSegmentsTag(const QueuePtr& filepart)
{
    text_ += QStringLiteral("<segments>\r\n");
    for (const SegmentPtr& segment : filepart->segments()) {
        // A null entry is skipped rather than written as an empty segment.
        if (!segment) continue;
        // Our own Message-IDs need no escaping, but a search result's come
        // from the service.
        text_ += sformat(u"<segment bytes=\"%0.f\" number=\"%ld\">%@</segment>\r\n", segment->bytes(),
                         segment->segnr(), escaped(segment->mid()).value_or(QString()));
    }
    text_ += QStringLiteral("</segments>\r\n");
}

void NZBWriter::makeFooter()
{
    text_ += kFooter;
}

bool NZBWriter::writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A file at this name is someone else's: it is never written over nor
    // appended to.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        BLOG(3, "%@ :: %@", file.errorString(), path);
        return false;
    }
    // Success only when the one write took every byte; a short count falls through to the cleanup.
    if (file.write(bytes) == bytes.size()) return true;
    BLOG(3, "%@ :: %@", file.errorString(), path);
    // A cut-off NZB would import as a broken job: the name goes back to
    // being free.
    file.close();
    // Closed first so the handle is released before the partial file is removed.
    file.remove();
    return false;
}

QString NZBWriter::documentSafe(const QString& text)
{
    return text.isNull() ? text : Yenc::headerSafeText(text);
}

std::optional<QString> NZBWriter::escaped(const QString& text)
{
    return xmlSimpleEscape(documentSafe(text));
}

std::optional<QString> NZBWriter::xmlSimpleEscape(const QString& text)
{
    // Only a null text gives nothing; an empty text gives an empty result.
    if (text.isNull()) return std::nullopt;
    QString out;
    // A little slack for the longer entity references so that a few escapes do not force a
    // reallocation.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}
