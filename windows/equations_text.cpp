#include "windows/equations_text.h"

#include "windows/compiled_text_state.h"

#include <algorithm>
#include <vector>

namespace kav {

void RecordLineStarts(std::string_view text)
{
    LineStarts.clear();
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n')
            LineStarts.push_back(static_cast<std::int32_t>(i + 2));
    LineStarts.push_back(static_cast<std::int32_t>(text.size() + 1));
}

std::int32_t LineStartOf(int line)
{
    if (line <= 0)
        return 0;
    if (LineStarts.empty())
        return 0;
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(line - 1), LineStarts.size() - 1);
    return LineStarts[k];
}

int FindUnmatchedParenthesis(std::string_view line)
{
    line = line.substr(0, std::min<std::size_t>(line.size(), 255));
    std::vector<int> openAt;  // position of the "(" at each depth
    int depth = 0;
    int recorded = -1;
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        if (line[i] == '(') {
            ++depth;
            if (static_cast<int>(openAt.size()) < depth)
                openAt.resize(depth);
            openAt[depth - 1] = i;
        } else if (line[i] == ')') {
            --depth;
            if (depth < 0) {
                recorded = i;
                break;
            }
        }
    }
    if (depth == 0)
        return -1;
    return depth > 0 ? openAt[depth - 1] : recorded;
}

std::string CopyMacroLine(platform::EquationEditor& editor)
{
    const int start = editor.SelStart();
    const int end = start + editor.SelLength();
    const int firstLine = editor.LineFromChar(start);
    const int lastLine = editor.LineFromChar(end);
    const int firstColumn = start - editor.LineIndex(firstLine) + 1;
    const int lastColumn = end - editor.LineIndex(lastLine);
    return "COPY Equations L" + std::to_string(firstLine + 1) + " C" + std::to_string(firstColumn) + ":L" +
           std::to_string(lastLine + 1) + " C" + std::to_string(lastColumn);
}

} // namespace kav

namespace kav {

bool CompiledTextIsCurrent() { return CompiledTextCurrent; }
void SetCompiledTextCurrent(bool current) { CompiledTextCurrent = current; }

bool FindCompiledRange(const std::string& compiledText, int start, int end, const std::string& current,
                       int& foundStart, int& foundLength)
{
    foundStart = 0;
    foundLength = 0;
    // The range reaches over the line's end (one past the text's end for
    // the last line): the equation is the text before it.
    end = std::min(end, static_cast<int>(compiledText.size()));
    while (end > start && (compiledText[static_cast<std::size_t>(end - 1)] == '\r' ||
                           compiledText[static_cast<std::size_t>(end - 1)] == '\n'))
        --end;
    if (start < 0 || end <= start)
        return false;
    const std::string shown = compiledText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    if (static_cast<std::size_t>(start) <= current.size() &&
        current.compare(static_cast<std::size_t>(start), shown.size(), shown) == 0) {
        foundStart = start;
        foundLength = end - start;
        return true;
    }
    const std::size_t first = current.find(shown);
    if (first == std::string::npos || current.find(shown, first + 1) != std::string::npos)
        return false;
    foundStart = static_cast<int>(first);
    foundLength = end - start;
    return true;
}

} // namespace kav
