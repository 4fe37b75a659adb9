#include "compiler/variable_utilities.h"

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "runtime/arithmetic.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"

#include <utility>

namespace kav {

namespace {

std::string BaseName(const std::string& name)
{
    return name.substr(0, name.find('['));
}

const std::string& UsedName(const TModuleRec& m, std::int32_t position)
{
    return m.Variable(m.firstUseList[static_cast<std::size_t>(position - 1)])->upperName;
}

void QuickSort(TModuleRec& m, std::int32_t first, std::int32_t last)
{
    std::int32_t i = first, j = last;
    const std::string pivot = UsedName(m, (first + last) / 2).substr(0, kMaxNameLength);
    do {
        while (VariableNameLess(UsedName(m, i), pivot))
            ++i;
        while (VariableNameLess(pivot, UsedName(m, j)))
            --j;
        if (i <= j) {
            std::swap(m.firstUseList[static_cast<std::size_t>(i - 1)], m.firstUseList[static_cast<std::size_t>(j - 1)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (first < j)
        QuickSort(m, first, j);
    if (i < last)
        QuickSort(m, i, last);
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
    QuickSort(*CurrentModule, first, last);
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
