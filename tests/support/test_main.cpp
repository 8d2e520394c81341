// Shared main of every test executable: headless Qt, headless platform services.
#include <gtest/gtest.h>
#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "platform/Services.h"

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setlocale(LC_ALL, "");  // honour LC_ALL so that locale tests see the real locale
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::UseHeadlessServices();
    return RUN_ALL_TESTS();
}
