// Shared main of every test executable: headless Qt, headless platform services.
#include <gtest/gtest.h>
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/Services.h"
#include "platform/VectorUnit.h"

int main(int argc, char** argv)
{
    // A run at a vector level this processor lacks is skipped as a whole
    // (the code CTest takes for a skipped test): the program would run at
    // the processor's own level instead.
    platform::EVectorLevel asked{};
    if (const char* simd = std::getenv("KESTRA_SIMD");
        simd && platform::VectorLevelFromName(simd, &asked) && asked > platform::ProcessorVectorLevel()) {
        std::printf("KESTRA_SIMD=%s: this processor has no such vector unit; skipped\n", simd);
        return 77;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setlocale(LC_ALL, "");  // honour LC_ALL so that locale tests see the real locale
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::UseHeadlessServices();
    return RUN_ALL_TESTS();
}
