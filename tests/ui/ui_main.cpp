// The window tests run inside one application object, made before the first
// test and gone before the program's static objects are; no test may leave
// platform services installed behind it.
#include "platform/testing/services_check.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// As in the program: fontconfig keeps a buffer for a long cache path (a home
// folder deep in a long TMPDIR) until the process ends; it is the system
// library's, not a leak of these tests.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The picture decoder of this build, which lies beside the program, not
    // beside the tests.
    if (!std::getenv("KAV_PICTURE_DECODER"))
        setenv("KAV_PICTURE_DECODER", KAV_PICTURE_DECODER_PATH, 1);
    ::testing::InitGoogleTest(&argc, argv);
    kav::platform::testing::InstallServicesRestoredCheck();
    QApplication app(argc, argv);
    // As in the program: number text stays in the "C" convention.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
