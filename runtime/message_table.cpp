#include "runtime/message_table.h"

#include "runtime/text_encoding.h"

#include <cctype>

namespace kav {

MessageFileResult ParseMessageFile(std::string_view file)
{
    MessageFileResult r;
    int lineNo = 0;
    std::size_t pos = 0;
    auto fail = [&](const std::string& why) {
        r.error = "line " + std::to_string(lineNo) + ": " + why;
        return r;
    };
    while (pos < file.size()) {
        std::size_t eol = file.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = file.size();
        std::string_view line = file.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0)
            return fail("expected a number, a tab and the text");
        int number = 0;
        for (char c : line.substr(0, tab)) {
            if (!std::isdigit(static_cast<unsigned char>(c)) || number > 100000)
                return fail("bad message number");
            number = number * 10 + (c - '0');
        }
        std::string text;
        std::string_view raw = line.substr(tab + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                text += raw[i];
                continue;
            }
            if (i + 1 >= raw.size())
                return fail("backslash at the end of the text");
            switch (raw[++i]) {
            case 'n': text += "\r\n"; break;
            case 't': text += '\t'; break;
            case '\\': text += '\\'; break;
            default: return fail("unknown escape");
            }
        }
        for (std::size_t i = 0; (i = text.find("%%", i)) != std::string::npos; i += 2)
            if (i + 2 >= text.size() || text[i + 2] < '1' || text[i + 2] > '4')
                return fail("placeholder without a digit 1 to 4");
        if (!r.messages.emplace(number, Utf8ToAnsi(text)).second)
            return fail("message " + std::to_string(number) + " given twice");
    }
    return r;
}

} // namespace kav
