// The fixture of the tests that call the Helmholtz fluids' property slots as
// an equation calls them: K, kPa and per kg, the fluids registered and the
// shared state block cleared; the unit system put back afterwards.
#pragma once

#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/fluid_support.h"
#include "tests/properties/property_call_helpers.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

namespace kav {

class HelmholtzSlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UnitSystem;
        UnitSystem = kav::testing::Units(false, false, true);  // K, kPa, per kg
        HelmholtzStateBlock.fill(0);
        RegisterHelmholtzFluids();
    }
    void TearDown() override
    {
        UnitSystem = saved_;
        ErrorNumber = 0;
        HelmholtzStateBlock.fill(0);
    }

    TUnitSystemRec saved_;
};

} // namespace kav
