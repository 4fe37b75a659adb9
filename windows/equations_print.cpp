#include "windows/equations_print.h"

#include "runtime/arithmetic.h"
#include "settings/preferences.h"
#include "shell/print_engine.h"

#include <string_view>
#include <vector>

namespace kav {
namespace {

constexpr std::size_t kLongestPrintedLine = 2048;

int RoundInt(real x)
{
    return static_cast<int>(RoundToInt64(x));
}

bool IsBreakCharacter(char c)
{
    switch (c) {
    case '\t': case '\r': case ' ': case ')': case '*': case '+': case ',': case '-': case '/': case ';': case '=':
    case ']': case '^':
        return true;
    default:
        return false;
    }
}

class EquationsPrinter {
public:
    explicit EquationsPrinter(DrawCanvas& canvas) : canvas_(canvas)
    {
        styleCodes_[0] = 1;
        styleCodes_[1] = Preferences.PrintedCommentStyle(0) + 1;
        styleCodes_[2] = Preferences.PrintedCommentStyle(1) + 1;
        canvas_.SetTextBackground(false, kWhite);
        SetStyle(0);
        tabStop_ = std::max(1, RoundInt(canvas_.TextWidth("F") * 3.2L));
        printable_ = PrintState.PageWidth - PrintMetrics.LeftMargin - PrintMetrics.RightMargin;
    }

    void PrintLine(std::string_view line)
    {
        AdvancePrintLines(1);
        indent_ = 0;
        run_ = 0;
        std::size_t a = 0;
        const std::size_t n = line.size();
        bool plainAfterLine = false;
        for (std::size_t i = 0; i < n && !UserStopFlag; ++i) {
            const int prev = depth_;
            const char c = line[i];
            const bool nextIsBang = i + 1 < n && line[i + 1] == '!';
            if (c == '{') {
                ++depth_;
                bang_ = nextIsBang;
            } else if (c == '}') {
                --depth_;
            } else if (c == '"') {
                if (depth_ == 1) {
                    depth_ = 0;
                } else if (depth_ == 0) {
                    depth_ = 1;
                    bang_ = nextIsBang;
                }
            }
            if (depth_ < 0)
                depth_ = 0;
            if (depth_ == 0 && prev != 0) {
                // The comment ends after this character; at the line's end
                // it goes out with the rest of the line.
                if (i + 1 < n) {
                    Segment(line.substr(a, i + 1 - a));
                    a = i + 1;
                    SetStyle(0);
                } else {
                    plainAfterLine = true;
                }
            } else if (depth_ == 1 && prev == 0) {
                if (i > a)
                    Segment(line.substr(a, i - a));
                a = i;
                SetStyle(bang_ ? 2 : 1);
            }
            // Breaking a line that grows wider than the page.
            if (i + 1 > a && run_ + canvas_.TextWidth(std::string(line.substr(a, i + 1 - a))) > printable_ - indent_) {
                std::size_t cut = i;
                while (cut > a + 1 && !IsBreakCharacter(line[cut]))
                    --cut;
                if (!IsBreakCharacter(line[cut]))
                    cut = i;
                if (cut > a)
                    Segment(line.substr(a, cut - a));
                a = cut;
                if (i + 1 < n) {
                    AdvancePrintLines(1);
                    indent_ = 30;
                    run_ = 30;
                }
            }
        }
        if (a < n)
            Segment(line.substr(a));
        if (plainAfterLine)
            SetStyle(0);
    }

private:
    void SetStyle(int kind)
    {
        kind_ = kind;
        CanvasFont font;
        GetFontName(Preferences.PrinterFont(), font.face);
        font.height = -FontHeightForSize(Preferences.PrinterFontSize(), PrintMetrics.PixelsPerInch);
        switch (styleCodes_[kind]) {
        case 2: font.bold = true; break;
        case 3: font.italic = true; break;
        case 4: font.underline = true; break;
        default: break;
        }
        canvas_.SetFont(font);
        const bool coloured = Preferences.PrintInColor() && kind > 0;
        canvas_.SetTextColor(coloured ? ColorIndexToRGB(Preferences.CommentColor(kind - 1)) : kBlack);
    }

    // Tabbed output of one segment at the pen.
    void Segment(std::string_view text)
    {
        const int origin = PrintMetrics.LeftMargin + indent_;
        int x = origin + run_;
        const int y = PrintLineY(PrintState.CurrentLine);
        std::size_t start = 0;
        for (std::size_t k = 0; k <= text.size(); ++k) {
            if (k < text.size() && text[k] != '\t')
                continue;
            if (k > start) {
                const std::string piece(text.substr(start, k - start));
                canvas_.TextOut(x, y, piece);
                x += canvas_.TextWidth(piece);
            }
            if (k < text.size())
                x = origin + ((x - origin) / tabStop_ + 1) * tabStop_;
            start = k + 1;
        }
        run_ = x - origin;
    }

    DrawCanvas& canvas_;
    int styleCodes_[3]{1, 1, 1};
    int kind_ = 0;
    int depth_ = 0;
    bool bang_ = false;
    int tabStop_ = 1;
    int printable_ = 0;
    int indent_ = 0;
    int run_ = 0;
};

std::vector<std::string_view> HardLines(const std::string& text)
{
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

void PrintEquationsText(const std::string& text)
{
    DrawCanvas* canvas = PrintState.Canvas;
    if (!canvas)
        return;
    EquationsPrinter printer(*canvas);
    for (std::string_view line : HardLines(text)) {
        if (!PrintRunGoesOn() || UserStopFlag)
            break;
        if (line.empty()) {
            AdvancePrintLines(1);
            canvas->TextOut(PrintMetrics.LeftMargin, PrintLineY(PrintState.CurrentLine), " ");
            continue;
        }
        printer.PrintLine(line.substr(0, std::min(line.size(), kLongestPrintedLine)));
    }
    canvas->SetTextColor(kBlack);
}

void PrintEquationsSelection(const std::string& selectedText, const std::string& documentName)
{
    PrintOnItsOwn(documentName, [&selectedText] {
        DrawCanvas* canvas = PrintState.Canvas;
        if (!canvas)
            return;
        canvas->SetFont(PrintMetrics.PrintFonts[0]);
        canvas->SetTextColor(kBlack);
        canvas->SetTextBackground(false, kWhite);
        int x = PrintMetrics.LeftMargin;
        for (char c : selectedText) {
            if (!PrintRunGoesOn())
                break;
            if (c == '\n')
                continue;
            if (c == '\r') {
                AdvancePrintLines(1);
                x = PrintMetrics.LeftMargin;
                continue;
            }
            if (x + 2 * PrintMetrics.LeftMargin > PrintState.PageWidth &&
                std::string_view(" +-/*({").find(c) != std::string_view::npos) {
                AdvancePrintLines(1);
                x = PrintMetrics.LeftMargin;
                if (c == ' ')
                    continue;
            }
            const std::string piece = c == '\t' ? std::string(5, ' ') : std::string(1, c);
            canvas->TextOut(x, PrintLineY(PrintState.CurrentLine), piece);
            x += canvas->TextWidth(piece);
        }
    });
}

} // namespace kav
