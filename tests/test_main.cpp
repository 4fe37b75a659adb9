// The main of every engine test program: GoogleTest's own, with the check
// that no test leaves platform services installed behind it.
#include "platform/testing/services_check.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kav::platform::testing::InstallServicesRestoredCheck();
    return RUN_ALL_TESTS();
}
