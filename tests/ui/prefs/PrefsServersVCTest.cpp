// The news-server page of the settings window, offscreen, on the engine's
// own server list and statistics store.

#include "ui/prefs/PrefsServersVC.h"
#include "ui/nntp/ServerTestWC.h"
#include "ui/prefs/NewsServersTableModel.h"
#include "ui/prefs/PrefsUploadSettingsWC.h"
#include "ui/prefs/TableViewNewsServers.h"

#include "engine/EngineControllers.h"
#include "nntp/NNTPServersController.h"
#include "nntp/NntpTlsConfiguration.h"
#include "stats/DBStatsUsage.h"
#include "stats/StatsUsageObject.h"

#include "support/EventLoop.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace {

class ServersPage : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the temporary home and the dialog answerer exist
    // before the engine.
    TempHome home;
    ScriptedDialogAnswerer dialogs;
    EngineControllers engine;

    // Controllers are initialised per test, so servers() and makePage() are usable only after
    // SetUp.
    void SetUp() override { engine.initControllers(); }

    NNTPServersController& servers() { return *engine.nntpServersController(); }

    // Servers "S0" to "S<n-1>", in that order.
    void addServers(int n)
    {
        for (int i = 0; i < n; ++i)
            servers().createNewNNTPServer()->setAlias(QStringLiteral("S%1").arg(i));
    }

    QStringList aliases()
    {
        QStringList out;
        for (const NNTPServerObjectPtr& s : servers().arrayNNTPServers())
            out << s->alias();
        return out;
    }

    // The page is sized to its hint and shown, so the enabled states and the key and mouse events
    // in the tests act on a visible widget. The caller owns the page through the returned pointer.
    std::unique_ptr<PrefsServersVC> makePage()
    {
        auto page = std::make_unique<PrefsServersVC>(PrefsContext::fromEngine(engine));
        page->resize(page->sizeHint());
        page->show();
        return page;
    }

    // Finds a control by its objectName. A missing control records a failure but returns null, so
    // callers that dereference it assert first.
    template <class T>
    static T* control(const QWidget& page, const char* name)
    {
        T* found = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Ctrl+A then Delete clears the current contents, so the typed text replaces the old value in
    // a line edit or spin box instead of being appended to it.
    static void typeInto(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // The serverids of the stored statistics rows, sorted.
    static QStringList statisticsServerIDs()
    {
        QStringList ids;
        // The period 0 to 10000000 covers the date 19000 that storeStatistics writes. Column 2 of
        // each row is read as the server id.
        for (const QStringList& row : DBStatsUsage().collectDataForPeriod(0, 10000000))
            ids << row.value(2);
        ids.sort();
        return ids;
    }

    static void storeStatistics(const QStringList& serverIDs)
    {
        QList<StatsUsageObject> records;
        for (const QString& id : serverIDs) {
            // Each id gets one Stored record of 1000 bytes on date 19000.
            StatsUsageObject r;
            r.type = StatsUsageObject::Stored;
            r.serverID = id;
            r.date = 19000;
            r.bytes = 1000;
            records << r;
        }
        // A failing ASSERT here returns only from this helper. The calling test keeps running.
        ASSERT_TRUE(DBStatsUsage().writeStatsToDB(records));
    }
};

} // namespace

TEST_F(ServersPage, AnEmptyListGetsOneSelectedServer)
{
    ASSERT_TRUE(servers().arrayNNTPServers().isEmpty());
    const auto page = makePage();
    // Building the page on an empty list creates exactly one server.
    ASSERT_EQ(servers().arrayNNTPServers().size(), 1);
    EXPECT_EQ(page->selectedServer(), servers().arrayNNTPServers().first());
    EXPECT_EQ(page->tableviewNewsServers()->selectedRows(), QList<int>({0}));
    EXPECT_TRUE(control<QWidget>(*page, "serverEditor")->isEnabled());
    // A new server is shown in the statistics, in a colour of its own.
    EXPECT_EQ(page->selectedServer()->showStats(), 1);
    EXPECT_TRUE(control<QCheckBox>(*page, "showStats")->isChecked());
}

TEST_F(ServersPage, TheEditorChangesTheSelectedServerThroughControlsNamedAfterItsFields)
{
    addServers(2);
    const auto page = makePage();
    page->tableviewNewsServers()->selectRow(1);
    const NNTPServerObjectPtr s = servers().arrayNNTPServers().at(1);
    // The flag is set on the object, then row 0 and row 1 are selected in turn. The editor
    // therefore shows this server with login on before the cases run.
    s->setRequiresLogin(true);
    page->tableviewNewsServers()->selectRow(0);
    page->tableviewNewsServers()->selectRow(1);

    // field is the control's objectName. edit drives that control the way a user would, and holds
    // checks the server object afterwards.
    struct Case
    {
        const char* field;
        std::function<void(QWidget*)> edit;
        std::function<bool()> holds;
    };
    // type takes a literal and returns a closure that types it. The closure keeps only the pointer
    // to the literal text.
    const auto type = [](const char* text) { return [text](QWidget* w) { typeInto(w, QString::fromUtf8(text)); }; };
    // click assumes the named control is a button. The boolean fields below are checkboxes.
    const auto click = [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); };
    const Case cases[] = {
        {"alias", type("Fast News"), [&] { return s->alias() == "Fast News"; }},
        // A space cannot be typed into an address: it would never connect.
        {"address", type("news .example.org"), [&] { return s->address() == "news.example.org"; }},
        {"port", type("8119"), [&] { return s->port() == 8119; }},
        {"username", type("ann"), [&] { return s->username() == "ann"; }},
        {"password", type("s3cret!"), [&] { return s->password() == "s3cret!"; }},
        {"maxConnections", type("12"), [&] { return s->maxConnections() == 12; }},
        {"enabled", click, [&] { return !s->enabled(); }},
        {"isbackupServerOnly", click, [&] { return s->isbackupServerOnly(); }},
        {"showStats", click, [&] { return s->showStats() == 0; }},
        {"requiresLogin", click, [&] { return !s->requiresLogin(); }},
    };
    // The cases run in array order. requiresLogin is clicked last, which turns login off before
    // the username check that follows the loop.
    for (const Case& c : cases) {
        QWidget* w = control<QWidget>(*page, c.field);
        ASSERT_NE(w, nullptr);
        c.edit(w);
        EXPECT_TRUE(c.holds()) << c.field;
    }
    // Without a login the login fields are not offered.
    EXPECT_FALSE(control<QLineEdit>(*page, "username")->isEnabled());
    // The other server kept its values.
    EXPECT_EQ(servers().arrayNNTPServers().at(0)->alias(), "S0");
    // Row 1 of the table model already shows the address without the typed space.
    EXPECT_EQ(page->tableviewNewsServers()->serversModel()->data(
                  page->tableviewNewsServers()->serversModel()->index(1, NewsServersTableModel::ColumnAddress),
                  Qt::DisplayRole),
              "news.example.org");

    // The colour is set through the page method and not through a colour dialog.
    page->setSelectedServerColor(QColor(10, 20, 30));
    EXPECT_EQ(s->color(), QColor(10, 20, 30));
    EXPECT_NE(control<QPushButton>(*page, "color"), nullptr);
    for (const char* name : {"ssl"})
        EXPECT_NE(control<QCheckBox>(*page, name), nullptr);
}

TEST_F(ServersPage, TlsSetsTheStandardPortOverATypedOne)
{
    addServers(1);
    const auto page = makePage();
    const NNTPServerObjectPtr s = page->selectedServer();
    QSpinBox* port = control<QSpinBox>(*page, "port");
    QCheckBox* ssl = control<QCheckBox>(*page, "ssl");
    // The ssl box toggles on each click, so TLS goes on, off, then on again. Example: 4563 typed
    // with TLS being switched off ends on port 119. In every case the typed port is replaced.
    const struct
    {
        int typed;
        int expected;
        bool tls;
    } cases[] = {{8119, 563, true}, {4563, 119, false}, {443, 563, true}};
    for (const auto& c : cases) {
        typeInto(port, QString::number(c.typed));
        ASSERT_EQ(s->port(), c.typed);
        ssl->click();
        EXPECT_EQ(s->ssl(), c.tls);
        EXPECT_EQ(s->port(), c.expected) << c.typed;
        EXPECT_EQ(port->value(), c.expected);
    }
}

// Worked case: dragging rows 4 and 5 (S4, S5) onto row 1 takes them out and puts them together
// above S1. That gives S0 S4 S5 S1 S2 S3, with row 1 selected. A drop on row 6, past the end, or
// of row 0 onto itself leaves the order as it was.
TEST_F(ServersPage, DraggedRowsLandAsOneBlockAboveTheDropRow)
{
    const struct
    {
        QList<int> dragged;
        int dropRow;
        QString order;
        int selected;
    } cases[] = {
        {{0, 2}, 5, "S1 S3 S4 S0 S2 S5", 4},
        {{4, 5}, 1, "S0 S4 S5 S1 S2 S3", 1},
        {{1, 4}, 3, "S0 S2 S1 S4 S3 S5", 2},
        {{5}, 6, "S0 S1 S2 S3 S4 S5", 5},
        {{0}, 0, "S0 S1 S2 S3 S4 S5", 0},
    };
    for (const auto& c : cases) {
        // The list is emptied and refilled for each case, and a new page is built, so every case
        // starts from S0 to S5.
        servers().mutableArrayNNTPServers().clear();
        addServers(6);
        const auto page = makePage();
        TableViewNewsServers* table = page->tableviewNewsServers();
        table->beginDrag(c.dragged);
        EXPECT_EQ(table->draggedObjects().size(), c.dragged.size());
        EXPECT_TRUE(table->acceptDrop(c.dropRow));
        table->endDrag();
        EXPECT_TRUE(table->draggedObjects().isEmpty());
        EXPECT_EQ(aliases().join(' '), c.order) << c.dropRow;
        EXPECT_EQ(table->selectedRow(), c.selected) << c.dropRow;
        // The table model must show the controller's new order row by row.
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(table->serversModel()->data(table->serversModel()->index(row, 0), Qt::DisplayRole).toString(),
                      aliases().at(row));
    }
}

TEST_F(ServersPage, CtrlUpAndDownMoveTheSelectedServer)
{
    addServers(3);
    const auto page = makePage();
    TableViewNewsServers* table = page->tableviewNewsServers();
    table->setFocus();
    // The cases share one page and one list, so each starts from the order the previous case left.
    // Example: from S0 S1 S2, Ctrl+Up on row 2 gives S0 S2 S1. Ctrl+Up on row 1 then gives S2 S0
    // S1.
    const struct
    {
        int selected;
        Qt::Key key;
        QString order;
        int selectedAfter;
    } cases[] = {
        {2, Qt::Key_Up, "S0 S2 S1", 1},
        {1, Qt::Key_Up, "S2 S0 S1", 0},
        {0, Qt::Key_Up, "S2 S0 S1", 0}, // already at the top
        {0, Qt::Key_Down, "S0 S2 S1", 1},
        {2, Qt::Key_Down, "S0 S2 S1", 2}, // already at the bottom
    };
    for (const auto& c : cases) {
        table->selectRow(c.selected);
        QTest::keyClick(table, c.key, Qt::ControlModifier);
        EXPECT_EQ(aliases().join(' '), c.order) << c.selected << " " << c.key;
        EXPECT_EQ(table->selectedRow(), c.selectedAfter);
    }
}

TEST_F(ServersPage, DropsFromElsewhereAreRefused)
{
    addServers(3);
    const auto page = makePage();
    TableViewNewsServers* table = page->tableviewNewsServers();
    // Nothing dragged from this table: nothing to drop.
    EXPECT_FALSE(table->acceptDrop(1));

    QMimeData mime;
    // The payload carries the table's own drag type. The drag was still not started by this table,
    // so both events must be refused.
    mime.setData(QString::fromLatin1(TableViewNewsServers::kDragType), QByteArray("\0\0\0\1", 4));
    const QPoint inside = table->visualRect(table->serversModel()->index(1, 0)).center();
    QDragEnterEvent enter(inside, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted()) << "a drag of another source";
    QDropEvent drop(QPointF(inside), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(aliases().join(' '), "S0 S1 S2");
}

TEST_F(ServersPage, RemovingAsksAndTakesTheServersWithTheirStatistics)
{
    // The cases cover No (nothing removed) and Yes with one row, the last row, two rows and every
    // row. When every row goes, the selection becomes -1.
    const struct
    {
        QList<int> selected;
        long answer;
        QString left;
        int selectedAfter;
    } cases[] = {
        {{1}, DialogBoxes::kSecondButton, "S0 S1 S2", 1}, // No
        {{1}, DialogBoxes::kFirstButton, "S0 S2", 1},
        {{2}, DialogBoxes::kFirstButton, "S0 S1", 1}, // the last row: the new last
        {{0, 2}, DialogBoxes::kFirstButton, "S1", 0},
        {{0, 1, 2}, DialogBoxes::kFirstButton, "", -1},
    };
    for (const auto& c : cases) {
        servers().mutableArrayNNTPServers().clear();
        ASSERT_TRUE(DBStatsUsage().clearDatabase());
        // The list and the statistics store are reset for each case, so the expected ids come only
        // from this case's three servers.
        addServers(3);
        // S0 counts its uploads under its own id; S1 and S2 under a second
        // id of their own.
        const QList<NNTPServerObjectPtr> list = servers().arrayNNTPServers();
        // S0's upload id is made equal to its download id, and removeDuplicates then collapses it.
        // S0 adds one id, while S1 and S2 add two each.
        list[0]->setUpServerID(list[0]->serverID());
        QStringList all;
        for (const NNTPServerObjectPtr& s : list)
            all << s->serverID() << s->upServerID();
        all.removeDuplicates();
        storeStatistics(all);
        // Every server gets a trusted certificate, so the check at the end can show which trusts
        // are dropped on removal.
        for (const NNTPServerObjectPtr& s : list)
            NntpTlsConfiguration::trustCertificate(s->serverID(), TestCertificates::shared().serverCertificate());
        const auto page = makePage();
        TableViewNewsServers* table = page->tableviewNewsServers();
        // The current index is moved without selecting anything, and then all listed rows are
        // selected. The first listed row is the current one, and it is the server the question
        // names.
        table->clearSelection();
        table->selectionModel()->setCurrentIndex(table->serversModel()->index(c.selected.first(), 0),
                                                 QItemSelectionModel::NoUpdate);
        for (int row : c.selected)
            table->selectionModel()->select(table->serversModel()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The count is taken before the click, so the check below sees exactly one new question.
        const qsizetype asked = dialogs.asked().size();
        dialogs.script({c.answer});
        control<QPushButton>(*page, "removeNNTPServer")->click();
        ASSERT_EQ(dialogs.asked().size(), asked + 1);
        const DialogRequest question = dialogs.asked().last();
        // The question names the server the user last chose.
        EXPECT_EQ(question.title, QStringLiteral("Delete S%1 from the list?").arg(c.selected.first()));
        EXPECT_EQ(question.info, "This also removes the historical download data from the statistics.");
        EXPECT_EQ(question.activeButton, 1);
        EXPECT_EQ(aliases().join(' '), c.left);
        EXPECT_EQ(table->selectedRow(), c.selectedAfter);
        // What the question promised: the statistics of the removed servers,
        // under both their ids, are gone; the others' stay.
        QStringList kept;
        // The expected ids are rebuilt from the servers still listed. After a No answer, every
        // stored id must remain.
        for (const NNTPServerObjectPtr& s : servers().arrayNNTPServers())
            kept << s->serverID() << s->upServerID();
        kept.removeDuplicates();
        kept.sort();
        EXPECT_EQ(statisticsServerIDs(), kept) << c.left.toStdString();
        // And a certificate trusted for a removed server is forgotten.
        for (const NNTPServerObjectPtr& s : list)
            EXPECT_EQ(NntpTlsConfiguration::isTrusted(s->serverID(), TestCertificates::shared().serverCertificate()),
                      servers().arrayNNTPServers().contains(s))
                << s->alias().toStdString();
    }
}

// S0 has statistics under both of its ids and S1 under one. Deleting S0's history must leave only
// S1's row, and it must keep both servers.
TEST_F(ServersPage, DeletingStatisticsAsksWithNoAsDefault)
{
    addServers(2);
    const QList<NNTPServerObjectPtr> list = servers().arrayNNTPServers();
    storeStatistics({list[0]->serverID(), list[0]->upServerID(), list[1]->serverID()});
    const auto page = makePage();
    page->tableviewNewsServers()->selectRow(0);
    // The first click is answered with the second button and changes nothing. The second click is
    // answered with the first button and deletes.
    dialogs.script({DialogBoxes::kSecondButton, DialogBoxes::kFirstButton});
    QPushButton* button = control<QPushButton>(*page, "resetStatisticsForNNTPServer");
    button->click();
    EXPECT_EQ(statisticsServerIDs().size(), 3);
    button->click();
    ASSERT_EQ(dialogs.asked().size(), 2);
    EXPECT_EQ(dialogs.asked().last().title, "Delete all historical data for S0?");
    EXPECT_EQ(dialogs.asked().last().info, "This data will no longer be available in the statistics.");
    EXPECT_EQ(dialogs.asked().last().activeButton, 2);
    EXPECT_EQ(statisticsServerIDs(), QStringList({list[1]->serverID()}));
    EXPECT_EQ(aliases().join(' '), "S0 S1");
}

TEST_F(ServersPage, TheUploadSheetCopiesTheDownloadSide)
{
    addServers(1);
    const NNTPServerObjectPtr s = servers().arrayNNTPServers().first();
    s->setAddress("news.example.org");
    s->setPort(563);
    s->setSsl(true);
    s->setRequiresLogin(true);
    s->setUsername("ann");
    s->setPassword("pw");
    // The upload side is marked as the download server but holds a stale address and port. Opening
    // the sheet must replace them with the download values.
    s->setUploadIsDownloadServer(true);
    s->setUpAddress("old.example.org");
    s->setUpPort(119);
    const auto page = makePage();
    control<QPushButton>(*page, "openUploadSettingsWindow")->click();
    PrefsUploadSettingsWC* sheet = page->prefsUploadSettingsWC();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The sheet is window-modal over the page.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->headerTitleTextfield()->text(), "Upload server settings for S0");

    const auto expectCopied = [&](const char* when) {
        EXPECT_EQ(s->upAddress(), "news.example.org") << when;
        EXPECT_EQ(s->upPort(), 563) << when;
        EXPECT_TRUE(s->upSSL()) << when;
        EXPECT_TRUE(s->upRequiresLogin()) << when;
        EXPECT_EQ(s->upUsername(), "ann") << when;
        EXPECT_EQ(s->upPassword(), "pw") << when;
        EXPECT_EQ(control<QLineEdit>(*sheet, "upAddress")->text(), "news.example.org") << when;
        EXPECT_EQ(control<QSpinBox>(*sheet, "upPort")->value(), 563) << when;
        EXPECT_FALSE(control<QLineEdit>(*sheet, "upAddress")->isEnabled()) << when;
    };
    expectCopied("on opening");

    // A separate upload server: its own fields, and TLS sets its port.
    QCheckBox* same = control<QCheckBox>(*sheet, "uploadIsDownloadServer");
    // Unticking the box makes the upload fields the server's own. Typed values then go to the up
    // fields only.
    same->click();
    EXPECT_FALSE(s->uploadIsDownloadServer());
    typeInto(control<QLineEdit>(*sheet, "upAddress"), "post.example.org");
    EXPECT_EQ(s->upAddress(), "post.example.org");
    // The up fields still hold the copied TLS setting, so this click turns TLS off and moves the
    // upload port to 119.
    control<QCheckBox>(*sheet, "upSSL")->click();
    EXPECT_EQ(s->upPort(), 119);
    EXPECT_FALSE(s->upSSL());
    EXPECT_EQ(s->address(), "news.example.org") << "the download side stays";

    // Ticking the box again copies the download side back over the typed upload values.
    same->click();
    expectCopied("on clicking the box again");
    control<QPushButton>(*sheet, "btnClose")->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ServersPage, ScreenshotOfTheUploadSheet)
{
    addServers(1);
    const NNTPServerObjectPtr s = servers().arrayNNTPServers().first();
    s->setAlias("Fast News");
    s->setAddress("news.fastnews.example");
    s->setUploadIsDownloadServer(false);
    s->setUpAddress("post.fastnews.example");
    s->setUpPort(563);
    s->setUpSSL(true);
    s->setUpUsername("ann.example");
    s->setUpPassword("password");
    QWidget window;
    window.resize(760, 460);
    // The page is a child of window, which deletes it. It is sized to the 760 by 460 window so the
    // sheet opens over a full-size page.
    auto* page = new PrefsServersVC(PrefsContext::fromEngine(engine), &window);
    page->resize(window.size());
    window.show();
    control<QPushButton>(*page, "openUploadSettingsWindow")->click();
    PrefsUploadSettingsWC* sheet = page->prefsUploadSettingsWC();
    ASSERT_NE(sheet, nullptr);
    // Events are processed so the sheet has laid out before its width is compared with its minimum
    // size hint.
    spinEventLoop(50);
    EXPECT_GE(sheet->width(), sheet->minimumSizeHint().width());
    // BINORAMA_SCREENSHOT holds a full file path here. It is not a directory as in the screenshot
    // test.
    if (const QByteArray out = qgetenv("BINORAMA_SCREENSHOT"); !out.isEmpty()) {
        EXPECT_TRUE(sheet->grab().save(QString::fromLocal8Bit(out)));
    }
    sheet->closeWindow();
}
