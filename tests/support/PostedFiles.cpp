/*
 * Builds posted test files: data is cut into yEnc article bodies with message-ids, then served
 * from a scripted server or POSTed over NNTP, listed in an NZB, or extended with a PAR2 set whose
 * files are posted the same way. unstuffed turns the fixture's transfer text into the stored body,
 * and postTo dot-stuffs it again on the wire.
 */
#include "support/PostedFiles.h"

#include "support/ArticleFixtures.h"
#include "support/NntpRule.h"
#include "support/NntpTestClient.h"
#include "support/NzbFixture.h"
#include "support/Par2SetMaker.h"
#include "support/ScriptedNntpServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The fixture gives the transfer form; the server does the dot-stuffing
// itself, so it is given the body without it.
QByteArray unstuffed(const QByteArray& transfer)
{
    QByteArray out;
    for (QByteArray line : transfer.split('\n')) {
        // Lines keep their trailing '\r', so an empty piece holds nothing and is skipped.
        if (line.isEmpty()) continue;
        // The terminating dot line ends the body; it and anything after it are left out.
        if (line == ".\r") break;
        // A doubled leading dot was stuffed, so one dot is removed: "..x" becomes ".x".
        if (line.startsWith("..")) line.remove(0, 1);
        out += line + '\n';
    }
    return out;
}

} // namespace

PostedFile PostedFile::make(const QString& name, qsizetype size, qsizetype partBytes, std::uint32_t seed)
{
    return fromData(name, ArticleFixtures::randomBytes(size, seed), partBytes);
}

PostedFile PostedFile::fromData(const QString& name, const QByteArray& data, qsizetype partBytes,
                                const QString& postedName)
{
    PostedFile f;
    f.name = name;
    f.postedName = postedName.isEmpty() ? name : postedName;
    f.data = data;
    for (const QByteArray& body : ArticleFixtures::yencArticles(f.data, f.postedName.toUtf8(), partBytes)) {
        f.mids.append(
            QStringLiteral("%1.part%2@posted.test").arg(f.postedName).arg(f.mids.size() + 1).toUtf8());
        f.bodies.append(unstuffed(body));
    }
    return f;
}

void serve(ScriptedNntpServer& server, const PostedFile& file)
{
    // mids and bodies are filled together in fromData, so their indices match.
    for (qsizetype i = 0; i < file.mids.size(); ++i)
        server.addArticle(file.mids[i], file.bodies[i]);
}

void loseArticles(ScriptedNntpServer& server, const PostedFile& file, const QList<qsizetype>& lost)
{
    // Each lost article gets one rule, which answers its BODY with 430 whatever the server holds.
    for (qsizetype i : lost)
        server.addRule(NntpRule::on("BODY").withArgument(file.bracketedMid(i)).reply(430, "No such article"));
}

void loseArticles(ScriptedNntpServer& server, const PostedFile& file)
{
    QList<qsizetype> every;
    for (qsizetype i = 0; i < file.mids.size(); ++i)
        every.append(i);
    loseArticles(server, file, every);
}

bool postTo(quint16 port, const QString& group, const PostedFile& file, QString* error)
{
    NntpTestClient client(30000);
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!client.connectTo(port)) return fail(QStringLiteral("no connection to 127.0.0.1:%1").arg(port));
    const QByteArray greeting = client.readLine();
    // 200 is the greeting that allows posting.
    if (!greeting.startsWith("200")) return fail(QStringLiteral("greeting: ") + QString::fromUtf8(greeting));
    for (qsizetype i = 0; i < file.mids.size(); ++i) {
        client.send("POST");
        const QByteArray go = client.readLine();
        if (!go.startsWith("340")) return fail(QStringLiteral("POST: ") + QString::fromUtf8(go));
        QByteArray article =
            "From: Poster <poster@example.invalid>\r\nNewsgroups: " + group.toUtf8() +
            "\r\nSubject: " + NzbFixture::subjectFor(file.postedName, 1, 1, int(file.mids.size())).toUtf8() +
            "\r\nMessage-ID: " + file.bracketedMid(i) + "\r\n\r\n";
        for (const QByteArray& line : file.bodies[i].split('\n')) {
            if (line.isEmpty()) continue;
            // A line beginning with '.' gets one more dot, which undoes unstuffed.
            article += (line.startsWith('.') ? "." : "") + line + '\n';
        }
        // A dot line closes the article.
        article += ".\r\n";
        client.sendRaw(article);
        const QByteArray posted = client.readLine();
        // 240 means the article was accepted; any other reply stops the posting at that article.
        if (!posted.startsWith("240"))
            return fail(
                QStringLiteral("%1: %2").arg(QString::fromUtf8(file.mids[i]), QString::fromUtf8(posted)));
    }
    // The reply to QUIT is not read.
    client.send("QUIT");
    return true;
}

bool writeNzb(const QString& path, const QList<PostedFile>& files, const SegmentArrangement& arrange)
{
    NzbFixture nzb;
    int index = 1;
    for (const PostedFile& f : files) {
        NzbFixture::File file;
        file.subject = NzbFixture::subjectFor(f.postedName, index, int(files.size()), int(f.mids.size()));
        for (qsizetype i = 0; i < f.mids.size(); ++i)
            file.articles.append({f.bodies[i].size(), i + 1, QString::fromUtf8(f.mids[i])});
        // arrange gets the file's index counted from 0.
        if (arrange) arrange(index - 1, file.articles);
        ++index;
        nzb.addFile(file);
    }
    return nzb.write(path);
}

QList<PostedFile> par2SetFor(const QString& folder, const QString& name, const QList<PostedFile>& data,
                             qint64 sliceBytes, int recoveryBlocks, qsizetype partBytes, QString* error)
{
    QStringList names;
    for (const PostedFile& f : data) {
        const QString path = QDir(folder).filePath(f.name);
        // par2 reads the data from disk, so every file is written to the folder first.
        if (!writeFileBytes(path, f.data)) {
            if (error) *error = QStringLiteral("cannot write ") + path;
            return {};
        }
        names.append(f.name);
    }
    const QStringList made = Par2SetMaker::create(folder, name, names, sliceBytes, recoveryBlocks, error);
    QList<PostedFile> set;
    // Each PAR2 file is read back from disk and cut into articles like any other file.
    for (const QString& path : made)
        set.append(PostedFile::fromData(QFileInfo(path).fileName(), fileBytes(path), partBytes));
    return set;
}

QList<PostedFile> makeFileWithPar2Set(const QString& folder, const QString& name, qint64 size,
                                      std::uint32_t seed, qint64 sliceBytes, int recoveryBlocks,
                                      qsizetype partBytes, QString* error)
{
    if (!Par2SetMaker::writeFiles(folder, {{name, size}}, seed)) {
        if (error) *error = QStringLiteral("cannot write ") + QDir(folder).filePath(name);
        return {};
    }
    const PostedFile file = PostedFile::fromData(name, fileBytes(QDir(folder).filePath(name)), partBytes);
    // The set is named after the file without its last suffix: "movie.part.mkv" gives
    // "movie.part".
    const QList<PostedFile> par2 = par2SetFor(folder, QFileInfo(name).completeBaseName(), {file}, sliceBytes,
                                              recoveryBlocks, partBytes, error);
    // If par2 fails, the data file is dropped as well, so the caller gets one empty list.
    if (par2.isEmpty()) return {};
    return QList<PostedFile>{file} + par2;
}

SegmentArrangement losingArticles(int file, const QList<int>& lost)
{
    return [file, lost](int index, QList<NzbFixture::Article>& articles) {
        if (index != file) return;
        // Indices out of range are ignored; the "gone." prefix gives the id a name that the served
        // articles do not carry.
        for (int i : lost)
            if (i >= 0 && i < articles.size()) articles[i].mid = QStringLiteral("gone.") + articles[i].mid;
    };
}
