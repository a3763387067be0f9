/*
 * Renders each preferences page and each of its sub-pages offscreen, checks that every shot has
 * content, and saves them as PNGs when a screenshot directory is set. A second test opens the
 * whole preferences window and steps through its top-level pages, checking that the window grows
 * to fit each page and takes its title. In the first test one PrefsContext, pointing at a queue, a
 * filled cleanup list and a history controller, is shared by every page. shoot does the sizing,
 * grabbing and colour count, and shootSubPages switches sub-page tags before each shot.
 */
#include "ui/prefs/PrefsDeepLookupVC.h"
#include "ui/prefs/PrefsDownloadsVC.h"
#include "ui/prefs/PrefsInterfaceVC.h"
#include "ui/prefs/PrefsStatisticsVC.h"
#include "ui/prefs/PrefsUpdatesVC.h"
#include "ui/prefs/PrefsUploadsVC.h"
#include "ui/prefs/PrefsPages.h"
#include "ui/prefs/PrefsWC.h"

#include "core/UpdateChecker.h"
#include "platform/UserDefaults.h"
#include "postprocess/CleanupItemsController.h"
#include "queue/DownloadHistoryController.h"
#include "queue/QueueController.h"
#include "ui/prefs/PrefsSubPages.h"
#include "ui/prefs/SignatureTextView.h"
#include "support/EventLoop.h"
#include "support/Screenshot.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace {

// 2^30 bytes, so the 16 * kGiB handed to the Downloads page is 17179869184 bytes.
constexpr std::uint64_t kGiB = 1ull << 30;

// Shows the page, grabs it and, with BINORAMA_SCREENSHOT_DIR set, saves it
// as <name>.png there. Every shot must have content beyond the background.
void shoot(QWidget* page, const QString& name)
{
    page->resize(820, 560);
    page->show();
    spinEventLoop(50);
    const QImage shot = page->grab().toImage();
    // grab() works in device pixels, so on a display with ratio 2 the expected size is 1640 by
    // 1120.
    EXPECT_EQ(shot.size(), QSize(820, 560) * page->devicePixelRatio()) << name.toStdString();
    QSet<QRgb> colours;
    // Every seventh pixel in each direction is sampled. At ratio 1 that is 118 columns by 80 rows,
    // 9440 samples.
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    // More than eight distinct colours means the page drew text or controls and not just a flat
    // fill.
    EXPECT_GT(colours.size(), 8) << name.toStdString() << " looks empty";
    saveScreenshot(shot, qPrintable(name + QStringLiteral(".png")));
}

void shootSubPages(QWidget* page, PrefsSubPages* subPages, const QStringList& names)
{
    // Tags start at 1, so names[0] belongs to tag 1. The list must follow the page's sub-page tag
    // order.
    for (int tag = 1; tag <= names.size(); ++tag) {
        subPages->changeViewController(tag);
        shoot(page, names.at(tag - 1));
    }
}

} // namespace

TEST(PrefsScreenshots, EveryPageAndSubPage)
{
    TempHome home;
    CleanupItemsController cleanup;
    // Three cleanup rules, one of them disabled, give the cleanup sub-page rows to draw. Each rule
    // is written to index 0 right after insertNewItem.
    cleanup.insertNewItem();
    cleanup.setItem(0, CleanupItem(true, QStringLiteral("*.nfo"), QStringLiteral("Info files")));
    cleanup.insertNewItem();
    cleanup.setItem(0, CleanupItem(true, QStringLiteral("*.sfv"), QStringLiteral("Checksum lists")));
    cleanup.insertNewItem();
    cleanup.setItem(0, CleanupItem(false, QStringLiteral("sample*"), QStringLiteral("Sample videos")));
    QueueController queue;
    queue.setCleanupItemsController(&cleanup);
    DownloadHistoryController history;
    // The context holds raw pointers to the stack objects above. They are declared before the
    // pages, so they are destroyed after them.
    PrefsContext context;
    context.queueController = &queue;
    context.cleanupItemsController = &cleanup;
    context.downloadHistoryController = &history;

    PrefsDownloadsVC downloads(context, nullptr, 16 * kGiB);
    shootSubPages(&downloads, downloads.subPages(),
                  {"prefs-download-folders", "prefs-download-repair", "prefs-download-cleanup",
                   "prefs-download-other", "prefs-download-advanced", "prefs-download-bandwidth"});

    // The signature setting is turned on before the uploads page is built, and text is placed in
    // its view, so the identity shot has a signature to show.
    UserDefaults::standard().setBool(true, QStringLiteral("enableUserSignature"));
    PrefsUploadsVC uploads(context);
    uploads.signatureTextView()->setPlainText(QStringLiteral("-- \nPosted with Binorama"));
    shootSubPages(&uploads, uploads.subPages(), {"prefs-post-identity", "prefs-post-advanced"});

    PrefsDeepLookupVC deepLookup(context);
    shootSubPages(&deepLookup, deepLookup.subPages(),
                  {"prefs-deeplookup-interface", "prefs-deeplookup-history", "prefs-deeplookup-other"});

    PrefsInterfaceVC interface(context);
    shoot(&interface, "prefs-interface");
    PrefsStatisticsVC statistics(context);
    shoot(&statistics, "prefs-statistics");
    // The checker is declared before the page that receives its address, so it outlives that page.
    UpdateChecker checker;
    PrefsUpdatesVC updates(context, nullptr, &checker);
    shoot(&updates, "prefs-updates");
}

TEST(PrefsScreenshots, WindowShowsThePagesWhole)
{
    TempHome home;
    QueueController queue;
    DownloadHistoryController history;
    PrefsContext context;
    context.queueController = &queue;
    context.downloadHistoryController = &history;
    // Opened from the memory-limiter button: the Download page on Advanced.
    PrefsWC window(context, PrefsPages::kDownloadAdvanced);
    window.show();
    spinEventLoop(50);
    for (int tag : {PrefsPages::kDownload, PrefsPages::kPost, PrefsPages::kStatistics, PrefsPages::kInterface,
                    PrefsPages::kDeepLookup, PrefsPages::kUpdates}) {
        // Labels any failure in this pass with the page tag.
        SCOPED_TRACE(tag);
        if (tag != PrefsPages::kDownload) window.changeViewController(tag);
        // The wait ends once the window is at least the page's minimum size hint. Its height must
        // also leave room for the toolbar.
        EXPECT_TRUE(waitUntil([&] {
            return window.width() >= window.topVC()->minimumSizeHint().width() &&
                   window.height() >= window.topVC()->minimumSizeHint().height() + PrefsWC::kToolbarHeight;
        }));
        spinEventLoop(450); // the resize animation
        EXPECT_EQ(window.windowTitle(), QString::fromLatin1(PrefsPages::entryFor(tag)->title));
        // A file is written only when BINORAMA_SCREENSHOT_DIR is non-empty. The file name carries
        // the numeric tag.
        if (const QByteArray dir = qgetenv("BINORAMA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            const QString path =
                QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("prefs-window-page%1.png").arg(tag));
            EXPECT_TRUE(window.grab().save(path));
        }
    }
    // The Download page is looked up only after the other five pages have been visited. So the
    // check below shows that its Advanced sub-page survived the switching.
    auto* downloads = qobject_cast<PrefsDownloadsVC*>(window.findChild<PrefsDownloadsVC*>());
    ASSERT_NE(downloads, nullptr);
    EXPECT_EQ(downloads->subPages()->currentVCTag(), PrefsDownloadsVC::kSubPageAdvanced);
    window.close();
}
