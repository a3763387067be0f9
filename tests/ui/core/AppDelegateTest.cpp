/*
 * Tests AppDelegate inside a Shell made of a main window and its MainVC. The tests cover the
 * start-up notice after the window shows, files opened before start-up that are held and then
 * imported in one batch, drops on the window, the alert when the support folder cannot be made,
 * and the default font. The last test runs the built program itself twice under a fresh home and
 * reads its log file.
 */
#include "ui/core/AppDelegate.h"
#include "ui/core/MainVC.h"
#include "ui/core/MainWindow.h"

#include "platform/NotificationHub.h"
#include "support/EventLoop.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Members are built in declaration order: the window first, then a MainVC parented to it, then the
// delegate given both; as the parent, the window deletes mainVC.
struct Shell
{
    MainWindow window;
    MainVC* mainVC = new MainVC(&window);
    AppDelegate delegate{&window, mainVC};
    Shell() { window.setCentralWidget(mainVC); }
};
} // namespace

TEST(AppDelegate, AnnouncesTheStartedInterfaceOnceHalfASecondAfterTheWindowShows)
{
    TempHome home;
    Shell shell;
    QObject owner;
    int posted = 0;
    NotificationHub::defaultCenter().addObserver("ApplicationDidStartGUI", &owner,
                                                 [&](const Notification&) { ++posted; });
    QElapsedTimer clock;
    clock.start();
    shell.delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(shell.window.isVisible());
    // A bound for a hang: a busy machine may run the half-second timer late.
    ASSERT_TRUE(waitUntil([&] { return posted > 0; }, 60000));
    // The bound is a little under the 500 ms the test's name promises, leaving room for a timer
    // that fires slightly early.
    EXPECT_GE(clock.elapsed(), 450);
    // A second call after the notice was posted must not post it again.
    shell.delegate.notifyAppThatGUIIsStarted();
    spinEventLoop(100);
    EXPECT_EQ(posted, 1);
}

TEST(AppDelegate, FilesOpenedBeforeTheInterfaceStartedAreHeldThenImportedInOrder)
{
    TempHome home;
    Shell shell;
    QList<QStringList> imports;
    QObject::connect(shell.mainVC, &MainVC::importOpenFiles, [&](const QStringList& f) { imports << f; });
    // The empty name is dropped, and the empty list given to addFilesFromOpenFiles adds nothing;
    // the order of the calls is kept.
    shell.delegate.openFiles({"/tmp/b.nzb", "", "/tmp/a.nzb"});
    shell.delegate.addFilesFromOpenFiles({});
    shell.delegate.openFiles({"/tmp/c.nzb"});
    EXPECT_TRUE(imports.isEmpty());
    EXPECT_EQ(shell.mainVC->heldOpenFiles(), QStringList({"/tmp/b.nzb", "/tmp/a.nzb", "/tmp/c.nzb"}));

    shell.delegate.applicationDidFinishLaunching();
    // Imported once the saved queue is loaded, after the start-up made its
    // stores: seconds on a busy disk.
    ASSERT_TRUE(waitUntil([&] { return !imports.isEmpty(); }, 60000));
    EXPECT_EQ(imports, QList<QStringList>({{"/tmp/b.nzb", "/tmp/a.nzb", "/tmp/c.nzb"}}));
    shell.delegate.openFiles({"/tmp/d.nzb"});
    // Once the interface has started, an opened file is imported at once, without waiting.
    EXPECT_EQ(imports.last(), QStringList({"/tmp/d.nzb"}));
}

TEST(AppDelegate, DroppedFilesAreOpenedAndEmptyDropsAccepted)
{
    TempHome home;
    Shell shell;
    shell.window.show();
    QMimeData files;
    // Only the local file is held; the https address is left out.
    files.setUrls({QUrl::fromLocalFile("/tmp/x.nzb"), QUrl("https://example.org/y.nzb")});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    // QWidget::event() is protected; through QObject& it can be called, and the window's own
    // override still runs.
    static_cast<QObject&>(shell.window).event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(shell.mainVC->heldOpenFiles(), QStringList({"/tmp/x.nzb"}));

    QMimeData text;
    text.setText("not a file");
    QDropEvent drop2(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(shell.window).event(&drop2);
    EXPECT_TRUE(drop2.isAccepted());
    // A drop of text without files is accepted but adds nothing, so the one held file stays.
    EXPECT_EQ(shell.mainVC->heldOpenFiles().size(), 1);
}

TEST(AppDelegate, UnreachableSupportFolderAlertsAndFails)
{
    TempHome home(false);
    // The data folder is a plain file: nothing can be made below it.
    const QString blocker = home.path() + "/blocked";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The alert names the program's folder below this data home, blocker + /Binorama, as the last
    // check expects.
    qputenv("XDG_DATA_HOME", blocker.toUtf8());
    ScriptedDialogAnswerer answers;
    EXPECT_FALSE(AppDelegate::initialize());
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked()[0].title, "Unable to access AppSupportPath");
    EXPECT_EQ(answers.asked()[0].info, "No access to:\n" + blocker + "/Binorama\n\nBinorama will close now.");
}

TEST(AppDelegate, DefaultFontResolvesToARealFamily)
{
    const QFontInfo info(QApplication::font());
    EXPECT_FALSE(info.family().isEmpty());
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

TEST(Program, StartsWithAFreshHomeAndEmptiesItsLogOnTheNextStart)
{
    TempHome home(false);
    const QString program = QStringLiteral(BINORAMA_BINARY_DIR "/src/binorama");
    const QString log = home.path() + "/.local/share/Binorama/Binorama.log";
    auto readLog = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    auto runUntilBanner = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(10000));
        // The banner alone is not enough on the second run: while the appended LEFTOVER line is
        // still there, the log has not been emptied yet.
        const bool banner = waitUntil(
            [&] {
                const QString text = readLog();
                return text.contains(" * Logfile") && !text.contains("LEFTOVER");
            },
            20000);
        // The program is killed once the banner shows; the test never waits for a normal exit.
        p.kill();
        p.waitForFinished(5000);
        return banner;
    };
    ASSERT_TRUE(runUntilBanner({}));
    EXPECT_TRUE(QFileInfo(home.path() + "/.local/share/Binorama").isDir());
    EXPECT_TRUE(QFileInfo(home.path() + "/.local/share/Binorama/db").isDir());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList first = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    f.close();
    ASSERT_FALSE(first.isEmpty());
    // The first line holds [INFO], two spaces, a time to the millisecond, then the caller in
    // brackets followed by 150 dashes.
    EXPECT_TRUE(QRegularExpression(R"(^\[INFO\]  \d\d:\d\d:\d\d\.\d{3} \| \[MainVC logAppInformation\]-{150}$)")
                    .match(first[0])
                    .hasMatch())
        << first[0].toStdString();
    EXPECT_TRUE(first[1].endsWith("Starting Binorama v" BINORAMA_VERSION " build 1"));

    // A line of the first run that the second must not keep.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("LEFTOVER of the first run\n");
    f.close();
    ASSERT_TRUE(runUntilBanner({}));
    const QString second = readLog();
    EXPECT_FALSE(second.contains("LEFTOVER"));
    // Exactly one start line, so nothing of the first run is kept.
    EXPECT_EQ(second.count("Starting Binorama"), 1);
    EXPECT_TRUE(second.startsWith("[INFO]  "));
}
