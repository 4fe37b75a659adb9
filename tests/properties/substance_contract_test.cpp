// The substance catalogue, the factory and the base of every substance object.
#include "properties/substance.h"
#include "runtime/text_utils.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"

#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/paths.h"
#include "runtime/string_values.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

// A temporary folder of user substance files, removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : path_(fs::temp_directory_path() / ("kav_substances_" + name + "_" + std::to_string(::getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    std::string Write(const std::string& file, const std::string& text) const
    {
        std::ofstream(path_ / file, std::ios::binary) << text;
        return (path_ / file).string();
    }
    std::string Path() const { return path_.string(); }

private:
    fs::path path_;
};

std::string userFolder;

class SubstanceContract : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;

    void SetUp() override
    {
        ErrorNumber = 0;
        MessageParams = {};
        userFolder.clear();
        UserLibraryFolder = [] { return userFolder; };
        ClearSubstanceClasses();
        BuildSubstanceTable();
    }
    void TearDown() override
    {
        UserLibraryFolder = nullptr;
        ClearSubstanceClasses();
        BuildSubstanceTable();
        ErrorNumber = 0;
        ErrorText.clear();
    }
};

TEST_F(SubstanceContract, BuiltinRowsAndAlphabeticalRanks)
{
    ASSERT_EQ(SubstanceCount, 64);
    EXPECT_EQ(SubstanceTable[0].UpperName, "DEFER");
    EXPECT_EQ(SubstanceTable[26].Name, "Steam");
    EXPECT_EQ(SubstanceTable[26].HelpContext, 295);
    EXPECT_EQ(SubstanceTable[35].UpperName, "N-PENTANE");
    EXPECT_EQ(SubstanceTable[29].Kind, skHelmholtzFluid);
    EXPECT_EQ(SubstanceTable[2].Kind, skMoistAir);
    const char* firstFive[] = {"AIR", "AIRH2O", "AMMONIA", "AMMONIA_HA", "ARGON"};
    for (int rank = 1; rank <= 5; ++rank) {
        int row = -1;
        for (int k = 1; k <= SubstanceCount; ++k)
            if (SubstanceTable[k].AlphaRank == rank)
                row = k;
        ASSERT_GE(row, 1);
        EXPECT_EQ(SubstanceTable[row].UpperName, firstFive[rank - 1]) << rank;
    }
    EXPECT_EQ(FindSubstanceRow("R718"), 42);
    EXPECT_EQ(FindSubstanceRow("DEFER"), 0);
    EXPECT_EQ(FindSubstanceRow("STEEM"), -1);
}

TEST_F(SubstanceContract, PropertyFunctionCatalogue)
{
    struct Case {
        const char* name;
        int position, opcode, subCode;
        const char* group;
    };
    const Case cases[] = {
        {"MOLARMASS", 1, 217, 1, "-1"},  {"DENSITY", 4, 223, 0, "15"},  {"CONDUCTIVITY", 10, 216, 3, "10"},
        {"V_CRIT", 19, 217, 4, "-1"},    {"ISIDEALGAS", 20, 217, 5, "-1"}, {"ISENTROPICINDEX", 22, 216, 5, "8"},
        {"VOLEXPCOEF", 24, 216, 7, "8"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(FindPropertyFunction(c.name), c.position) << c.name;
        const TPropertyFunctionRec& e = PropertyFunctionTable[c.position];
        EXPECT_EQ(e.Opcode, c.opcode) << c.name;
        EXPECT_EQ(e.SubCode, c.subCode) << c.name;
        EXPECT_EQ(e.Template, c.group) << c.name;
    }
    EXPECT_EQ(FindPropertyFunction("Enthalpy"), 0);  // names are compared upper-cased
}

TEST_F(SubstanceContract, UserFilesAreRegisteredFromTheUserLibraryFolder)
{
    TempFolder folder("register");
    folder.Write("b.IDG", "MyGas|A gas of my own\r\n29\r\n");
    folder.Write("a.idg", std::string(40, 'Q') + "\n");
    folder.Write("r.MHE", "MyFluid\n");
    folder.Write("dup.idg", "air|same name as a built-in\n");
    folder.Write("notes.txt", "NotASubstance\n");
    userFolder = folder.Path();
    BuildSubstanceTable();

    // *.MHE first, then *.IDG by name; the duplicate is refused once, with a beep.
    ASSERT_EQ(SubstanceCount, 67);
    EXPECT_EQ(SubstanceTable[65].Name, "MyFluid");
    EXPECT_EQ(SubstanceTable[65].Kind, skRealFluid);
    EXPECT_EQ(SubstanceTable[66].Name, std::string(30, 'Q'));
    EXPECT_EQ(SubstanceTable[66].Kind, skIdealGas);
    EXPECT_EQ(SubstanceTable[67].Name, "MyGas");
    EXPECT_EQ(SubstanceTable[67].FilePath, folder.Path() + "/b.IDG");
    // The refused duplicate's description was read before the refusal and stays.
    ASSERT_EQ(SubstanceDescriptionList.size(), 2u);
    EXPECT_EQ(SubstanceDescriptionList[0], "A gas of my own");
    EXPECT_EQ(SubstanceTable[67].HelpContext, -1);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("Attempted duplication of property data for fluid air"),
              std::string::npos);
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
    EXPECT_EQ(ErrorNumber, 0);
    // Ranked with the built-ins: the ranks are 1..67, each once.
    std::vector<int> seen(68, 0);
    for (int k = 1; k <= SubstanceCount; ++k)
        ++seen.at(static_cast<std::size_t>(SubstanceTable[k].AlphaRank));
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), 67);
}

TEST_F(SubstanceContract, CtrlHeldAtStartUpRegistersNoUserSubstance)
{
    TempFolder folder("ctrl");
    folder.Write("g.idg", "Held\n");
    userFolder = folder.Path();
    fakes.keyboard.ctrl = true;
    BuildSubstanceTable();
    EXPECT_EQ(SubstanceCount, 64);
}

// A user library folder named in the folder list that no longer exists used
// to stop the scan before USERLIB was reached.
TEST_F(SubstanceContract, MissingUserLibraryFolderStillLoadsUserLib)
{
    const fs::path userLib = fs::path(ProgramFolder()) / "userlib";  // found without regard to case
    fs::remove_all(userLib);
    fs::create_directories(userLib);
    std::ofstream(userLib / "x.IDG") << "FromUserLib\n";
    userFolder = "/nonexistent/kav/user/library";
    BuildSubstanceTable();
    fs::remove_all(userLib);
    ASSERT_EQ(SubstanceCount, 65);
    EXPECT_EQ(SubstanceTable[65].Name, "FromUserLib");
}

TEST_F(SubstanceContract, AddUserSubstanceFailures)
{
    TempFolder folder("failures");
    const std::string missing = folder.Path() + "/missing.idg";
    AddUserSubstance(missing);
    EXPECT_EQ(ErrorNumber, 355);
    EXPECT_EQ(MessageParams[2], PathParameter(missing));
    EXPECT_NE(ErrorText.find("IO error"), std::string::npos);
    EXPECT_EQ(SubstanceCount, 64);
    ErrorNumber = 0;

    for (int k = 65; k <= kMaxSubstances; ++k) {
        AddUserSubstance(folder.Write("g" + std::to_string(k) + ".idg", "Gas" + std::to_string(k) + "\n"));
        ASSERT_EQ(ErrorNumber, 0) << k;
    }
    EXPECT_EQ(SubstanceCount, 140);
    AddUserSubstance(folder.Write("last.idg", "OneTooMany\n"));
    EXPECT_EQ(ErrorNumber, 375);
    EXPECT_EQ(MessageParams[1], "140");
    EXPECT_EQ(SubstanceCount, 140);
    EXPECT_EQ(SubstanceTable[140].Name, "Gas140");
    EXPECT_EQ(SubstanceTable[140].AlphaRank, 140);  // after every ranked row
}

TEST_F(SubstanceContract, FactoryMapsRowsToClasses)
{
    EXPECT_EQ(SubstanceClassName(0), "TSubstance");
    EXPECT_EQ(SubstanceClassName(1), "TIdealGas");
    EXPECT_EQ(SubstanceClassName(42), "TSteamNBS");
    EXPECT_EQ(SubstanceClassName(54), "THelmholtzButane");
    EXPECT_FALSE(RegisterSubstanceClass("TNoSuchClass", nullptr));

    static int made = 0;
    made = 0;
    ASSERT_TRUE(RegisterSubstanceClass("TSteamNBS", [](std::int32_t) -> TSubstance* {
        ++made;
        return new TSubstance();
    }));
    for (int row : {26, 36, 42}) {
        TSubstance* s = CreateSubstanceObject(row);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->SubstanceNo, row);
        EXPECT_EQ(s->HelpId, 295);
        delete s;
    }
    EXPECT_EQ(made, 3);
}

TEST_F(SubstanceContract, UnregisteredFamilyAnswersNotAvailable)
{
    TSubstance* water = CreateSubstanceObject(30);
    ASSERT_NE(water, nullptr);
    TPropertyArgs a{1, 1, 1};
    water->ValidateOnly = 1;  // refused already when the equation is checked
    water->Enthalpy(a);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "Water properties are not available in this version of KAV.");
    ErrorNumber = 0;
    water->MolarMass();
    EXPECT_EQ(ErrorNumber, 100);
    delete water;
}

TEST_F(SubstanceContract, PlaceholderHasTheBaseBehaviour)
{
    TSubstance* p = CreateSubstanceObject(0);
    ASSERT_NE(p, nullptr);
    TPropertyArgs a{300, 100, 0};
    EXPECT_EQ(p->isIdealGas(), 1);
    EXPECT_EQ(p->Enthalpy(a), 0);
    EXPECT_EQ(ErrorNumber, 0);
    p->SurfaceTension(a);
    EXPECT_EQ(ErrorNumber, 215);
    EXPECT_EQ(LoadMessageText(215), "Surface tension data are not available for this substance.");
    ErrorNumber = 0;
    p->VolExpCoef(a);
    EXPECT_EQ(MessageParams[1], "VolExpCoef");
    PlotCurveValues values;
    values.fill(7);
    std::int32_t index = 3, points = 5;
    std::vector<real> x, y;
    p->MakePlotCurve(13, index, values, points, x, y);
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(values[k], 0);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(points, 5);
    delete p;
}

TEST_F(SubstanceContract, BindingByNameReplacesTheNodeInItsList)
{
    // A list of three placeholders, as three string-variable calls compile.
    TPropertyCallNode* head = nullptr;
    TSubstance* nodes[3];
    TPropertyCallNode** tail = &head;
    for (int k = 0; k < 3; ++k) {
        nodes[k] = CreateSubstanceObject(0);
        nodes[k]->Opcode = 209 + k;
        nodes[k]->ArgCount = 2;
        nodes[k]->Indicators = {1, 2, 0};
        nodes[k]->CodePosition = 10 * k;
        *tail = nodes[k];
        tail = &nodes[k]->Next;
    }
    const std::int32_t steam = StoreStringValue("steam");
    TSubstance* first = nodes[0];
    BindSubstanceByName(steam, head, first);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(head, first);
    EXPECT_EQ(first->SubstanceNo, 26);
    EXPECT_EQ(first->HelpId, 295);  // from the factory, not from the old node
    EXPECT_EQ(first->NameIndex, steam);
    EXPECT_EQ(first->Opcode, 209);
    EXPECT_EQ(first->Indicators[1], 2);
    EXPECT_EQ(first->CodePosition, 0);
    EXPECT_EQ(first->Next, nodes[1]);

    TSubstance* middle = nodes[1];
    BindSubstanceByName(StoreStringValue("R718"), head, middle);
    EXPECT_EQ(middle->SubstanceNo, 42);
    EXPECT_EQ(head->Next, middle);
    EXPECT_EQ(middle->Next, nodes[2]);

    TSubstance* last = nodes[2];
    BindSubstanceByName(StoreStringValue("Defer"), head, last);
    EXPECT_EQ(ErrorNumber, 29);
    EXPECT_EQ(MessageParams[1], "DEFER");
    EXPECT_EQ(last, nodes[2]);
    ErrorNumber = 0;

    TSubstance* stray = CreateSubstanceObject(0);
    TSubstance* strayRef = stray;
    BindSubstanceByName(StoreStringValue("Air"), head, strayRef);
    EXPECT_EQ(ErrorNumber, 353);
    EXPECT_EQ(strayRef, stray);
    delete stray;
    ErrorNumber = 0;

    TPropertyCallNode* copy = CopyPropertyCallList(head);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->SubstanceNo, 26);
    EXPECT_EQ(copy->Next->SubstanceNo, 42);
    EXPECT_EQ(copy->Next->Next->CodePosition, 20);
    EXPECT_EQ(copy->Next->Next->Next, nullptr);
    DisposePropertyCallList(copy);
    DisposePropertyCallList(head);
    EXPECT_EQ(head, nullptr);
}

TEST(PropertySlots, OpcodesAndSubCodesSelectTheirSlots)
{
    struct Case {
        int opcode, subCode, slot;
    };
    const Case cases[] = {
        {209, 0, 6},  {210, 0, 7},  {211, 0, 8},  {212, 0, 9},  {213, 0, 10}, {214, 0, 11}, {223, 0, 11},
        {215, 0, 12}, {216, 1, 13}, {216, 2, 14}, {216, 3, 15}, {216, 4, 20}, {216, 5, 21}, {216, 6, 22},
        {216, 7, 23}, {216, 8, 0},  {217, 1, 2},  {217, 2, 3},  {217, 3, 4},  {217, 4, 5},  {217, 5, 1},
        {217, 0, 0},  {218, 0, 0},  {219, 0, 16}, {220, 0, 17}, {221, 0, 18}, {222, 0, 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropertySlotOf(c.opcode, c.subCode), c.slot) << c.opcode << "/" << c.subCode;
}

TEST(PropertyStateBlocks, ResetMarksEveryEntry)
{
    PropertyStateBlocks[1][8] = 5;
    ResetPropertyStateBlocks();
    for (const auto& block : PropertyStateBlocks) {
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(block[k], -999);
        EXPECT_EQ(block[6], NotSetValue);
        EXPECT_EQ(block[9], NotSetValue);
    }
}

// A family whose answers the test sets: every state slot returns the value
// given, computed through an arithmetic expression so that a division by
// zero can be raised inside the call; its range is 100..500 K and its last
// state at 300 K, with phases in order unless told.
class ScriptedFamily : public TSubstance {
public:
    real answer = 1, divisor = 1;
    bool phasesHold = true;
    std::int32_t reported = 0;  // an error a formula reports through the error state
    IndexHeatCapacities parts{};
    real Give()
    {
        if (reported != 0)
            ErrorNumber = reported;
        volatile real d = divisor;
        return answer / d;
    }
    real Temperature(TPropertyArgs&) override { return Give(); }
    real Pressure(TPropertyArgs&) override { return Give(); }
    real Enthalpy(TPropertyArgs&) override { return Give(); }
    real Volume(TPropertyArgs&) override { return Give(); }
    real Quality(TPropertyArgs&) override { return Give(); }
    real SpecHeat(TPropertyArgs&) override { return Give(); }
    real Viscosity(TPropertyArgs&) override { return Give(); }
    real Prandtl(TPropertyArgs&) override { return Give(); }
    real SurfaceTension(TPropertyArgs&) override { return Give(); }
    real VolExpCoef(TPropertyArgs&) override { return Give(); }
    real IsentropicIndex(TPropertyArgs&) override
    {
        IsentropicIndexParts = parts;
        return Give();
    }
    bool AnswerTemperatureRange(real& lowK, real& highK) override
    {
        lowK = 100;
        highK = 500;
        return true;
    }
    real AnswerStateTemperature() override { return 300; }
    bool AnswerSaturatedPhasesHold() override { return phasesHold; }
};

class PropertyDoor : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;
    ScriptedFamily family;
    TUnitSystemRec saved = UnitSystem;

    void SetUp() override
    {
        family.SubstanceNo = 15;  // any substance row: the placeholder (0) is not checked
        UnitSystem.SetAbsoluteTemperature(true);
        UnitSystem.SetEnglishUnits(false);
        PropertyConversionOn = true;
        ErrorNumber = 0;
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    void TearDown() override
    {
        UnitSystem = saved;
        PropertyConversionOn = false;
        ErrorNumber = 0;
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    real Call(std::int32_t slot)
    {
        TPropertyArgs a{1, 1, 0};
        ErrorNumber = 0;
        return CallPropertySlot(family, slot, a);
    }
};

TEST_F(PropertyDoor, AnswersThatNoStateCanHaveAreRefusedWithTheRangeAndTheBoundThatFailed)
{
    struct Case {
        std::int32_t slot;
        real answer;
        const char* bound;  // in the message's range; "" for an answer that passes
    };
    const Case cases[] = {
        {13, -684, "SpecHeat > 0"},        {13, 0, "SpecHeat > 0"},           {13, 4.2L, ""},
        {11, -1e-3L, "Volume > 0"},        {7, 0, "Pressure > 0"},            {14, -2e-5L, "Viscosity > 0"},
        {20, 0, "Prandtl > 0"},            {22, -1e-9L, "SurfaceTension >= 0"}, {22, 0, ""},
        {21, 0.604L, "cp/cv >= 1"},        {21, 1, ""},                       {21, 1.35L, ""},
        {12, 1.0000001L, "within 0 to 1"}, {12, -0.5L, "within 0 to 1"},      {12, 100, ""},
        {12, -100, ""},                    {12, 0.5L, ""},                    {23, -2e-4L, ""},
        {8, -250, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " answer " << static_cast<double>(c.answer));
        family.answer = c.answer;
        const real value = Call(c.slot);
        if (*c.bound == 0) {
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_EQ(value, c.answer);
            continue;
        }
        EXPECT_EQ(ErrorNumber, 137);
        EXPECT_EQ(value, -999);
        EXPECT_NE(MessageParams[1].find("100 < T [K] < 500 where "), std::string::npos) << MessageParams[1];
        EXPECT_NE(MessageParams[1].find(c.bound), std::string::npos) << MessageParams[1];
        EXPECT_EQ(MessageParams[2], "300 K");
    }
}

TEST_F(PropertyDoor, ATemperatureFoundOutsideTheRangeIsRefusedNamingIt)
{
    // Within a part in 1e4 of an end the search's precision is allowed.
    for (const auto& [T, refused] : {std::pair{115.26L, false}, {99.995L, false}, {99.9L, true},
                                     {500.04L, false}, {500.1L, true}, {-3.0L, true}}) {
        family.answer = T;
        Call(6);
        EXPECT_EQ(ErrorNumber, refused ? 137 : 0) << static_cast<double>(T);
        if (refused && T > 0) {
            EXPECT_EQ(MessageParams[1], "100 < T [K] < 500");
            EXPECT_EQ(MessageParams[2], ThousandthsText(T) + " K");
        }
    }
    // In C the range and the temperature found are named in C, the unit
    // system the call was made in.
    UnitSystem.SetAbsoluteTemperature(false);
    family.answer = -200;  // 73.15 K
    Call(6);
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-173.15 < T [C] < 226.85");
    EXPECT_EQ(MessageParams[2], "-200 C");
}

TEST_F(PropertyDoor, HeatCapacitiesAndSaturatedPhasesTheFamilyReportsAreHeldToo)
{
    // cp and cv both negative give a ratio above 1.
    family.answer = 1.37L;
    family.parts = {true, -684, -500};
    Call(21);
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NE(MessageParams[1].find("cp > 0 and cv > 0"), std::string::npos);
    family.parts = {true, 1.1L, 0.8L};
    EXPECT_EQ(Call(21), 1.37L);
    EXPECT_EQ(ErrorNumber, 0);
    // Inverted saturated phases refuse every property of the state.
    family.phasesHold = false;
    for (std::int32_t slot : {6, 7, 8, 11, 12, 13, 14}) {
        family.answer = slot == 6 ? 300 : 0.5L;
        Call(slot);
        EXPECT_EQ(ErrorNumber, 137) << slot;
        EXPECT_NE(MessageParams[1].find("saturated vapour is lighter than its liquid"), std::string::npos);
    }
}

TEST_F(PropertyDoor, AnArithmeticFaultInsideTheCallIsTheFamilysRefusalAndTheCallersFlagsStay)
{
    // A division by zero inside the call (its answer infinite): the range
    // refusal, and no flag left for the evaluation to report as 318.
    family.answer = 1;
    family.divisor = 0;
    Call(13);
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NE(MessageParams[1].find("its formulas give a number"), std::string::npos);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW));
    // Not a number, without a flag (a quiet NaN passed on).
    family.divisor = 1;
    family.answer = std::numeric_limits<real>::quiet_NaN();
    Call(8);
    EXPECT_EQ(ErrorNumber, 137);
    // A fault the caller raised before the call is the caller's, and stays.
    family.answer = 2;
    volatile real zero = 0;
    volatile real inf = 1 / zero;
    (void)inf;
    ASSERT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    EXPECT_EQ(Call(13), 2);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
}

// An arithmetic error a formula inside the call reports through the error
// state (CalcLn's 6: Temperature(Steam, P=20000, v=0.0009903580627) gave
// "a logarithm of a number less than or equal to zero", the equation's
// error) is the call's refusal, naming the range; the family's own refusals
// pass as they are.
TEST_F(PropertyDoor, AnArithmeticErrorAFormulaReportsIsTheCallsRefusal)
{
    for (std::int32_t error : {4, 5, 6, 8, 11}) {
        family.reported = error;
        EXPECT_EQ(Call(7), -999) << error;
        EXPECT_EQ(ErrorNumber, 137) << error;
        EXPECT_EQ(MessageParams[1], "100 < T [K] < 500 where its formulas give a number") << error;
        EXPECT_EQ(MessageParams[2], "300 K") << error;
    }
    family.reported = 210;
    Call(7);
    EXPECT_EQ(ErrorNumber, 210);
}

TEST_F(PropertyDoor, TheCompilersTrialAndAnErrorOfTheFamilyPassUnchecked)
{
    family.answer = -5;
    family.ValidateOnly = 1;
    EXPECT_EQ(Call(13), -5);
    EXPECT_EQ(ErrorNumber, 0);
    family.ValidateOnly = 0;
    // The family's own error stands, with its own message.
    struct Refusing : ScriptedFamily {
        real SpecHeat(TPropertyArgs&) override
        {
            SetError(214, "SpecHeat", "0.5");
            return -999;
        }
    } refusing;
    refusing.SubstanceNo = 15;
    TPropertyArgs a{};
    CallPropertySlot(refusing, 13, a);
    EXPECT_EQ(ErrorNumber, 214);
    EXPECT_EQ(MessageParams[1], "SpecHeat");
}

// A family with a last state for the door to judge: the state the test
// sets (SI per unit mass) in a block of its own with its inputs, a
// saturation pressure of 100 kPa at every temperature below Tc = 400 K (at T
// - 0.01 K, 99.9 kPa), and a direct state that gives back what the test
// sets. It counts the door's judgements.
class StatefulFamily : public ScriptedFamily {
public:
    PropertyStateBlock block;
    SolvedState state{300, 200, 100, 90, 1, 0.001L, -100};
    SolvedState direct{300, 200, 100, 90, 1, 0.001L, -100};
    std::int32_t i1 = piT, i2 = piH;
    real v1 = 300, v2 = 100;
    int judged = 0;

    void Store()
    {
        block.values.fill(0);
        block.Remember(15, i1, i2, v1, v2);
    }
    real Pressure(TPropertyArgs&) override { return state.P; }
    real Volume(TPropertyArgs&) override { return state.v; }
    PropertyStateBlock* AnswerStateBlock() override { return &block; }
    bool AnswerSolvedState(SolvedState& st, std::int32_t& a, real& va, std::int32_t& b, real& vb) override
    {
        st = state;
        a = i1;
        va = v1;
        b = i2;
        vb = v2;
        return block.key.valid;
    }
    real AnswerSaturationPressure(real TK, bool, real) override { return TK < 400 ? (TK < 299.995L ? 99.9L : 100) : 0; }
    real AnswerCriticalTemperature() override { return 400; }
    bool AnswerDirectState(SolvedState& st) override
    {
        ++judged;
        st.h = direct.h;
        st.u = direct.u;
        st.s = direct.s;
        st.v = direct.v;
        if (st.x >= 0 && st.x <= 1) {
            st.P = 100;
            st.h = 100 + st.x * 1000;  // a latent heat of 1000 kJ/kg
        }
        return true;
    }
};

class PropertyDoorState : public PropertyDoor {
protected:
    StatefulFamily stateful;
    void SetUp() override
    {
        PropertyDoor::SetUp();
        stateful.SubstanceNo = 15;
        stateful.Store();
    }
    real CallState(std::int32_t slot)
    {
        TPropertyArgs a{1, 1, 0};
        ErrorNumber = 0;
        return CallPropertySlot(stateful, slot, a);
    }
};

// Every output of a call comes from the state it solved, judged once: Neon's
// (h, s) of its saturated liquid at 42.2655 K ended at 18.195 K, below its
// range, and only Temperature was refused (137) while Pressure gave 2.05 kPa
// (the state's is 1998.7), Volume 2.816 and Quality 1.
TEST_F(PropertyDoorState, EveryOutputOfAStateOutOfRangeIsRefused)
{
    stateful.state = {18.195L, 2.05L, 100, 90, 1, 2.816L, 1};
    stateful.direct = stateful.state;
    for (std::int32_t slot : {7, 11, 12, 13, 14}) {
        stateful.Store();
        EXPECT_EQ(CallState(slot), -999) << slot;
        EXPECT_EQ(ErrorNumber, 137) << slot;
        EXPECT_EQ(MessageParams[1], "100 < T [K] < 500") << slot;
        EXPECT_EQ(MessageParams[2], "18.195 K") << slot;
    }
    // The constants have no state to come from.
    stateful.Store();
    CallState(2);
    EXPECT_EQ(ErrorNumber, 0);
}

// A liquid below the pressure at which it boils, or a vapour above it, is no
// stable state of the family's own equation: refused with 140 naming that
// pressure, once the state lies more than 0.01 K beyond the line (a stiff
// liquid's pressure from v is known only to kilopascals). Steam_IAPWS's
// (P, v) at its triple point ended on a liquid at 281.31 K below its
// saturation pressure.
TEST_F(PropertyDoorState, AStateThatIsNotStableByItsOwnEquationIsRefused)
{
    struct Case {
        real P, x;
        std::int32_t error;
    } const cases[] = {
        {99.0L, -100, 140},   // liquid below 99.9 (the line 0.01 K colder): refused
        {99.95L, -100, 0},    // within 0.01 K of its line
        {100, -100, 0},       {100.5L, 100, 140},  // vapour above the line
        {99.99L, 100, 0},     {100, 0.5L, 0},      // a wet state between the phases
    };
    for (const Case& c : cases) {
        stateful.state.P = c.P;
        stateful.state.x = c.x;
        stateful.direct = stateful.state;
        stateful.v2 = c.x >= 0 && c.x <= 1 ? 100 + c.x * 1000 : 100;
        stateful.state.h = stateful.v2;
        stateful.Store();
        CallState(11);
        EXPECT_EQ(ErrorNumber, c.error) << static_cast<double>(c.P) << " x " << static_cast<double>(c.x);
        if (c.error == 140) {
            EXPECT_EQ(MessageParams[1].rfind(c.x == -100 ? "P >= 100 kPa (where it boils) for the liquid at 300 K"
                                                          : "P <= 100 kPa (where it condenses) for the vapour at 300 K",
                                              0),
                      0u)
                << MessageParams[1];
        }
    }
    // A wet state above Tc is no state.
    stateful.state = {450, 100, 600, 500, 2, 0.01L, 0.5L};
    stateful.Store();
    CallState(11);
    EXPECT_EQ(ErrorNumber, 209);
}

// The family's own state at the T and P found (T and x for a wet state) must
// give back both inputs: within what the searches leave, or within the
// criterion (h within 5 % of the latent heat, v 10 %); beyond, 148 names the
// values the state has. Judged once per state: a second call of the same
// inputs asks nothing again, a new state is judged anew, a refused one is
// no state the block remembers.
TEST_F(PropertyDoorState, AStateMustGiveItsInputsBackAndIsJudgedOnce)
{
    stateful.state = {300, 200, 100, 90, 1, 0.001L, -100};
    stateful.direct = stateful.state;
    stateful.direct.h = 100.05L;  // within 1e-3 of |h| + 100
    stateful.Store();
    stateful.judged = 0;
    EXPECT_EQ(CallState(11), 0.001L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(CallState(7), 200);
    EXPECT_EQ(stateful.judged, 1);
    // A wet state within 5 % of the latent heat (1000 kJ/kg) answers.
    stateful.state = {300, 100, 540, 500, 2, 0.5L, 0.44L};
    stateful.v2 = 589;  // the direct state's h is 540
    stateful.Store();
    CallState(11);
    EXPECT_EQ(ErrorNumber, 0);
    const int once = stateful.judged;
    EXPECT_GT(once, 1);
    CallState(13);
    EXPECT_EQ(stateful.judged, once);
    // 60 kJ/kg off it is refused, naming the values the state found has.
    stateful.v2 = 600;
    stateful.Store();
    EXPECT_EQ(CallState(11), -999);
    EXPECT_EQ(ErrorNumber, 148);
    EXPECT_EQ(MessageParams[2], "its state found at 300 K and 100 kPa has T = 300 K and h = 540 kJ/kg");
    EXPECT_FALSE(stateful.block.key.valid);
    // A pair the family finds directly, (T, P), is its own direct state.
    stateful.i2 = piP;
    stateful.v2 = 100;
    stateful.Store();
    const int before = stateful.judged;
    CallState(11);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(stateful.judged, before);
}

} // namespace
} // namespace kav
