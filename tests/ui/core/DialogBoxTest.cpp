/*
 * Tests DialogBox, DialogBoxes and DialogBoxWidgetPresenter. The tests check the layout of
 * buttons, texts and window, the placement against the main window and the screen, and the code
 * that each way of ending a modal run gives, including the no answer that termination, closing or
 * lost focus gives. Each modal run is driven by a whenShown handler registered before the call
 * blocks; the handler acts on the dialog once it shows and answers it. WidgetDialogs installs the
 * widget presenter for the scope of a test. Later tests cover questions from other threads, the
 * quit key while dialogs are up, and messages after the program began to end.
 */
#include "ui/core/DialogBox.h"
#include "ui/core/DialogBoxWidgetPresenter.h"
#include "ui/core/WindowPlacement.h"

#include "controls/Artwork.h"
#include "core/DialogBoxes.h"
#include "core/Logger.h"
#include "platform/NotificationHub.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ModalDriver.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// This is the x one past the last column, so for two touching buttons it equals the x of the one
// to the right.
int rightEdge(const QWidget* w)
{
    return w->x() + w->width();
}

// The widget presenter registered for one test.
struct WidgetDialogs
{
    DialogBoxWidgetPresenter presenter;
    // This is set before the constructor body runs, so it keeps the presenter that was in place
    // before this one, and the destructor puts that presenter back.
    DialogPresenter* previous = DialogBoxes::presenter();
    WidgetDialogs() { DialogBoxes::setPresenter(&presenter); }
    ~WidgetDialogs() { DialogBoxes::setPresenter(previous); }
};

// A visible main window to place dialogs against.
struct MainWindowAt
{
    QMainWindow window;
    explicit MainWindowAt(const QRect& frame)
    {
        window.setGeometry(frame);
        window.show();
        window.activateWindow();
        // The wait's result is ignored, so a window that never becomes active still lets the test
        // go on.
        waitUntil([&] { return window.isActiveWindow(); }, 2000);
    }
};

void clickButton(DialogBox* box, int index)
{
    // index counts buttons in the order they were added, with 0 for the first.
    box->buttonsArray().at(index)->click();
}

void postTermination()
{
    // This is the notice the tests below use to end dialogs with no answer.
    NotificationHub::defaultCenter().post(QStringLiteral("ApplicationWillTerminate"));
}

// Receives what the dialogs hand to the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // It is called by name through QDesktopServices::setUrlHandler, so it must be a slot, which
    // the moc include at the end of the file builds.
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST(DialogBox, ButtonsRunLeftwardsFromTheRightEdge)
{
    DialogBox box("Make Binorama the default app to open NZB files?",
                  "You can always change this setting in the Preferences.");
    QPushButton* yes = box.addButtonWithTitle("Yes");
    QPushButton* no = box.addButtonWithTitle("No");
    QPushButton* never = box.addButtonWithTitle("Don't show again");
    ASSERT_EQ(box.buttonsArray(), QList<QPushButton*>({yes, no, never}));

    // The first button added sits rightmost, 10 px in from the right edge; each later one touches
    // the left side of the one before it.
    EXPECT_EQ(rightEdge(yes), box.width() - 10);
    EXPECT_EQ(rightEdge(no), yes->x());
    EXPECT_EQ(rightEdge(never), no->x());
    EXPECT_LT(never->x(), no->x());
    EXPECT_LT(no->x(), yes->x());
    for (QPushButton* b : box.buttonsArray()) {
        // Every button is at least 81 px wide, or as wide as its text asks, and 32 px high, with
        // its bottom 13 px above the dialog's bottom.
        EXPECT_GE(b->width(), 81);
        EXPECT_EQ(b->width(), std::max(81, b->sizeHint().width()));
        EXPECT_EQ(b->height(), 32);
        EXPECT_EQ(b->y() + b->height(), box.height() - 13);
        EXPECT_EQ(DialogBox::fullTitle(b), b->text());
    }
    EXPECT_EQ(yes->width(), 81); // a short title keeps the minimum width
}

TEST(DialogBox, EachButtonEndsTheRunWithItsOwnCode)
{
    for (int index = 0; index < 3; ++index) {
        DialogBox box("t", "i");
        box.addButtonWithTitle("No");
        box.addButtonWithTitle("Yes");
        box.addButtonWithTitle("Yes and remove all related files");
        whenShown<DialogBox>([index](DialogBox* b) { clickButton(b, index); });
        // Button index i ends the run with 1000 + i, while clickedButton() counts from 1: index 2
        // gives 1002 and 3.
        EXPECT_EQ(box.runModal(), 1000 + index);
        EXPECT_EQ(box.clickedButton(), index + 1);
        EXPECT_FALSE(box.isVisible());
    }
}

TEST(DialogBox, ATooWideTitleStartsAtTenKeepsItsRightEdgeAndIsCutAtTheEnd)
{
    // Four copies of the longest title make a text wider than the room a dialog has for one
    // button.
    const QString wide = QString("Yes and remove all related files ").repeated(4).trimmed();

    DialogBox first("t", "i");
    QPushButton* only = first.addButtonWithTitle(wide);
    // Too wide to fit, the button takes all the room from x 10 to its right edge, and its text is
    // cut with an ellipsis (U+2026) at the end.
    EXPECT_EQ(only->x(), 10);
    EXPECT_EQ(rightEdge(only), first.width() - 10);

    DialogBox second("t", "i");
    QPushButton* yes = second.addButtonWithTitle("Yes");
    QPushButton* squeezed = second.addButtonWithTitle(wide);
    EXPECT_EQ(squeezed->x(), 10);
    // Beside another button, the squeezed one ends where that one starts.
    EXPECT_EQ(rightEdge(squeezed), yes->x());

    for (QPushButton* b : {only, squeezed}) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << "the cut title fits its button";
        EXPECT_TRUE(b->text().endsWith(QChar(0x2026))) << b->text().toStdString();
        EXPECT_TRUE(wide.startsWith(b->text().chopped(1)));
        EXPECT_EQ(DialogBox::fullTitle(b), wide);
    }
}

TEST(DialogBox, AmpersandsInTitlesAreShownAsTheyStand)
{
    DialogBox box("t", "i");
    QPushButton* b = box.addButtonWithTitle("Save & Quit");
    // The shown text doubles the ampersand so it is not read as a shortcut marker; fullTitle()
    // still gives the title as it was added.
    EXPECT_EQ(b->text(), "Save && Quit");
    EXPECT_EQ(DialogBox::fullTitle(b), "Save & Quit");
}

TEST(DialogBox, ReturnPressesTheActiveButtonOnly)
{
    struct Case
    {
        int active;
        long expected; // 0: Return does nothing, the test then presses button 1
    };
    // Active 1 or 2 makes Return press that button (codes 1000 and 1001). Active 0 and 3, the
    // latter beyond the two buttons, make Return do nothing, so the test presses the first button
    // itself, giving 1000.
    for (const Case c : {Case{1, 1000}, Case{2, 1001}, Case{0, 0}, Case{3, 0}}) {
        DialogBox box("t", "i");
        box.addButtonWithTitle("Yes");
        box.addButtonWithTitle("No");
        box.activeButton(c.active);
        EXPECT_EQ(box.activeButtonNumber(), c.active);
        whenShown<DialogBox>([](DialogBox* b) {
            QTest::keyClick(b, Qt::Key_Escape); // no answer: nothing happens
            QTest::keyClick(b, Qt::Key_Return);
            if (b->isVisible()) {
                // This marks that Return left the dialog open before the test answers for it.
                b->setProperty("returnIgnored", true);
                clickButton(b, 0);
            }
        });
        const long code = box.runModal();
        if (c.expected) {
            EXPECT_EQ(code, c.expected) << c.active;
        } else {
            EXPECT_TRUE(box.property("returnIgnored").toBool()) << c.active;
            EXPECT_EQ(code, 1000);
        }
    }
}

TEST(DialogBox, ALongInformationTextGrowsTheWindowDownward)
{
    MainWindowAt main(QRect(40, 30, 700, 500));
    DialogBox shortBox("Auth required", "news.example.org requires a username and password");
    shortBox.addButtonWithTitle("OK");
    const QRect designInfo = shortBox.infoTextfield()->geometry();
    const QRect designTitle = shortBox.titleTextfield()->geometry();
    EXPECT_EQ(shortBox.size(), QSize(DialogBox::kDesignWidth, DialogBox::kDesignHeight));

    QString info;
    // The twelve lines end in \r, and the dialog shows them with \n, as the last check finds.
    for (int i = 1; i <= 12; ++i)
        info += QString("Line %1 of an information text that needs far more room than the design gives.\r")
                    .arg(i);
    DialogBox longBox("Posting denied", info);
    longBox.addButtonWithTitle("OK");
    const QRect grownInfo = longBox.infoTextfield()->geometry();

    EXPECT_GT(longBox.height(), DialogBox::kDesignHeight);
    EXPECT_EQ(longBox.width(), DialogBox::kDesignWidth);
    // Only the info text grows: its top stays put, and it gains exactly what the window gains in
    // height, enough for its text at its width.
    EXPECT_EQ(grownInfo.top(), designInfo.top());
    EXPECT_GE(grownInfo.height(), longBox.infoTextfield()->heightForWidth(grownInfo.width()));
    EXPECT_EQ(grownInfo.height() - designInfo.height(), longBox.height() - DialogBox::kDesignHeight);
    EXPECT_EQ(longBox.titleTextfield()->geometry(), designTitle);
    QPushButton* ok = longBox.buttonsArray().first();
    EXPECT_EQ(ok->y() + ok->height(), longBox.height() - 13);
    // The button keeps 13 px to the bottom and sits below the grown text.
    EXPECT_GT(ok->y(), grownInfo.bottom());
    // The top edge stays where the placement puts it; only the bottom moved.
    EXPECT_EQ(longBox.y(), shortBox.y());
    // The dialog sits 60 px below the main window's frame top, the same margin passed to
    // centeredOrigin in the placement test.
    EXPECT_EQ(longBox.y(), main.window.frameGeometry().top() + 60);
    EXPECT_TRUE(longBox.infoTextfield()->text().contains("design gives.\nLine 2"));
}

TEST(DialogBox, TextsAreShownAsPlainText)
{
    DialogBox box("<b>Unable to save !</b>", "No access to:\n/home/u/<i>x</i>");
    box.addButtonWithTitle("OK");
    EXPECT_EQ(box.titleTextfield()->text(), "<b>Unable to save !</b>");
    // In plain text format the tags stay as written instead of becoming bold or italic.
    EXPECT_EQ(box.titleTextfield()->textFormat(), Qt::PlainText);
    EXPECT_EQ(box.infoTextfield()->textFormat(), Qt::PlainText);
    DialogBox empty;
    empty.addButtonWithTitle("OK");
    // A dialog made without texts shows empty labels.
    EXPECT_EQ(empty.titleTextfield()->text(), "");
    EXPECT_EQ(empty.infoTextfield()->text(), "");
}

TEST(DialogBox, PlacementStaysInsideTheVisibleScreenArea)
{
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frames[] = {
        QRect(visible.x() + 50, visible.y() + 40, 500, 400),           // plain case
        QRect(visible.x() + 20, visible.y() - 300, 500, 400),          // main window above the top
        QRect(visible.right() - 100, visible.bottom() - 30, 600, 400), // near the bottom right
        QRect(visible.x() - 450, visible.y() + 20, 500, 300),          // off the left edge
    };
    for (const QRect& frame : frames) {
        MainWindowAt main(frame);
        DialogBox box("t", "i");
        box.addButtonWithTitle("OK");
        // This is the box's position with its frame's size, checked against the available area of
        // the primary screen.
        const QRect placed(box.pos(), box.frameGeometry().size());
        EXPECT_TRUE(visible.contains(placed)) << frame.x() << "," << frame.y();
        // The position must also be exactly what WindowPlacement::centeredOrigin gives for this
        // main window, the box size, the area and a 60 px margin.
        const QPoint expected = WindowPlacement::centeredOrigin(main.window.frameGeometry(),
                                                                box.frameGeometry().size(), visible, 60);
        EXPECT_EQ(box.pos(), expected);
    }
}

TEST(DialogBox, SelfClosingEndsWithNoAnswerWhenAnotherWindowTakesFocus)
{
    MainWindowAt main(QRect(50, 50, 500, 400));
    for (const bool selfClosing : {true, false}) {
        DialogBox box("Cancel loading the SaveState", "i");
        box.addButtonWithTitle("Yes");
        box.addButtonWithTitle("No");
        box.setSelfClosing(selfClosing);
        whenShown<DialogBox>([&main](DialogBox* b) {
            // The dialog must hold focus first, and then the main window takes focus away from it.
            ASSERT_TRUE(waitUntil([b] { return b->isActiveWindow(); }, 2000));
            main.window.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return main.window.isActiveWindow(); }, 2000));
            spinEventLoop(50);
            // This records whether losing focus left the dialog up; a dialog still up is answered
            // with No, giving code 1001.
            b->setProperty("stayedOpen", b->isVisible());
            if (b->isVisible()) clickButton(b, 1);
        });
        const long code = box.runModal();
        EXPECT_EQ(box.property("stayedOpen").toBool(), !selfClosing);
        // A self-closing dialog ends with 0 once focus leaves; otherwise the run gives the click's
        // 1001.
        EXPECT_EQ(code, selfClosing ? 0 : 1001);
    }
}

TEST(DialogBox, TerminationEndsEveryOpenDialogWithNoAnswer)
{
    WidgetDialogs dialogs;
    int inner = -1;
    bool outerRemoveAnswer = true;
    DialogBox* outerBox = nullptr;
    whenShown<DialogBox>([&](DialogBox* outer) {
        outerBox = outer;
        // A second question on top of the first, ended with it.
        whenShown<DialogBox>([](DialogBox*) { postTermination(); }, outer);
        inner = DialogBoxes::alertBoxYesNoWithNotShowAgain(
            "Make Binorama the default app to open NZB files?",
            "You can always change this setting in the Preferences.", true);
        // This is read after the inner call has returned: false means termination ended the outer
        // dialog too.
        outerRemoveAnswer = outer->isVisible();
    });
    const bool answer = DialogBoxes::alertBoxDefaultWithNotShowAgain(
        "Applied for new searches", "The chosen feature affects new searches only.");
    ASSERT_NE(outerBox, nullptr);
    EXPECT_EQ(inner, 1) << "no answer is No, never Yes";
    EXPECT_FALSE(answer) << "no answer leaves the switch alone";
    EXPECT_FALSE(outerRemoveAnswer) << "the outer dialog ended with the inner one";
}

TEST(DialogBox, EveryVariantEndedByTerminationAnswersNo)
{
    // Each shown by a presenter of its own: once the program ends, a
    // presenter shows nothing more.
    const std::function<bool()> answeredNo[] = {
        [] {
            return !DialogBoxes::alertBoxYesNo("No active news servers configured",
                                               "Would you like to configure them now?", true);
        },
        [] { return !DialogBoxes::alertBoxYesNo("t", "i", true, true); },
        [] {
            return DialogBoxes::alertBoxRemoveFiles("The selected file is not completed yet.",
                                                    "Are you sure you want to cancel it?") == 0;
        },
        [] {
            return !DialogBoxes::alertBoxOpenPreferences("Download folder no longer exists",
                                                         "You must set the folder before continuing.", true);
        },
        [] { return !DialogBoxes::alertBoxRetry("t", "i"); },
        [] {
            DialogBoxes::alertBoxDefault("Auth failed", "Incorrect username and/or password for news.example.org");
            // alertBoxDefault gives no answer, so only shown is checked for it.
            return true;
        },
    };
    for (const std::function<bool()>& variant : answeredNo) {
        WidgetDialogs dialogs;
        bool shown = false;
        whenShown<DialogBox>([&shown](DialogBox*) {
            shown = true;
            postTermination();
        });
        // Each variant ends at termination with No or 0, which its lambda turns into true.
        EXPECT_TRUE(variant());
        EXPECT_TRUE(shown);
    }
}

TEST(DialogBox, EndedBeforeItRunsItDoesNotRunAtAll)
{
    DialogBox box("t", "i");
    box.addButtonWithTitle("OK");
    postTermination();
    // With termination posted before the run, runModal() answers 0 at once and the box never
    // shows.
    EXPECT_EQ(box.runModal(), 0);
    EXPECT_FALSE(box.isVisible());
}

TEST(DialogBox, ClosingTheWindowIsNoAnswer)
{
    DialogBox box("t", "i");
    box.addButtonWithTitle("Yes");
    // close() called from within the run ends it with 0, like termination does.
    whenShown<DialogBox>([](DialogBox* b) { b->close(); });
    EXPECT_EQ(box.runModal(), 0);
}

TEST(DialogBox, TheLinkButtonOpensItsAddressAndEndsWithNoCode)
{
    UrlCatcher catcher;
    // Every https address handed to QDesktopServices goes to catcher.open instead of a browser,
    // until unsetUrlHandler at the end.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    WidgetDialogs dialogs;
    whenShown<DialogBox>([](DialogBox* b) {
        EXPECT_EQ(b->buttonsArray().size(), 2);
        EXPECT_EQ(b->htmlLink(), QUrl("https://example.org/contact"));
        // Index 1 is the link button added after OK; pressing it opens the address and makes the
        // call answer true.
        clickButton(b, 1);
    });
    EXPECT_TRUE(DialogBoxes::alertBoxDefaultWithInfoLink("Unable to load help page !", "Connection refused",
                                                         "https://example.org/contact", "Contact us",
                                                         "NSCaution"));
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl("https://example.org/contact")}));

    // Pressing OK, index 0, answers false and opens nothing.
    whenShown<DialogBox>([](DialogBox* b) { clickButton(b, 0); });
    EXPECT_FALSE(
        DialogBoxes::alertBoxDefaultWithInfoLink("t", "i", "https://example.org/contact", "Contact us"));

    // Without an address the link button does nothing and the dialog stays.
    DialogBox box("t", "i");
    box.addButtonWithTitle("OK");
    box.addInfoButtonWithUrl(QUrl(), "Contact us");
    whenShown<DialogBox>([](DialogBox* b) {
        // With an empty address, the link button neither opens anything nor ends the run; pressing
        // OK then gives 1000.
        clickButton(b, 1);
        b->setProperty("stayedOpen", b->isVisible());
        clickButton(b, 0);
    });
    EXPECT_EQ(box.runModal(), 1000);
    EXPECT_TRUE(box.property("stayedOpen").toBool());
    EXPECT_EQ(catcher.opened.size(), 1);
    QDesktopServices::unsetUrlHandler("https");
}

TEST(DialogBoxWidgetPresenter, ShowsTheRequestWithItsNamedImage)
{
    TempHome home; // an unknown image name is logged
    WidgetDialogs dialogs;
    const QSize imageSize(56, 56);
    struct Case
    {
        QString imageName;
        QString shown;
    };
    for (const Case& c : {Case{"NSCaution", "NSCaution"}, Case{"", "NSApplicationIcon"},
                          Case{"no-such-image", "NSApplicationIcon"}}) {
        DialogRequest r;
        r.title = "Unable to load help page !";
        r.info = "Host not found";
        r.buttons = {{"OK", false}, {"Contact us", true}};
        r.link = "https://example.org";
        r.imageName = c.imageName;
        QImage shown;
        QStringList titles;
        whenShown<DialogBox>([&](DialogBox* b) {
            shown = b->imageView()->pixmap().toImage();
            EXPECT_EQ(b->title(), r.title);
            EXPECT_EQ(b->info(), r.info);
            for (QPushButton* button : b->buttonsArray())
                titles << DialogBox::fullTitle(button);
            clickButton(b, 0);
        });
        EXPECT_EQ(dialogs.presenter.runModal(r), 1000);
        EXPECT_EQ(titles, QStringList({"OK", "Contact us"}));
        const QImage expected = Artwork::pixmap(c.shown, imageSize).toImage();
        // The images are compared at 56x56 after both are converted to ARGB32, so only the pixels
        // can differ.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                  expected.convertToFormat(QImage::Format_ARGB32))
            << c.imageName.toStdString();
    }
}

TEST(DialogBoxWidgetPresenter, AQuestionFromAnotherThreadIsShownLaterWithoutWaiting)
{
    TempHome home; // the misplaced question is logged
    WidgetDialogs dialogs;
    long answer = -1;
    // Asked off the main thread, the question answers false at once instead of blocking, which
    // wait(5000) checks; the dialog shows later on the main thread.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        answer = DialogBoxes::alertBoxYesNo("Auth required", "from a connection thread", true) ? 1 : 0;
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000)) << "the worker waited for the user";
    EXPECT_EQ(answer, 0);
    QString shownTitle;
    whenShown<DialogBox>([&](DialogBox* b) {
        shownTitle = b->title();
        clickButton(b, 0);
    });
    // The event loop runs here, where the posted question shows and is answered.
    ASSERT_TRUE(waitUntil([&] { return !shownTitle.isEmpty(); }, 5000));
    EXPECT_EQ(shownTitle, "Auth required");
}

TEST(DialogBoxes, AsyncFormPostsToTheMainThreadAndNeverWaits)
{
    WidgetDialogs dialogs;
    std::unique_ptr<QThread> worker(QThread::create([] {
        // The async form returns without waiting; the dialog is shown later on the main thread.
        DialogBoxes::alertBoxDefaultAsync("Auth failed", "Incorrect username and/or password for x");
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    QString shownTitle;
    whenShown<DialogBox>([&](DialogBox* b) {
        shownTitle = b->title();
        clickButton(b, 0);
    });
    ASSERT_TRUE(waitUntil([&] { return !shownTitle.isEmpty(); }, 5000));
    EXPECT_EQ(shownTitle, "Auth failed");
}

// The quit key pressed while messages are up, where the main window's menu
// cannot take it (the dialogs are modal): the quit is kept and asked for
// once every message up is answered, once; not while they are up. While a
// quit is under way (its own questions are up) the key asks for nothing more.
TEST(DialogBoxes, TheQuitKeyPressedWhileMessagesAreUpQuitsOnceTheyAreAnswered)
{
    for (const bool quitUnderway : {false, true}) {
        SCOPED_TRACE(quitUnderway);
        WidgetDialogs dialogs;
        MainWindowAt main(QRect(100, 100, 800, 600));
        int quitsAsked = 0;
        // The three parts are the key's sequence, whether a quit is under way, and what asking for
        // a quit does; here the last one counts the asks.
        dialogs.presenter.setQuitKey(
            {{QKeySequence(Qt::CTRL | Qt::Key_Q)}, [&] { return quitUnderway; }, [&] { ++quitsAsked; }});
        QStringList steps;
        // The first message is up; a second comes on top of it; the key is
        // pressed in the one on top; each is answered.
        whenShown<DialogBox>([&](DialogBox* first) {
            steps << first->title();
            DialogBoxes::alertBoxDefaultAsync("Second", "on top");
            // This matches only a DialogBox other than the first, which is the second message.
            whenShown(
                [first](QWidget* w) { return w != first && qobject_cast<DialogBox*>(w) != nullptr; },
                [&, first](QWidget* w) {
                    auto* second = qobject_cast<DialogBox*>(w);
                    steps << second->title();
                    QTest::keyClick(second, Qt::Key_Q, Qt::ControlModifier);
                    steps << QStringLiteral("quits asked: %1").arg(quitsAsked);
                    clickButton(second, 0);
                    // This is deferred until the event loop runs again after the second dialog is
                    // answered, so the count is read while only the first is up, and the first is
                    // answered after that.
                    QTimer::singleShot(0, first, [&, first] {
                        steps << QStringLiteral("quits asked: %1").arg(quitsAsked);
                        clickButton(first, 0);
                    });
                });
        });
        // This call blocks until the first message is answered, by which time every step above has
        // run.
        DialogBoxes::alertBoxDefault("First", "below");
        spinEventLoop(50);
        EXPECT_EQ(steps, QStringList({"First", "Second", "quits asked: 0", "quits asked: 0"}));
        // One quit is asked once both messages are answered, and none when a quit was already
        // under way.
        EXPECT_EQ(quitsAsked, quitUnderway ? 0 : 1);
    }
}

// A message posted once the program began to end (a store refusing the
// closing window's save) is logged, never shown: no one may be there to
// answer it, and the program's end does not wait behind it.
TEST(DialogBoxes, AMessageAfterTheProgramBeganToEndIsLoggedNotShown)
{
    TempHome home; // the message is logged
    WidgetDialogs dialogs;
    int shown = 0;
    whenShown<DialogBox>([&](DialogBox* b) {
        ++shown;
        clickButton(b, 0);
    });
    postTermination();
    DialogBoxes::alertBoxDefaultAsync("Saved data cannot be stored", "posted while the program ends");
    // A question asked after termination answers false without showing.
    EXPECT_FALSE(DialogBoxes::alertBoxYesNo("Asked while the program ends", "", true));
    spinEventLoop(200);
    EXPECT_EQ(shown, 0);
    // The log is flushed so the logged line is in the file before it is read.
    Logger::shared()->flush();
    EXPECT_FALSE(LogFileReader(home.logFilePath())
                     .linesContaining("Saved data cannot be stored: posted while the program ends")
                     .isEmpty());
}

#include "DialogBoxTest.moc"
