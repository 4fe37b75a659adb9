#include "compiler/variable_utilities.h"

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "runtime/arithmetic.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

// NameKey::prefix of a name.
std::uint64_t PrefixNumber(std::string_view name)
{
    unsigned char first[8] = {};
    std::memcpy(first, name.data(), std::min<std::size_t>(name.size(), 8));
    std::uint64_t prefix = 0;
    for (unsigned char c : first)
        prefix = (prefix << 8) | c;
    return prefix;
}

NameKey MakeKey(std::string_view name)
{
    NameKey k;
    k.name = name;
    k.bracket = k.name.find('[');
    k.index = k.bracket == std::string_view::npos ? 0 : ArrayIndexKey(std::string(k.name));
    k.prefix = PrefixNumber(name);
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
        std::string_view name;
        std::int16_t number;
    };
    // A radix sort on the names' prefixes (as NameKey::prefix; stable, a
    // byte at a time from the last, passing over the bytes in which all
    // names agree): names differ within their first 8 characters far more
    // often than not, and a comparison sort of thousands of numbered names
    // such as T_1..T_9998 is slow.
    struct Key {
        std::uint64_t prefix;
        std::uint32_t entry;
    };
    const auto count = static_cast<std::size_t>(last - first + 1);
    std::vector<Entry> entries;
    std::vector<Key> keys, spare(count);
    entries.reserve(count);
    keys.reserve(count);
    std::vector<std::array<std::uint32_t, 256>> counts(8);
    for (std::int32_t p = first; p <= last; ++p) {
        const std::int16_t n = m.firstUseList[static_cast<std::size_t>(p - 1)];
        const std::string_view name = m.Variable(n)->upperName;
        if (name.size() > static_cast<std::size_t>(kMaxNameLength) || name.find('[') != std::string_view::npos)
            return false;
        const std::uint64_t prefix = PrefixNumber(name);
        keys.push_back({prefix, static_cast<std::uint32_t>(entries.size())});
        entries.push_back({name, n});
        for (std::size_t b = 0; b < 8; ++b)
            ++counts[b][(prefix >> (8 * b)) & 0xFF];
    }
    for (std::size_t b = 0; b < 8; ++b) {
        std::array<std::uint32_t, 256>& c = counts[b];
        if (c[(keys[0].prefix >> (8 * b)) & 0xFF] == count)
            continue;
        std::uint32_t at = 0;
        for (std::uint32_t& slot : c)
            at += std::exchange(slot, at);
        for (const Key& key : keys)
            spare[c[(key.prefix >> (8 * b)) & 0xFF]++] = key;
        keys.swap(spare);
    }
    // Names longer than 8 characters may share a prefix: such a run is put
    // in the order of the whole names. Two variables of one name would stand
    // level, and the quicksort's order of them is its own.
    for (std::size_t k = 0; k + 1 < count;) {
        std::size_t end = k + 1;
        while (end < count && keys[end].prefix == keys[k].prefix)
            ++end;
        if (end - k > 1) {
            std::sort(keys.begin() + static_cast<std::ptrdiff_t>(k), keys.begin() + static_cast<std::ptrdiff_t>(end),
                      [&](const Key& a, const Key& b) { return entries[a.entry].name < entries[b.entry].name; });
            for (std::size_t j = k + 1; j < end; ++j) {
                const Entry& a = entries[keys[j - 1].entry];
                const Entry& b = entries[keys[j].entry];
                if (a.name == b.name && a.number != b.number)
                    return false;
            }
        }
        k = end;
    }
    for (std::size_t k = 0; k < count; ++k)
        m.firstUseList[static_cast<std::size_t>(first - 1) + k] = entries[keys[k].entry].number;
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
