#include "engine/EngineControllers.h"
#include "support/JobStateChecking.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery and direct runs may come without the test environment.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As the program does: tests make controllers without an engine too.
    EngineControllers::registerServices();
    // Every status change a test makes is held to the state table, in any
    // build: one the table does not allow fails the test that made it.
    checkJobStatesInTests();
    return RUN_ALL_TESTS();
}
