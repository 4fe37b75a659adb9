// Shared set-up of the refrigerant tests: the family installed, the unit
// system chosen per test, property calls made slot by slot as the
// interpreter makes them.
#pragma once

#include "properties/classic/refrigerant.h"
#include "properties/classic/refrigerant_kernels.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "quality_judgements.h"

#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kav::refrigerant_test {

// SubstanceTable rows of the family.
constexpr std::int32_t kAmmonia = 3, kR11 = 15, kR12 = 16, kR123 = 17, kR13 = 18, kR134a = 19, kR14 = 20, kR22 = 21,
                       kR114 = 22, kR500 = 23, kR502 = 24, kPropane = 32, kR141b = 38, kR290 = 39, kR717 = 41,
                       kR407C = 44, kR410A = 45, kR404A = 46, kR507A = 63;

// Slots of the state operations by indicator code (T 6 ... x 12).
constexpr std::int32_t SlotOf(std::int32_t indicator) { return 5 + indicator; }

struct Arg {
    char letter;
    real value;
};

inline std::vector<std::string>& Warnings()
{
    static std::vector<std::string> w;
    return w;
}

inline TUnitSystemRec Units(bool english, bool molar, bool absolute, bool barOrAtm = false)
{
    TUnitSystemRec u = FactoryUnitSystem();
    u.SetEnglishUnits(english);
    u.SetMolarBasis(molar);
    u.SetAbsoluteTemperature(absolute);
    u.SetBarOrAtm(barOrAtm);
    return u;
}

// English units in F and psia: the family's own tables.
inline TUnitSystemRec EnglishF() { return Units(true, false, false); }
// English units in R and psia: the family's working units.
inline TUnitSystemRec EnglishR() { return Units(true, false, true); }
inline TUnitSystemRec SiK() { return Units(false, false, true); }

// The limits a record's data file states on its lines that begin with mark
// (as "# deviation limits: p=... v=..."), by name.
inline std::map<std::string, real> StatedLimits(const std::string& fluid, const std::string& mark)
{
    std::ifstream in(std::string(KAV_SOURCE_DIR) + "/data/refrigerants/" + fluid + ".tsv");
    std::map<std::string, real> limits;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(mark, 0) != 0)
            continue;
        std::istringstream pairs(line.substr(mark.size()));
        std::string pair;
        while (pairs >> pair) {
            const auto eq = pair.find('=');
            limits[pair.substr(0, eq)] = std::stold(pair.substr(eq + 1));
        }
    }
    return limits;
}

class Refrigerants : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;

    void SetUp() override
    {
        saved_ = UnitSystem;
        UnitSystem = EnglishR();
        ErrorNumber = 0;
        MessageParams = {};
        PendingHelpContext = 0;
        Warnings().clear();
        PropertyWarningSink = [](const std::string& text) { Warnings().push_back(text); };
        UserLibraryFolder = nullptr;
        ClearSubstanceClasses();
        InstallRefrigerantFamily();
        BuildSubstanceTable();
        ResetPropertyStateBlocks();
        RefrigerantLastFluid = 0;
    }
    void TearDown() override
    {
        UnitSystem = saved_;
        PropertyConversionOn = false;
        PropertyWarningSink = nullptr;
        UserStopFlag = false;
        ErrorNumber = 0;
        PendingHelpContext = 0;
        ClearSubstanceClasses();
        BuildSubstanceTable();
    }

public:
    // Helpers of the test bodies, also for the free functions they share.
    static std::unique_ptr<TSubstance> Make(std::int32_t row)
    {
        ErrorNumber = 0;
        TSubstance* s = CreateSubstanceObject(row);
        if (s)
            s->ValidateOnly = 0;
        return std::unique_ptr<TSubstance>(s);
    }

    // Calls a slot on the object with the arguments as written; the error
    // number is left for the test.
    static real CallOn(TSubstance& s, std::int32_t slot, std::initializer_list<Arg> args)
    {
        TPropertyArgs block{};
        s.ArgCount = 0;
        s.Indicators = {};
        for (const Arg& a : args) {
            s.Indicators[static_cast<std::size_t>(s.ArgCount)] =
                static_cast<std::int32_t>(kPropertyIndicators.find(a.letter)) + 1;
            block[static_cast<std::size_t>(s.ArgCount)] = a.value;
            ++s.ArgCount;
        }
        ErrorNumber = 0;
        PendingHelpContext = 0;
        PropertyConversionOn = true;
        return CallPropertySlot(s, slot, block);
    }
    static real Call(std::int32_t row, std::int32_t slot, std::initializer_list<Arg> args)
    {
        auto s = Make(row);
        return CallOn(*s, slot, args);
    }
    // A record's state at T and P against its reference's v and h (h from the
    // dilute gas at Tc, the record's h0 there): answered within the records'
    // criterion (10 % in v, 25 kJ/kg in h), or, where v is 0, refused with 140
    // naming the pressure its range reaches at T, which answers just inside.
    static void ExpectHoldsOrRefusedInsideItsLimit(std::int32_t row, real T, real P, real vRef, real hRef, real h0)
    {
        SCOPED_TRACE(testing::Message() << row << " T " << static_cast<double>(T) << " P " << static_cast<double>(P));
        const real v = Call(row, SlotOf(piV), {{'T', T}, {'P', P}});
        if (vRef > 0) {
            ASSERT_EQ(ErrorNumber, 0);
            const real h = Call(row, SlotOf(piH), {{'T', T}, {'P', P}});
            ASSERT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(v, vRef, 0.10L * vRef);
            EXPECT_NEAR(h - h0, hRef, 25);
            return;
        }
        ASSERT_EQ(ErrorNumber, 140);
        const std::string text = MessageParams[1];
        ASSERT_EQ(text.rfind("P < ", 0), 0u) << text;
        const real limit = std::stold(text.substr(4));
        EXPECT_LT(limit, P);
        if (limit < 1)
            return;  // the liquid fails at once: no pressure answers
        Call(row, SlotOf(piH), {{'T', T}, {'P', 0.999L * limit}});
        EXPECT_EQ(ErrorNumber, 0) << text;
    }

    // Whether the record must answer its saturated or two-phase state of
    // quality x at T (in the unit system in force), as the reference
    // evaluator judges it (quality_judgements.h): where it does not, its
    // properties are refused with 137 (P from (T, x) still answers).
    static bool QualityHeld(std::int32_t row, real T, real x)
    {
        real TK = T;
        ConvertPropertyToSI(pkTemperature, TK);
        return JudgedHeld(SubstanceTable[static_cast<std::size_t>(row)].Name, TK, x, [&] {
            Call(row, SlotOf(piV), {{'T', T}, {'X', x}});
            const std::int32_t error = ErrorNumber;
            ErrorNumber = 0;
            return error;
        });
    }
    // A saturated or two-phase state's property (by indicator) as the
    // record's formulas give it with its quality rows set aside, as the
    // property diagrams draw the dome.
    static real UnheldValue(std::int32_t row, std::int32_t indicator, real T, real x)
    {
        auto s = Make(row);
        auto* r = dynamic_cast<TRefrigerant*>(s.get());
        CallOn(*s, SlotOf(piP), {{'T', T}, {'X', x}});
        ErrorNumber = 0;
        SolveRefrigerantState(row, false, r->IsBlend != 0, T, x, piT, piX, indicator, 2, r->M, false);
        return RefrigerantLastState[static_cast<std::size_t>(indicator - 1)];
    }

protected:
    TUnitSystemRec saved_;
};

} // namespace kav::refrigerant_test
