#include "engine/EngineControllers.h"
#include "support/JobStateChecking.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // As the program does: tests make controllers without an engine too.
    EngineControllers::registerServices();
    // Every status change a test makes is held to the state table, in any
    // build: one the table does not allow fails the test that made it.
    checkJobStatesInTests();
    return RUN_ALL_TESTS();
}
