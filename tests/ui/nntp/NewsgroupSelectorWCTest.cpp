// The newsgroup chooser offscreen: the stored list, the question for an empty
// store, the filter, the hand-over to the compose window, the clipboard and
// the download sheet, with a queue that only records its jobs.

#include "controls/TVLTextField.h"
#include "nntp/DBNewsgroups.h"
#include "platform/NotificationHub.h"
#include "queue/model/Queue.h"
#include "ui/nntp/NewsGroupSelectorDelegate.h"
#include "ui/nntp/NewsgroupSelectorWC.h"
#include "ui/nntp/RefreshGroupsWC.h"

#include "support/EventLoop.h"
#include "support/FakeNewsgroupListQueue.h"
#include "support/NewsgroupItemPrinting.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace {

constexpr long kYes = 1000;
constexpr long kNo = 1001;

// Records each hand-over as one entry, so a test can count how many times the window chose and
// compare the items of each choice in order.
class ComposeWindow : public NewsGroupSelectorDelegate
{
public:
    void addNewsgroup(const QList<NewsgroupSelectorItem>& items) override { handed.append(items); }
    QList<QList<NewsgroupSelectorItem>> handed;
};

// Builds an item as the window lists it; items handed over to compose come back with the checked
// flag set, so tests pass true for those.
NewsgroupSelectorItem group(const char* name, qint64 count, bool checked = false)
{
    return {QString::fromLatin1(name), count, checked};
}

// Members are built in declaration order, so the temporary home exists before the window. The
// answerer and the queue also exist before the window, which uses both as soon as it is shown.
class NewsgroupSelector : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedDialogAnswerer answers;
    FakeNewsgroupListQueue queue;
    ComposeWindow compose;
    NewsgroupSelectorWC wc;

    // All wiring happens before any show, because showing is what loads the list or asks the
    // question.
    void SetUp() override
    {
        wc.setDelegate(&compose);
        wc.setQueueController(&queue);
        wc.setServerID(QStringLiteral("3"));
    }

    // Writes through a fresh DBNewsgroups before open(), so the window finds the rows when it is
    // shown.
    void storeList(const QList<NewsgroupSelectorItem>& items) { ASSERT_TRUE(DBNewsgroups().saveAll(items)); }

    // Shows the window and waits for the stored list (or the question).
    void open()
    {
        wc.show();
        // 50 ms is enough for the load or the question queued by show() to run before the test
        // looks.
        spinEventLoop(50);
    }

    // Rows are rows of the window's proxy model, so they count positions after filtering, not
    // positions in kStored.
    void selectRows(const QList<int>& viewRows)
    {
        QItemSelectionModel* selection = wc.tableViewNewsgroups()->selectionModel();
        for (int row : viewRows)
            selection->select(wc.arrayControllerNewsGroups()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Reads column 0 of the proxy, so the names reflect the current filter and the order the view
    // shows.
    QStringList shownNames() const
    {
        QStringList names;
        const QAbstractItemModel* view = wc.arrayControllerNewsGroups();
        for (int row = 0; row < view->rowCount(); ++row)
            names.append(view->index(row, 0).data().toString());
        return names;
    }

    // The key event goes straight to the table view, so no focus or real keyboard is needed
    // offscreen.
    void pressCopy()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QApplication::sendEvent(wc.tableViewNewsgroups(), &press);
    }
};

// The counts differ so rows can be told apart. The view keeps this order: row 3 is comp.lang.c and
// row 4 is sounds.mp3.
const QList<NewsgroupSelectorItem> kStored = {
    group("alt.binaries.boneless", 120),    group("alt.binaries.multimedia", 40),
    group("alt.binaries.pictures", 7),      group("comp.lang.c", 0),
    group("alt.binaries.sounds.mp3", 1900),
};

} // namespace

TEST_F(NewsgroupSelector, TheStoredListIsShownWithoutAQuestion)
{
    storeList(kStored);
    open();
    // With a non-empty store no dialog is asked, and a null sheet means no download was started.
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_EQ(wc.arrayNewsgroups().size(), kStored.size());
    EXPECT_EQ(shownNames().first(), QStringLiteral("alt.binaries.boneless"));
    EXPECT_EQ(wc.refreshGroupsWC(), nullptr);
}

TEST_F(NewsgroupSelector, AnEmptyStoreAsksAndNoLeavesTheTableEmpty)
{
    // The one scripted answer is No. A second question would find no answer, so the size check
    // also proves the window asks once.
    answers.script({kNo});
    open();
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked().first().title, QStringLiteral("Your newsgroups list is empty."));
    EXPECT_EQ(answers.asked().first().info, QStringLiteral("Would you like to update the list?"));
    EXPECT_EQ(answers.asked().first().activeButton, 1) << "yes is the default";
    EXPECT_TRUE(wc.arrayNewsgroups().isEmpty());
    EXPECT_EQ(wc.refreshGroupsWC(), nullptr);
    // No answer of yes means the fake queue never received a call.
    EXPECT_TRUE(queue.calls().isEmpty());
}

TEST_F(NewsgroupSelector, AnEmptyStoreAnsweredYesOpensTheDownloadSheet)
{
    // Yes must both show the sheet and queue one listing job for the window's server "3".
    answers.script({kYes});
    open();
    ASSERT_NE(wc.refreshGroupsWC(), nullptr);
    EXPECT_TRUE(wc.refreshGroupsWC()->isVisible());
    ASSERT_EQ(queue.queued().size(), 1);
    EXPECT_EQ(queue.queued().first()->serverID(), QStringLiteral("3"));
    EXPECT_EQ(wc.refreshGroupsWC()->statusArray(),
              QStringList({QStringLiteral("Newsgroups listing queued for download")}));
}

// The filter matches the group name anywhere, in any case; what is handed
// over is the selection among the rows that pass it.
TEST_F(NewsgroupSelector, TheFilterNarrowsTheRowsAndTheSelectionFollowsIt)
{
    storeList(kStored);
    open();
    const struct
    {
        const char* filter;
        QStringList names;
    } cases[] = {
        {"",
         {"alt.binaries.boneless", "alt.binaries.multimedia", "alt.binaries.pictures", "comp.lang.c",
          "alt.binaries.sounds.mp3"}},
        {"BINARIES.",
         {"alt.binaries.boneless", "alt.binaries.multimedia", "alt.binaries.pictures",
          "alt.binaries.sounds.mp3"}},
        {"mp3", {"alt.binaries.sounds.mp3"}},
        {"lang", {"comp.lang.c"}},
        {"nothing.like.this", {}},
    };
    // "BINARIES." matches in any case and with its dot, which leaves out comp.lang.c; an unmatched
    // filter gives an empty view.
    for (const auto& c : cases) {
        wc.filterField()->setStringValue(QString::fromLatin1(c.filter));
        EXPECT_EQ(shownNames(), c.names) << c.filter;
    }

    // Select everything, then narrow: only the rows still shown are chosen.
    wc.filterField()->setStringValue(QString());
    // selectAll before narrowing checks that rows hidden by the filter are not handed over even
    // though they were selected.
    wc.tableViewNewsgroups()->selectAll();
    wc.filterField()->setStringValue(QStringLiteral("multimedia"));
    // After the filter, view row 0 is alt.binaries.multimedia, the only row left.
    selectRows({0});
    wc.btnAddClicked();
    ASSERT_EQ(compose.handed.size(), 1);
    EXPECT_EQ(compose.handed.first(),
              QList<NewsgroupSelectorItem>({group("alt.binaries.multimedia", 40, true)}));
}

TEST_F(NewsgroupSelector, ChoosingHandsExactlyTheSelectedGroupsCheckedAndClearsTheSelection)
{
    storeList(kStored);
    open();
    // View rows 4, 0 and 2 are sounds.mp3, boneless and pictures; they are handed over in that
    // order, not in table order.
    selectRows({4, 0, 2});
    wc.btnAddClicked();
    const QList<NewsgroupSelectorItem> expected = {group("alt.binaries.sounds.mp3", 1900, true),
                                                   group("alt.binaries.boneless", 120, true),
                                                   group("alt.binaries.pictures", 7, true)};
    ASSERT_EQ(compose.handed.size(), 1);
    EXPECT_EQ(compose.handed.first(), expected) << "in selection order";
    EXPECT_EQ(wc.selectedGroups(), expected);
    // The selection is cleared after the hand-over, so the next choice starts from nothing.
    EXPECT_FALSE(wc.tableViewNewsgroups()->selectionModel()->hasSelection());
    EXPECT_TRUE(wc.isVisible()) << "the window stays open for more";

    // A double click on a row chooses again.
    selectRows({3});
    const QModelIndex row = wc.arrayControllerNewsGroups()->index(3, 0);
    // Emitting the view's signal stands in for a real double click; row 3 is comp.lang.c.
    emit wc.tableViewNewsgroups()->doubleClicked(row);
    ASSERT_EQ(compose.handed.size(), 2);
    EXPECT_EQ(compose.handed.last(), QList<NewsgroupSelectorItem>({group("comp.lang.c", 0, true)}));
}

TEST_F(NewsgroupSelector, CopyPutsOneLinePerSelectedRowOnTheClipboard)
{
    storeList(kStored);
    open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text on the clipboard shows whether a copy with no selection wrote anything.
    clipboard->setText(QStringLiteral("left alone"));

    pressCopy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("left alone")) << "no selection: nothing copied";

    selectRows({1, 3});
    pressCopy();
    // Rows 1 and 3 give one line each, name then a tab then count, each line ending in a newline,
    // including the last.
    EXPECT_EQ(clipboard->text(), QStringLiteral("alt.binaries.multimedia\t40\ncomp.lang.c\t0\n"));
}

TEST_F(NewsgroupSelector, ASheetRefreshReplacesTheShownAndTheStoredList)
{
    storeList(kStored);
    open();
    wc.buttonRefresh()->click();
    RefreshGroupsWC* sheet = wc.refreshGroupsWC();
    ASSERT_NE(sheet, nullptr);
    // The spy is made before the reply is fed in, so an emission during that call is not missed.
    QSignalSpy saved(&wc, &NewsgroupSelectorWC::newsgroupsSaved);
    // A LIST reply with two groups and the end line. Counts come out as the first number minus the
    // second: 10 - 1 = 9 and 3 - 1 = 2.
    sheet->newsgroupsReceived(QByteArray("zz.new 10 1 y\r\naa.first 3 1 y\r\n.\r\n"));
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 1; }));
    EXPECT_TRUE(saved.first().first().toBool());
    const QList<NewsgroupSelectorItem> fresh = {group("aa.first", 2), group("zz.new", 9)};
    EXPECT_EQ(wc.arrayNewsgroups(), fresh);
    // The shown order is by name, aa.first before zz.new, although the reply listed zz.new first.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("aa.first"), QStringLiteral("zz.new")}));
    // The stored rows read back with the check of a non-zero count.
    EXPECT_EQ(DBNewsgroups().loadAll(),
              QList<NewsgroupSelectorItem>({group("aa.first", 2, true), group("zz.new", 9, true)}));
}

TEST_F(NewsgroupSelector, ARefreshWithoutGroupsLeavesBothListsAsTheyWere)
{
    storeList(kStored);
    open();
    const QList<NewsgroupSelectorItem> before = wc.arrayNewsgroups();
    const QList<NewsgroupSelectorItem> storedBefore = DBNewsgroups().loadAll();
    wc.refreshNewsGroups();
    RefreshGroupsWC* sheet = wc.refreshGroupsWC();
    ASSERT_NE(sheet, nullptr);

    // A bare end line and a line holding only "x" both parse to zero groups, and neither may
    // replace either list.
    const QByteArray replies[] = {QByteArray(".\r\n"), QByteArray("x\r\n.\r\n")};
    for (const QByteArray& reply : replies) {
        // A fresh spy for each reply, so each wait sees only its own parse.
        QSignalSpy parsed(sheet, &RefreshGroupsWC::newsgroupsParsed);
        sheet->newsgroupsReceived(reply);
        ASSERT_TRUE(waitUntil([&] { return parsed.size() == 1; })) << reply.constData();
    }
    // Gives any late save a chance to run before both lists are compared with their copies.
    spinEventLoop(100);
    EXPECT_EQ(wc.arrayNewsgroups(), before);
    EXPECT_EQ(DBNewsgroups().loadAll(), storedBefore);
    EXPECT_TRUE(sheet->statusArray().contains(QStringLiteral("Received newsgroup list is empty")));
    EXPECT_TRUE(sheet->statusArray().contains(QStringLiteral("Successfully received 0 newsgroups")));
}

TEST_F(NewsgroupSelector, ClosingDuringADownloadClosesTheSheetAndTakesTheJobOut)
{
    storeList(kStored);
    open();
    wc.refreshNewsGroups();
    // QPointer turns null once the sheet is deleted, which the test checks later.
    QPointer<RefreshGroupsWC> sheet = wc.refreshGroupsWC();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(queue.queued().size(), 1);
    const QueuePtr job = queue.queued().first();

    wc.closeWindow();
    EXPECT_FALSE(wc.isVisible());
    EXPECT_TRUE(queue.queued().isEmpty());
    // The fake queue has two calls; the second names the queued job and carries checkbox 0.
    ASSERT_EQ(queue.calls().size(), 2);
    EXPECT_EQ(queue.calls().last().queue, job);
    EXPECT_EQ(queue.calls().last().checkbox, 0);
    // Outside a running event loop a deferred delete waits to be sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet) << "the ended sheet goes";
    EXPECT_EQ(wc.refreshGroupsWC(), nullptr);

    // A second close finds no sheet and no job, so it makes no further queue call.
    wc.closeWindow();
    EXPECT_EQ(queue.calls().size(), 2) << "once only";
}

TEST_F(NewsgroupSelector, TerminationClosesTheWindow)
{
    storeList(kStored);
    open();
    // The window closes on the event loop after the notification, hence the wait.
    NotificationHub::defaultCenter().post(QStringLiteral("ApplicationWillTerminate"));
    EXPECT_TRUE(waitUntil([&] { return !wc.isVisible(); }));
}

TEST_F(NewsgroupSelector, TheSheetButtonCancelsTheDownloadThenCloses)
{
    storeList(kStored);
    open();
    wc.refreshNewsGroups();
    QPointer<RefreshGroupsWC> sheet = wc.refreshGroupsWC();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(queue.queued().size(), 1);
    EXPECT_EQ(sheet->buttonCancel()->text(), QStringLiteral("Cancel"));

    // The first press cancels the queued job and relabels the button, but leaves the sheet open.
    sheet->buttonCancel()->click();
    EXPECT_TRUE(sheet->statusArray().contains(QStringLiteral("Cancelled by user")));
    EXPECT_TRUE(queue.queued().isEmpty());
    EXPECT_EQ(sheet->buttonCancel()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(sheet->isVisible()) << "the first press only cancels";

    // A late reply of the cancelled download does not replace the list.
    QSignalSpy parsed(sheet.data(), &RefreshGroupsWC::newsgroupsParsed);
    // The parse still runs and emits, but the cancelled download must not replace the five stored
    // rows.
    sheet->newsgroupsReceived(QByteArray("zz.late 10 1 y\r\n.\r\n"));
    ASSERT_TRUE(waitUntil([&] { return parsed.size() == 1; }));
    EXPECT_EQ(wc.arrayNewsgroups().size(), kStored.size());

    // The second press, now labelled Close, hides the sheet, and the selector drops its pointer to
    // it.
    sheet->buttonCancel()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(wc.refreshGroupsWC(), nullptr);
    EXPECT_TRUE(wc.isVisible()) << "the selector stays open";
}
