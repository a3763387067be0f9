// The compose window over a real engine: its checks and texts offscreen, and
// posts, replies and uploads made from it end to end against a scripted news
// server (and, for replies, the scripted search service).

#include "ui/posting/MsgViewerWC.h"
#include "ui/posting/PostWC.h"
#include "ui/posting/UploadConfirmWC.h"
#include "ui/prefs/PrefsWC.h"

#include "integration/EngineEndToEnd.h"

#include "controls/TVLTextField.h"
#include "nntp/DBNewsgroups.h"
#include "nntp/NNTPServersController.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"
#include "search/DeepLookupSocket.h"
#include "support/DeepLookupReplyBuilder.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/ScriptedHttpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QTimer>
#include <QImage>
#include <QSet>
#include <QUrl>

namespace {

// Tests the compose window against a real engine from EngineEndToEnd, with scripted dialog answers
// and scripted news and search servers. The fixture sets poster defaults and an NZB folder, opens
// windows through open(), and deletes every window still alive in TearDown. filled() gives a
// window a subject, checked groups and a body, and submit() answers the upload confirmation
// through whenShown before clicking submit. The tests check the form's validation texts, newsgroup
// and file handling, and replies that fetch a Message-ID and body. They also check the bytes of
// articles that reach the scripted server, the NZB left after an upload, and the article viewer
// and screenshots.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Builds a one-file article as the engine keeps it: a parent job with title, groups and poster,
// and one file part. With an empty mid the part gets no segment, so no Message-ID can be read from
// it.
QueuePtr replyJob(const QString& title, const QString& groups, const QString& mid = QStringLiteral("<orig@x>"))
{
    const QueuePtr job = Queue::create();
    job->setTitle(title);
    job->setQid(QStringLiteral("QID-7"));
    job->setGroups(groups);
    job->setPoster(QStringLiteral("Bob <bob@x>"));
    job->setTotalfiles(1);
    job->setBytes(500);
    job->setTotalSegments(1);
    const QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setFilename(QStringLiteral("msg.txt"));
    if (!mid.isEmpty()) {
        const SegmentPtr s = Segment::create();
        s->setMid(mid);
        part->appendSegment(s);
    }
    job->setFileparts({part});
    return job;
}

// Windows are held by QPointer, so a window deleted during a test leaves a null entry instead of a
// dangling pointer.
class Compose : public EngineEndToEnd
{
protected:
    ScriptedNntpServer* news = nullptr;
    QString nzbFolder;
    QList<QPointer<PostWC>> windows;

    void SetUp() override
    {
        EngineEndToEnd::SetUp();
        nzbFolder = home.makeFolder(QStringLiteral("nzb"));
        UserDefaults& d = UserDefaults::standard();
        d.setObject(nzbFolder, QStringLiteral("uploadNZBExportPath"));
        d.setBool(false, QStringLiteral("showDialogDMCAWarning"));
        d.setString(QStringLiteral("Ann"), QStringLiteral("posterName"));
        d.setString(QStringLiteral("ann@example.invalid"), QStringLiteral("posterEmail"));
    }
    void TearDown() override
    {
        // Deleting a null QPointer's data deletes nullptr, which does nothing, so windows deleted
        // earlier are skipped.
        for (const QPointer<PostWC>& w : windows)
            delete w.data();
        EngineEndToEnd::TearDown();
    }
    // Adds a posting server with the engine's helper; tests that open no window before it get no
    // server question.
    void withServer() { news = &addServer(QStringLiteral("Main"), 2); }

    // An empty reply job opens a new post; a job opens a reply to that article.
    PostWC* open(const QueuePtr& reply = {})
    {
        auto* w = new PostWC(PrefsContext::fromEngine(*engine), reply);
        windows.append(w);
        w->showWindow();
        return w;
    }
    // A filled form posting to `groups` checked newsgroups.
    PostWC* filled(const QString& body, int groups = 1)
    {
        PostWC* w = open();
        w->titleTextField()->setStringValue(QStringLiteral("Hello"));
        QList<NewsgroupSelectorItem> items;
        for (int i = 0; i < groups; ++i)
            items.append({QStringLiteral("alt.test.%1").arg(i), 0, true});
        w->addNewSelectedNewsgroupsFromArray(items);
        w->textView()->setPlainText(body);
        return w;
    }
    // Submits and answers the confirmation with `confirm`.
    UploadConfirmWC* submit(PostWC* w, bool confirm, QString* heading = nullptr, QString* nzb = nullptr)
    {
        // The handler is set before the click so it is in place when the confirmation appears. It
        // records the heading and the NZB path, prefixing "disabled:" when that field is disabled,
        // then confirms or closes.
        whenShown<UploadConfirmWC>([=](UploadConfirmWC* c) {
            if (heading) *heading = c->textFieldNewsgroups()->text();
            if (nzb) *nzb = c->textFieldNZBExportPath()->isEnabled() ? c->textFieldNZBExportPath()->text()
                                                                       : QStringLiteral("disabled:") +
                                                                             c->textFieldNZBExportPath()->text();
            if (confirm)
                c->confirmButton()->click();
            else
                c->close();
        });
        w->submitButton()->click();
        return nullptr;
    }
};

// ---- checks

TEST_F(Compose, ChecksRunInOrderWithTheirTexts)
{
    withServer();
    const QString missingFolder = QDir(home.path()).filePath("nowhere");
    struct Case
    {
        const char* what;
        std::function<void(PostWC*)> setUp;
        QList<long> answers;
        QStringList titles;
        bool passes;
        const char* infoContains;
    };
    // Each case starts from a filled window with one checked group, then changes it; the dialogs
    // it raises are compared in order with their titles and joined texts.
    const Case cases[] = {
        {"all filled", [](PostWC*) {}, {}, {}, true, ""},
        {"required fields, in order",
         [](PostWC* w) {
             w->titleTextField()->setStringValue(QString());
             w->checkAllNewsgroups(false);
             w->posterNameTextField()->setStringValue(QStringLiteral("<@>"));
             w->posterEmailTextField()->setStringValue(QStringLiteral(" "));
         },
         {},
         {"Some required fields are empty."},
         false,
         "- Subject is required\n- No newsgroups selected\n- 'From Name' field is cannot be empty\n"
         "- 'From Email' field is cannot be empty\n"},
        {"one byte over the limit: no required-field lines",
         [](PostWC* w) {
             // The expected text reports the message as 203 bytes against a limit of 202, one byte
             // over. Once that check fails, the empty subject adds no required-field lines.
             w->titleTextField()->setStringValue(QString());
             UserDefaults::standard().setDouble(200 + 3 - 1, QStringLiteral("yencMaxArticleSize"));
             w->textView()->setPlainText(QStringLiteral("\u20ac"));
         },
         {},
         {"Text message is too large."},
         false,
         "Your text messsage is 203 bytes and would exceed the maximum allowed size of 202 bytes."},
        {"exactly the limit passes",
         [](PostWC* w) {
             UserDefaults::standard().setDouble(200 + 3 + 2 * 5, QStringLiteral("yencMaxArticleSize"));
             w->textView()->setPlainText(QStringLiteral("\u20ac"));
         },
         {},
         {},
         true,
         ""},
        {"four groups are silent", [](PostWC* w) { w->addNewSelectedNewsgroupsFromArray({{"b.1", 0, true}, {"b.2", 0, true}, {"b.3", 0, true}}); },
         {}, {}, true, ""},
        {"five groups warn and go on",
         [](PostWC* w) {
             // One plus four is five, above the four allowed. The warning answered 1000 still lets
             // the check pass.
             w->addNewSelectedNewsgroupsFromArray({{"b.1", 0, true}, {"b.2", 0, true}, {"b.3", 0, true}, {"b.4", 0, true}});
         },
         {1000},
         {"More than 4 newsgroups selected"},
         true,
         "Most clients will consider your post as spam"},
        {"a missing NZB folder stops an upload that makes one",
         [missingFolder, this](PostWC* w) {
             // The NZB folder is checked only because a file is attached and making an NZB is on;
             // answered 1001, the check fails.
             UserDefaults::standard().setObject(missingFolder, QStringLiteral("uploadNZBExportPath"));
             const QString f = QDir(home.path()).filePath("up/a.bin");
             writeFile(f, "x");
             w->addFilesFromArray({f});
         },
         {1001},
         {"NZB Export folder does not exists"},
         false,
         "Please configure an existing folder to save the NZB file."},
        {"without an NZB the folder is not asked for",
         [missingFolder, this](PostWC* w) {
             UserDefaults::standard().setObject(missingFolder, QStringLiteral("uploadNZBExportPath"));
             const QString f = QDir(home.path()).filePath("up/a.bin");
             writeFile(f, "x");
             w->addFilesFromArray({f});
             w->makeNZBCheckbox()->setChecked(false);
         },
         {},
         {},
         true,
         ""},
        {"text without a UTF-8 form, answered No",
         [](PostWC* w) { w->textView()->setPlainText(QString(QChar(0xD800)) + QStringLiteral("x")); },
         {1001},
         {"Invalid UTF8 characters detected."},
         false,
         "might be cancelled by your news server"},
    };
    for (const Case& c : cases) {
        // The cases change these defaults, so each case puts them back before its window is made.
        UserDefaults::standard().setDouble(384000, QStringLiteral("yencMaxArticleSize"));
        UserDefaults::standard().setObject(nzbFolder, QStringLiteral("uploadNZBExportPath"));
        UserDefaults::standard().setBool(true, QStringLiteral("showDialogOver3Newsgroups"));
        PostWC* w = filled(QStringLiteral("body"));
        c.setUp(w);
        // Only dialogs asked after this point belong to this case.
        const qsizetype before = dialogs.asked().size();
        dialogs.script(c.answers);
        EXPECT_EQ(w->checkValues(), c.passes) << c.what;
        QStringList titles;
        QString info;
        for (qsizetype i = before; i < dialogs.asked().size(); ++i) {
            titles.append(dialogs.asked()[i].title);
            info += dialogs.asked()[i].info;
        }
        EXPECT_EQ(titles, c.titles) << c.what;
        EXPECT_TRUE(info.contains(QString::fromUtf8(c.infoContains))) << c.what << ": " << info.toStdString();
        // The window is deleted right away; its QPointer in the fixture turns null, so TearDown
        // skips it.
        delete w;
    }
    // "Don't show again" on the cross-posting warning switches it off for
    // good.
    PostWC* five = filled(QStringLiteral("body"), 5);
    // Here 1001 on the cross-posting warning is "Don't show again": the first check asks once and
    // passes, the second asks nothing.
    dialogs.script({1001});
    const qsizetype before = dialogs.asked().size();
    EXPECT_TRUE(five->checkValues());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("showDialogOver3Newsgroups")));
    EXPECT_TRUE(five->checkValues());
    EXPECT_EQ(dialogs.asked().size(), before + 1);
}

TEST_F(Compose, PosterFieldsAreCleanedShownAndKept)
{
    withServer();
    PostWC* w = filled(QStringLiteral("x"));
    // The name loses its umlaut, brackets and the characters ( ) < @ >. The address is trimmed,
    // stripped of its angle brackets, lowercased and loses its umlaut. Both cleaned values are
    // shown and saved as defaults.
    w->posterNameTextField()->setStringValue(QStringLiteral("J\u00fcrgen (M) <x@y>"));
    w->posterEmailTextField()->setStringValue(QStringLiteral(" <J\u00fcrgen@Example.ORG> "));
    EXPECT_TRUE(w->checkValues());
    EXPECT_EQ(w->posterNameTextField()->stringValue(), "Jurgen M xy");
    EXPECT_EQ(w->posterEmailTextField()->stringValue(), "jurgen@example.org");
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("posterName")), "Jurgen M xy");
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("posterEmail")), "jurgen@example.org");
}

TEST_F(Compose, WithoutAPostingServerTheQuestionComesAndCancelStopsSubmitting)
{
    // 1001 declines the question asked on opening, so the window stays open with posting controls
    // disabled.
    dialogs.script({1001});
    PostWC* w = open();
    ASSERT_EQ(dialogs.askedTitles(), QStringList({"No news servers configured for uploading/posting'"}));
    EXPECT_FALSE(w->submitButton()->isEnabled());
    EXPECT_FALSE(w->newsserverPopupBox()->isEnabled());
    EXPECT_FALSE(w->addGroupsButton()->isEnabled());
    // A submit anyway (Return key, say) is refused with the server question.
    w->titleTextField()->setStringValue(QStringLiteral("t"));
    w->addNewSelectedNewsgroupsFromArray({{"a.b", 0, true}});
    // Even a complete form is refused while no server can post, with a second, different title.
    EXPECT_FALSE(w->checkValues());
    EXPECT_EQ(dialogs.askedTitles().last(), "No news servers configured for posting");
}

TEST_F(Compose, OpenPreferencesShowsTheServersPageThenTheListIsReadAgain)
{
    int pagesShown = 0;
    int pageTag = 0;
    whenShown<PrefsWC>([&](PrefsWC* prefs) {
        ++pagesShown;
        pageTag = prefs->currentVCTag();
        prefs->close();
    });
    // The first answer, 1000, opens preferences on page tag 1. The second, 1001, is only used if
    // the list is still empty after the preferences window closes.
    dialogs.script({1000, 1001});
    PostWC* w = open();
    EXPECT_EQ(pagesShown, 1);
    EXPECT_EQ(pageTag, 1);
    // The servers page starts a new entry in an empty list; the pop-up is
    // built from the list as the window left it, and asks again only while
    // no server may post.
    const QStringList ids = engine->nntpServersController()->getUploadServerIDs();
    EXPECT_EQ(w->newsserverPopupBox()->count(), ids.size());
    // The question is asked a second time only when the list read back after preferences has no
    // upload server.
    EXPECT_EQ(dialogs.askedTitles().size(), ids.isEmpty() ? 2 : 1);
    EXPECT_EQ(w->submitButton()->isEnabled(), !ids.isEmpty());
}

TEST_F(Compose, TheCopyrightNoticeComesUntilTurnedOff)
{
    withServer();
    UserDefaults::standard().setBool(true, QStringLiteral("showDialogDMCAWarning"));
    // Three openings meet two notices: the second answer turns the setting off, so the third
    // window asks nothing.
    dialogs.script({1000, 1001});
    open();
    open();
    open();
    EXPECT_EQ(dialogs.askedTitles(), QStringList({"About copyrighted material", "About copyrighted material"}));
    EXPECT_TRUE(dialogs.asked()[0].info.contains("do not use Binorama to post copyrighted material"));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("showDialogDMCAWarning")));
}

TEST_F(Compose, FilesChosenInThePanelAreAddedAndTheFolderRemembered)
{
    withServer();
    const QString dir = home.makeFolder(QStringLiteral("pick"));
    writeFile(dir + "/one.bin", QByteArray(10, 'a'));
    writeFile(dir + "/two.bin", QByteArray(20, 'b'));
    PostWC* w = open();
    bool shown = false;
    // The handler runs when the file panel appears; it hands over two files and closes the panel.
    whenShown<QFileDialog>([&](QFileDialog* panel) {
        shown = true;
        EXPECT_EQ(panel->windowTitle(), "Choose files to upload");
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Add");
        panel->setDirectory(dir);
        // The panel's own selection follows its folder listing, which runs on
        // a thread of its own and may come after a typed selection: the choice
        // is handed over as the panel reports it.
        Q_EMIT panel->filesSelected({dir + "/one.bin", dir + "/two.bin"});
        panel->close();
    });
    w->showAddFilesPanel();
    ASSERT_TRUE(waitUntil([&] { return w->fileList().rows().size() == 2; })) << shown;
    // 10 + 20 bytes make the 30 B shown for the two files.
    EXPECT_EQ(w->totalBytesAndFilesTextField()->text(), "2 files / 30 B");
    EXPECT_EQ(QDir(UserDefaults::standard().stringForKey(QStringLiteral("lastUsedFilesUploadPanelFolder"))),
              QDir(dir));
}

TEST_F(Compose, ServerPopUpKeepsTheLastUsedServer)
{
    withServer();
    // A second posting server, so the pop-up has two entries to choose from.
    ScriptedNntpServer& second = addServer(QStringLiteral("Second"), 1);
    (void)second;
    PostWC* w = open();
    ASSERT_EQ(w->newsserverPopupBox()->count(), 2);
    EXPECT_EQ(w->newsserverPopupBox()->currentIndex(), 0);
    w->newsserverPopupBox()->setCurrentIndex(1);
    // Setting the index in code sends no user signal, so the handler is called directly to store
    // and log the choice.
    w->selectedNewsserverChangedByUser();
    const QString id = w->newsserverPopupBox()->currentData().toString();
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("uploadLastUsedServerID")), id);
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesContaining("Upload server changed to: Second").size(), 1);
    // A new window starts on the stored server, not on the first entry.
    PostWC* again = open();
    EXPECT_EQ(again->newsserverPopupBox()->currentText(), "Second");
}

// ---- newsgroups

TEST_F(Compose, NewsgroupsAddedKeepExistingRowsAndFavouritesAreStored)
{
    withServer();
    // A favourite saved unchecked shows up as the one row of a new window.
    ASSERT_TRUE(DBNewsgroups().saveFavs({{"c.d", 0, false}}));
    PostWC* w = open();
    ASSERT_EQ(w->arrayNewsgroups().size(), 1);
    // a.b is added checked. c.d is already listed, so its row keeps its own unchecked state, and
    // only one group is to be posted.
    w->addNewsgroup({{"a.b", 0, true}, {"c.d", 0, true}});
    const QList<NewsgroupSelectorItem> rows = w->arrayNewsgroups();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].newsgroup, "a.b");
    EXPECT_TRUE(rows[0].checkbox);
    EXPECT_EQ(rows[1].newsgroup, "c.d");
    EXPECT_FALSE(rows[1].checkbox);
    EXPECT_EQ(w->numberOfNewsgroupsToPost(), 1);

    // Right-clicking an unselected row acts on that row alone.
    w->tableViewNewsgroups()->selectRow(0);
    // A right-clicked row outside the selection replaces the selection for the menu actions, so
    // only row 1 is checked.
    w->setClickedNewsgroupRow(1);
    EXPECT_EQ(w->getSelectedNewsgroupIndexSet(), QList<int>({1}));
    w->checkSelectedNewsgroups(true);
    EXPECT_EQ(w->numberOfNewsgroupsToPost(), 2);
    w->setClickedNewsgroupRow(-1);
    w->closeWindow();
    spinEventLoop(20);
    // Closing stores the window's rows as favourites, now both groups.
    EXPECT_EQ(DBNewsgroups().loadFavs().size(), 2);

    // An emptied list leaves the favourites as they were.
    PostWC* empty = open();
    empty->tableViewNewsgroups()->selectAll();
    // Removing every row and closing must not overwrite the stored favourites with an empty list.
    empty->removeSelectedNewsgroups();
    EXPECT_TRUE(empty->arrayNewsgroups().isEmpty());
    empty->closeWindow();
    spinEventLoop(20);
    EXPECT_EQ(DBNewsgroups().loadFavs().size(), 2);
}

TEST_F(Compose, AReplyTakesSubjectAndGroupsOfTheArticleAndLocksTheGroups)
{
    withServer();
    const struct
    {
        const char* title;
        const char* subject;
    } subjects[] = {{"hello", "Re: hello"}, {"RE: hello", "RE: hello"}, {"hi", "hi"}};
    for (const auto& c : subjects) {
        // "Re: " is added to "hello", "RE: hello" is kept as it is, and "hi" also stays unchanged.
        PostWC* w = open(replyJob(QString::fromUtf8(c.title), QStringLiteral("a.b, c.d")));
        EXPECT_EQ(w->titleTextField()->stringValue(), QString::fromUtf8(c.subject));
    }
    const QueuePtr article = replyJob(QStringLiteral("hello"), QStringLiteral("a.b, c.d"));
    PostWC* w = open(article);
    ASSERT_EQ(w->arrayNewsgroups().size(), 2);
    // Groups are split at the comma without trimming, so the second keeps its leading space. Both
    // come in checked.
    EXPECT_EQ(w->arrayNewsgroups()[1].newsgroup, " c.d");
    EXPECT_EQ(w->numberOfNewsgroupsToPost(), 2);
    // The Message-ID comes from the file part's segment, so no header request is needed.
    EXPECT_EQ(w->msgid(), "<orig@x>");
    EXPECT_FALSE(w->addGroupsButton()->isEnabled());
    w->tableViewNewsgroups()->selectRow(0);
    EXPECT_FALSE(w->removeGroupsButton()->isEnabled());
    // A reply locks its groups: no add, no remove, and every menu action off once the menu is
    // prepared.
    w->menuWillOpen(w->menuNewsgroups());
    for (QAction* a : w->menuNewsgroups()->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    EXPECT_TRUE(w->quoteOriginalMsgButton()->isVisibleTo(w));
}

// ---- files

TEST_F(Compose, ADroppedFolderIsOneRowOfItsFiles)
{
    withServer();
    const QString set = home.makeFolder(QStringLiteral("drop/set"));
    writeFile(set + "/a.bin", QByteArray(1000, 'a'));
    writeFile(set + "/b.bin", QByteArray(2000, 'b'));
    writeFile(set + "/sub/c.bin", QByteArray(3000, 'c'));
    // The hidden file and the subfolder file are counted too. Four files of 1000 + 2000 + 3000 +
    // 4000 bytes make 10000 bytes, shown as 10.00 KB.
    writeFile(set + "/.hidden", QByteArray(4000, 'h'));
    PostWC* w = open();
    EXPECT_EQ(w->totalBytesAndFilesTextField()->text(), "0 files / 0 B");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(set)});
    EXPECT_TRUE(mime.hasFormat(QStringLiteral("text/uri-list")));
    // A drop reaches the window that took the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The folder is one row in the table, but the list expands it to its four files.
    EXPECT_EQ(w->tableViewFiles()->model()->rowCount(), 1);
    EXPECT_EQ(w->fileList().absoluteFileUrls().size(), 4);
    EXPECT_EQ(w->totalBytesAndFilesTextField()->text(), "4 files / 10.00 KB");
    EXPECT_EQ(LogFileReader(home.logFilePath())
                  .linesContaining("Adding 1 files for uploading from drag&drop operation.")
                  .size(),
              1);
    w->tableViewFiles()->selectRow(0);
    EXPECT_TRUE(w->removeFilesButton()->isEnabled());
    // Removing the one row takes all four files with it and disables the button again.
    w->removeFilesButton()->click();
    EXPECT_TRUE(w->fileList().absoluteFileUrls().isEmpty());
    EXPECT_EQ(w->totalBytesAndFilesTextField()->text(), "0 files / 0 B");
    EXPECT_FALSE(w->removeFilesButton()->isEnabled());
}

// ---- confirmation

TEST_F(Compose, ConfirmationShowsWhatGoesWhereAndDecliningKeepsTheForm)
{
    withServer();
    QString heading, nzb;
    PostWC* one = filled(QStringLiteral("text"), 1);
    // One group and no files: the heading uses the singular and the NZB field is disabled, showing
    // "-".
    submit(one, false, &heading, &nzb);
    EXPECT_EQ(heading, "Posting to 1 newsgroup:");
    EXPECT_EQ(nzb, "disabled:-");
    EXPECT_TRUE(one->isVisible()) << "a declined post leaves the window open";
    EXPECT_EQ(one->textView()->toPlainText(), "text");

    PostWC* three = filled(QStringLiteral("text"), 3);
    const QString f = QDir(home.path()).filePath("up/a.bin");
    writeFile(f, "x");
    three->addFilesFromArray({f});
    // Three groups give the cross-posting heading. With a file attached, the NZB path is the
    // subject plus .nzb in the export folder.
    submit(three, false, &heading, &nzb);
    EXPECT_EQ(heading, "Cross-posting to 3 newsgroups:");
    EXPECT_EQ(nzb, QDir(nzbFolder).filePath("Hello.nzb"));
    // Neither declined submit queued anything.
    EXPECT_TRUE(engine->queueController()->queueArray().isEmpty());

    // Quitting while it is up answers 0 as well.
    UploadConfirmWC confirm;
    confirm.setQueue(Queue::create());
    // The notification arrives while exec() runs, and the dialog ends with 0.
    QTimer::singleShot(50, [] { NotificationHub::defaultCenter().post("ApplicationWillTerminate", nullptr); });
    EXPECT_EQ(confirm.exec(), 0);
    // With no queue set there is nothing to confirm, and exec() returns 0 at once.
    UploadConfirmWC empty;
    EXPECT_EQ(empty.exec(), 0) << "nothing to confirm";
}

// ---- end to end

TEST_F(Compose, ATextPostArrivesByteExact)
{
    withServer();
    UserDefaults::standard().setBool(true, QStringLiteral("enableUserSignature"));
    UserDefaults::standard().setString(QStringLiteral("-- \nAnn"), QStringLiteral("userSignature"));
    // A dot line, a line starting with two dots, é and € test dot-stuffing and UTF-8 on the wire.
    PostWC* w = filled(QStringLiteral(".\n..x\n\u00e9\n\u20ac"));
    QPointer<PostWC> guard(w);
    submit(w, true);
    ASSERT_TRUE(waitUntil([&] { return news->postedArticles().size() == 1; }, 20000));
    // The window closes after a successful post, or is already deleted.
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }));
    const QByteArray bytes = news->postedArticles().first().bytes;
    // Its own Message-ID first, of the form a file article's has: a post
    // tried again is known as the same one.
    static const QRegularExpression identified(QStringLiteral(
        "^Message-ID: <Part1of1\\.\\d{10}@[0-9a-f]{32}\\.local>\r\n"
        "From: ann@example\\.invalid \\(Ann\\)\r\nNewsgroups: alt\\.test\\.0\r\nSubject: Hello\r\n"));
    EXPECT_TRUE(identified.match(QString::fromLatin1(bytes)).hasMatch()) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Content-Type: text/plain; charset=UTF-8\r\n"));
    EXPECT_FALSE(bytes.contains("References:"));
    // Dot-stuffed on the wire, one final line end, then the end line.
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n..\r\n...x\r\n\xc3\xa9\r\n\xe2\x82\xac\r\n\r\n-- \r\nAnn\r\n.\r\n"))
        << bytes.toStdString();
}

TEST_F(Compose, ChosenFilesAreConfirmedPostedAndLeaveTheirNzb)
{
    withServer();
    // A 1000-byte article limit splits the 2500-byte file, giving four articles for the two files.
    UserDefaults::standard().setDouble(1000, QStringLiteral("yencMaxArticleSize"));
    const QString dir = home.makeFolder(QStringLiteral("up"));
    writeFile(dir + "/x.par2", QByteArray(300, 'p'));
    writeFile(dir + "/a.rar", QByteArray(2500, 'a'));
    PostWC* w = filled(QString());
    w->addFilesFromArray({dir + "/a.rar", dir + "/x.par2"});
    submit(w, true);
    ASSERT_TRUE(waitUntil([&] { return news->postedArticles().size() == 4; }, 30000))
        << news->postedArticles().size();
    const QString nzb = QDir(nzbFolder).filePath("Hello.nzb");
    // The file is there from its opening on; it is whole once logged.
    const LogFileReader log(home.logFilePath());
    // The NZB can be seen before it is complete, so the test waits for the log line that marks it
    // finished.
    ASSERT_TRUE(waitUntil([&] { return !log.linesWithMessage("Finished saving NZB :: " + nzb).isEmpty(); }, 60000));
    const QByteArray xml = fileBytes(nzb);
    // The main recovery file goes first.
    EXPECT_LT(xml.indexOf("x.par2"), xml.indexOf("a.rar")) << xml.toStdString();
    // One segment entry per posted article.
    EXPECT_EQ(xml.count("<segment "), 4);
    // Only the file job: no text article with an empty body.
    for (const NntpPostedArticle& a : news->postedArticles())
        EXPECT_TRUE(a.bytes.contains("\r\n\r\n=ybegin ")) << a.bytes.left(200).toStdString();
}

// Adds a scripted search service. The service URL is set in SetUp and reset in TearDown, after the
// engine stops, so other tests use the default.
class ComposeReply : public Compose
{
protected:
    ScriptedHttpServer service;
    void SetUp() override
    {
        Compose::SetUp();
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(DeepLookupSocket::setServiceURLForTesting(service.baseUrl()));
    }
    void TearDown() override
    {
        Compose::TearDown();
        DeepLookupSocket::setServiceURLForTesting(QUrl());
    }

    // A search result of one text article, served by the service (its file
    // and article lists) and the news server (its body).
    QueuePtr article(const QByteArray& text)
    {
        const PostedFile f = post(QStringLiteral("msg.txt"), text, 100000);
        serve(*news, f);
        DeepLookupFileRecord r;
        r.fid = "FID-msg";
        r.title = "hello - \"msg.txt\" yEnc (1/1)";
        r.expected = r.available = "1";
        r.bytes = QByteArray::number(text.size());
        service.route("POST", DeepLookupSocket::kChildFilesPath.toLatin1(),
                      HttpReply::text(HttpReply::tabLines({{"INFO", "1 files"}, r.fields()})));
        service.route("POST", DeepLookupSocket::kMidsPath.toLatin1(),
                      HttpReply::text(HttpReply::tabLines(
                          {{"INFO", "ok"}, DeepLookupReplyBuilder::data("FID-msg", f.mids[0], f.bodies[0].size(), 1, 1)})));
        mid = f.mids[0];
        const QueuePtr job = Queue::create();
        job->setQid(QStringLiteral("QID-77"));
        job->setFid(QStringLiteral("FID-root"));
        job->setTitle(QStringLiteral("hello"));
        job->setPoster(QStringLiteral("Bob <bob@x>"));
        job->setGroups(QStringLiteral("alt.test"));
        job->setTotalfiles(1);
        job->setTotalSegments(1);
        job->setBytes(double(text.size()));
        return job;
    }
    // The posted file's Message-ID without angle brackets, filled in by article().
    QByteArray mid;
};

TEST_F(ComposeReply, AReplyFetchesItsMessageIdAndBodyQuotesAndPostsWithReferences)
{
    withServer();
    const QueuePtr original = article("First line\n\n\n\nSecond line\n");
    PostWC* w = open(original);
    // Without a segment to read it from, opening a reply starts a header request, and submitting
    // waits for its answer.
    ASSERT_TRUE(w->headerRequest());
    EXPECT_FALSE(w->submitButton()->isEnabled()) << "waiting for the Message-ID";
    EXPECT_TRUE(w->progressIndicator()->isVisibleTo(w));

    // Another window's answer for the same article does not end this wait.
    const QueuePtr stranger = Queue::create();
    // Same qid but a different job object: the window must not take another window's answer as its
    // own.
    stranger->setQid(original->qid());
    NotificationHub::defaultCenter().post("MSGIDDownloadedForReplyPost", nullptr,
                                          {{"queueobject", QVariant::fromValue(stranger)}});
    EXPECT_FALSE(w->submitButton()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !w->msgid().isEmpty(); }, 30000));
    EXPECT_EQ(w->msgid(), "<" + QString::fromLatin1(mid) + ">");
    EXPECT_TRUE(w->submitButton()->isEnabled());
    EXPECT_FALSE(w->progressIndicator()->isVisibleTo(w));

    w->quoteOriginalMsgButton()->click();
    ASSERT_TRUE(w->bodyRequest());
    ASSERT_TRUE(waitUntil([&] { return w->textView()->toPlainText().contains("> Second line"); }, 30000))
        << w->textView()->toPlainText().toStdString();
    // Quoting: three blank lines between the lines collapse into one quoted empty line, "> ", and
    // the quote follows the attribution line.
    EXPECT_TRUE(w->textView()->toPlainText().endsWith("wrote:\n\n> First line\n> \n> Second line\n\n"))
        << w->textView()->toPlainText().toStdString();
    EXPECT_TRUE(w->textView()->toPlainText().contains(", \"Bob\" wrote:"));
    EXPECT_TRUE(w->submitButton()->isEnabled());

    w->textView()->appendPlainText(QStringLiteral("My answer"));
    submit(w, true);
    ASSERT_TRUE(waitUntil([&] { return news->postedArticles().size() == 1; }, 20000));
    const QByteArray bytes = news->postedArticles().first().bytes;
    EXPECT_TRUE(bytes.contains("Subject: Re: hello\r\n"));
    // The posted reply keeps the Re: subject and refers to the original through a References
    // header with the looked-up Message-ID.
    EXPECT_TRUE(bytes.contains("References: <" + mid + ">\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("> First line\r\n> \r\n> Second line\r\n")) << bytes.toStdString();
}

TEST_F(Compose, QuotingAskForTheBodyOnlyUpToTheLimit)
{
    withServer();
    // 2000 bytes is the largest body still fetched; 2001 is refused with a dialog, shown rounded
    // as 2.00 KB.
    for (const auto& [bytes, fetched] : {std::pair{2000.0, true}, {2001.0, false}}) {
        const QueuePtr job = replyJob(QStringLiteral("hello"), QStringLiteral("a.b"));
        job->setBytes(bytes);
        const qsizetype before = dialogs.asked().size();
        PostWC* w = open(job);
        w->getOriginalMsg();
        EXPECT_EQ(bool(w->bodyRequest()), fetched) << bytes;
        if (fetched) {
            EXPECT_EQ(w->bodyRequest()->qid(), "QID-7");
            EXPECT_TRUE(w->bodyRequest()->isReplyPost());
            EXPECT_FALSE(w->bodyRequest()->isHeaderRequest());
            // The engine's failure report ends the wait; the body stays.
            NotificationHub::defaultCenter().post("BodyDownloadedErrorForReplyPost", nullptr);
            EXPECT_TRUE(w->submitButton()->isEnabled());
        } else {
            ASSERT_EQ(dialogs.asked().size(), before + 1);
            EXPECT_EQ(dialogs.asked().last().title, "Original post is too big to quote");
            EXPECT_EQ(dialogs.asked().last().info,
                      "The original message is 2.00 KB and exceeds the maximum size to quote.");
        }
    }
    // An article already on disk is quoted from there, whatever its size.
    const QueuePtr job = replyJob(QStringLiteral("hello"), QStringLiteral("a.b"));
    // A billion bytes would be refused if fetched, but a downloaded copy is read from disk and
    // quoted after the typed text.
    job->setBytes(1e9);
    job->setDownloadUrl(home.makeFolder(QStringLiteral("done")));
    writeFile(job->downloadUrl() + "/msg.txt", "on disk\n");
    PostWC* w = open(job);
    w->textView()->setPlainText(QStringLiteral("typed"));
    w->getOriginalMsg();
    EXPECT_TRUE(w->textView()->toPlainText().endsWith("wrote:\n\n> on disk\n\n"));
    EXPECT_FALSE(w->bodyRequest());
}

// ---- viewer

TEST_F(Compose, TheViewerShowsTheArticleAndAsksForAReply)
{
    const QString dir = home.makeFolder(QStringLiteral("job/comments"));
    writeFile(dir + "/utf8.txt", "caf\xc3\xa9 \xe2\x82\xac");
    writeFile(dir + "/latin1.txt", "caf\xe9");
    const QueuePtr job = Queue::create();
    job->setPoster(QStringLiteral("Bob <bob@x>"));
    const QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setTitle(QStringLiteral("A subject"));
    const struct
    {
        const char* file;
        QueuePtr part;
        const char* body;
    } cases[] = {{"utf8.txt", part, "caf\u00e9 \u20ac"}, {"latin1.txt", part, "caf\u00e9"}, {"missing.txt", nullptr, ""}};
    for (const auto& c : cases) {
        MsgViewerWC viewer(dir + "/" + c.file, c.part);
        EXPECT_EQ(viewer.textView()->toPlainText(), QString::fromUtf8(c.body)) << c.file;
        EXPECT_EQ(viewer.textFieldFrom()->text(), c.part ? "Bob <bob@x>" : "");
        EXPECT_EQ(viewer.windowTitle(), c.part ? "A subject" : "");
    }

    QObject observer;
    QList<QVariantMap> asked;
    // The observer collects what the reply button posts, so the test needn't open a compose
    // window.
    NotificationHub::defaultCenter().addObserver("OpenPostArticleWindow", &observer,
                                                 [&](const Notification& n) { asked.append(n.userInfo); });
    MsgViewerWC withJob(dir + "/utf8.txt", part);
    withJob.replyButton()->click();
    MsgViewerWC orphan(dir + "/utf8.txt", Queue::create());
    orphan.replyButton()->click();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].value("queue").value<QueuePtr>(), job);
    // A part with no parent job posts an empty user info.
    EXPECT_TRUE(asked[1].isEmpty());

    // Quitting with two viewers open closes each once.
    auto* one = new MsgViewerWC(dir + "/utf8.txt", part);
    auto* two = new MsgViewerWC(dir + "/utf8.txt", part);
    // Kept alive after closing so closeCount can be read after both closes.
    one->setAttribute(Qt::WA_DeleteOnClose, false);
    two->setAttribute(Qt::WA_DeleteOnClose, false);
    one->showWindow();
    two->showWindow();
    NotificationHub::defaultCenter().post("ApplicationWillTerminate", nullptr);
    // A close after the termination notification must not close the window a second time.
    one->closeWindow();
    EXPECT_EQ(one->closeCount(), 1);
    EXPECT_EQ(two->closeCount(), 1);
    EXPECT_FALSE(one->isVisible());
    delete one;
    delete two;
}

// Grabs `w` and, with BINORAMA_SCREENSHOT_DIR set, saves it as <name>.png.
// Every shot must show more than a background.
void shoot(QWidget* w, const QString& name)
{
    spinEventLoop(50);
    const QImage shot = w->grab().toImage();
    QSet<QRgb> colours;
    // Every fifth pixel in each direction is sampled; more than 8 distinct colours shows the grab
    // holds more than a blank background.
    for (int y = 0; y < shot.height(); y += 5)
        for (int x = 0; x < shot.width(); x += 5)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << name.toStdString() << " looks empty";
    saveScreenshot(shot, qPrintable(name + QStringLiteral(".png")));
}

TEST_F(Compose, Screenshots)
{
    withServer();
    const QString set = home.makeFolder(QStringLiteral("Holiday Photos"));
    writeFile(set + "/IMG_0001.jpg", QByteArray(2400000, 'a'));
    writeFile(set + "/IMG_0002.jpg", QByteArray(3100000, 'b'));
    writeFile(set + "/raw/IMG_0001.cr2", QByteArray(9000000, 'c'));
    const QString single = QDir(home.makeFolder(QStringLiteral("single"))).filePath("holiday.par2");
    writeFile(single, QByteArray(40000, 'p'));
    PostWC* w = open();
    w->resize(960, 640);
    w->titleTextField()->setStringValue(QStringLiteral("Holiday photos 2026"));
    w->addNewsgroup({{"alt.binaries.pictures", 0, true}, {"alt.binaries.test", 0, true}, {"alt.test", 0, false}});
    w->textView()->setPlainText(QStringLiteral("Some pictures of this summer's trip.\n\nEnjoy!"));
    // A folder and a single file, so the file table shows both kinds of row.
    w->addFilesFromArray({set, single});
    shoot(w, QStringLiteral("compose-window"));

    QString heading;
    // The confirmation is shot and closed without confirming, so nothing is posted.
    whenShown<UploadConfirmWC>([&](UploadConfirmWC* c) {
        heading = c->textFieldNewsgroups()->text();
        shoot(c, QStringLiteral("upload-confirmation"));
        c->close();
    });
    w->submitButton()->click();
    EXPECT_EQ(heading, "Cross-posting to 2 newsgroups:");

    const QString comments = home.makeFolder(QStringLiteral("job/comments"));
    writeFile(comments + "/info.txt", "Hello everyone,\n\nthe photos were taken in Brittany, \xc3\xa9t\xc3\xa9 2026.\n"
                                      "Par2 files are included.\n\n-- \nBob\n");
    const QueuePtr job = Queue::create();
    job->setPoster(QStringLiteral("Bob <bob@example.invalid>"));
    const QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setTitle(QStringLiteral("Holiday photos 2026 - info.txt"));
    MsgViewerWC viewer(comments + "/info.txt", part);
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    viewer.showWindow();
    shoot(&viewer, QStringLiteral("article-viewer"));
}

} // namespace
