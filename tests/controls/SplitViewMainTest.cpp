/*
 * Checks SplitViewMain, a two-pane split view in which only the lower pane collapses. The tests
 * cover the divider's limits and grab area, the collapse-state notification posted through
 * NotificationHub, the divider position remembered in UserDefaults under restorePositionKey, a
 * collapse requested before the first layout, and the grip strip on top of the lower pane. The
 * expectations show that only drags post a notification; moves made in code never do. Each test
 * builds its view under a TempHome.
 */
#include "controls/SplitViewMain.h"

#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// A 400 × 600 view split 400/200, with minimum heights of 100 above and 20 below. posted records
// the state of every collapse notification, in order.
struct Fixture
{
    TempHome home;
    SplitViewMain split;
    QWidget* upper = new QWidget;
    QWidget* lower = new QWidget;
    QObject observer;
    QList<bool> posted;
    Fixture()
    {
        upper->setMinimumHeight(100);
        lower->setMinimumHeight(20);
        split.addWidget(upper);
        split.addWidget(lower);
        split.resize(400, 600);
        split.show();
        split.setSizes({400, 200});
        // The callback checks that the sender is this view and appends the boolean "state" entry
        // from userInfo.
        NotificationHub::defaultCenter().addObserver(
            SplitViewMain::collapseStateChangedNotification(), &observer, [this](const Notification& n) {
                EXPECT_EQ(n.object, &split);
                posted << n.userInfo.value(QStringLiteral("state")).toBool();
            });
    }
};
} // namespace

TEST(SplitViewMain, OnlyTheLowerPaneCollapsesAndTheDividerHasNoThickness)
{
    Fixture f;
    EXPECT_EQ(f.split.handleWidth(), 0);
    EXPECT_FALSE(f.split.isCollapsible(0));
    EXPECT_TRUE(f.split.isCollapsible(1));
    // The divider can travel from the upper pane's minimum height (100) to the full height (600).
    EXPECT_EQ(f.split.maxPossiblePositionOfDividerAtIndex(0), 600);
    EXPECT_EQ(f.split.minPossiblePositionOfDividerAtIndex(0), 100);
    EXPECT_EQ(f.split.positionOfDividerAtIndex(0), 400);
    // The divider is grabbed in a 27-point strip below it.
    EXPECT_EQ(f.split.dividerMouseArea(), QRect(0, 400, 400, 27));
}

TEST(SplitViewMain, DraggingAnnouncesEachChangeOfTheCollapseStateOnce)
{
    Fixture f;
    // At 450 the lower pane keeps 150 pixels and stays open, so nothing is posted.
    f.split.dragDividerTo(450);
    EXPECT_TRUE(f.posted.isEmpty());
    // Dragging to the bottom collapses the lower pane and posts true, exactly once.
    f.split.dragDividerTo(600);
    EXPECT_TRUE(f.split.isSubviewCollapsed(1));
    EXPECT_EQ(f.posted, QList<bool>{true});
    EXPECT_TRUE(f.split.bottomViewIsCollapsed());
    // While collapsed, the view has no grab area.
    EXPECT_TRUE(f.split.dividerMouseArea().isEmpty());
    // A drag that leaves the state as it was posts nothing more.
    f.split.dragDividerTo(600);
    EXPECT_EQ(f.posted.size(), 1);
    // Reopening by drag posts false after the earlier true.
    f.split.dragDividerTo(300);
    EXPECT_EQ(f.posted, (QList<bool>{true, false}));
    EXPECT_FALSE(f.split.bottomViewIsCollapsed());
}

TEST(SplitViewMain, MovesMadeInCodePostNothing)
{
    Fixture f;
    // Collapsing through setSizes and moving through setPositionOfDividerAtIndex change the state
    // without posting.
    f.split.setSizes({600, 0});
    f.split.setPositionOfDividerAtIndex(600, 0);
    EXPECT_TRUE(f.split.isSubviewCollapsed(1));
    f.split.setPositionOfDividerAtIndex(250, 0);
    f.split.resize(400, 700);
    EXPECT_TRUE(f.posted.isEmpty());
    // A drag after a move in code compares with what is on screen.
    f.split.collapseBottomPane();
    f.split.expandBottomPane();
    // After the programmatic expand, dragging to the new bottom (700) posts true because the pane
    // is open on screen.
    f.split.dragDividerTo(700);
    EXPECT_EQ(f.posted, QList<bool>{true});
}

TEST(SplitViewMain, TheLowerPaneReopensWhereItWasClosed)
{
    Fixture f;
    const QString key = SplitViewMain::restorePositionKey();
    EXPECT_EQ(key, u"SplitViewMainBottomRestorePosition");
    f.split.setPositionOfDividerAtIndex(320, 0);
    f.split.collapseBottomPane();
    EXPECT_TRUE(f.split.isSubviewCollapsed(1));
    // Collapsing stores the divider position it had, 320, as a float.
    EXPECT_FLOAT_EQ(UserDefaults::standard().floatForKey(key), 320.0f);
    // Collapsing a collapsed pane keeps the remembered height.
    f.split.collapseBottomPane();
    EXPECT_FLOAT_EQ(UserDefaults::standard().floatForKey(key), 320.0f);
    f.split.expandBottomPane();
    EXPECT_FALSE(f.split.isSubviewCollapsed(1));
    EXPECT_EQ(f.split.positionOfDividerAtIndex(0), 320);
    f.split.toggleBottomPane();
    EXPECT_TRUE(f.split.isSubviewCollapsed(1));
    f.split.toggleBottomPane();
    EXPECT_EQ(f.split.positionOfDividerAtIndex(0), 320);
    // Collapse, expand and toggle are moves made in code, so none of them posts.
    EXPECT_TRUE(f.posted.isEmpty());
}

TEST(SplitViewMain, WithoutARememberedHeightThePaneOpensNearTheBottom)
{
    // No stored value, a value just short of the bottom, and one past it all lead to the same
    // opening position, 600 - 28.
    for (float saved : {0.0f, 599.5f, 5000.0f}) {
        SCOPED_TRACE(saved);
        Fixture f;
        if (saved > 0) UserDefaults::standard().setFloat(saved, SplitViewMain::restorePositionKey());
        f.split.setPositionOfDividerAtIndex(600, 0);
        f.split.expandBottomPane();
        EXPECT_EQ(f.split.positionOfDividerAtIndex(0), 600 - 28);
    }
}

// A window's last page shuts the lower pane while the window is being built,
// before the split view has the window's size: it is shut once shown, and
// the sizes it had meanwhile are not remembered as the user's.
TEST(SplitViewMain, ACollapseBeforeTheFirstLayoutHoldsOnceShownAndRemembersNothing)
{
    TempHome home;
    SplitViewMain split;
    auto* upper = new QWidget;
    auto* lower = new QWidget;
    upper->setMinimumHeight(100);
    split.addWidget(upper);
    split.addWidget(lower);
    // The collapse is requested before the view has any size, and it stores no restore position.
    split.collapseBottomPane();
    EXPECT_TRUE(split.isSubviewCollapsed(1));
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(SplitViewMain::restorePositionKey()));
    split.resize(400, 600);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    EXPECT_TRUE(split.isSubviewCollapsed(1));
    // Once shown, the upper pane takes all 600 pixels.
    EXPECT_EQ(split.sizes(), QList<int>({600, 0}));
    EXPECT_TRUE(split.isCollapsible(1));
    EXPECT_FALSE(split.isCollapsible(0));
    split.expandBottomPane();
    // With nothing remembered, the pane opens 28 pixels above the bottom.
    EXPECT_EQ(split.positionOfDividerAtIndex(0), 600 - 28);
}

TEST(SplitViewMain, TheGripDragsTheDividerAndLetsButtonsBeClicked)
{
    Fixture f;
    auto* button = new QPushButton(QStringLiteral("x"), f.lower);
    // The button sits at the right end of the grip's strip, inside its 27-pixel height.
    button->setGeometry(370, 2, 24, 22);
    button->show();
    QSignalSpy clicks(button, &QPushButton::clicked);
    QWidget* grip = nullptr;
    // The grip is found by class name among the lower pane's direct children.
    for (QWidget* w : f.lower->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->inherits("SplitViewMainGrip")) grip = w;
    }
    ASSERT_NE(grip, nullptr);
    ASSERT_TRUE(grip->isVisible());
    // The grip covers the top 27 pixels of the lower pane, the same strip that dividerMouseArea
    // reports.
    EXPECT_EQ(grip->geometry(), QRect(0, 0, 400, 27));

    // A click over the button's area reaches the button even though the grip lies on top of it.
    QTest::mouseClick(grip, Qt::LeftButton, {}, QPoint(380, 10));
    EXPECT_EQ(clicks.count(), 1);

    // A 100-pixel drag on the grip moves the divider from 400 to 500. The lower pane stays open,
    // so nothing is posted.
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(grip, QPoint(100, 110));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(100, 110));
    EXPECT_EQ(f.split.positionOfDividerAtIndex(0), 500);
    EXPECT_TRUE(f.posted.isEmpty());
}
