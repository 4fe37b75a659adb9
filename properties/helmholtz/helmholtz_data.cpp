#include "properties/helmholtz/helmholtz_data.h"

#include "runtime/embedded_files.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <memory>
#include <stdexcept>

extern const kav::EmbeddedFile kav_helmholtz_data[];

namespace kav {

namespace {

// Decimal text in the C locale, whatever the process's numeric locale is.
bool ParseDecimal(std::string_view text, long double& value)
{
    if (text.empty())
        return false;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string s(text);
    char* end = nullptr;
    const long double v = strtold_l(s.c_str(), &end, cLocale);
    if (end != s.c_str() + s.size())
        return false;
    const char c = s[0];
    if (!(c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')))
        return false;  // no "inf" or "nan" words
    value = v;
    return true;
}

std::vector<std::string> SplitTabs(std::string_view line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        cells.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    return cells;
}

} // namespace

bool ParseCoefficientNumber(std::string_view text, long double& value)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return ParseDecimal(text, value);
    long double p = 0, q = 0;
    if (!ParseDecimal(text.substr(0, slash), p) || !ParseDecimal(text.substr(slash + 1), q) || q == 0)
        return false;
    value = p / q;
    return true;
}

int CoefficientTable::Column(std::string_view column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == column)
            return static_cast<int>(i);
    return -1;
}

const std::string& CoefficientTable::Text(std::size_t row, std::string_view column) const
{
    const int c = Column(column);
    if (c < 0 || row >= rows.size())
        throw std::logic_error("coefficient table " + name + " has no column " + std::string(column));
    return rows[row][static_cast<std::size_t>(c)];
}

long double CoefficientTable::Number(std::size_t row, std::string_view column) const
{
    long double v = 0;
    const std::string& cell = Text(row, column);
    if (!ParseCoefficientNumber(cell, v))
        throw std::logic_error("coefficient table " + name + ", row " + std::to_string(row + 1) + ", column " +
                               std::string(column) + ": \"" + cell + "\" is no number");
    return v;
}

long double CoefficientTable::NumberOr(std::size_t row, std::string_view column, long double fallback) const
{
    return HasColumn(column) ? Number(row, column) : fallback;
}

CoefficientFile CoefficientFile::Parse(std::string_view name, std::string_view text)
{
    CoefficientFile file;
    file.name_ = name;
    CoefficientTable* current = nullptr;
    bool haveHeader = false;
    int lineNo = 0;
    std::size_t pos = 0;
    auto fail = [&](const std::string& why) {
        throw std::logic_error(std::string(name) + " line " + std::to_string(lineNo) + ": " + why);
    };
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        constexpr std::string_view kSection = "# section:";
        if (line.substr(0, kSection.size()) == kSection) {
            std::string_view rest = line.substr(kSection.size());
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            const std::size_t end = rest.find_first_of(" \t");
            const std::string section(rest.substr(0, end));
            if (section.empty())
                fail("section without a name");
            if (file.Find(section) != nullptr)
                fail("section " + section + " given twice");
            file.tables_.push_back(CoefficientTable{section, {}, {}});
            current = &file.tables_.back();
            haveHeader = false;
            continue;
        }
        if (line.empty() || line.front() == '#')
            continue;
        if (current == nullptr)
            fail("a table line before the first section");
        std::vector<std::string> cells = SplitTabs(line);
        if (!haveHeader) {
            current->columns = std::move(cells);
            haveHeader = true;
            continue;
        }
        if (cells.size() != current->columns.size())
            fail("expected " + std::to_string(current->columns.size()) + " cells, found " + std::to_string(cells.size()));
        current->rows.push_back(std::move(cells));
    }
    return file;
}

const CoefficientFile& CoefficientFile::Shipped(std::string_view name)
{
    // Parsed on first use and kept: the fluid types read their tables once.
    static std::map<std::string, std::unique_ptr<CoefficientFile>, std::less<>> parsed;
    const auto found = parsed.find(name);
    if (found != parsed.end())
        return *found->second;
    const EmbeddedFile* file = FindEmbeddedFile(kav_helmholtz_data, name);
    if (file == nullptr)
        throw std::logic_error("no coefficient file " + std::string(name));
    auto made = std::make_unique<CoefficientFile>(Parse(name, EmbeddedText(*file)));
    const CoefficientFile& result = *made;
    parsed.emplace(std::string(name), std::move(made));
    return result;
}

std::vector<std::string> CoefficientFile::ShippedNames()
{
    std::vector<std::string> names;
    for (const EmbeddedFile* f = kav_helmholtz_data; f->name != nullptr; ++f)
        names.emplace_back(f->name);
    return names;
}

const CoefficientTable* CoefficientFile::Find(std::string_view section) const
{
    for (const CoefficientTable& t : tables_)
        if (t.name == section)
            return &t;
    return nullptr;
}

const CoefficientTable& CoefficientFile::Table(std::string_view section) const
{
    const CoefficientTable* t = Find(section);
    if (t == nullptr)
        throw std::logic_error(name_ + " has no section " + std::string(section));
    return *t;
}

} // namespace kav
