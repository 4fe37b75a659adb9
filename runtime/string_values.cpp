#include "runtime/string_values.h"

#include "runtime/error_state.h"
#include "runtime/text_encoding.h"

#include <unordered_map>
#include <vector>

namespace kav {
namespace {

struct StringValueList {
    std::vector<std::string> entries{"??"};
    std::unordered_map<std::string, std::int32_t> index{{"??", 1}};  // upper-cased text -> 1-based index
};

StringValueList& List()
{
    static StringValueList list;
    return list;
}

} // namespace

std::int32_t StoreStringValue(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
    else if (text == "'")
        text = {};
    StringValueList& list = List();
    const std::string key = UpperCase(text);
    auto it = list.index.find(key);
    if (it != list.index.end()) {
        list.entries[it->second - 1] = std::string(text);
        return it->second;
    }
    list.entries.emplace_back(text);
    const auto n = static_cast<std::int32_t>(list.entries.size());
    list.index.emplace(key, n);
    return n;
}

std::string GetStringValue(std::int64_t index)
{
    const StringValueList& list = List();
    if (index >= 1 && index <= static_cast<std::int64_t>(list.entries.size())) {
        const std::string& s = list.entries[index - 1];
        return s.size() > kMaxShortString ? s.substr(0, kMaxShortString) : s;
    }
    ErrorNumber = 302;
    ErrorText = LoadMessageText(302);
    return "??";
}

std::int32_t StringValueCount()
{
    return static_cast<std::int32_t>(List().entries.size());
}

} // namespace kav
