// The check every test program runs: a test (or suite) that ends with other
// services installed than it found fails, naming them, and the next one starts
// from what was there before.
#include "platform/testing/fakes.h"
#include "platform/testing/services_check.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kav::platform {
namespace {

using testing::ServicesRestoredCheck;

const ::testing::TestInfo& ThisTest()
{
    return *::testing::UnitTest::GetInstance()->current_test_info();
}

const ::testing::TestSuite& ThisSuite()
{
    return *::testing::UnitTest::GetInstance()->current_test_suite();
}

TEST(ServicesRestoredCheck, ATestLeavingServicesBehindFailsNamingThemAndTheyArePutBack)
{
    const Services before = Current();
    testing::FakeClock clock;
    testing::FakeDesktop desktop;
    ServicesRestoredCheck check;
    EXPECT_NONFATAL_FAILURE(
        {
            check.OnTestStart(ThisTest());
            Current().clock = &clock;
            Current().desktop = &desktop;
            check.OnTestEnd(ThisTest());
        },
        "The test left other platform services installed than it found (clock, desktop)");
    EXPECT_EQ(Current().clock, before.clock);
    EXPECT_EQ(Current().desktop, before.desktop);

    // The same for a whole suite (a service installed by its set-up and not
    // taken back by its tear-down).
    testing::FakeMessages messages;
    EXPECT_NONFATAL_FAILURE(
        {
            check.OnTestSuiteStart(ThisSuite());
            Current().messages = &messages;
            check.OnTestSuiteEnd(ThisSuite());
        },
        "The test suite left other platform services installed than it found (messages)");
    EXPECT_EQ(Current().messages, before.messages);
}

TEST(ServicesRestoredCheck, ServicesPutBackBeforeTheEndPass)
{
    ServicesRestoredCheck check;
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        check.OnTestSuiteStart(ThisSuite());
        check.OnTestStart(ThisTest());
        {
            testing::FakeServices fakes;
        }
        testing::FakeFileDialogs dialogs;
        FileDialogs* saved = Current().fileDialogs;
        Current().fileDialogs = &dialogs;
        Current().fileDialogs = saved;
        check.OnTestEnd(ThisTest());
        check.OnTestSuiteEnd(ThisSuite());
    }
    EXPECT_EQ(results.size(), 0);
}

} // namespace
} // namespace kav::platform
