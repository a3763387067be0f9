/*
 * Tests for the downloads preferences page. Each test builds the page over a temporary home with
 * scripted dialog answers, a cleanup-pattern controller and a queue controller. It then drives the
 * page's controls and checks what ends up in UserDefaults, the log file and the notification hub.
 * The default-application tests work on their own pop-up inside an isolated desktop and compare
 * against what xdg-mime reports. Most tests build a fresh fixture, so stored values from one test
 * are not reused by the next.
 */
#include "ui/prefs/PrefsDownloadsVC.h"

#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "postprocess/CleanupItemsController.h"
#include "queue/QueueController.h"
#include "ui/prefs/CleanupItemsTableModel.h"
#include "ui/prefs/PopupButtonDefaultNZBApp.h"
#include "ui/prefs/PrefsCleanupTable.h"
#include "ui/prefs/PrefsMemoryLimitView.h"
#include "ui/prefs/ButtonCellPrefsLSB.h"
#include "ui/prefs/PrefsSubPages.h"
#include "support/IsolatedDesktop.h"
#include "support/LogFileReader.h"
#include "support/QueueJobFixture.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace {

// What the desktop itself reports as the NZB handler.
QString desktopDefault()
{
    // Runs xdg-mime with the query default application/x-nzb, waits up to ten seconds and returns
    // its trimmed standard output, so checks compare against the desktop's own answer rather than
    // the page's state.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("application/x-nzb")});
    query.waitForFinished(10000);
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// A binary gigabyte, 2^30 = 1073741824 bytes; memory sizes below are given as multiples of it.
constexpr std::uint64_t kGiB = 1ull << 30;

// Members are built top to bottom, so the temporary home and dialog answerer exist before the
// page, and destroyed in reverse, so the page goes first while the queue and cleanup controllers
// it points to still exist.
struct DownloadsFixture
{
    TempHome home;
    ScriptedDialogAnswerer dialogs;
    CleanupItemsController cleanup;
    QueueController queue;
    std::unique_ptr<PrefsDownloadsVC> page;

    // The defaults are registered before the page is built so the page reads them on construction;
    // with the default 8 GiB, maxMemLimit registers as 8 * 0.5 = 4.0 (in GiB).
    explicit DownloadsFixture(std::uint64_t memory = 8 * kGiB)
    {
        // Links the queue to the same cleanup controller that the page's context receives.
        queue.setCleanupItemsController(&cleanup);
        // As the program registers it: half the memory.
        UserDefaults::standard().registerDefaults(
            {{QStringLiteral("maxMemLimit"), float(double(memory) / double(kGiB) * 0.5)}});
        PrefsContext context;
        context.queueController = &queue;
        context.cleanupItemsController = &cleanup;
        page = std::make_unique<PrefsDownloadsVC>(context, nullptr, memory);
    }

    // Looks up a page child by object name and type; it yields null when the name is missing or
    // the type differs, which the tests assert against.
    template <class T>
    T* control(const char* name) const
    {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    UserDefaults& defaults() const { return UserDefaults::standard(); }
};

} // namespace

TEST(PrefsDownloads, EveryEngineSettingHasAControlThatWritesItsKey)
{
    DownloadsFixture f;
    // Check boxes: clicking flips the stored value.
    const char* boxes[] = {"moveAfterDownload",        "enableWatchFolder",
                           "enableDeleteNZB",          "enableDeleteNZBToTrash",
                           "enableFileRepair",         "enableSmartPar2Downloading",
                           "enableCheckForRepairFiles", "enableFileExtract",
                           "enableRecursiveExtraction", "enablePwdCheck",
                           "enableCheckForPasswordInNZBTitle", "enableFileObfuscationCorrection",
                           "enableFileReverseCorrection", "ignoreSampleFiles",
                           "deleteUserDefinedFiles",   "deleteEmptyFolders",
                           "executeTextfiles",         "enableMaxMemLimiter"};
    // Each key gets its own observer whose owner lives only for that iteration; the empty name
    // collects every notification, so the test also proves nothing else is posted.
    for (const char* key : boxes) {
        SCOPED_TRACE(key);
        QObject owner;
        QStringList posted;
        NotificationHub::defaultCenter().addObserver(
            QString(), &owner, [&](const Notification& n) { posted.append(n.name); });
        auto* box = f.control<QCheckBox>(key);
        ASSERT_NE(box, nullptr);
        // The current value is read first so the check holds whichever way a key defaults;
        // hasStoredValue then proves the click wrote the key rather than leaving the registered
        // default.
        const bool before = f.defaults().boolForKey(key);
        EXPECT_EQ(box->isChecked(), before);
        box->click();
        EXPECT_EQ(f.defaults().boolForKey(key), !before);
        EXPECT_TRUE(f.defaults().hasStoredValue(key));
        // The watch folder starts or stops at once; nothing else is announced.
        EXPECT_EQ(posted, QString(key) == "enableWatchFolder" ? QStringList{"WatchFolderHasBeenChanged"}
                                                               : QStringList{});
    }
    // Numbers: a typed value is stored (scaled where the field shows another unit).
    struct Number
    {
        const char* key;
        double shown;
        double stored;
    };
    // minFreeSpace is shown in GB and stored in bytes: 2.5 shown becomes 2.5 * 10^9 = 2.5e9
    // stored.
    const Number numbers[] = {{"missingPercentNotification", 25, 25},
                              {"minMissingSegmentsThreshold", 40, 40},
                              {"tcpSocketTimeout", 45, 45},
                              {"tcpBackupIdleTimeout", 30, 30},
                              {"minFreeSpace", 2.5, 2.5e9}};
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.key);
        // A field may be an integer or a decimal spin box, so both types are tried before the key
        // is reported missing.
        if (auto* spin = f.control<QSpinBox>(n.key)) {
            spin->setValue(int(n.shown));
        } else if (auto* dspin = f.control<QDoubleSpinBox>(n.key)) {
            dspin->setValue(n.shown);
        } else {
            ADD_FAILURE() << "no field";
            continue;
        }
        EXPECT_DOUBLE_EQ(f.defaults().doubleForKey(n.key), n.stored);
    }
    // Folders and pop-ups have their own controls, named after their keys.
    for (const char* key :
         {"downloadPath", "moveAfterDownloadPath", "watchFolderPath", "subFolderTypeTag", "maxMemLimit"})
        EXPECT_NE(f.page->findChild<QWidget*>(QString::fromLatin1(key)), nullptr) << key;
    EXPECT_NE(f.control<QTableView>("tableViewCleanUpItems"), nullptr);
    EXPECT_NE(f.control<QComboBox>("popupButtonDefaultNZBApp"), nullptr);
}

TEST(PrefsDownloads, ChosenFoldersAreStoredLoggedAndAnnounced)
{
    struct Case
    {
        int tag;
        const char* key;
        const char* logLine;
        const char* notification; // empty: none
    };
    // Only the download and watch folders announce a change; the move-after-download folder is
    // stored and logged silently.
    const Case cases[] = {
        {PrefsDownloadsVC::kFolderDownload, "downloadPath", "Changing 'Download Folder' to : ",
         "DownloadPathHasBeenChanged"},
        {PrefsDownloadsVC::kFolderMoveAfterDownload, "moveAfterDownloadPath",
         "Changing 'Move After Download Folder' to : ", ""},
        {PrefsDownloadsVC::kFolderWatch, "watchFolderPath", "Changing 'NZB Watch Folder' to : ",
         "WatchFolderHasBeenChanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        DownloadsFixture f;
        QObject owner;
        QStringList posted;
        NotificationHub::defaultCenter().addObserver(
            QString(), &owner, [&](const Notification& n) { posted.append(n.name); });
        // Each case gets a distinct folder named after its tag, so a value left over from another
        // setting cannot match.
        const QString folder = f.home.makeFolder(QStringLiteral("chosen/%1").arg(c.tag));
        f.page->changeFolderToUrl(folder, c.tag);
        EXPECT_EQ(f.defaults().stringForKey(c.key), folder);
        // The folder control is read through its "text" property, so the check holds for any
        // widget type that exposes one.
        EXPECT_EQ(f.control<QWidget>(c.key)->property("text").toString(), folder);
        LogFileReader log(f.home.logFilePath());
        // Exactly one log line must carry the prefix followed by the folder.
        EXPECT_EQ(log.linesWithMessage(QString::fromLatin1(c.logLine) + folder).size(), 1);
        // A case's notification is empty when its first character is the terminator, and then
        // nothing may have been posted.
        EXPECT_EQ(posted, *c.notification ? QStringList{QString::fromLatin1(c.notification)} : QStringList{});
    }
    // A choice without a folder, or for no folder setting, changes nothing.
    DownloadsFixture f;
    // Both calls below, one with an empty path and one with tag 9, which is not a folder tag here,
    // must leave the download folder as it was.
    const QString before = f.defaults().stringForKey("downloadPath");
    f.page->changeFolderToUrl(QString(), PrefsDownloadsVC::kFolderDownload);
    f.page->changeFolderToUrl(f.home.makeFolder("x"), 9);
    EXPECT_EQ(f.defaults().stringForKey("downloadPath"), before);
}

TEST(PrefsDownloads, MemorySliderRangeTicksAndStoringOnRelease)
{
    struct Case
    {
        std::uint64_t memory;
        double maximum;
        int ticks;
    };
    // The cases fit a maximum of three quarters of memory with a floor of 2.0 and tick marks every
    // 0.5 GB: 8 GiB gives 6.0 and (6 - 2) / 0.5 + 1 = 9 ticks; 16 GiB gives 12.0 and 21 ticks; 2
    // GiB gives 1.5, raised to 2.0, and one tick.
    const Case cases[] = {{8 * kGiB, 6.0, 9}, {16 * kGiB, 12.0, 21}, {2 * kGiB, 2.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory / kGiB);
        DownloadsFixture f(c.memory);
        PrefsMemoryLimitView* m = f.page->memoryLimit();
        EXPECT_DOUBLE_EQ(m->minimum(), 2.0);
        EXPECT_DOUBLE_EQ(m->maximum(), c.maximum);
        EXPECT_EQ(m->numberOfTickMarks(), c.ticks);
        // The slider counts tenths of a gigabyte, so 2.0 maps to 20 and a 6.0 maximum to 60.
        EXPECT_EQ(m->slider()->minimum(), 20);
        EXPECT_EQ(m->slider()->maximum(), int(c.maximum * 10));
    }

    DownloadsFixture f(8 * kGiB);
    PrefsMemoryLimitView* m = f.page->memoryLimit();
    EXPECT_EQ(f.page->findChild<QLabel*>("textFieldTotalSystemMemory")->text(),
              "The total system memory is: 8.0 GB");
    // Registered: half of 8 GiB.
    EXPECT_DOUBLE_EQ(m->value(), 4.0);
    // Dragging shows the value and stores nothing.
    m->slider()->setSliderDown(true);
    m->slider()->setValue(50);
    EXPECT_EQ(m->textFieldMaxMemSize()->text(), "5.0 GB");
    EXPECT_FALSE(f.defaults().hasStoredValue("maxMemLimit"));
    m->slider()->setValue(40);
    // Letting go at 4.0 stores 4.0 and half of it.
    m->slider()->setSliderDown(false);
    EXPECT_FLOAT_EQ(f.defaults().floatForKey("maxMemLimit"), 4.0f);
    EXPECT_FLOAT_EQ(f.defaults().floatForKey("maxMemResume"), 2.0f);
    // The keyboard moves and stores at once.
    m->slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FLOAT_EQ(f.defaults().floatForKey("maxMemLimit"), 4.5f);
    EXPECT_FLOAT_EQ(f.defaults().floatForKey("maxMemResume"), 2.25f);
}

TEST(PrefsDownloads, SubFolderSchemeIsGuardedWhileAJobIsLeftToDownload)
{
    DownloadsFixture f;
    QComboBox* popup = f.page->popupButtonSaveToSubFolder();
    // The job has 1,500,000 bytes left; getTotalFilesInQueue is called after each change of bytes
    // left and before the page is used, and the assertion confirms the queue reports work
    // outstanding.
    QueuePtr job = makeListedJob(QStringLiteral("Holiday"), 1);
    f.queue.addRootQueueObjectToQueueArray(job);
    job->setTotalBytesLeft(1500000);
    f.queue.getTotalFilesInQueue();
    ASSERT_GT(f.queue.bytesLeftToDownload(), 0);

    popup->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to act
    // as a user's choice.
    Q_EMIT popup->activated(1);
    EXPECT_EQ(f.dialogs.askedTitles(), QStringList{"Download queue is not empty"});
    EXPECT_EQ(f.dialogs.asked().first().info,
              "You cannot change this value while there are unfinished items in the download queue.");
    EXPECT_EQ(f.defaults().integerForKey("subFolderTypeTag"), 0);
    // Refusing the change also puts the pop-up back on the stored scheme, index 0.
    EXPECT_EQ(popup->currentIndex(), 0) << "the pop-up shows the stored scheme again";

    // Once nothing is left, the change goes through.
    job->setTotalBytesLeft(0);
    f.queue.getTotalFilesInQueue();
    popup->setCurrentIndex(1);
    Q_EMIT popup->activated(1);
    // The dialog count stays at one, so the second choice went through without asking.
    EXPECT_EQ(f.dialogs.asked().size(), 1);
    EXPECT_EQ(f.defaults().integerForKey("subFolderTypeTag"), 1);
}

TEST(PrefsDownloads, DefaultApplicationPopUpFollowsTheDesktop)
{
    TempHome home(false);
    IsolatedDesktop desktop;
    UserDefaults::standard().resetForTesting();
    // The pop-up is built on its own, outside the page, against the isolated desktop and defaults
    // that were just reset.
    PopupButtonDefaultNZBApp popup;
    // Nothing registered: the pop-up keeps what it had.
    popup.setupPopupDefaultNZBApp();
    // With no handler installed the pop-up keeps its single "Not set" entry.
    EXPECT_EQ(popup.count(), 1);
    EXPECT_EQ(popup.currentText(), "Not set");

    desktop.installSystemApplication("org.example.nzbviewer.desktop", "application/x-nzb;");
    desktop.installSystemApplication("alpha-reader.desktop", "text/plain;application/x-nzb;");
    // Sorted by id; the desktop's own choice (its first handler, when the
    // user chose none) is selected.
    popup.setupPopupDefaultNZBApp();
    QStringList titles;
    for (int i = 0; i < popup.count(); ++i)
        titles << popup.itemText(i);
    // Entries are ordered by desktop id, and "alpha-reader.desktop" sorts before
    // "org.example.nzbviewer.desktop"; each title comes from the id as titleForDesktopId shows
    // below.
    EXPECT_EQ(titles, QStringList({"Alpha-reader", "Nzbviewer"}));
    EXPECT_EQ(popup.currentText(), "Alpha-reader");
    // The tooltip keeps the full desktop id behind the short title.
    EXPECT_EQ(popup.itemData(1, Qt::ToolTipRole).toString(), "org.example.nzbviewer.desktop");
    EXPECT_EQ(popup.itemData(1).toInt(), 2);

    // The desktop's default is an application that does not list the type
    // (chosen once through "Open with"): none of the list is the default.
    desktop.installSystemApplication("plain-editor.desktop", "text/plain;");
    // The user's mimeapps.list in the temporary home makes plain-editor the default even though
    // its entry lists only text/plain.
    QDir().mkpath(home.path() + "/.config");
    QFile list(home.path() + "/.config/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\napplication/x-nzb=plain-editor.desktop\n");
    list.close();
    // The page reports the missing default on standard error, so stderr is captured around this
    // call only.
    testing::internal::CaptureStderr();
    popup.setupPopupDefaultNZBApp();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Default App for NZB not found."), std::string::npos);
    titles.clear();
    for (int i = 0; i < popup.count(); ++i)
        titles << popup.itemText(i);
    // "Not set" is put back at the top and selected, because no listed handler is the desktop's
    // default.
    EXPECT_EQ(titles, QStringList({"Not set", "Alpha-reader", "Nzbviewer"}));
    EXPECT_EQ(popup.currentIndex(), 0);
    EXPECT_EQ(popup.itemData(0).toInt(), 0);
    // "Not set" itself changes nothing.
    Q_EMIT popup.activated(0);
    EXPECT_EQ(desktopDefault(), "plain-editor.desktop");

    // Choosing makes it the desktop's default, as xdg-mime reports it.
    popup.setCurrentIndex(2);
    Q_EMIT popup.activated(2);
    EXPECT_EQ(desktopDefault(), "org.example.nzbviewer.desktop");
    EXPECT_EQ(popup.currentText(), "Nzbviewer");
    // After a real choice the "Not set" entry is removed.
    EXPECT_EQ(popup.findText("Not set"), -1);
}

TEST(PrefsDownloads, DefaultApplicationTitles)
{
    // Titles use the last dotted part of the id before an optional ".desktop", with the first
    // letter raised: "org.kde.ktorrent.desktop" gives "Ktorrent" and "nzbget" gives "Nzbget".
    const std::pair<const char*, const char*> cases[] = {{"binorama.desktop", "Binorama"},
                                                         {"org.kde.ktorrent.desktop", "Ktorrent"},
                                                         {"nzbget", "Nzbget"},
                                                         {"org.example.Viewer.desktop", "Viewer"}};
    for (const auto& [id, title] : cases)
        EXPECT_EQ(PopupButtonDefaultNZBApp::titleForDesktopId(QString::fromLatin1(id)), title) << id;
}

TEST(PrefsDownloads, CleanupPatternsAreAddedEditedAndRemovedAfterAsking)
{
    DownloadsFixture f;
    PrefsCleanupTable* t = f.page->cleanupTable();
    QAbstractItemModel* model = t->tableViewCleanUpItems()->model();
    t->insertCleanupItem();
    t->insertCleanupItem();
    ASSERT_EQ(f.cleanup.count(), 2);
    EXPECT_TRUE(f.cleanup.shouldSave());
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, CleanupItemsTableModel::kColumnInfo), Qt::DisplayRole), "New");

    // shouldSave is cleared before each edit, so each following check shows that this edit alone
    // set it again.
    f.cleanup.setShouldSave(false);
    // Spaces around an edited pattern are trimmed: " *.nfo " is stored as "*.nfo".
    EXPECT_TRUE(model->setData(model->index(0, CleanupItemsTableModel::kColumnSearchItem), " *.nfo ", Qt::EditRole));
    EXPECT_EQ(f.cleanup.arrayCleanupItems().at(0).searchItem, "*.nfo");
    EXPECT_TRUE(f.cleanup.shouldSave());
    f.cleanup.setShouldSave(false);
    EXPECT_TRUE(model->setData(model->index(1, CleanupItemsTableModel::kColumnCheckbox), Qt::Unchecked,
                               Qt::CheckStateRole));
    EXPECT_FALSE(f.cleanup.arrayCleanupItems().at(1).checkbox);
    EXPECT_TRUE(f.cleanup.shouldSave()) << "a click on a check box marks the patterns for saving";

    // Nothing chosen: Remove is off; with a row chosen it asks first.
    t->tableViewCleanUpItems()->clearSelection();
    // menuWillOpen recomputes the menu state, so Remove is enabled only while a row is selected.
    t->menuWillOpen();
    EXPECT_TRUE(t->menuItemAdd()->isEnabled());
    EXPECT_FALSE(t->menuItemRemove()->isEnabled());
    t->tableViewCleanUpItems()->selectRow(0);
    t->menuWillOpen();
    EXPECT_TRUE(t->menuItemRemove()->isEnabled());
    // The second button declines the deletion; the title counts the selected rows, here one.
    f.dialogs.script({DialogBoxes::kSecondButton});
    t->removeCleanupItem();
    EXPECT_EQ(f.dialogs.askedTitles(), QStringList{"Delete 1 items?"});
    EXPECT_EQ(f.cleanup.count(), 2) << "No keeps them";
    // Yes, through the Delete key of the table.
    f.dialogs.script({DialogBoxes::kFirstButton});
    // The Delete key goes through the same confirmation; accepting removes row 0, leaving the
    // second item, whose pattern was never set.
    QTest::keyClick(t->tableViewCleanUpItems(), Qt::Key_Delete);
    EXPECT_EQ(f.dialogs.askedTitles().size(), 2);
    ASSERT_EQ(f.cleanup.count(), 1);
    EXPECT_EQ(f.cleanup.arrayCleanupItems().at(0).searchItem, "");
}

TEST(PrefsDownloads, SubPageIsRememberedWhenThePageIsHidden)
{
    DownloadsFixture f;
    // With fresh defaults the first sub-page, tag 1, is shown.
    EXPECT_EQ(f.page->subPages()->currentVCTag(), 1);
    f.page->show();
    f.page->subPages()->button(PrefsDownloadsVC::kSubPageAdvanced)->click();
    // The memory limit view sits on the advanced sub-page, so its parent becomes the current view.
    EXPECT_EQ(f.page->subPages()->currentView(), f.page->memoryLimit()->parentWidget());
    f.page->hide();
    // Hiding the page is what writes the last used sub-page.
    EXPECT_EQ(f.defaults().integerForKey("lastUsedPrefsDownloadView"), PrefsDownloadsVC::kSubPageAdvanced);
    // A new page opens where the last one was left.
    PrefsDownloadsVC again(PrefsContext{}, nullptr, 8 * kGiB);
    EXPECT_EQ(again.subPages()->currentVCTag(), PrefsDownloadsVC::kSubPageAdvanced);
    EXPECT_TRUE(again.subPages()->button(PrefsDownloadsVC::kSubPageAdvanced)->isChecked());
    EXPECT_FALSE(again.subPages()->button(1)->isChecked());
}

TEST(PrefsDownloads, TheLimiterButtonAsksTheMainWindowForItsLimiterWindow)
{
    DownloadsFixture f;
    QObject owner;
    int asked = 0;
    // Only notifications of this one name are counted, so each click must post exactly one.
    NotificationHub::defaultCenter().addObserver(QStringLiteral("OpenBandwidthLimiterWindow"), &owner,
                                                 [&](const Notification&) { ++asked; });
    auto* button = f.control<QPushButton>("btnOpenBandwidthLimiter");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(asked, 1);
}
