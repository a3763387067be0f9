/*
 * Checks the store that keeps the news-server list in an SQLite file. It covers round trips of
 * every field, password texts encrypted per server ID, conversion of older table versions (101,
 * and 100 whose passwords come from a keychain), and that a failed, locked or interrupted save
 * leaves the previous list in place. The ServerStore fixture gives each test its own TempHome, a
 * reader of its log, and helpers that open the same file through raw sqlite3 calls to plant rows
 * or read columns behind the store's back. Each test makes fresh DBNNTPServers instances, so state
 * passes from a save to a load only through the file.
 */
#include "nntp/DBNNTPServers.h"
#include "nntp/StringCodingUtils.h"

#include "support/FakeKeychain.h"
#include "support/LogFileReader.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fixed server ID that serves as the key for kGoldenSecret; the loading tests expect the golden
// text to decrypt under this ID.
const QString kGoldenServerID = QStringLiteral("17023456789012");
// Stored secret text that GoldenSecretReadsBackThroughTheStore expects to decrypt to "secret"
// under kGoldenServerID. Being fixed rather than freshly encrypted, it checks the stored format
// itself and not only a round trip.
const QString kGoldenSecret = QStringLiteral("sTZSHvsANmGKeI5jMQnDfg%3D%3D:AAECAwQFBgcICQoLDA0ODw%3D%3D");

// The columns of version 101 after ID; version 102 puts upServerID after
// serverID, version 100 has no secret and upsecret.
const char* const kCreate101 =
    "CREATE TABLE servers (ID INTEGER PRIMARY KEY, serverID TEXT, username TEXT,address TEXT,alias TEXT,ssl "
    "INTEGER,port INTEGER,connections INTEGER,isbackup INTEGER,enabled INTEGER,requiresLogin INTEGER,color "
    "TEXT,showstats INTEGER,upenabled INTEGER,sameasdownload INTEGER,upusername TEXT,upaddress TEXT,upssl "
    "INTEGER,upport INTEGER,uprequireslogin INTEGER, secret TEXT, upsecret TEXT)";
// Twenty columns: the version-101 layout without secret and upsecret, so a file of this version
// holds no passwords of its own.
const char* const kCreate100 =
    "CREATE TABLE servers (ID INTEGER PRIMARY KEY, serverID TEXT, username TEXT,address TEXT,alias TEXT,ssl "
    "INTEGER,port INTEGER,connections INTEGER,isbackup INTEGER,enabled INTEGER,requiresLogin INTEGER,color "
    "TEXT,showstats INTEGER,upenabled INTEGER,sameasdownload INTEGER,upusername TEXT,upaddress TEXT,upssl "
    "INTEGER,upport INTEGER,uprequireslogin INTEGER)";

// gtest builds one fixture object per test, so each test starts with its own home directory and
// log reader.
class ServerStore : public ::testing::Test
{
protected:
    TempHome home;
    // Declared after home because its initializer calls home.logFilePath(); members are built in
    // declaration order, so swapping the two would read an unconstructed member.
    LogFileReader log{home.logFilePath()};

    // Must match the path the store itself uses, since the raw helpers and the journal check in
    // the crash test all open this name.
    QString dbPath() const { return home.appSupportPath() + QStringLiteral("/db/nntpservers.db"); }

    // Runs statements on the store's file directly, as another program would.
    void sql(const QStringList& statements) const
    {
        sqlite3* db = nullptr;
        // An ASSERT inside a void helper returns only from the helper; the test is marked failed
        // but its body goes on after the call.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
        for (const QString& s : statements) {
            // sqlite3_exec sets this only on failure; the null check keeps the failure message
            // printable either way.
            char* error = nullptr;
            ASSERT_EQ(sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
                << (error ? error : "") << " :: " << s.toStdString();
        }
        sqlite3_close(db);
    }

    // Runs one query read-only and returns each row as a list of texts. If the open or the prepare
    // fails, it returns the rows gathered so far, which is none, so a missing file reads as no
    // rows. Without SQLITE_OPEN_CREATE the open also cannot create the file.
    QList<QStringList> rows(const QString& query) const
    {
        QList<QStringList> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(dbPath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            return out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList row;
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
                out.append(row);
            }
        }
        // sqlite3_finalize on a null statement does nothing, so this also runs when the prepare
        // failed.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // First column of each row; value(0) yields an empty string for a row without columns instead
    // of failing.
    QStringList column(const QString& query) const
    {
        QStringList out;
        for (const QStringList& row : rows(query))
            out.append(row.value(0));
        return out;
    }

    // Builds a server from alias, ID and password, deriving the username and host from the alias.
    // For example, "Same" gives username "Same-user" and a host beginning "same.", which the
    // same-as-download test expects to find copied into the upload columns.
    static NNTPServerObjectPtr server(const QString& alias, const QString& id, const QString& password)
    {
        auto s = NNTPServerObject::create();
        s->setAlias(alias);
        s->setServerID(id);
        s->setUsername(alias + QStringLiteral("-user"));
        s->setPassword(password);
        s->setAddress(alias.toLower() + QStringLiteral(".example.net"));
        return s;
    }

    // Keeps list order, so comparing against a literal list checks order as well as membership.
    static QStringList aliases(const QList<NNTPServerObjectPtr>& list)
    {
        QStringList out;
        for (const auto& s : list)
            out.append(s->alias());
        return out;
    }
};

// A store whose writer process can be stopped before a given row.
class InterruptedStore : public DBNNTPServers
{
public:
    // -1 matches no row index, so an instance that is left at the default never exits.
    qsizetype exitAtRow = -1;

protected:
    // Hook called by the store with the index of each row it writes; the default store is left as
    // is.
    void rowWillBeWritten(qsizetype row) override
    {
        // _exit ends the process at once, without destructors or atexit handlers, so the store
        // gets no chance to commit or roll back. The parent checks for 42 to tell this exit from
        // the child's own _exit(1).
        if (row == exitAtRow) _exit(42);
    }
};

} // namespace

TEST_F(ServerStore, SavedServersComeBackInOrderWithEveryField)
{
    auto a =
        server(QStringLiteral("O'Brien's News"), QStringLiteral("1700000000123"), QStringLiteral("pa'ss"));
    a->setUsername(QStringLiteral("it's me"));
    a->setAddress(QStringLiteral("news.o'brien.example"));
    a->setSsl(true);
    a->setPort(563);
    a->setMaxConnections(12);
    a->setRequiresLogin(false);
    a->setShowStats(0);
    // Quarters are exact in binary floats, so the colour text below can be checked exactly.
    a->setColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f));
    a->setUploadIsDownloadServer(false);
    a->setUpServerID(QStringLiteral("77"));
    a->setUpUsername(QStringLiteral("poster"));
    a->setUpPassword(QStringLiteral("up-secret"));
    a->setUpAddress(QStringLiteral("post.example.net"));
    a->setUpPort(443);
    a->setUpSSL(true);
    a->setUpRequiresLogin(false);
    a->setUpEnabled(false);
    auto b = server(QStringLiteral("Backup"), QStringLiteral("1700000000456"), QString());
    b->setIsbackupServerOnly(true);
    b->setEnabled(false);

    DBNNTPServers store;
    ASSERT_TRUE(store.saveAllNNTPServers({a, b}));
    EXPECT_EQ(a->row(), 0) << "the caller's objects stay unchanged";

    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(loaded.size(), 2);
    const NNTPServerObject& x = *loaded[0];
    // Loaded objects carry the table ID as their row, 1 and 2 in save order, while the saved
    // objects keep 0.
    EXPECT_EQ(x.row(), 1);
    EXPECT_EQ(loaded[1]->row(), 2);
    EXPECT_EQ(x.alias(), a->alias());
    EXPECT_EQ(x.serverID(), a->serverID());
    EXPECT_EQ(x.username(), a->username());
    EXPECT_EQ(x.password(), QStringLiteral("pa'ss"));
    EXPECT_EQ(x.address(), a->address());
    EXPECT_TRUE(x.ssl());
    EXPECT_EQ(x.port(), 563);
    EXPECT_EQ(x.maxConnections(), 12);
    EXPECT_FALSE(x.requiresLogin());
    EXPECT_EQ(x.showStats(), 0);
    // Compared through the three-decimal text so that float rounding in the stored colour cannot
    // fail the check.
    EXPECT_EQ(DBNNTPServers::convertColorToString(x.color()), QStringLiteral("0.250 0.500 0.750 1.000"));
    EXPECT_FALSE(x.uploadIsDownloadServer());
    EXPECT_EQ(x.upServerID(), QStringLiteral("77"));
    EXPECT_EQ(x.upUsername(), QStringLiteral("poster"));
    EXPECT_EQ(x.upPassword(), QStringLiteral("up-secret"));
    EXPECT_EQ(x.upAddress(), QStringLiteral("post.example.net"));
    EXPECT_EQ(x.upPort(), 443);
    EXPECT_TRUE(x.upSSL());
    EXPECT_FALSE(x.upRequiresLogin());
    EXPECT_FALSE(x.upEnabled());
    EXPECT_TRUE(loaded[1]->isbackupServerOnly());
    EXPECT_FALSE(loaded[1]->enabled());
    // An empty password loads as the empty string, not as a decryption failure.
    EXPECT_EQ(loaded[1]->password(), QString());
    EXPECT_EQ(column("SELECT secret FROM servers WHERE ID=2"), QStringList({""}))
        << "an empty password is stored as the empty text";
    // The first save in an empty home creates the table and a version row of 102.
    EXPECT_EQ(column("SELECT version FROM dbinfo"), QStringList({"102"}));
}

TEST_F(ServerStore, GoldenSecretReadsBackThroughTheStore)
{
    // Creates the file and the current table first, so the raw INSERT has a 102-shaped table to
    // fill; sql() alone would only create an empty file.
    DBNNTPServers().startNNTPServerDB();
    sql({QStringLiteral(
             "INSERT INTO servers (serverID, upServerID, username, address, alias, ssl, port, "
             "connections, isbackup, enabled, requiresLogin, color, showstats, upenabled, "
             "sameasdownload, upusername, upaddress, upssl, upport, uprequireslogin, secret, upsecret) "
             "VALUES ('%1', '9', 'u', 'a', 'Golden', 0, 119, 5, 0, 1, 1, '0.000 1.000 0.000 1.000', 1, "
             "1, 0, 'uu', 'ua', 0, 119, 1, '%2', '%2')")
             .arg(kGoldenServerID, kGoldenSecret)});
    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(loaded.size(), 1);
    // Both secret columns hold the golden text, so both passwords come back alike.
    EXPECT_EQ(loaded[0]->password(), QStringLiteral("secret"));
    EXPECT_EQ(loaded[0]->upPassword(), QStringLiteral("secret"));
    EXPECT_EQ(loaded[0]->color(), QColor::fromRgbF(0, 1, 0, 1));
}

TEST_F(ServerStore, SamePasswordSavedTwiceGivesTwoTextsThatBothDecrypt)
{
    auto s = server(QStringLiteral("A"), kGoldenServerID, QStringLiteral("secret"));
    s->setUploadIsDownloadServer(false);
    s->setUpPassword(QStringLiteral("secret"));
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers({s}));
    // value(0) gives an empty list when no row exists, which the size asserts then catch.
    const QStringList first = rows("SELECT secret, upsecret FROM servers").value(0);
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers({s}));
    const QStringList second = rows("SELECT secret, upsecret FROM servers").value(0);
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    // Four texts, two per save. Each must decrypt under the server ID and differ from the other
    // three, both across columns and across saves.
    const QStringList texts = first + second;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(StringCodingUtils::decryptString(texts[i], kGoldenServerID), QStringLiteral("secret"));
        for (qsizetype j = i + 1; j < texts.size(); ++j)
            EXPECT_NE(texts[i], texts[j]) << "a new IV for every encryption";
    }
    EXPECT_EQ(column("SELECT COUNT(*) FROM servers"), QStringList({"1"})) << "saving replaces, never adds";
}

TEST_F(ServerStore, SecretsThatDoNotDecryptReadBackAsNoPassword)
{
    // The golden text with its part after the colon cut short.
    const QString wrongIv = QStringLiteral("sTZSHvsANmGKeI5jMQnDfg%3D%3D:AAECAwQF");
    // Made under another server's key. Its IV is random, and about once in
    // 256 the wrong key still yields valid padding and reads back as noise
    // no store can tell from a password: take a sample that does not.
    QString otherKey;
    do {
        // Each try passes the loop test with about 255 chances in 256, so the loop nearly always
        // ends after one pass. The dereference assumes encryption of this text yields a value.
        otherKey = *StringCodingUtils::encryptString(QStringLiteral("secret"), QStringLiteral("42"));
    } while (StringCodingUtils::decryptString(otherKey, kGoldenServerID).has_value());
    // Five unreadable texts: no colon, a short second part, parts of bare percent signs, a foreign
    // key, and both parts empty.
    const QStringList bad = {QStringLiteral("no-colon-here"), wrongIv, QStringLiteral("%%%:%%%"), otherKey,
                             QStringLiteral(":")};
    DBNNTPServers().startNNTPServerDB();
    QStringList inserts;
    // Each row gets the same text in both columns, and sameasdownload 0, so the upload password is
    // read from upsecret rather than copied from the download one.
    for (const QString& secret : bad) {
        inserts.append(
            QStringLiteral("INSERT INTO servers (serverID, upServerID, alias, sameasdownload, secret, "
                           "upsecret) VALUES ('%1', '1', 'x', 0, '%2', '%2')")
                .arg(kGoldenServerID, secret));
    }
    sql(inserts);
    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    // Rows come back in insert order, so loaded[i] pairs with bad[i] in the trace.
    ASSERT_EQ(loaded.size(), bad.size());
    for (qsizetype i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i].toStdString());
        EXPECT_EQ(loaded[i]->password(), QString());
        EXPECT_EQ(loaded[i]->upPassword(), QString());
    }
}

TEST_F(ServerStore, UploadEndpointSameAsDownloadIsStoredFromTheDownloadFields)
{
    auto s = server(QStringLiteral("Same"), QStringLiteral("1700000000001"), QStringLiteral("pw"));
    s->setUploadIsDownloadServer(true);
    // Stale upload values that a save with same-as-download must ignore in favour of the download
    // fields.
    s->setUpPassword(QStringLiteral("stale"));
    s->setUpAddress(QStringLiteral("stale.example"));
    s->setUpUsername(QStringLiteral("stale"));
    s->setSsl(true);
    s->setPort(563);
    s->setRequiresLogin(false);
    auto zero = server(QStringLiteral("Zero"), QStringLiteral("1700000000002"), QString());
    zero->setUploadIsDownloadServer(true);
    zero->setSsl(true);
    // Port 0 with TLS on, to see which upload port and TLS flag a zero port stores.
    zero->setPort(0);
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers({s, zero}));

    const QList<QStringList> stored = rows(
        "SELECT upusername, upaddress, upport, upssl, uprequireslogin, upsecret FROM servers ORDER BY ID");
    ASSERT_EQ(stored.size(), 2);
    // The upload columns copy the download ones: username, host, port 563, TLS 1, login 0.
    // upsecret stays empty; the load fills the upload password from the download password instead.
    EXPECT_EQ(stored[0], QStringList({"Same-user", "same.example.net", "563", "1", "0", ""}));
    EXPECT_EQ(stored[1].mid(2, 2), QStringList({"119", "0"})) << "port 0: upload on 119 without TLS";

    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(loaded.size(), 2);
    // The stored upsecret is empty, yet the upload password reads back as "pw", taken from the
    // download password.
    EXPECT_EQ(loaded[0]->upPassword(), QStringLiteral("pw"));
    EXPECT_EQ(loaded[0]->upAddress(), QStringLiteral("same.example.net"));
}

TEST_F(ServerStore, Version101IsConvertedOnTheFirstRead)
{
    const QString id1 = QStringLiteral("1700000000101");
    const QString id2 = QStringLiteral("1700000000102");
    // Each text is encrypted under its own row's server ID, since the store decrypts with the
    // row's serverID.
    const QString s1 = *StringCodingUtils::encryptString(QStringLiteral("first"), id1);
    const QString up2 = *StringCodingUtils::encryptString(QStringLiteral("upload"), id2);
    // Builds a version-101 file by hand. Row 1 shares upload with download and has an empty
    // upsecret. Row 2 keeps its own upload endpoint, with an empty download secret and an upload
    // secret.
    sql({QString::fromLatin1(kCreate101), QStringLiteral("CREATE TABLE dbinfo (version INTEGER)"),
         QStringLiteral("INSERT INTO dbinfo (version) VALUES (101)"),
         QStringLiteral(
             "INSERT INTO servers VALUES (1, '%1', 'u1', 'one.example', 'One', 1, 563, 8, 0, 1, 1, "
             "'1.000 0.000 0.000 1.000', 1, 1, 1, 'u1', 'one.example', 1, 563, 1, '%2', '')")
             .arg(id1, s1),
         QStringLiteral(
             "INSERT INTO servers VALUES (2, '%1', 'u2', 'two.example', 'Two', 0, 119, 2, 1, 1, 1, "
             "'', 1, 1, 0, 'poster', 'post.example', 0, 119, 1, '', '%2')")
             .arg(id2, up2)});

    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(aliases(loaded), QStringList({"One", "Two"}));
    EXPECT_EQ(loaded[0]->password(), QStringLiteral("first"));
    // Taken from the download password because row 1 has sameasdownload 1.
    EXPECT_EQ(loaded[0]->upPassword(), QStringLiteral("first"));
    EXPECT_EQ(loaded[0]->maxConnections(), 8);
    EXPECT_EQ(loaded[1]->password(), QString());
    EXPECT_EQ(loaded[1]->upPassword(), QStringLiteral("upload"));
    EXPECT_TRUE(loaded[1]->isbackupServerOnly());
    // Row 2 was stored with an empty colour text.
    EXPECT_TRUE(loaded[1]->color().isValid()) << "an empty colour text gets a random colour";
    // The conversion gives each row an upload ID of its own, so the two must differ.
    EXPECT_FALSE(loaded[0]->upServerID().isEmpty());
    EXPECT_NE(loaded[0]->upServerID(), loaded[1]->upServerID());

    EXPECT_EQ(column("SELECT version FROM dbinfo"), QStringList({"102"}));
    // 23 columns after the conversion: the 22 of version 101 plus upServerID.
    EXPECT_EQ(rows("SELECT * FROM servers").value(0).size(), 23);
    EXPECT_EQ(log.linesContaining("Converting database: nntpservers.db from v101 to v102").size(), 1);
    EXPECT_EQ(log.linesContaining("nntpservers.db successfully coverted from v101 to v102").size(), 1);

    // The upload ids drawn by the conversion are kept from then on.
    const QList<NNTPServerObjectPtr> again = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0]->upServerID(), loaded[0]->upServerID());
    EXPECT_EQ(again[1]->upPassword(), QStringLiteral("upload"));
}

TEST_F(ServerStore, Version100TakesItsPasswordsFromTheKeychain)
{
    sql({QString::fromLatin1(kCreate100), QStringLiteral("CREATE TABLE dbinfo (version INTEGER)"),
         QStringLiteral("INSERT INTO dbinfo (version) VALUES (100)"),
         QStringLiteral(
             "INSERT INTO servers VALUES (1, '111', 'u1', 'one.example', 'One', 0, 119, 4, 0, 1, 1, "
             "'0.000 0.000 1.000 1.000', 1, 1, 0, 'up1', 'up.example', 0, 119, 1)"),
         QStringLiteral(
             "INSERT INTO servers VALUES (2, '222', 'u2', 'two.example', 'Two', 0, 119, 4, 0, 1, 1, "
             "'', 1, 1, 1, '', '', 0, 119, 1)"),
         QStringLiteral(
             "INSERT INTO servers VALUES (3, '333', 'u3', 'three.example', 'NoItem', 0, 119, 4, 0, 1, "
             "1, '', 1, 1, 0, '', '', 0, 119, 1)")});
    FakeKeychain keychain;
    // Keychain entries are keyed by the store's service name plus an account: the server ID for
    // download and "up" plus the ID for upload.
    DBNNTPServers store(keychain);
    keychain.setPassword(store.serviceName(), QStringLiteral("111"), QStringLiteral("kc-one"));
    keychain.setPassword(store.serviceName(), QStringLiteral("up111"), QStringLiteral("kc-up-one"));
    keychain.setPassword(store.serviceName(), QStringLiteral("222"), QStringLiteral("kc-two"));
    // Row 2 has sameasdownload 1, so this entry must never be queried, which the contains check
    // below proves.
    keychain.setPassword(store.serviceName(), QStringLiteral("up222"), QStringLiteral("never-read"));

    const QList<NNTPServerObjectPtr> loaded = store.loadAllNNTPServers();
    ASSERT_EQ(aliases(loaded), QStringList({"One", "Two", "NoItem"}));
    EXPECT_EQ(loaded[0]->password(), QStringLiteral("kc-one"));
    EXPECT_EQ(loaded[0]->upPassword(), QStringLiteral("kc-up-one"));
    EXPECT_EQ(loaded[1]->password(), QStringLiteral("kc-two"));
    EXPECT_EQ(loaded[1]->upPassword(), QStringLiteral("kc-two")) << "same as download";
    // Row 3 has no keychain item, so its password loads empty while the conversion still goes on.
    EXPECT_EQ(loaded[2]->password(), QString());
    EXPECT_FALSE(keychain.queries().contains(store.serviceName() + QStringLiteral("/up222")));
    EXPECT_EQ(column("SELECT version FROM dbinfo"), QStringList({"102"}));

    // The passwords now live in the file.
    const QList<NNTPServerObjectPtr> again = DBNNTPServers().loadAllNNTPServers();
    // A store without the keychain, so the passwords can only come from the converted file.
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again[0]->password(), QStringLiteral("kc-one"));
    EXPECT_EQ(again[0]->upPassword(), QStringLiteral("kc-up-one"));
}

TEST_F(ServerStore, WithoutAKeychainVersion100ConvertsWithEmptyPasswords)
{
    sql({QString::fromLatin1(kCreate100), QStringLiteral("CREATE TABLE dbinfo (version INTEGER)"),
         QStringLiteral("INSERT INTO dbinfo (version) VALUES (100)"),
         QStringLiteral(
             "INSERT INTO servers VALUES (1, '111', 'u1', 'one.example', 'One', 0, 119, 4, 0, 1, 1, "
             "'', 1, 1, 0, 'up1', 'up.example', 0, 119, 1)")});
    // The default store has no keychain; the conversion still completes and is logged as
    // successful.
    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(aliases(loaded), QStringList({"One"}));
    EXPECT_EQ(loaded[0]->password(), QString());
    EXPECT_EQ(loaded[0]->upPassword(), QString());
    // Non-password fields survive the conversion unchanged.
    EXPECT_EQ(loaded[0]->upAddress(), QStringLiteral("up.example"));
    EXPECT_EQ(log.linesContaining("nntpservers.db successfully coverted from v100 to v102").size(), 1);
}

TEST_F(ServerStore, RowsOfAnotherShapeAreDroppedAndTheConversionFails)
{
    sql({QString::fromLatin1(kCreate100), QStringLiteral("CREATE TABLE dbinfo (version INTEGER)"),
         QStringLiteral("INSERT INTO dbinfo (version) VALUES (100)"),
         QStringLiteral(
             "INSERT INTO servers VALUES (1, '111', 'u1', 'one.example', 'One', 0, 119, 4, 0, 1, 1, "
             "'', 1, 1, 0, 'up1', 'up.example', 0, 119, 1)"),
         QStringLiteral("ALTER TABLE servers ADD COLUMN extra TEXT"),
         QStringLiteral("INSERT INTO servers (ID, serverID, alias) VALUES (2, '222', 'Two')")});
    // Every row now has 21 columns: none is of the version-100 shape, each is
    // dropped with a line, and the conversion is logged as failed.
    EXPECT_TRUE(DBNNTPServers().loadAllNNTPServers().isEmpty());
    // One line for each of the two rows.
    EXPECT_EQ(log.linesContaining("NNTPServers database record is not compatible with app version.").size(),
              2);
    EXPECT_EQ(log.linesContaining("Error while converting: nntpservers.db from v100 to v102").size(), 1);
    // The version row reads 102 even though the conversion was logged as failed.
    EXPECT_EQ(column("SELECT version FROM dbinfo"), QStringList({"102"}));
}

TEST_F(ServerStore, AVersionTableWithoutARowLeavesTheStoreAsItIs)
{
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers({server("A", "1", "pw")}));
    // Leaves the dbinfo table in place but removes its only row.
    sql({QStringLiteral("DELETE FROM dbinfo")});
    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(aliases(loaded), QStringList({"A"}));
    // With no version row, the store neither converts nor writes a version, yet still reads the
    // servers.
    EXPECT_TRUE(column("SELECT version FROM dbinfo").isEmpty());
    EXPECT_TRUE(log.linesContaining("Converting database").isEmpty());
}

TEST_F(ServerStore, APasswordThatCannotBeStoredKeepsThePreviousList)
{
    const QList<NNTPServerObjectPtr> old = {server("A", "1", "pw-a"), server("B", "2", "pw-b")};
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers(old));
    const QList<NNTPServerObjectPtr> fresh = {server("C", "3", "ok"),
                                              server("D", "4", QStringLiteral("пароль"))};
    EXPECT_FALSE(DBNNTPServers().saveAllNNTPServers(fresh));
    const QList<NNTPServerObjectPtr> loaded = DBNNTPServers().loadAllNNTPServers();
    EXPECT_EQ(aliases(loaded), QStringList({"A", "B"}));
    // value(1) gives a null pointer when fewer than two servers load, so the check fails instead
    // of dereferencing.
    EXPECT_EQ(loaded.value(1) ? loaded[1]->password() : QString(), QStringLiteral("pw-b"));
    EXPECT_EQ(log.linesContaining("Unable to store the password of news server D").size(), 1);
}

TEST_F(ServerStore, ALockedFileFailsTheSaveAndKeepsThePreviousList)
{
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers({server("A", "1", "pw")}));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &other), SQLITE_OK);
    // The exclusive transaction holds the file's lock, so every write of the store's save is
    // refused.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(DBNNTPServers().saveAllNNTPServers({server("B", "2", "pw"), server("C", "3", "pw")}));
    // Rolled back and closed before the load, since the exclusive lock would keep a reader out
    // too.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(aliases(DBNNTPServers().loadAllNNTPServers()), QStringList({"A"}));
}

// The writer dies after half of the new rows went into the file: the next
// start finds the previous list, once.
TEST_F(ServerStore, ACrashInTheMiddleOfASaveLeavesThePreviousList)
{
    QList<NNTPServerObjectPtr> old;
    for (int i = 0; i < 3; ++i)
        old.append(server(QStringLiteral("Old%1").arg(i), QString::number(100 + i), QStringLiteral("pw")));
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers(old));

    // The save runs in a child process so that it can die mid-write while the parent lives on to
    // inspect the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QList<NNTPServerObjectPtr> fresh;
        for (int i = 0; i < 400; ++i)
            fresh.append(server(QStringLiteral("New%1").arg(i), QString::number(1000 + i),
                                QString(2000, QLatin1Char('x'))));
        InterruptedStore store;
        // The child stops before row 300 of the 400, inside the save.
        store.exitAtRow = 300;
        // The write never returns: the child ends inside it.
        (void)store.saveAllNNTPServers(fresh);
        // Reached only if the save returns without hitting the hook; exit code 1 then fails the
        // parent's check for 42.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42);
    // The leftover rollback journal shows the child died inside a write transaction; SQLite rolls
    // it back on the next open.
    EXPECT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-journal")));

    // The rollback on open restores the three old rows; none of the new ones remain.
    EXPECT_EQ(aliases(DBNNTPServers().loadAllNNTPServers()), QStringList({"Old0", "Old1", "Old2"}));
    EXPECT_EQ(column("SELECT version FROM dbinfo"), QStringList({"102"}));
}

TEST_F(ServerStore, RepeatedSavesNeverDoubleRowsOrVersionRows)
{
    // A file left with a second version row by an older program.
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers({server("A", "1", "pw")}));
    // Adds a second version row, as an older program left behind.
    sql({QStringLiteral("INSERT INTO dbinfo (version) VALUES (102)")});
    const QList<NNTPServerObjectPtr> list = {server("A", "1", "pw"), server("B", "2", "pw")};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers(list));
    EXPECT_EQ(aliases(DBNNTPServers().loadAllNNTPServers()), QStringList({"A", "B"}));
    // The saves replace the rows: after three saves of two servers the IDs are still 1 and 2.
    EXPECT_EQ(column("SELECT ID FROM servers ORDER BY ID"), QStringList({"1", "2"}));
    // Only one version row remains after saving, so the planted duplicate is gone.
    EXPECT_EQ(column("SELECT version FROM dbinfo"), QStringList({"102"}));
}

TEST_F(ServerStore, ColourTextIsTheSameInEveryLocale)
{
    // German formatting uses a decimal comma; the colour text must still use dots.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QColor c = QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.75f);
    EXPECT_EQ(DBNNTPServers::convertColorToString(c), QStringLiteral("0.500 0.250 1.000 0.750"));
    EXPECT_EQ(DBNNTPServers::convertStringToColor(QStringLiteral("0.500 0.250 1.000 0.750")), c);
    auto s = server("A", "1", "pw");
    s->setColor(c);
    ASSERT_TRUE(DBNNTPServers().saveAllNNTPServers({s}));
    EXPECT_EQ(column("SELECT color FROM servers"), QStringList({"0.500 0.250 1.000 0.750"}));
    // Restores the default locale so that later tests in the same process read numbers as before.
    QLocale::setDefault(QLocale::c());

    // An invalid QColor writes as opaque black.
    EXPECT_EQ(DBNNTPServers::convertColorToString(QColor()), QStringLiteral("0.000 0.000 0.000 1.000"));
    // Missing parts default: "1 0.5" gives red 1, green 0.5, blue 0 and alpha 1.
    EXPECT_EQ(DBNNTPServers::convertStringToColor(QStringLiteral("1 0.5")), QColor::fromRgbF(1, 0.5f, 0, 1));
    // Text that does not parse reads as opaque black.
    EXPECT_EQ(DBNNTPServers::convertStringToColor(QStringLiteral("junk")), QColor::fromRgbF(0, 0, 0, 1));
}

TEST_F(ServerStore, ListComparison)
{
    // n default objects, so that only the field a case changes differs.
    const auto list = [](int n) {
        QList<NNTPServerObjectPtr> out;
        for (int i = 0; i < n; ++i)
            out.append(NNTPServerObject::create());
        return out;
    };
    const auto copies = [](const QList<NNTPServerObjectPtr>& in) {
        QList<NNTPServerObjectPtr> out;
        for (const auto& s : in)
            out.append(s->copy());
        return out;
    };
    // Two empty lists already count as a server change, as do lists of different lengths.
    EXPECT_TRUE(DBNNTPServers::compareOldNNTPServersArray({}, {}).server);
    EXPECT_TRUE(DBNNTPServers::compareOldNNTPServersArray(list(1), list(2)).server);

    const QList<NNTPServerObjectPtr> now = list(3);
    // One changed field and the change flags the comparison must report for it.
    struct Case
    {
        const char* name;
        std::function<void(NNTPServerObject&)> change;
        bool server;
        bool color;
    };
    // showStats, upServerID, authFailed and row are changes that raise neither flag.
    const Case cases[] = {
        {"nothing", [](NNTPServerObject&) {}, false, false},
        {"alias", [](NNTPServerObject& s) { s.setAlias("x"); }, true, false},
        {"password", [](NNTPServerObject& s) { s.setPassword("x"); }, true, false},
        {"upPort", [](NNTPServerObject& s) { s.setUpPort(1); }, true, false},
        {"upRequiresLogin", [](NNTPServerObject& s) { s.setUpRequiresLogin(false); }, true, false},
        {"colour", [](NNTPServerObject& s) { s.setColor(Qt::red); }, false, true},
        {"showStats", [](NNTPServerObject& s) { s.setShowStats(0); }, false, false},
        {"upServerID", [](NNTPServerObject& s) { s.setUpServerID("1"); }, false, false},
        {"authFailed", [](NNTPServerObject& s) { s.setAuthFailed(true); }, false, false},
        {"row", [](NNTPServerObject& s) { s.setRow(9); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // old is copied from now before this case's change, so changes from earlier cases are in
        // both lists and only the current change differs.
        const QList<NNTPServerObjectPtr> old = copies(now);
        c.change(*now[2]);
        const NNTPServerListChanges changes = DBNNTPServers::compareOldNNTPServersArray(old, now);
        EXPECT_EQ(changes.server, c.server);
        EXPECT_EQ(changes.color, c.color);
        // In every case each copy's connectionID differs from its source's.
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(old[i]->connectionID(), now[i]->connectionID());
    }
}
