// The test action pipe as the program reads it, in a window of the test's
// own.

#include "ui/core/TestActionPipe.h"

#include "support/EventLoop.h"
#include "support/MenuPipe.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QWidget>

#include <memory>

// One line a turn of the event loop: what a line set going for later (as
// showing a page posts its layout) is done before the next line runs, as it
// is before a user's next step.
TEST(TestActionPipe, EachLineRunsAfterWhatTheLineBeforeItPosted)
{
    TempHome home;
    QWidget window;
    bool settled = false;
    QList<bool> seen;
    auto* show = new QAction(&window);
    show->setObjectName(QStringLiteral("showPage"));
    QObject::connect(show, &QAction::triggered, &window, [&] {
        QMetaObject::invokeMethod(
            &window, [&] { settled = true; }, Qt::QueuedConnection);
    });
    auto* look = new QAction(&window);
    look->setObjectName(QStringLiteral("lookAtPage"));
    QObject::connect(look, &QAction::triggered, &window, [&] { seen << settled; });
    const MenuPipe pipe(home.path() + QStringLiteral("/actions"));
    ASSERT_TRUE(pipe.isMade());
    qputenv("BINORAMA_TEST_ACTION_PIPE", QFile::encodeName(pipe.path()));
    const std::unique_ptr<TestActionPipe> actions = TestActionPipe::fromEnvironment(&window);
    qunsetenv("BINORAMA_TEST_ACTION_PIPE");
    ASSERT_NE(actions, nullptr);

    ASSERT_TRUE(pipe.pick({QStringLiteral("showPage"), QStringLiteral("lookAtPage")}));
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QList<bool>({true}));
}
