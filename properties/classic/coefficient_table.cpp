#include "properties/classic/coefficient_table.h"

#include <cstdlib>
#include <string_view>

namespace kav {

bool CoefficientRow::Number(std::size_t column, real& out) const
{
    if (column >= fields.size() || fields[column].empty())
        return false;
    char* end = nullptr;
    out = std::strtold(fields[column].c_str(), &end);
    return end && *end == '\0';
}

std::vector<CoefficientRow> ReadCoefficientRows(const unsigned char* data, std::size_t size)
{
    std::vector<CoefficientRow> rows;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool header = true;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        CoefficientRow row;
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = line.find('\t', start);
            row.fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kav
