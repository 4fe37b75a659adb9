#include "variables/constants.h"

#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "variables/unit_system.h"
#include "variables/units.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>

namespace kav {

namespace {

constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxField = 30;

// The lines of a text file, each cut to 255 characters; CR, LF and CR LF end a line.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string text;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, text, error))
        return false;
    lines = SplitTextLines(text, kMaxLine);
    return true;
}

// A field without the blanks and control characters at its ends.
std::string Field(std::string_view s)
{
    auto edge = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && edge(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && edge(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

void ShowLoadMessage(int number)
{
    ShowMessageBox(LoadMessageText(number), 4, true);
    ErrorNumber = 0;
}

// The first 30 characters of the upper-cased text, compared by byte.
int CompareKeys(const std::string& a, const std::string& b)
{
    const std::string x = UpperCase(std::string_view(a).substr(0, kMaxField));
    const std::string y = UpperCase(std::string_view(b).substr(0, kMaxField));
    const int c = x.compare(y);
    return (c > 0) - (c < 0);
}

bool EnglishNow() { return UnitSystem.EnglishUnits(); }

} // namespace

int FindConstant(std::string_view name)
{
    for (std::size_t k = 0; k < ConstantList.size(); ++k)
        if (ConstantList[k] && SameTextIgnoringCase(ConstantList[k]->Name, name))
            return static_cast<int>(k);
    return -1;
}

const std::vector<int>& ConstantsInOrder()
{
    const int n = static_cast<int>(ConstantList.size());
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n));
    for (int k : ConstantOrder)
        if (k >= 0 && k < n && !seen[static_cast<std::size_t>(k)]) {
            seen[static_cast<std::size_t>(k)] = true;
            order.push_back(k);
        }
    for (int k = 0; k < n; ++k)
        if (!seen[static_cast<std::size_t>(k)])
            order.push_back(k);
    ConstantOrder = std::move(order);
    return ConstantOrder;
}

TConstantRec* ConstantAt(std::size_t place)
{
    const std::vector<int>& order = ConstantsInOrder();
    return place < order.size() ? ConstantList[static_cast<std::size_t>(order[place])].get() : nullptr;
}

int AppendConstant(std::unique_ptr<TConstantRec> constant)
{
    ConstantsInOrder();
    ConstantList.push_back(std::move(constant));
    const int k = static_cast<int>(ConstantList.size()) - 1;
    ConstantOrder.push_back(k);
    return k;
}

void FreeConstantList()
{
    ConstantList.clear();
    ConstantOrder.clear();
}

bool LoadConstantsFile(const std::string& path)
{
    std::vector<std::string> lines;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    if (!ReadLines(path, lines)) {
        ReportIOError(5);
        return true;
    }
    for (const std::string& line : lines) {
        if (line.rfind("//", 0) == 0)
            continue;
        std::vector<std::string_view> fields;
        std::string_view rest = line;
        for (;;) {
            const auto tab = rest.find('\t');
            fields.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos)
                break;
            rest.remove_prefix(tab + 1);
        }
        auto formatError = [&] {
            SetError(491, line);
            ShowLoadMessage(491);
        };
        if (fields.size() < 2) {
            formatError();
            return true;
        }
        auto rec = std::make_unique<TConstantRec>();
        const std::string name = Field(fields[0]);
        if (name.empty() || name.back() != '#') {
            ErrorNumber = 492;
            ShowLoadMessage(492);
            return true;
        }
        if (fields.size() < 6) {
            formatError();
            return true;
        }
        rec->Name = name.substr(0, kMaxField);
        rec->Description = Field(fields[1]).substr(0, kMaxLine);
        rec->SIValueText = Field(fields[2]).substr(0, kMaxField);
        rec->SIUnits = Field(fields[3]).substr(0, kMaxField);
        rec->EngValueText = Field(fields[4]).substr(0, kMaxField);
        rec->EngUnits = Field(fields[5]).substr(0, kMaxField);
        bool ok = false;
        rec->SIValue = ParseNumberText(rec->SIValueText, ok);
        if (!ok) {
            formatError();
            return true;
        }
        if (!rec->EngValueText.empty() && rec->EngValueText[0] == '?') {
            // A conversion error of an earlier line must not stop this one.
            ErrorNumber = 0;
            std::string factorText;
            GetConversionFactor(rec->SIUnits, rec->EngUnits, factorText);
            real factor = 0;
            if (ErrorNumber == 0)
                factor = ParseNumberText(factorText, ok);
            if (ErrorNumber != 0 || !ok) {
                if (ErrorNumber == 0)
                    SetError(326, factorText);
                ShowLoadMessage(ErrorNumber);
                continue;
            }
            rec->EngValue = rec->SIValue * factor;
            rec->EngValueText = FormatNumberText(NumberFormat{nfExponential, 6, 0}, rec->EngValue);
        } else {
            rec->EngValue = ParseNumberText(rec->EngValueText, ok);
            if (!ok) {
                formatError();
                return true;
            }
        }
        AppendConstant(std::move(rec));
    }
    return true;
}

void LoadStartupConstants(const std::string& userFolder)
{
    FreeConstantList();
    std::string path = userFolder.empty() ? std::string() : FindFileInFolder(userFolder, kConstantsFileName);
    if (path.empty())
        path = FindFileInFolder(DataFolder(), kConstantsFileName);
    ConstantsFileFound = !path.empty() && LoadConstantsFile(path);
    if (ConstantList.size() > 1) {
        ConstantSortDirection = 1;
        SortConstants(1);
    }
}

int CompareConstantNames(const TConstantRec& a, const TConstantRec& b)
{
    return ConstantSortDirection * CompareKeys(a.Name, b.Name);
}

int CompareConstantDescriptions(const TConstantRec& a, const TConstantRec& b)
{
    return ConstantSortDirection * CompareKeys(a.Description, b.Description);
}

int CompareConstantValues(const TConstantRec& a, const TConstantRec& b)
{
    const bool english = EnglishNow();
    const long double x = a.Value(english), y = b.Value(english);
    return ConstantSortDirection * ((x > y) - (x < y));
}

int CompareConstantUnits(const TConstantRec& a, const TConstantRec& b)
{
    const bool english = EnglishNow();
    return ConstantSortDirection * CompareKeys(a.Units(english), b.Units(english));
}

void SortConstants(int column)
{
    int (*compare)(const TConstantRec&, const TConstantRec&) = column == 0   ? CompareConstantNames
                                                                : column == 2 ? CompareConstantValues
                                                                : column == 3 ? CompareConstantUnits
                                                                              : CompareConstantDescriptions;
    ConstantsInOrder();
    std::stable_sort(ConstantOrder.begin(), ConstantOrder.end(), [&](int a, int b) {
        return compare(*ConstantList[static_cast<std::size_t>(a)], *ConstantList[static_cast<std::size_t>(b)]) < 0;
    });
}

std::vector<std::string> ConstantsFileLines()
{
    std::vector<std::string> lines{kConstantsFileHeader};
    for (int k : ConstantsInOrder()) {
        const TConstantRec& c = *ConstantList[static_cast<std::size_t>(k)];
        lines.push_back(c.Name + '\t' + c.Description + '\t' + c.SIValueText + '\t' + c.SIUnits + '\t' +
                        c.EngValueText + '\t' + c.EngUnits);
    }
    return lines;
}

ConstantListState SaveConstantListState()
{
    return {ConstantList.size(), ConstantsInOrder()};
}

void RestoreConstantListState(const ConstantListState& state)
{
    if (ConstantList.size() > state.count)
        ConstantList.resize(state.count);
    ConstantOrder = state.order;
    ConstantsInOrder();
}

} // namespace kav
