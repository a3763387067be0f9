// Posts with a subject, a poster name and a file name beyond ASCII against a
// real news server (a private INN on 127.0.0.1): the server accepts them, the
// headers read back decode to what was typed (decoded by a reader that is not
// ours), and the file comes back through its NZB under its own name.

#include "InnEndToEnd.h"

#include "codec/EncodedWords.h"
#include "queue/model/StatusCodes.h"

#include "support/EventLoop.h"
#include "support/NntpTestClient.h"
#include "support/Par2SetMaker.h"
#include "support/PythonHeaderDecoder.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {

// The subject also holds a character beyond Latin-1, so it cannot go out as plain ISO-8859-1
// bytes; the second subject in the first test drops that character.
const QString kSubject = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln \u20ac");
// An address followed by a display name in parentheses; the From header, once decoded, must equal
// this string exactly.
const QString kPoster = QStringLiteral("tester@example.invalid (J\u00fcrgen M\u00fcller)");
const QString kFileName = QStringLiteral("\u00dcn\u00efcode \u2713 file.bin");

// The header lines of a HEAD reply by name (lower case), each value as it
// stands after the colon, folding kept.
QMap<QByteArray, QByteArray> headersOf(const QByteArray& reply)
{
    QMap<QByteArray, QByteArray> headers;
    QByteArray name;
    const QList<QByteArray> lines = reply.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // after the status line
        QByteArray line = lines[i];
        // Lines were split on LF only, so the CR of each CRLF is removed here.
        if (line.endsWith('\r')) line.chop(1);
        // A lone dot ends the reply, in case the block still carries its terminator.
        if (line == ".") break;
        // A line starting with a space or tab continues the previous header and is rejoined with
        // CRLF so the folded value reads as the server sent it; one seen before any header name
        // falls through to the colon check.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !name.isEmpty()) {
            headers[name] += "\r\n" + line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or starting with one, are skipped, such as the blank line after the
        // headers.
        if (colon <= 0) continue;
        // Names are lower-cased, and a repeated name replaces the earlier value.
        name = line.left(colon).toLower();
        // The value keeps its leading space after the colon; callers trim where they need to.
        headers[name] = line.mid(colon + 1);
    }
    return headers;
}

class InnPosting : public InnEndToEnd
{
protected:
    // Every article of the group, by number: its headers.
    QList<QMap<QByteArray, QByteArray>> groupHeaders()
    {
        QList<QMap<QByteArray, QByteArray>> all;
        NntpTestClient client(10000);
        // A failed connection yields an empty list, which the tests then see as a missing post.
        if (!client.connectTo(inn.port())) return all;
        // Discards the server greeting before the first command.
        client.readLine();
        client.send("GROUP " + InnServer::group().toLatin1());
        // A 211 reply carries count, first and last article numbers; for example, "211 3 1 3
        // group" makes the loop ask for articles 1 through 3.
        const QList<QByteArray> group = client.readLine().trimmed().split(' ');
        if (group.size() < 4 || group[0] != "211") return all;
        for (qint64 n = group[2].toLongLong(); n <= group[3].toLongLong(); ++n) {
            client.send("HEAD " + QByteArray::number(n));
            const QByteArray status = client.readLine();
            // Numbers in the range that have no article are skipped, and no block is read for
            // them.
            if (!status.startsWith("221")) continue;
            // The status line is put back in front because headersOf skips the first line.
            all.append(headersOf(status + client.readBlock()));
        }
        return all;
    }

    QByteArray body(const QByteArray& mid)
    {
        NntpTestClient client(10000);
        if (!client.connectTo(inn.port())) return {};
        client.readLine();
        client.send("BODY " + mid);
        const QByteArray status = client.readLine();
        // On failure the status line itself is returned, so a mismatch in the caller shows the
        // server's reply.
        if (!status.startsWith("222")) return status;
        const QByteArray block = client.readBlock();
        // Three bytes are chopped off the block's end to drop its terminating line.
        return block.chopped(3); // without the terminating line
    }
};

} // namespace

TEST_F(InnPosting, TextPostsWithSubjectAndNameBeyondAsciiAreAcceptedAndReadBackAsTyped)
{
    const NNTPServerObjectPtr entry = addInnServer(QStringLiteral("INN"), 2);
    // Letters beyond Latin-1, and letters of the Latin-1 range only (which
    // a strict server refused when they went out as raw ISO-8859-1 bytes).
    const QStringList subjects = {kSubject, QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln")};
    QList<QueuePtr> jobs;
    for (const QString& subject : subjects) {
        const QueuePtr job = Queue::create();
        job->setIsUploadObject(true);
        job->setTitle(subject);
        job->setPoster(kPoster);
        job->setGroups(InnServer::group());
        job->setServerID(entry->serverID());
        job->setTextBody(QStringLiteral("Hallo aus K\u00f6ln.\r\n"));
        job->setBytes(300);
        job->setMaxArticleSize(384000);
        job->setDelegate(engine->queueController());
        job->setStatus(UploadStatus::AddingToQueue);
        jobs.append(job);
    }
    for (const QueuePtr& job : jobs) {
        // Waits until Finished or PostingDenied appears among the job's codes; if neither does
        // within 60 seconds, the ASSERT stops the test.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<qint64> codes = codesOf(job);
                return codes.contains(UploadStatus::Finished) || codes.contains(UploadStatus::PostingDenied);
            },
            60000))
            << job->status() << " " << job->commentTextField().toStdString();
        // PostingDenied here means the server refused the post, which this test exists to rule
        // out.
        EXPECT_FALSE(codesOf(job).contains(UploadStatus::PostingDenied))
            << job->title().toStdString() << ": " << job->commentTextField().toStdString();
    }
    // Posting must not have raised any dialog.
    EXPECT_TRUE(dialogs.asked().isEmpty());

    const QList<QMap<QByteArray, QByteArray>> group = groupHeaders();
    for (const QString& subject : subjects) {
        SCOPED_TRACE(subject.toStdString());
        QMap<QByteArray, QByteArray> posted;
        // The post is found with the program's own decoder, but the checks below use an outside
        // decoder, so a flaw shared by encoder and decoder cannot hide.
        for (const QMap<QByteArray, QByteArray>& h : group)
            if (EncodedWords::decode(QString::fromLatin1(h.value("subject")).trimmed()) == subject) posted = h;
        // Stays empty when no subject matched, including when groupHeaders could not connect.
        ASSERT_FALSE(posted.isEmpty()) << "the post is not in the group";
        QString error;
        const std::optional<QStringList> decoded =
            PythonHeaderDecoder::decode({posted.value("subject"), posted.value("from")}, &error);
        ASSERT_TRUE(decoded) << error.toStdString();
        EXPECT_EQ(decoded->at(0), subject);
        EXPECT_EQ(decoded->at(1), kPoster);
        // The body is declared as ISO-8859-1 on the wire.
        EXPECT_EQ(posted.value("content-type").trimmed(), "text/plain; charset=ISO-8859-1");
        const QByteArray text = body(posted.value("message-id").trimmed());
        // The body bytes are read as ISO-8859-1 to match the declared charset.
        EXPECT_EQ(QString::fromLatin1(text), QStringLiteral("Hallo aus K\u00f6ln.\r\n"));
    }
}

TEST_F(InnPosting, AFileNamedBeyondAsciiIsPostedAndComesBackUnderItsOwnName)
{
    const QString source = home.makeFolder(QStringLiteral("to-post"));
    ASSERT_TRUE(Par2SetMaker::writeFiles(source, {{kFileName, 500000}}, 4101));
    const QString path = QDir(source).filePath(kFileName);

    const NNTPServerObjectPtr entry = addInnServer(QStringLiteral("INN"), 2);
    // 200000-byte articles split the 500000-byte file into three parts of 200000, 200000 and
    // 100000 bytes, which the (n/3) subjects below expect.
    const QString nzb = upload(kSubject, {path}, entry->serverID(), 200000, 60000, kPoster);
    ASSERT_FALSE(nzb.isEmpty());
    EXPECT_TRUE(dialogs.asked().isEmpty());

    // Each article's Subject and From read, decoded, as the program made them.
    QList<QByteArray> values;
    for (const QMap<QByteArray, QByteArray>& h : groupHeaders())
        values << h.value("subject") << h.value("from");
    QString error;
    const std::optional<QStringList> decoded = PythonHeaderDecoder::decode(values, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    QStringList subjects;
    // Values alternate Subject and From per article, so even indices are subjects and odd ones are
    // posters; the bound ignores a trailing unpaired value.
    for (qsizetype i = 0; i + 1 < decoded->size(); i += 2) {
        subjects.append(decoded->at(i));
        EXPECT_EQ(decoded->at(i + 1), kPoster);
    }
    // Sorting removes the dependence on article order; the expected subjects differ only in the
    // part number and are already in order.
    subjects.sort();
    QStringList expected;
    for (int n = 1; n <= 3; ++n)
        expected.append(kSubject + QStringLiteral(" - \"") + kFileName + QStringLiteral("\" yEnc (%1/3)").arg(n));
    EXPECT_EQ(subjects, expected);

    // Imported from a copy under a new name, as the round-trip tests do, while the upload job of
    // the same title is still in the queue.
    const QString copy =
        QDir(home.makeFolder(QStringLiteral("to-fetch"))).filePath(QStringLiteral("Fetched back.nzb"));
    ASSERT_TRUE(QFile::copy(nzb, copy));
    const QueuePtr job = import(copy);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitForCode(job, JobStatus::Finished, 60000))
        << "status " << job->status() << " " << job->commentTextField().toStdString();
    const QString folder = job->downloadUrl();
    // Exactly one file comes back, under the original name.
    EXPECT_EQ(filesBelow(folder), QStringList({kFileName}));
    EXPECT_TRUE(sameFile(path, folder, kFileName));
}
