#include "compiler/variable_ranges.h"

#include "compiler/problem_model.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"

namespace kav {

namespace {

bool Bound(const std::string& text, std::int32_t& value)
{
    std::string t = text;
    while (!t.empty() && t.front() == ' ')
        t.erase(0, 1);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    bool ok = false;
    value = TextToInteger(t, ok);
    if (!ok) {
        ErrorNumber = 265;
        return false;
    }
    return true;
}

} // namespace

std::size_t FindItemEnd(const std::string& text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (depth == 0 && (c == ' ' || c == ArgumentSeparator))
            return i + 1;
    }
    return text.size() + 1;
}

std::size_t FindListItemEnd(const std::string& text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (depth == 0 && c == ArgumentSeparator)
            return i + 1;
    }
    return 0;
}

std::string NextListItem(std::string& text, bool separatorsOnly)
{
    const auto first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first);
    std::size_t end = 0;
    if (separatorsOnly) {
        end = FindListItemEnd(text);
        if (end == 0)
            end = text.size() + 1;
    } else {
        end = FindItemEnd(text);
    }
    std::string item = text.substr(0, end - 1);
    text = end <= text.size() ? text.substr(end) : std::string();
    return item;
}

bool ParseArrayRange(const std::string& indexText, std::vector<std::pair<std::int32_t, std::int32_t>>& dimensions)
{
    dimensions.clear();
    std::string text = indexText;
    const std::string range = "..";
    while (!text.empty()) {
        const auto dots = text.find(range);
        if (dots == std::string::npos && dimensions.empty()) {
            ErrorNumber = 3;
            return false;
        }
        const auto separator = text.find(ArgumentSeparator);
        const auto close = text.find(']');
        std::int32_t first = 0, last = 0;
        if (separator != std::string::npos && (dots == std::string::npos || separator < dots)) {
            if (!Bound(text.substr(0, separator), first))
                return false;
            dimensions.emplace_back(first, first);
            text = text.substr(separator + 1);
        } else if (close != std::string::npos && (dots == std::string::npos || close < dots)) {
            if (!Bound(text.substr(0, close), first))
                return false;
            dimensions.emplace_back(first, first);
            text = text.substr(close + 1);
        } else if (dots == std::string::npos) {
            ErrorNumber = 3;
            return false;
        } else {
            if (!Bound(text.substr(0, dots), first))
                return false;
            std::string rest = text.substr(dots + 2);
            const auto end = std::min(rest.find(']'), rest.find(ArgumentSeparator));
            if (!Bound(rest.substr(0, end), last))
                return false;
            dimensions.emplace_back(first, last);
            text = end == std::string::npos ? std::string() : rest.substr(end + 1);
        }
    }
    return true;
}

bool ExpandRangeItem(const std::string& item, std::vector<std::string>& names)
{
    names.clear();
    const auto open = item.find('[');
    if (open == std::string::npos) {
        ErrorNumber = 3;
        return false;
    }
    const std::string base = item.substr(0, std::min<std::size_t>(open, kMaxNameLength));
    std::vector<std::pair<std::int32_t, std::int32_t>> d;
    if (!ParseArrayRange(item.substr(open + 1), d))
        return false;
    if (d.size() > 3) {
        ErrorNumber = 266;
        return false;
    }
    // No list names more elements than a program unit can hold variables.
    std::int64_t count = 1;
    for (const auto& [first, last] : d)
        count *= last >= first ? static_cast<std::int64_t>(last) - first + 1 : 0;
    if (count > kMaxVariables) {
        ErrorNumber = 265;
        return false;
    }
    const std::string sep(1, ArgumentSeparator);
    auto add = [&](const std::string& indexes) {
        std::string name = base + "[" + indexes + "]";
        if (name.size() > static_cast<std::size_t>(kMaxNameLength))
            name.resize(kMaxNameLength);
        names.push_back(name);
    };
    for (std::int32_t i = d[0].first; i <= d[0].second; ++i) {
        if (d.size() == 1) {
            add(std::to_string(i));
            continue;
        }
        for (std::int32_t j = d[1].first; j <= d[1].second; ++j) {
            if (d.size() == 2) {
                add(std::to_string(i) + sep + std::to_string(j));
                continue;
            }
            for (std::int32_t k = d[2].first; k <= d[2].second; ++k)
                add(std::to_string(i) + sep + std::to_string(j) + sep + std::to_string(k));
        }
    }
    return true;
}

} // namespace kav
