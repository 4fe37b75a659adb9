#include "compiler/variable_utilities.h"

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "runtime/arithmetic.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kav {

namespace {

std::string BaseName(const std::string& name)
{
    return name.substr(0, name.find('['));
}

// What VariableNameLess reads of a name, worked out once per name: the name
// (a view of the variable's own, which the sort does not move), the text
// before its "[" and, for an array element, its index key.
struct NameKey {
    std::string_view name;
    std::size_t bracket = std::string::npos;
    std::int64_t index = 0;
    // The first 8 characters as one number, first character highest and
    // zeros after a shorter name: numbers compare as the texts' beginnings do.
    std::uint64_t prefix = 0;
    bool made = false;
};

NameKey MakeKey(std::string_view name)
{
    NameKey k;
    k.name = name;
    k.bracket = k.name.find('[');
    k.index = k.bracket == std::string_view::npos ? 0 : ArrayIndexKey(std::string(k.name));
    for (std::size_t i = 0; i < 8; ++i)
        k.prefix = (k.prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    k.made = true;
    return k;
}

// VariableNameLess on worked-out names.
bool KeyLess(const NameKey& a, const NameKey& b)
{
    if (a.bracket == std::string::npos || b.bracket == std::string::npos) {
        // Most names differ within 8 characters; names hold no zero character.
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.name.size() <= 8 && b.name.size() <= 8)
            return a.name.size() < b.name.size();
        return a.name < b.name;
    }
    const std::string_view baseA = a.name.substr(0, a.bracket), baseB = b.name.substr(0, b.bracket);
    if (baseA == baseB)
        return a.index < b.index;
    return baseA < baseB;
}

struct Sorter {
    TModuleRec& m;
    std::vector<NameKey> keys;  // by variable number, made when first needed

    const NameKey& Used(std::int32_t position)
    {
        const std::int16_t n = m.firstUseList[static_cast<std::size_t>(position - 1)];
        NameKey& key = keys[static_cast<std::size_t>(n)];
        if (!key.made)
            key = MakeKey(m.Variable(n)->upperName);
        return key;
    }

    void QuickSort(std::int32_t first, std::int32_t last)
    {
        std::int32_t i = first, j = last;
        const NameKey pivot = MakeKey(Used((first + last) / 2).name.substr(0, kMaxNameLength));
        do {
            while (KeyLess(Used(i), pivot))
                ++i;
            while (KeyLess(pivot, Used(j)))
                --j;
            if (i <= j) {
                std::swap(m.firstUseList[static_cast<std::size_t>(i - 1)],
                          m.firstUseList[static_cast<std::size_t>(j - 1)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (first < j)
            QuickSort(first, j);
        if (i < last)
            QuickSort(i, last);
    }
};

// The sort when no name holds a "[" and none is longer than the longest
// name: the order is then that of the texts, in which no two names stand
// level, so any sort gives the one order the quicksort gives. It works on
// the names gathered in one array. False (the list untouched) when it does
// not apply.
bool SortPlainNames(TModuleRec& m, std::int32_t first, std::int32_t last)
{
    struct Entry {
        std::uint64_t prefix;  // as NameKey::prefix
        std::string_view name;
        std::int16_t number;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int32_t p = first; p <= last; ++p) {
        const std::int16_t n = m.firstUseList[static_cast<std::size_t>(p - 1)];
        const std::string_view name = m.Variable(n)->upperName;
        if (name.size() > static_cast<std::size_t>(kMaxNameLength) || name.find('[') != std::string_view::npos)
            return false;
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
        entries.push_back({prefix, name, n});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return a.name < b.name;
    });
    // Two variables of one name would stand level: the quicksort's order of them is its own.
    for (std::size_t k = 1; k < entries.size(); ++k)
        if (entries[k - 1].name == entries[k].name && entries[k - 1].number != entries[k].number)
            return false;
    for (std::size_t k = 0; k < entries.size(); ++k)
        m.firstUseList[static_cast<std::size_t>(first - 1) + k] = entries[k].number;
    return true;
}

} // namespace

std::int64_t ArrayIndexKey(const std::string& name)
{
    std::int64_t key = 0;
    const auto open = name.find('[');
    if (open == std::string::npos)
        return 0;
    std::string piece;
    for (std::size_t i = open + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ArgumentSeparator || c == ']') {
            bool ok = false;
            key = key * 10000 + TextToInteger(piece, ok);
            piece.clear();
            if (c == ']')
                break;
        } else {
            piece += c;
        }
    }
    return key;
}

bool VariableNameLess(const std::string& a, const std::string& b)
{
    const bool arrays = a.find('[') != std::string::npos && b.find('[') != std::string::npos;
    if (!arrays)
        return a < b;
    const std::string baseA = BaseName(a), baseB = BaseName(b);
    if (baseA == baseB)
        return ArrayIndexKey(a) < ArrayIndexKey(b);
    return baseA < baseB;
}

void SortVariablesByName(std::int32_t first, std::int32_t last)
{
    if (!CurrentModule || first < 1 || last > static_cast<std::int32_t>(CurrentModule->firstUseList.size()) ||
        first >= last)
        return;
    if (SortPlainNames(*CurrentModule, first, last))
        return;
    Sorter sorter{*CurrentModule, {}};
    sorter.keys.resize(static_cast<std::size_t>(CurrentModule->variableCount) + 1);
    sorter.QuickSort(first, last);
}

std::string ResolveStringVariableText(const std::string& rawName)
{
    const std::string name = rawName.substr(0, kMaxNameLength);
    if (name.size() <= 1 || name.back() != '$')
        return name;
    const int n = FindVariableByName(name);
    const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
    if (!v)
        return name;
    const std::int64_t index = RoundToInt64(v->value);
    if (index < 2 || index > StringValueCount())
        return name;
    std::string text = GetStringValue(index);
    if (text.size() > kMaxNameLength)
        text.resize(kMaxNameLength);
    return text;
}

} // namespace kav
