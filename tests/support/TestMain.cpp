#include "engine/EngineControllers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    EngineControllers::registerServices();
    return RUN_ALL_TESTS();
}
