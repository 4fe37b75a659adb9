// Fails every test (and test suite) that ends with other platform services
// installed than it started with. A test that installs a service object and
// lets it die without putting the previous one back leaves a dangling pointer
// behind for whichever test runs next; this names the test that did it,
// whatever order the tests run in.
#pragma once

#include "platform/services.h"

#include <gtest/gtest.h>

#include <string>

namespace kav::platform::testing {

// The entries of two service sets that differ, by name ("clock, editor").
inline std::string ChangedServices(const Services& before, const Services& after)
{
    std::string names;
    auto compare = [&names](const void* a, const void* b, const char* name) {
        if (a == b)
            return;
        if (!names.empty())
            names += ", ";
        names += name;
    };
    compare(before.messages, after.messages, "messages");
    compare(before.host, after.host, "host");
    compare(before.clock, after.clock, "clock");
    compare(before.keyboard, after.keyboard, "keyboard");
    compare(before.random, after.random, "random");
    compare(before.clipboard, after.clipboard, "clipboard");
    compare(before.editor, after.editor, "editor");
    compare(before.desktop, after.desktop, "desktop");
    compare(before.fileDialogs, after.fileDialogs, "fileDialogs");
    return names;
}

class ServicesRestoredCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { atSuiteStart_ = Current(); }
    void OnTestStart(const ::testing::TestInfo&) override { atTestStart_ = Current(); }
    // A failure raised here still counts against the test (or suite) that
    // just ended: gtest has not yet let go of it.
    void OnTestEnd(const ::testing::TestInfo&) override { Expect(atTestStart_, "test"); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { Expect(atSuiteStart_, "test suite"); }

private:
    static void Expect(const Services& before, const char* what)
    {
        const std::string changed = ChangedServices(before, Current());
        EXPECT_TRUE(changed.empty()) << "The " << what << " left other platform services installed than it found ("
                                     << changed << "): install them with ScopedServices or FakeServices, "
                                     << "which put the previous ones back.";
        // The next test starts from what was there before, not from a
        // pointer that may already dangle.
        Current() = before;
    }

    Services atSuiteStart_;
    Services atTestStart_;
};

// Adds the check to the test program; call after InitGoogleTest.
inline void InstallServicesRestoredCheck()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ServicesRestoredCheck);
}

} // namespace kav::platform::testing
