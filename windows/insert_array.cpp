#include "windows/insert_array.h"

#include "compiler/compiled_code.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"

#include <algorithm>

namespace kav {

namespace {

// The text's lines without their line ends, with the offset of each.
struct TextLine {
    int start = 0;
    int end = 0;       // one past the last character before the line end
    int next = 0;      // start of the following line
    std::string text;
};

std::vector<TextLine> SplitLines(const std::string& text)
{
    std::vector<TextLine> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t lf = text.find('\n', at);
        TextLine l;
        l.start = static_cast<int>(at);
        if (lf == std::string::npos) {
            l.end = static_cast<int>(text.size());
            l.next = l.end;
            l.text = text.substr(at);
            lines.push_back(l);
            break;
        }
        std::size_t end = lf;
        if (end > at && text[end - 1] == '\r')
            --end;
        l.end = static_cast<int>(end);
        l.next = static_cast<int>(lf + 1);
        l.text = text.substr(at, end - at);
        lines.push_back(l);
        at = lf + 1;
        if (at == text.size())
            break;
    }
    return lines;
}

} // namespace

std::vector<std::string> ArrayNamesOfUnit(const TModuleRec& unit)
{
    std::vector<std::string> names;
    for (std::int16_t n : unit.firstUseList) {
        const TVariableRec* v = unit.Variable(n);
        if (!v || v->name.empty() || v->name[0] == '@')
            continue;
        const std::size_t open = v->name.find('[');
        if (open == std::string::npos)
            continue;
        const std::string name = v->name.substr(0, open);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); });
    return names;
}

bool LoadArrayValues(const TModuleRec& unit, const std::string& typed, ArrayGrid& grid)
{
    const std::string name = UpperCase(typed.substr(0, kMaxNameLength));
    int largestRow = 0, largestColumn = 0;
    for (int n = 1; n <= unit.variableCount; ++n) {
        const TVariableRec* v = unit.Variable(n);
        if (!v || v->name.empty() || v->name[0] == '@')
            continue;
        const std::string upper = UpperCase(v->name);
        if (upper.size() < name.size() + 3 || upper.compare(0, name.size() + 1, name + "[") != 0 ||
            upper.back() != ']')
            continue;
        const std::string inside = upper.substr(name.size() + 1, upper.size() - name.size() - 2);
        const std::size_t comma = inside.find(',');
        bool ok1 = false, ok2 = true;
        const int row = TextToInteger(inside.substr(0, comma), ok1);
        int column = 1;
        if (comma != std::string::npos)
            column = TextToInteger(inside.substr(comma + 1), ok2);
        if (!ok1 || !ok2 || row <= 0 || column <= 0)
            continue;
        largestRow = std::max(largestRow, row);
        largestColumn = std::max(largestColumn, column);
        grid.rows = std::max(grid.rows, std::min(row, kMaxArrayGridSize));
        grid.columns = std::max(grid.columns, std::min(column, kMaxArrayGridSize));
        if (v->listPosition == -1 && !IsNotSet(v->value))
            grid.cells[{row, column}] = FormatValueText(v->Format(), v->value);
    }
    if (largestRow == 0)
        return false;
    grid.rows = std::min(largestRow, kMaxArrayGridSize);
    grid.columns = std::min(largestColumn, kMaxArrayGridSize);
    return true;
}

std::string ArrayHeaderLine(const std::string& name) { return "{Array " + name + "}"; }
std::string ArrayFooterLine(const std::string& name) { return "{Array " + name + " end}"; }

std::vector<std::string> BuildArrayBlock(const std::string& name, const ArrayGrid& grid, int lineWidth,
                                         int charWidth)
{
    std::vector<std::string> elements;
    for (int r = 1; r <= grid.rows; ++r)
        for (int c = 1; c <= grid.columns; ++c) {
            auto it = grid.cells.find({r, c});
            if (it == grid.cells.end())
                continue;
            std::string value = it->second;
            TrimBlanks(value);
            if (value.empty())
                continue;
            const std::string element = grid.columns == 1
                                            ? name + "[" + std::to_string(r) + "]"
                                            : name + "[" + std::to_string(r) + "," + std::to_string(c) + "]";
            elements.push_back(element + "=" + value);
        }
    if (elements.empty())
        return {};
    std::vector<std::string> lines{ArrayHeaderLine(name)};
    std::string line;
    for (const std::string& element : elements) {
        if (!line.empty() && static_cast<long long>(line.size()) * charWidth > lineWidth) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty())
            line += std::string(1, EquationSeparator) + "  ";
        line += element;
    }
    if (!line.empty())
        lines.push_back(line);
    lines.push_back(ArrayFooterLine(name));
    return lines;
}

ArrayTextEdit PlanArrayBlockEdit(const std::string& text, const std::string& name,
                                 const std::vector<std::string>& block)
{
    std::string blockText;
    for (const std::string& l : block)
        blockText += l + "\r\n";
    const std::vector<TextLine> lines = SplitLines(text);
    const std::string header = UpperCase(ArrayHeaderLine(name));
    const std::string footer = UpperCase(ArrayFooterLine(name));
    for (std::size_t h = 0; h < lines.size(); ++h) {
        if (UpperCase(lines[h].text) != header)
            continue;
        for (std::size_t f = h; f < lines.size(); ++f) {
            if (UpperCase(lines[f].text) != footer)
                continue;
            ArrayTextEdit edit;
            edit.start = lines[h].start;
            // The footer ends the text without a line end of its own.
            const bool lastLine = lines[f].next == lines[f].end;
            int end = lines[f].next;
            if (lastLine && !blockText.empty())
                blockText.erase(blockText.size() - 2);  // the old block ended the text without a line end
            if (lastLine && blockText.empty() && edit.start >= 2 && text.compare(edit.start - 2, 2, "\r\n") == 0) {
                edit.start -= 2;  // nothing follows: the line end before it goes too
            }
            edit.removeLength = end - edit.start;
            edit.insert = blockText;
            return edit;
        }
        break;
    }
    ArrayTextEdit edit;
    edit.start = static_cast<int>(text.size());
    if (blockText.empty())
        return edit;
    if (!text.empty() && text.back() != '\n')
        blockText = "\r\n" + blockText;
    edit.insert = blockText;
    return edit;
}

int CheckArrayName(const std::string& typed)
{
    if (typed.empty() || typed[0] == '-')
        return 422;
    const std::int32_t saved = ErrorNumber;
    ErrorNumber = 0;
    std::string name = typed;
    CheckVariableName(name);
    if (ErrorNumber == 0 && typed.find('[') != std::string::npos)
        ErrorNumber = 18;
    const bool bad = ErrorNumber != 0;
    ErrorNumber = saved;
    return bad ? 423 : 0;
}

std::string ArrayCellsText(const ArrayGrid& grid, int top, int left, int bottom, int right)
{
    std::string text;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            auto it = grid.cells.find({r, c});
            if (it != grid.cells.end())
                text += it->second;
            if (c < right)
                text += '\t';
        }
        if (r < bottom)
            text += "\r\n";
    }
    return text;
}

bool PasteArrayCells(const std::string& text, ArrayGrid& grid, int row, int column)
{
    row = std::max(row, 1);
    column = std::max(column, 1);
    const int startColumn = column;
    std::size_t at = 0;
    while (at < text.size() && row <= grid.rows) {
        std::size_t end = text.find_first_of("\t\n", at);
        const bool lineEnd = end == std::string::npos || text[end] == '\n';
        std::string field = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::erase(field, '\r');
        at = end == std::string::npos ? text.size() : end + 1;
        if (field.empty() && end == std::string::npos)
            break;
        real value = 0;
        std::string trimmed = field;
        TrimBlanks(trimmed);
        if (TextToExtended(trimmed, value) != 0)
            return false;
        if (column <= grid.columns)
            grid.cells[{row, column}] = field;
        if (lineEnd) {
            ++row;
            column = startColumn;
        } else if (++column > grid.columns) {
            // The rest of the line does not fit: it is skipped.
            const std::size_t lf = text.find('\n', at);
            at = lf == std::string::npos ? text.size() : lf + 1;
            ++row;
            column = startColumn;
        }
    }
    return true;
}

} // namespace kav
