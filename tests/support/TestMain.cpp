#include "engine/EngineControllers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // As the program does: tests make controllers without an engine too.
    EngineControllers::registerServices();
    return RUN_ALL_TESTS();
}
