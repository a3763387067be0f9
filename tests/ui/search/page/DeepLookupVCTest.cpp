/*
 * Tests the deep-lookup search page end to end against a scripted HTTP service. Each test queues
 * replies for the search and child-file paths and drives the page through its fields, buttons,
 * keys and tree view. It then checks the requests sent and what the page, the engine's queue, the
 * search history, the stored settings and the dialogs show. The fixture creates the page per test,
 * and helpers type a search and wait until the page is idle, look results up by title prefix, and
 * select rows in the results tree. Replies are built as tab-separated lines, an INFO line first
 * and then one line per record.
 */
#include "ui/search/page/DeepLookupVC.h"

#include "controls/TVLTextField.h"
#include "core/Utils.h"
#include "engine/EngineControllers.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/files/FODController.h"
#include "queue/files/FODObject.h"
#include "queue/model/StatusCodes.h"
#include "search/DeepLookupController.h"
#include "search/DeepLookupSocket.h"
#include "search/SearchHistoryController.h"
#include "ui/search/page/BusySearchingWC.h"
#include "ui/search/page/DeepLookupResultActions.h"
#include "ui/search/page/DeepLookupResultFilter.h"
#include "ui/search/page/OutlineCVSearchSubject.h"
#include "ui/search/page/OutlineViewSearch.h"
#include "ui/search/page/OutlineViewSearchModel.h"
#include "ui/search/panes/SearchHistoryVC.h"
#include "ui/search/panes/TableViewSearchHistory.h"
#include "ui/search/tools/NZBExportWC.h"

#include "../SearchPageFixture.h"
#include "support/DeepLookupReplyBuilder.h"
#include "support/EventLoop.h"
#include "support/Screenshot.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The service is scripted and queried by path, so these are the page's own request paths as bytes.
const QByteArray kSearch = DeepLookupSocket::kSearchPath.toLatin1();
const QByteArray kFids = DeepLookupSocket::kChildFilesPath.toLatin1();

// Builds a result record whose file id is derived from its qid (Q1 gives FID-Q1), with one file
// unless a count is given.
DeepLookupSearchRecord record(const QByteArray& qid, const QByteArray& title, const QByteArray& date,
                              const QByteArray& files = "1")
{
    DeepLookupSearchRecord r;
    r.qid = qid;
    r.fid = "FID-" + qid;
    r.title = title;
    r.date = date;
    r.totalfiles = files;
    return r;
}

// The INFO line comes first, then one line per record. As the label checks below show, its first
// field is the number of results on the page, its third the search time and its sixth the page's
// starting offset.
HttpReply searchReply(const QByteArray& info, const QList<DeepLookupSearchRecord>& records)
{
    QList<QByteArrayList> rows{{"INFO", info}};
    for (const DeepLookupSearchRecord& r : records) rows << r.fields();
    return HttpReply::text(HttpReply::tabLines(rows));
}

class SearchPage : public SearchPageFixture
{
protected:
    // Creates the page at 1200 by 700 only after the base fixture's setup succeeded; a fatal
    // failure there stops the test.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SearchPageFixture::SetUp());
        createPage(1200, 700);
    }
    void beforeEngineStarts() override
    {
        // A user who has seen the hint on content types already.
        UserDefaults::standard().setBool(false, QStringLiteral("showDialogNewsgroupTypes"));
    }

    OutlineViewSearch* tree() const { return page->outLineViewSearch(); }
    OutlineViewSearchModel* model() const { return tree()->resultsModel(); }
    // Reads the results straight from the engine's deep-lookup controller, so filters that change
    // what is shown change this list too.
    const QList<QueuePtr>& results() const { return engine->deepLookupController()->dpcontentArray(); }

    // Types the words into the title field and presses Return there, then waits up to ten seconds
    // for the page to go idle, so the reply and any dialog it raised have been handled.
    void search(const QString& words)
    {
        page->searchFieldTitle()->setStringValue(words);
        QTest::keyClick(page->searchFieldTitle()->textField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return idle(); }, 10000));
    }
    // Returns the first result, in results order, whose title starts with the given text, or null.
    // The prefixes used must therefore differ, as "on disk" does from "not on disk".
    QueuePtr byTitle(const QString& title) const
    {
        // Titles carry the summary of their files after them.
        for (const QueuePtr& q : results())
            if (q->title().startsWith(title)) return q;
        return {};
    }
    // Replaces the tree's selection with the whole rows of the given items, located through the
    // model.
    void select(const QList<QueuePtr>& items)
    {
        tree()->selectionModel()->clearSelection();
        for (const QueuePtr& q : items)
            tree()->selectionModel()->select(model()->indexOf(q),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Three replies are queued: the first page, the next page and the way back. The first request has
// no end date, offset 0 and a limit of 1000. Next sends the date of the first page's last result,
// 1700000100, as enddate, with offset 1000. Previous repeats the first page's request.
TEST_F(SearchPage, PagesThroughTheResultsByTheDateOfEachPagesLastResult)
{
    service.enqueue("POST", kSearch,
                    searchReply("2|5000|0.12s|x|x|0|0", {record("Q1", "first", "1700000300"),
                                                           record("Q2", "second", "1700000100")}));
    service.enqueue("POST", kSearch,
                    searchReply("1|5000|0.10s|x|x|1000|0", {record("Q3", "third", "1700000050")}));
    service.enqueue("POST", kSearch,
                    searchReply("2|5000|0.12s|x|x|0|0", {record("Q1", "first", "1700000300"),
                                                           record("Q2", "second", "1700000100")}));
    search("holiday");
    ASSERT_EQ(service.requestsFor(kSearch).size(), 1);
    const HttpRequestRecord first = service.requestsFor(kSearch)[0];
    EXPECT_FALSE(first.body.contains("enddate="));
    EXPECT_EQ(first.formValue("offset"), "0");
    EXPECT_EQ(first.formValue("limit"), "1000");
    EXPECT_EQ(page->labelResultsFound()->text(), "Range: 0 - 2 (0.12s)");
    EXPECT_TRUE(page->btnNextPage()->isEnabled());
    EXPECT_FALSE(page->btnPreviousPage()->isEnabled());
    // The typed words are stored as the highlighting pattern.
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastSearchString"), "holiday");

    QTest::mouseClick(page->btnNextPage(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return idle(); }, 10000));
    ASSERT_EQ(service.requestsFor(kSearch).size(), 2);
    const HttpRequestRecord second = service.requestsFor(kSearch)[1];
    EXPECT_EQ(second.formValue("enddate"), "1700000100");
    EXPECT_EQ(second.formValue("offset"), "1000");
    EXPECT_EQ(page->labelResultsFound()->text(), "Range: 1000 - 1001 (0.10s)");
    EXPECT_TRUE(page->btnPreviousPage()->isEnabled());
    // paginationOffset counts pages, not results: it is 1 after one Next.
    EXPECT_EQ(page->paginationOffset(), 1u);

    QTest::mouseClick(page->btnPreviousPage(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return idle(); }, 10000));
    const HttpRequestRecord third = service.requestsFor(kSearch)[2];
    EXPECT_FALSE(third.body.contains("enddate="));
    EXPECT_EQ(third.formValue("offset"), "0");
    // Previous on the first page does nothing.
    page->previousPageClicked();
    EXPECT_EQ(service.requestsFor(kSearch).size(), 3);
    // Typed searches go to the history, once per alias and content type.
    ASSERT_EQ(page->searchHistoryController()->arraySearchHistory().size(), 1);
    EXPECT_EQ(page->searchHistoryController()->arraySearchHistory()[0]->alias(), "holiday");
    EXPECT_TRUE(dialogs.asked().isEmpty());
}

TEST_F(SearchPage, EndsWithATextForCancelFailureAndNoMatch)
{
    // Cancel in the busy window.
    service.enqueue("POST", kSearch, searchReply("0|0|1s|x|x|0|0", {}).withDelay(3000));
    page->searchFieldTitle()->setStringValue("slow");
    page->searchButtonClicked();
    ASSERT_TRUE(page->busySearchingWC());
    // While a search runs, the search button and the history table are disabled.
    EXPECT_FALSE(page->buttonSearch()->isEnabled());
    EXPECT_FALSE(page->searchHistoryVC()->tableViewSearchHistory()->isEnabled());
    EXPECT_EQ(page->labelResultsFound()->text(), "Waiting for search results.");
    // A second search cannot start while one runs.
    page->initSearch(true);
    QTest::mouseClick(page->busySearchingWC()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return idle(); }, 10000));
    EXPECT_EQ(page->labelResultsFound()->text(), "Search was cancelled.");
    // Cancelling closes the busy window and enables the history table again.
    EXPECT_FALSE(page->busySearchingWC());
    EXPECT_TRUE(page->searchHistoryVC()->tableViewSearchHistory()->isEnabled());
    EXPECT_TRUE(dialogs.asked().isEmpty());
    spinEventLoop(50);

    // A failed request.
    service.clearScript();
    service.enqueue("POST", kSearch, HttpReply::errorPage(500));
    search("broken");
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_FALSE(dialogs.asked()[0].title.isEmpty());
    // A failed request shows one dialog, and the results label repeats its title.
    EXPECT_EQ(page->labelResultsFound()->text(), dialogs.asked()[0].title);

    // No match.
    service.enqueue("POST", kSearch, searchReply("0|0|0.01s|x|x|0|0", {}));
    search("nothing");
    ASSERT_EQ(dialogs.asked().size(), 2);
    EXPECT_EQ(dialogs.asked()[1].title, "No matches were found.");
    EXPECT_EQ(dialogs.asked()[1].info, "Search is finished and no matches were found.");
    // Every one of them is in the history, newest first.
    QStringList aliases;
    // alias is optional; a missing one reads as empty.
    for (const auto& q : page->searchHistoryController()->arraySearchHistory()) aliases << q->alias().value_or("");
    EXPECT_EQ(aliases, QStringList({"nothing", "broken", "slow"}));
}

// An INFO line of only three fields is still read: one result from offset 0 in 0.5s, a total of 1,
// and no next page.
TEST_F(SearchPage, ShowsWhatAShortInfoRecordHolds)
{
    service.enqueue("POST", kSearch, searchReply("1|1|0.5s", {record("Q1", "only", "1700000000")}));
    search("short");
    EXPECT_EQ(page->labelResultsFound()->text(), "Range: 0 - 1 (0.5s)");
    EXPECT_EQ(page->totalMatchedFound(), 1u);
    EXPECT_FALSE(page->btnNextPage()->isEnabled());
}

// A bookmark saved with last access 100 is launched as a copy through the RequestForDeepLookup
// notice. The first page sets the stored bookmark's last access to its newest result's date,
// 1700000300, and the current object keeps 100 as its previous access. The next page moves only
// the current object, to 1700000900, and leaves the stored bookmark alone. Launched searches are
// not added to the history.
TEST_F(SearchPage, UpdatesALaunchedBookmarkFromTheFirstPageOnly)
{
    SearchHistoryController* h = page->searchHistoryController();
    // The bookmark goes into a map of its own, and the stored object is fetched back so its later
    // changes can be checked.
    const qint64 mapid = h->createMap(QStringLiteral("Shows"));
    auto bookmark = DeepLookupObject::create();
    bookmark->setTitle(QStringLiteral("holiday"));
    bookmark->setAlias(QStringLiteral("holiday"));
    bookmark->setEro(QStringLiteral("0"));
    bookmark->setStartdate(QStringLiteral("3500"));
    bookmark->setIsBookmark(true);
    bookmark->setMapid(mapid);
    bookmark->setLastAccessDate(100);
    ASSERT_TRUE(h->insertBookmarkObjectsFromArray({bookmark}, mapid));
    const DeepLookupObjectPtr stored = h->getBookmarkObjectForObject(*bookmark);
    ASSERT_TRUE(stored);

    service.enqueue("POST", kSearch,
                    searchReply("1|5000|0.1s|x|x|0|0", {record("Q1", "holiday one", "1700000300")}));
    service.enqueue("POST", kSearch,
                    searchReply("1|5000|0.1s|x|x|1000|0", {record("Q2", "holiday two", "1700000900")}));
    // The launch carries a copy, so the stored bookmark changes only where the page writes to it.
    auto launched = std::make_shared<DeepLookupObject>(*bookmark);
    QVariantMap info{{"deeplookupobject", QVariant::fromValue(launched)}};
    NotificationHub::defaultCenter().post("RequestForDeepLookup", nullptr, info);
    ASSERT_TRUE(waitUntil([&] { return idle() && !results().isEmpty(); }, 10000));
    EXPECT_EQ(page->searchFieldTitle()->stringValue(), "holiday");
    // Results posted after the last visit are new.
    EXPECT_EQ(service.requestsFor(kSearch)[0].formValue("offset"), "0");
    EXPECT_EQ(stored->lastAccessDate(), 1700000300);
    EXPECT_EQ(page->currentDeepLookupObject()->previousAccessDate(), 100);

    page->nextPageClicked();
    ASSERT_TRUE(waitUntil([&] { return idle() && byTitle("holiday two"); }, 10000));
    EXPECT_EQ(page->currentDeepLookupObject()->lastAccessDate(), 1700000900);
    EXPECT_EQ(stored->lastAccessDate(), 1700000300);
    EXPECT_TRUE(h->arraySearchHistory().isEmpty());
}

// The file list of a result is fetched once. Its reply is delayed 200 ms, so the expand, collapse
// and expand happen while the request is out. A later collapse and expand, after it arrived, send
// nothing more.
TEST_F(SearchPage, AsksForAResultsFileListOnceAndShowsItsFiles)
{
    service.enqueue("POST", kSearch,
                    searchReply("1|1|0.1s|x|x|0|0", {record("Q1", "three files", "1700000000", "3")}));
    QList<QByteArrayList> files;
    for (int i = 1; i <= 3; ++i) {
        DeepLookupFileRecord f;
        f.fid = "F" + QByteArray::number(i);
        f.title = "three files [" + QByteArray::number(i) + "/3] - \"file" + QByteArray::number(i) + ".rar\" yEnc";
        files << f.fields();
    }
    service.route("POST", kFids, HttpReply::text(HttpReply::tabLines(files)).withDelay(200));
    search("three");
    const QueuePtr r = byTitle("three files");
    ASSERT_TRUE(r);
    const QModelIndex row = model()->indexOf(r);
    // A result with 3 files reports children before any are fetched, which is what lets the tree
    // offer to expand it.
    EXPECT_TRUE(model()->hasChildren(row));
    tree()->expand(row);
    tree()->collapse(row);
    tree()->expand(row);
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount(model()->indexOf(r)) == 3; }, 10000));
    tree()->collapse(model()->indexOf(r));
    tree()->expand(model()->indexOf(r));
    spinEventLoop(300);
    EXPECT_EQ(service.requestsFor(kFids).size(), 1);
    // The third child row is a file part of the result.
    EXPECT_EQ(model()->itemAt(model()->index(2, 0, model()->indexOf(r)))->isFilepart(), true);
}

// Ticking a result puts it in the engine's queue. The double-click tip is asked only for one-file
// results and only once per run: three clicks on the single result give one dialog, and the
// several-file result gives none.
TEST_F(SearchPage, ATickedResultReachesTheQueue)
{
    service.enqueue("POST", kSearch,
                    searchReply("2|2|0.1s|x|x|0|0", {record("Q1", "single", "1700000000", "1"),
                                                       record("Q2", "several", "1700000001", "4")}));
    search("tick");
    const QueuePtr single = byTitle("single"), several = byTitle("several");
    ASSERT_TRUE(single && several);
    // The several-file result's box: no tip is offered.
    const QRect box = OutlineCVSearchSubject::checkBoxRect(
        tree()->visualRect(model()->indexOf(several, OutlineViewSearchModel::SubjectColumn)));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(several->checkbox(), 1);
    EXPECT_TRUE(engine->queueController()->queueArray().contains(several));
    EXPECT_TRUE(dialogs.asked().isEmpty());
    // A one-file result offers the double-click tip, once per run.
    tree()->checkboxClicked(single->qidnr(), 1);
    tree()->checkboxClicked(single->qidnr(), 0);
    tree()->checkboxClicked(single->qidnr(), 1);
    ASSERT_EQ(dialogs.askedTitles(), QStringList({"Tip: Double-click to download and launch"}));
    EXPECT_TRUE(engine->queueController()->queueArray().contains(single));
    // A number no row holds any more does nothing.
    tree()->checkboxClicked(424242, 1);
}

// Enter acts on the selected row. A one-file result whose file is known on disk opens that file
// and stays out of the queue. A one-file result not on disk is queued and its file marked to open
// when done. A many-file result is queued without that mark.
TEST_F(SearchPage, EnterOpensAFileOnDiskOrMarksItToOpenWhenDownloaded)
{
    // Turns off the double-click tip, so no dialog comes up during the keypresses.
    UserDefaults::standard().setBool(false, "showDialogDoubleClick");
    service.enqueue("POST", kSearch,
                    searchReply("3|3|0.1s|x|x|0|0", {record("QA", "on disk", "1700000000", "1"),
                                                       record("QB", "not on disk", "1700000001", "1"),
                                                       record("QC", "many", "1700000002", "5")}));
    search("enter");
    const QueuePtr onDisk = byTitle("on disk"), notOnDisk = byTitle("not on disk"), many = byTitle("many");
    ASSERT_TRUE(onDisk && notOnDisk && many);
    ASSERT_EQ(onDisk->fileparts().size(), 1);
    const QString folder = home.makeFolder("downloads/done");
    QFile picture(folder + "/picture.jpg");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("jpeg");
    picture.close();
    // The on-disk record ties the result's file id to the written file; that is what makes this
    // result count as on disk.
    auto fod = FODObject::create();
    fod->setFid(onDisk->fileparts()[0]->fid());
    fod->setFolder(folder);
    fod->setFilename("picture.jpg");
    engine->queueController()->fodController()->addFod(fod);
    QStringList opened;
    // Replaces the system opener, so opening records the path and launches nothing; it is reset at
    // the end.
    Utils::setFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });

    const struct
    {
        QueuePtr item;
        bool opens;
        bool queued;
        bool execute;
    } cases[] = {
        {onDisk, true, false, false},
        {notOnDisk, false, true, true},
        {many, false, true, false},
    };
    for (const auto& c : cases) {
        opened.clear();
        select({c.item});
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Return);
        EXPECT_EQ(!opened.isEmpty(), c.opens) << c.item->title().toStdString();
        EXPECT_EQ(engine->queueController()->queueArray().contains(c.item), c.queued) << c.item->title().toStdString();
        // Only results with file parts have a mark to check.
        if (!c.item->fileparts().isEmpty()) {
            EXPECT_EQ(c.item->fileparts()[0]->execute(), c.execute) << c.item->title().toStdString();
        }
    }
    Utils::setFileOpener({});
}

// Two results whose jobs have gone through their last steps, moved into the
// final folder: Enter on the written file opens it there, where it is now
// (the index no longer has it: its download folder is gone); a tick on the
// file the other never wrote is refused as the files pane refuses it, told
// in plain words, and its tick goes back. Neither job goes anywhere.
TEST_F(SearchPage, FilesOfAJobThatHasGoneThroughItsLastStepsOpenWhereTheyAreAndAreNeverFetched)
{
    UserDefaults::standard().setBool(false, "showDialogDoubleClick");
    service.enqueue("POST", kSearch,
                    searchReply("2|2|0.1s|x|x|0|0", {record("QM", "moved", "1700000000", "1"),
                                                     record("QH", "held", "1700000001", "1")}));
    search("moved");
    const QueuePtr moved = byTitle("moved"), held = byTitle("held");
    ASSERT_TRUE(moved && held);
    ASSERT_EQ(moved->fileparts().size(), 1);
    ASSERT_EQ(held->fileparts().size(), 1);
    const QString finalFolder = home.makeFolder("final/moved");
    // Both jobs are made to look finished and moved: all segments in, the final folder as their
    // download location, finished status and a finished restore point.
    for (const QueuePtr& job : {moved, held}) {
        job->setSegmentsReceived(true);
        job->setDownloadUrl(finalFolder);
        job->setStatus(JobStatus::Finished);
        job->setRestorePoint(RestorePoint::Finished);
    }
    const QueuePtr film = moved->fileparts()[0];
    film->setFilename("film.mkv");
    film->setIsDownloaded(true);
    film->setStatus(FilePartStatus::Finished);
    QFile file(finalFolder + "/film.mkv");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("film");
    file.close();
    // This file is named, but nothing is written for it in the final folder.
    const QueuePtr volume = held->fileparts()[0];
    volume->setFilename("film.vol00+01.par2");
    QStringList opened;
    Utils::setFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });

    select({moved});
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList({finalFolder + "/film.mkv"}));
    // A file opened where it is needs no mark to open after download.
    EXPECT_FALSE(film->execute());

    tree()->checkboxClicked(volume->qidnr(), 1);
    // The refused tick is set back to 0.
    EXPECT_EQ(volume->checkbox(), 0);
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].title, "The file cannot be downloaded.");
    EXPECT_EQ(dialogs.asked()[0].info,
              "film.vol00+01.par2 cannot be downloaded: its job has gone through its "
              "last steps. Adding the job again downloads it anew.");
    // Runs pending events, so a late queueing of either job would show in the checks below.
    spinEventLoop(50);
    for (const QueuePtr& job : {moved, held}) {
        EXPECT_EQ(job->status(), JobStatus::Finished);
        EXPECT_FALSE(engine->queueController()->queueArray().contains(job));
    }
    Utils::setFileOpener({});
}

// A text article already downloaded opens in the message viewer, which
// needs the article to show who posted it and to answer it.
TEST_F(SearchPage, EnterOnADownloadedTextArticleOpensItWithItsArticle)
{
    UserDefaults::standard().setBool(false, "showDialogDoubleClick");
    service.enqueue("POST", kSearch, searchReply("1|1|0.1s|x|x|0|0", {record("QT", "a note", "1700000000", "1")}));
    search("note");
    const QueuePtr note = byTitle("a note");
    ASSERT_TRUE(note);
    ASSERT_EQ(note->fileparts().size(), 1);
    const QString folder = home.makeFolder("downloads/job/comments");
    QFile text(folder + "/note.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Hello reader");
    text.close();
    auto fod = FODObject::create();
    fod->setFid(note->fileparts()[0]->fid());
    fod->setFolder(folder);
    fod->setFilename("note.txt");
    engine->queueController()->fodController()->addFod(fod);
    QObject owner;
    QList<QVariantMap> opened;
    // The viewer is asked for through a notice whose dict carries the file's path and its file
    // part.
    NotificationHub::defaultCenter().addObserver(QStringLiteral("OpenMessagesViewer"), &owner,
                                                 [&](const Notification& n) {
                                                     opened << n.userInfo.value(QStringLiteral("dict")).toMap();
                                                 });
    select({note});
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Return);
    NotificationHub::defaultCenter().removeObserver(&owner);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].value(QStringLiteral("filepath")).toString(), folder + "/note.txt");
    EXPECT_EQ(opened[0].value(QStringLiteral("filepart")).value<QueuePtr>(), note->fileparts()[0]);
    EXPECT_FALSE(engine->queueController()->queueArray().contains(note)) << "on disk: opened, not fetched";
}

TEST_F(SearchPage, ActsOnTheChosenRows)
{
    DeepLookupSearchRecord a = record("QA", "Alpha", "1700000000", "3");
    a.poster = "alice@example.invalid";
    DeepLookupSearchRecord b = record("QB", "Beta", "1700000001", "1");
    b.bytes = "1000";
    service.enqueue("POST", kSearch, searchReply("2|2|0.1s|x|x|0|0", {a, b}));
    search("act");
    const QueuePtr alpha = byTitle("Alpha"), beta = byTitle("Beta");
    ASSERT_TRUE(alpha && beta);
    DeepLookupResultActions& actions = page->resultActions();

    // The selection label and the menu enabling.
    select({beta});
    // One selected item shows its count and its bytes, formatted with Utils::formatBytes.
    EXPECT_EQ(page->labelSelectedBytes()->text(), " - Selected: 1 item (" + Utils::formatBytes(1000) + ")");
    EXPECT_TRUE(actions.menuItemCopySubject()->isEnabled());
    select({alpha, beta});
    EXPECT_TRUE(page->labelSelectedBytes()->text().startsWith(" - Selected: 2 items ("));
    // Copy Subject is offered for a single row only.
    EXPECT_FALSE(actions.menuItemCopySubject()->isEnabled());
    EXPECT_TRUE(actions.menuItemDownload()->isEnabled());
    // A typed search has no previous visit: no hiding old articles.
    EXPECT_FALSE(actions.menuItemHideOldArticles()->isEnabled());

    // A right-clicked row outside the selection is acted on alone.
    actions.setClickedRow(model()->indexOf(alpha));
    select({beta});
    EXPECT_EQ(actions.getAllSelectedObjects(), QList<QueuePtr>({alpha}));
    actions.copyPosterToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "alice@example.invalid");
    // Clearing the clicked row makes the selection count again.
    actions.setClickedRow(QModelIndex());

    // Copying the subject leaves out the summary appended to it.
    alpha->setTitleSuffix(" (3 files)");
    // The title carries the suffix, as results do; copying removes it to leave Alpha.
    alpha->setTitle("Alpha (3 files)");
    select({alpha});
    actions.copySubjectToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "Alpha");

    // Downloading skips chosen and disabled items.
    beta->setCheckboxDisabled(true);
    select({alpha, beta});
    actions.downloadSelection(true);
    ASSERT_FALSE(engine->queueController()->queueArray().isEmpty());
    EXPECT_EQ(engine->queueController()->queueArray().first(), alpha);
    EXPECT_FALSE(engine->queueController()->queueArray().contains(beta));
    // The disabled item stays unticked and out of the queue.
    EXPECT_EQ(beta->checkbox(), 0);

    // Passwords go to the main window's sheet.
    QObject owner;
    QList<QueuePtr> askedFor;
    NotificationHub::defaultCenter().addObserver("ShowPasswordSheetForQueueArray", &owner, [&](const Notification& n) {
        askedFor = n.userInfo.value("queuearray").value<QList<QueuePtr>>();
    });
    actions.setPasswordForSelection();
    // The password sheet gets every selected item, the disabled one included.
    EXPECT_EQ(askedFor, QList<QueuePtr>({alpha, beta}));

    // More from this poster: a new search for the poster alone.
    service.enqueue("POST", kSearch, searchReply("1|1|0.1s|x|x|0|0", {a}));
    // Searches by the poster alone: the poster field takes the poster, the title field is emptied,
    // and the request starts at offset 0.
    actions.showMoreFromThisPoster(alpha);
    ASSERT_TRUE(waitUntil([&] { return idle(); }, 10000));
    const HttpRequestRecord more = service.requestsFor(kSearch).last();
    EXPECT_EQ(page->searchFieldPoster()->stringValue(), "alice@example.invalid");
    EXPECT_EQ(page->searchFieldTitle()->stringValue(), "");
    EXPECT_EQ(more.formValue("offset"), "0");
}

// A result selected together with its own file parts counts once for export: the three parts and
// the parent reduce to the parent. The export item starts disabled with no results and is enabled
// by that selection. A second export while the window is open is refused with a dialog, and
// closing the window clears it.
TEST_F(SearchPage, ExportsAResultOnceHoweverManyOfItsRowsAreChosen)
{
    QAction exportItem;
    page->setMnuItemExportNZB(&exportItem);
    EXPECT_FALSE(exportItem.isEnabled());
    service.enqueue("POST", kSearch,
                    searchReply("2|2|0.1s|x|x|0|0", {record("QA", "multi", "1700000000", "3"),
                                                       record("QB", "other", "1700000001", "1")}));
    search("export");
    const QueuePtr multi = byTitle("multi");
    ASSERT_TRUE(multi);
    QList<QueuePtr> parts;
    // Gives the result three file parts by hand, each with a fresh qidnr and the result as its
    // parent, then reloads the row so the tree shows them.
    for (int i = 0; i < 3; ++i) {
        QueuePtr p = Queue::create();
        p->setIsFilepart(true);
        p->setQueue(multi);
        p->setQidnr(Queue::makeQidnr());
        multi->appendFilepart(p);
        parts << p;
    }
    tree()->reloadItem(multi);
    tree()->expand(model()->indexOf(multi));
    select({parts[0], parts[1], parts[2], multi});
    EXPECT_TRUE(exportItem.isEnabled());
    EXPECT_EQ(DeepLookupResultActions::nzbExportFilterDupes(page->resultActions().getAllSelectedObjects()),
              QList<QueuePtr>({multi}));
    exportItem.setEnabled(true);
    page->saveAsNZB();
    ASSERT_TRUE(page->resultActions().nzbExportWC());
    EXPECT_EQ(page->resultActions().nzbExportWC()->queuearray(), QList<QueuePtr>({multi}));
    page->saveAsNZB();
    EXPECT_EQ(dialogs.askedTitles(), QStringList({"NZB Export is already running"}));
    page->resultActions().nzbExportWC()->close();
    spinEventLoop(20);
    EXPECT_FALSE(page->resultActions().nzbExportWC());
}

// Typing in the filter field narrows the results at once and ignores case (RED matches red car and
// red bike); Return there sends no search. Hiding old articles under the filter "car" works on the
// whole reply, so the new green boat shows though it does not match, and the filter is cleared.
// Showing them again restores all four and drops the saved copy of the reply.
TEST_F(SearchPage, FiltersTitlesAndHidesOldArticlesWithoutLosingTheReply)
{
    QList<DeepLookupSearchRecord> records;
    for (const char* t : {"red car", "blue car", "red bike", "green boat"})
        records << record(QByteArray("Q-") + t, t, "1700000000");
    service.enqueue("POST", kSearch, searchReply("4|4|0.1s|x|x|0|0", records));
    search("things");
    // Only red car and green boat count as new.
    for (const QueuePtr& q : results()) q->setIsNew(false);
    byTitle("red car")->setIsNew(true);
    byTitle("green boat")->setIsNew(true);
    const auto shown = [&] {
        QStringList t;
        // Titles are compared without their summary suffix and sorted, so the display order does
        // not matter.
        for (const QueuePtr& q : results()) t << q->title().remove(q->titleSuffix());
        t.sort();
        return t;
    };
    TVLTextField* filter = page->searchFieldPredicate();
    QTest::keyClicks(filter->textField(), "RED");
    EXPECT_EQ(shown(), QStringList({"red bike", "red car"}));
    // Return in the filter field starts no search.
    QTest::keyClick(filter->textField(), Qt::Key_Return);
    EXPECT_EQ(service.requestsFor(kSearch).size(), 1);
    QTest::keyClick(filter->textField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(filter->textField(), Qt::Key_Backspace);
    EXPECT_EQ(shown().size(), 4);

    // Hiding old articles under a filter takes them from the whole reply,
    // and showing them again brings the whole reply back.
    QTest::keyClicks(filter->textField(), "car");
    page->resultFilter().hideOldArticles();
    EXPECT_EQ(shown(), QStringList({"green boat", "red car"}));
    EXPECT_TRUE(filter->stringValue().isEmpty());
    page->resultFilter().showOldArticles();
    EXPECT_EQ(shown().size(), 4);
    EXPECT_FALSE(page->resultFilter().dpcontentArrayCopy());
}

// The days-back pop-up starts at 3500 and offers 10000. Choosing 10000 and content 1 stores them
// at once as dayTag and contentTag. The search then sends them as startdate and ero, with the
// words as query. A page built afresh starts from the stored values.
TEST_F(SearchPage, SendsThePopUpsTagsAndKeepsThemAsSettings)
{
    EXPECT_EQ(page->buttonDaysBack()->currentData().toLongLong(), 3500);
    EXPECT_GE(page->buttonDaysBack()->findData(10000), 0);
    page->buttonDaysBack()->setCurrentIndex(page->buttonDaysBack()->findData(10000));
    page->buttonContent()->setCurrentIndex(page->buttonContent()->findData(1));
    EXPECT_EQ(UserDefaults::standard().integerForKey("dayTag"), 10000);
    EXPECT_EQ(UserDefaults::standard().integerForKey("contentTag"), 1);
    service.enqueue("POST", kSearch, searchReply("1|1|0.1s|x|x|0|0", {record("Q1", "one", "1700000000")}));
    search("tags");
    const HttpRequestRecord sent = service.requestsFor(kSearch)[0];
    EXPECT_EQ(sent.formValue("startdate"), "10000");
    EXPECT_EQ(sent.formValue("ero"), "1");
    EXPECT_EQ(sent.formValue("query"), "tags");

    // A new page starts from the stored settings.
    page.reset();
    page = std::make_unique<DeepLookupVC>();
    EXPECT_EQ(page->buttonDaysBack()->currentData().toLongLong(), 10000);
    EXPECT_EQ(page->buttonContent()->currentData().toLongLong(), 1);
}

// Hiding the page writes the history out; a separate controller loading from storage finds the
// search there.
TEST_F(SearchPage, HidingThePageSavesTheHistory)
{
    service.enqueue("POST", kSearch, searchReply("1|1|0.1s|x|x|0|0", {record("Q1", "one", "1700000000")}));
    search("kept");
    page->hide();
    SearchHistoryController stored;
    stored.loadAllHistoryObjects();
    ASSERT_EQ(stored.arraySearchHistory().size(), 1);
    EXPECT_EQ(stored.arraySearchHistory()[0]->alias(), "kept");
}

// Runs of spaces collapse, so "big  red car" is stored as big|red|car. With highlighting off, the
// stored pattern is emptied.
TEST_F(SearchPage, StoresTheHighlightingPatternOnlyWhileHighlightingIsOn)
{
    DeepLookupVC::saveLastSearchString("big  red car");
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastSearchString"), "big|red|car");
    UserDefaults::standard().setBool(false, "enableSearchTextHighlighting");
    DeepLookupVC::saveLastSearchString("big red car");
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastSearchString"), "");
}

// Entering passwords for jobs sets a result that failed on a wrong password to queued for
// extraction and repaints its row, 1. A job that is not among the results is included in the call
// as well.
TEST_F(SearchPage, ResultsWhosePasswordsWereEnteredAreShownAgain)
{
    const QueuePtr a = Queue::create(), b = Queue::create();
    a->setTitle("a");
    b->setTitle("b");
    tree()->setResults({a, b});
    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
    b->setStatus(JobStatus::CorruptFileOrWrongPassword);
    engine->queueController()->passwordsWereUpdatedForQueueArray({b, Queue::create()});
    ASSERT_GE(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(b->status(), JobStatus::QueuedForExtraction);
}

// A reply posts OpenPostArticleWindow with the job under queue; with no job, the notice carries no
// user info.
TEST_F(SearchPage, AsksForAComposeWindowForAReplyOrANewPost)
{
    QObject owner;
    QList<Notification> asked;
    NotificationHub::defaultCenter().addObserver("OpenPostArticleWindow", &owner,
                                                 [&](const Notification& n) { asked << n; });
    const QueuePtr a = Queue::create();
    page->openPostMsgWindowAndReplyTo(a);
    page->openPostMsgWindowAndReplyTo({});
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].userInfo.value("queue").value<QueuePtr>(), a);
    EXPECT_TRUE(asked[1].userInfo.isEmpty());
}

// What a user sees: results new and old, passworded, junk, one opened with
// its files, one downloading, the search words marked; and the busy window
// over the results while the next search runs.
TEST_F(SearchPage, LooksFinishedWithResultsAndTheBusyWindow)
{
    // Builds a record with a size, a poster made from the qid's last character, and two groups.
    const auto rec = [](const QByteArray& qid, const QByteArray& title, const QByteArray& date,
                        const QByteArray& files, const QByteArray& bytes) {
        DeepLookupSearchRecord r = record(qid, title, date, files);
        r.bytes = bytes;
        r.poster = "poster" + qid.right(1) + "@example.invalid";
        r.groups = "alt.binaries.pictures.misc alt.binaries.test";
        return r;
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Dates are seconds before now, so the ages shown are the same whenever the test runs.
    const auto ago = [now](qint64 s) { return QByteArray::number(now - s); };
    DeepLookupSearchRecord pwd = rec("Q3", "Red.Car.Collection.Vol2 [1/1] - \"red.car.vol2.rar\" yEnc", ago(7200), "1", "734003200");
    // Marks this result as passworded; the next one is marked as junk.
    pwd.password = "1";
    DeepLookupSearchRecord junk = rec("Q4", "red car red car red car cheap", ago(86400 * 3), "1", "1200");
    junk.junk = "1";
    service.enqueue("POST", kSearch,
                    searchReply("6|6|0.21s|x|x|0|0",
                                {rec("Q1", "Big Red Car Show 2024 - \"show.part1.rar\" yEnc", ago(600), "3", "2147483648"),
                                 rec("Q2", "My red car photos [1/1] - \"redcar.jpg\" yEnc", ago(3600), "1", "524288"),
                                 pwd, junk,
                                 rec("Q5", "Old car manuals - \"manuals.zip\" yEnc", ago(86400 * 40), "1", "99614720"),
                                 rec("Q6", "Red sports car wallpapers - \"walls.7z\" yEnc", ago(86400), "1", "31457280")}));
    QList<QByteArrayList> files;
    for (int i = 1; i <= 3; ++i) {
        DeepLookupFileRecord f;
        f.fid = "F" + QByteArray::number(i);
        f.bytes = "715827882";
        f.date = ago(600);
        f.title = "Big Red Car Show 2024 [" + QByteArray::number(i) + "/3] - \"show.part" + QByteArray::number(i) +
                  ".rar\" yEnc";
        files << f.fields();
    }
    service.route("POST", kFids, HttpReply::text(HttpReply::tabLines(files)));
    page->window()->setWindowTitle("Binorama — Search");
    page->resize(1300, 620);
    search("red  car");
    ASSERT_EQ(results().size(), 6);
    // These two show as old; the others stay new.
    byTitle("Old car manuals")->setIsNew(false);
    byTitle("red car red car")->setIsNew(false);
    const QueuePtr expanded = byTitle("Big Red Car Show");
    tree()->expand(model()->indexOf(expanded));
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount(model()->indexOf(expanded)) == 3; }, 10000));
    // One result downloading, as the engine shows it.
    const QueuePtr loading = byTitle("Red sports car");
    loading->setStatus(JobStatus::Downloading);
    loading->setTotalSegments(100);
    loading->setTotalBytesLeft(18000000);
    loading->setTotalSegmentsLeftToDownload(58);
    // With 100 segments and 58 still to fetch, the progress reaches 42 and the bar becomes
    // visible.
    ASSERT_TRUE(waitUntil([&] { return loading->progressBarVisible() && loading->progressBarValue() == 42; }, 5000));
    select({byTitle("My red car photos")});
    spinEventLoop(300);
    saveScreenshot(page->grab().toImage(), "search-page.png");

    // The busy window over the results while the next page is fetched.
    service.enqueue("POST", kSearch, searchReply("0|0|1s|x|x|0|0", {}).withDelay(1500));
    page->searchButtonClicked();
    ASSERT_TRUE(page->busySearchingWC());
    spinEventLoop(300);
    QImage shot = page->grab().toImage();
    {
        QPainter p(&shot);
        BusySearchingWC* busy = page->busySearchingWC();
        // The busy window is a window of its own, so its grab is painted onto the page's at its
        // position less the page's global origin.
        const QPoint at = busy->pos() - page->mapToGlobal(QPoint(0, 0));
        p.drawImage(at, busy->grab().toImage());
    }
    saveScreenshot(shot, "search-busy-window.png");
    // Ends the delayed search and waits for idle before the fixture tears down.
    page->cancelSearch();
    ASSERT_TRUE(waitUntil([&] { return idle(); }, 10000));
}

} // namespace
