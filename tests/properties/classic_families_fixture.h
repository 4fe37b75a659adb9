// A test with the classic property families installed as the program installs
// them (ideal gases, moist air, refrigerants, Water, NBS steam; the Helmholtz
// fluids when asked), in a unit system of its choice, and the program-wide
// property state (unit system, errors, state blocks, substance classes) put
// back afterwards. Tests of the property families and of the property plots
// derive from it and add their own set-up.
#pragma once

#include "properties/classic/ideal_gas.h"
#include "properties/classic/moist_air.h"
#include "properties/classic/refrigerant.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/classic/steam_nbs.h"
#include "properties/classic/water.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/substance.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"

#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <optional>

namespace kav::testing {

class ClassicFamiliesTest : public ::testing::Test {
protected:
    // units: the unit system of the tests (none: the one in force is kept);
    // helmholtz: the Helmholtz fluids registered too.
    explicit ClassicFamiliesTest(std::optional<TUnitSystemRec> units = std::nullopt, bool helmholtz = false)
        : units_(units), helmholtz_(helmholtz)
    {
    }

    void SetUp() override
    {
        saved_ = UnitSystem;
        if (units_)
            UnitSystem = *units_;
        ErrorNumber = 0;
        MessageParams = {};
        PendingHelpContext = 0;
        ClearSubstanceClasses();
        InstallIdealGasFamily();
        InstallMoistAirFamily();
        InstallRefrigerantFamily();
        InstallWaterFamily();
        InstallSteamNBSFamily();
        BuildSubstanceTable();
        if (helmholtz_)
            RegisterHelmholtzFluids();
        ResetPropertyStateBlocks();
        RefrigerantLastFluid = 0;
    }
    void TearDown() override
    {
        UnitSystem = saved_;
        PropertyConversionOn = false;
        ErrorNumber = 0;
        PendingHelpContext = 0;
        ResetPropertyStateBlocks();
        ClearSubstanceClasses();
        BuildSubstanceTable();
    }

    platform::testing::FakeServices fakes;
    TUnitSystemRec saved_;

private:
    std::optional<TUnitSystemRec> units_;
    bool helmholtz_;
};

} // namespace kav::testing
