// The substance catalogue, the factory and the base of every substance object.
#include "properties/substance.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"

#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/paths.h"
#include "runtime/string_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(MessageParams[2], missing);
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

} // namespace
} // namespace kav
