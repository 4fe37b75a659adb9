// User real fluids: .MHE files in the pure-fluid and blend layouts, read once
// per run, and every malformed file refused with the line at fault.
#include "refrigerant_test_support.h"
#include "runtime/text_utils.h"

#include "runtime/number_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace kav::refrigerant_test {
namespace {

namespace fs = std::filesystem;

std::string Number(double x)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

// The lines of an .MHE file holding a built-in record: the pure-fluid layout,
// or the blend layout (marker 400, bubble and dew coefficients paired).
std::vector<std::string> MheLines(const std::string& name, const std::string& M, const TRefrigerantCoefRec& r, bool blend)
{
    std::vector<std::string> lines{name + "|a fluid written for the tests", M, blend ? "400" : "0"};
    auto add = [&](int entry) { lines.push_back(Number(r.e[static_cast<std::size_t>(entry)])); };
    if (!blend) {
        for (int entry = 1; entry <= 45; ++entry)
            add(entry);
    } else {
        for (int entry = 1; entry <= 7; ++entry)
            add(entry);
        for (int entry = 8; entry <= 13; ++entry)
            lines.push_back(Number(r.e[static_cast<std::size_t>(entry)]) + "\t" +
                            Number(r.e[static_cast<std::size_t>(entry + 40)]));
        for (int entry = 14; entry <= 44; ++entry)
            add(entry);
        lines.push_back("7");
        for (int entry = 55; entry <= 61; ++entry)
            add(entry);
    }
    for (int entry = 66; entry <= 78; ++entry)
        add(entry);
    for (int entry = 82; entry <= 94; ++entry)
        add(entry);
    return lines;
}

class UserFluids : public Refrigerants {
protected:
    void SetUp() override
    {
        Refrigerants::SetUp();
        folder_ = fs::temp_directory_path() / ("kav_mhe_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        Refrigerants::TearDown();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    fs::path Write(const std::string& file, const std::vector<std::string>& lines, bool finalNewline = true)
    {
        const fs::path path = folder_ / file;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            out << lines[k];
            if (k + 1 < lines.size() || finalNewline)
                out << "\r\n";
        }
        return path;
    }
    // Registers the file as the next user row; its row number.
    std::int32_t Register(const fs::path& path)
    {
        ErrorNumber = 0;
        AddUserSubstance(path.string());
        EXPECT_EQ(ErrorNumber, 0) << ErrorText;
        return SubstanceCount;
    }
    // Makes the row's object and reports the constructor's error.
    std::int32_t ErrorOfFirstUse(std::int32_t row)
    {
        ErrorNumber = 0;
        TSubstance* s = CreateSubstanceObject(row);
        const std::int32_t error = ErrorNumber;
        delete s;
        return error;
    }

    fs::path folder_;
};

TEST_F(UserFluids, APureFluidFileReproducesTheRecordItHolds)
{
    const auto& r134a = *GetRefrigerantCoefs(9);
    auto lines = MheLines("MyR134a", "102.03", r134a, false);
    lines[3] += "   a remark after the number";
    lines.insert(lines.begin() + 10, "");  // empty lines are skipped and not counted
    const std::int32_t row = Register(Write("MyR134a.mhe", lines));
    UnitSystem = SiK();
    for (std::int32_t slot : {SlotOf(piT), SlotOf(piS), SlotOf(piV), SlotOf(piU)}) {
        for (const auto& args : {std::initializer_list<Arg>{{'T', 300}, {'P', 200}},
                                 std::initializer_list<Arg>{{'P', 300}, {'H', 250}},
                                 std::initializer_list<Arg>{{'H', 230}, {'X', 0.7L}},
                                 std::initializer_list<Arg>{{'T', 260}, {'X', 0.3L}}}) {
            if (slot == SlotOf(piT) && args.begin()->letter == 'T')
                continue;
            const real expected = Call(kR134a, slot, args);
            EXPECT_NEAR(Call(row, slot, args), expected, 1e-12L * std::fabs(expected)) << slot;
            EXPECT_EQ(ErrorNumber, 0);
        }
    }
    EXPECT_EQ(Call(row, 2, {}), static_cast<real>(102.03));
    EXPECT_NEAR(Call(row, 3, {}), 673.65L / 1.8L, 1e-12L);  // line 45, in R
    Call(row, 22, {{'T', 300}});
    EXPECT_EQ(ErrorNumber, 215);  // user fluids have no surface-tension data
    // A subcooled user fluid's warning names no fluid.
    Warnings().clear();
    Call(row, SlotOf(piX), {{'T', 250}, {'P', 1000}});
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0].rfind("Properties for  in the subcooled region", 0), 0u);
}

TEST_F(UserFluids, ABlendFileReproducesTheRecordItHolds)
{
    const auto& r407c = *GetRefrigerantCoefs(21);
    const std::int32_t row = Register(Write("MyBlend.MHE", MheLines("MyBlend", "86.202", r407c, true)));
    auto s = Make(row);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dynamic_cast<TRefrigerant*>(s.get())->IsBlend, 1);
    for (const auto& args : {std::initializer_list<Arg>{{'T', 500}, {'X', 0.3L}},
                             std::initializer_list<Arg>{{'P', 80}, {'H', 60}}}) {
        const real expected = Call(kR407C, SlotOf(piT), args);
        EXPECT_NEAR(Call(row, SlotOf(piT), args), expected, 1e-9L) << ErrorNumber;
    }
    // A user blend's pure-fluid transport refuses a state between its dew and
    // bubble pressures: the built-in blend's record has no such data, so the
    // refusal here is the absent correlation.
    Call(row, 14, {{'T', 500}, {'P', 10}});
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(UserFluids, TheFileIsReadOncePerRun)
{
    const fs::path path = Write("Once.mhe", MheLines("Once", "102.03", *GetRefrigerantCoefs(9), false));
    const std::int32_t row = Register(path);
    EXPECT_EQ(ErrorOfFirstUse(row), 0);
    fs::remove(path);
    auto second = Make(row);
    EXPECT_EQ(ErrorNumber, 0);
    // A later object takes the molar mass from the record (a 64-bit value).
    EXPECT_EQ(dynamic_cast<TRefrigerant*>(second.get())->M, static_cast<real>(102.03));
    EXPECT_EQ(CallOn(*second, 2, {}), static_cast<real>(102.03));
}

TEST_F(UserFluids, MalformedFilesAreRefusedWithTheirLine)
{
    const auto& r134a = *GetRefrigerantCoefs(9);
    const std::vector<std::string> good = MheLines("Bad", "102.03", r134a, false);
    ASSERT_EQ(good.size(), 74u);
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool finalNewline;
        std::int32_t line;  // 0: reads without error
    };
    auto with = [&](std::size_t index, const std::string& text) {
        auto lines = good;
        lines[index] = text;
        return lines;
    };
    auto cut = [&](std::size_t count) { return std::vector<std::string>(good.begin(), good.begin() + count); };
    const std::vector<std::string> blend = MheLines("Bad", "86.2", *GetRefrigerantCoefs(21), true);
    auto blendWith = [&](std::size_t index, const std::string& text) {
        auto lines = blend;
        lines[index] = text;
        return lines;
    };
    const Case cases[] = {
        {"a complete file without a line after its last value", good, false, 0},
        {"a complete file", good, true, 0},
        {"a letter on line 20", with(19, "x12"), true, 20},
        {"a file whose last line is line 30", cut(30), true, 30},
        {"a file of its first line only", cut(1), true, 1},
        {"a comma as the decimal point", with(4, "1,5"), true, 5},
        {"a pure fluid whose blend flag is set", with(47, "1"), true, 48},
        {"no molar mass", with(1, "0"), true, 2},
        {"a marker 400.002 is the pure layout", with(2, "400.002"), true, 0},
        {"a count that is not a number", blendWith(47, "seven"), true, 48},
        {"a count beyond the record", blendWith(47, "12"), true, 48},
        {"a count with a decimal point", blendWith(47, "7.0"), true, 48},
        {"a blend line with one number", blendWith(12, "1.5"), true, 13},
        {"a marker 400.0005 is the blend layout", blendWith(2, "400.0005"), true, 0},
        // The searches scale with the critical constants: none may be 0 or below.
        {"a critical pressure of 0", with(43, "0"), true, 44},
        {"a critical temperature of 0", with(44, "0"), true, 45},
        {"a negative critical temperature", with(44, "-673.65"), true, 45},
        {"a critical volume of 0", with(45, "0"), true, 46},
        {"a blend's critical temperature of 0", blendWith(44, "0"), true, 45},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lines = c.lines;
        const std::string name = "Bad" + std::to_string(++number);
        lines[0] = name + "|a fluid written for the tests";
        const std::int32_t row = Register(Write(name + ".mhe", lines, c.finalNewline));
        const std::int32_t error = ErrorOfFirstUse(row);
        if (c.line == 0) {
            EXPECT_EQ(error, 0) << MessageParams[2];
            continue;
        }
        EXPECT_EQ(error, 336);
        EXPECT_EQ(MessageParams[1], lines[0]);
        EXPECT_EQ(MessageParams[2], std::to_string(c.line));
        // Nothing was cached: a second use reads the file again and fails again.
        EXPECT_EQ(RefrigerantCoefCache[static_cast<std::size_t>(row - 1)], nullptr);
        EXPECT_EQ(ErrorOfFirstUse(row), 336);
    }
}

TEST_F(UserFluids, AFileThatCannotBeOpened)
{
    const fs::path path = Write("Gone.mhe", MheLines("Gone", "102.03", *GetRefrigerantCoefs(9), false));
    const std::int32_t row = Register(path);
    fs::remove(path);
    EXPECT_EQ(ErrorOfFirstUse(row), 355);
    EXPECT_EQ(MessageParams[1], std::to_string(ENOENT));
    EXPECT_EQ(MessageParams[2], PathParameter(path.string()));
    EXPECT_NE(ErrorText.find(PathParameter(path.string())), std::string::npos);
}

} // namespace
} // namespace kav::refrigerant_test
