/*
 * Turns text with mark-up and stored shape records into canvas calls, and records the measured
 * sizes back in the items. DrawTextItem builds the string for an item's kind, measures it, draws
 * it plainly or through MarkupPen, and then stores the new bounds. MarkupPen is a small state
 * machine: Draw reads one character at a time, changes the current run, and Apply turns that run
 * into a font, shift and colour before Out moves the pen. The shared DiagramDraw state supplies
 * scale, printing, picture and layout modes, so it must be set before any drawing starts. Text
 * items and shapes both report their corners to SetMinMax, which grows the window's extent.
 */
#include "diagram/diagram_draw.h"

#include "compiler/problem_model.h"
#include "compiler/variable_utilities.h"
#include "runtime/arithmetic.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "solver/solver_state.h"

#include <algorithm>
#include <cstdlib>

namespace kav {
namespace {

int RoundInt(real x)
{
    return static_cast<int>(RoundToInt64(x));
}

// The pen consumes this character instead of drawing it outside quoted text, so a string that
// carries it has to go through MarkupPen even when subscripts are switched off.
constexpr char kGreyMark = '\x01';
constexpr int kGreyIndex = 10;

// The prefix must be given in capitals, because only the text is converted before the comparison.
// A text shorter than the prefix gives a shorter piece and so does not match.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return UpperCase(text.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

// Replaces the first occurrence (any case) of word by replacement.
void ReplaceFirstNoCase(std::string& text, const std::string& word, const std::string& replacement)
{
    // The position found in the capital copy is used in the original text, so both must have the
    // same length, and word itself must be in capitals.
    const std::string upper = UpperCase(text);
    const auto at = upper.find(word);
    if (at != std::string::npos)
        text.replace(at, word.size(), replacement);
}

// The accent suffixes typed as words become their drawing codes.
void AccentWordsToCodes(std::string& text)
{
    // This has to run before the pen sees the text, since an underscore left in place would start
    // a subscript. For example "m_dot" becomes "m\." and draws as m with a dot above, not as m
    // with the subscript "dot".
    ReplaceFirstNoCase(text, "_DOT", "\\.");
    ReplaceFirstNoCase(text, "_BAR", "\\_");
    ReplaceFirstNoCase(text, "_HAT", "\\^");
    ReplaceFirstNoCase(text, "_STAR", "*");
}

// Colour choices all over the drawing code depend on this test: ink turns black and solid fills
// turn white, so text stays readable on a printer without colour.
bool Blackened()
{
    return DiagramDraw.Printing && !Preferences.PrintInColor();
}

// The font of a piece of text: face, pixel height and style.
CanvasFont ItemFont(const TDiagramTextRec& item, real scale)
{
    CanvasFont f;
    f.height = RoundInt(item.FontSize() * scale);
    // An escapement of 900 is a quarter turn, so the text runs upward. The vertical branches of
    // MarkupPen and DrawTextItem rely on this when they subtract widths from y.
    f.escapement = item.Orientation() == 1 ? 900 : 0;
    UnpackStyleCode(item.StyleCode(), f.bold, f.italic, f.underline);
    GetFontName(item.FontNumber(), f.face);
    return f;
}

// Takes the font by value, so the caller's font stays as it was. Height and escapement carry over,
// which keeps symbols at the size and direction of the surrounding run.
CanvasFont SymbolOf(CanvasFont f)
{
    f.face = "Symbol";
    f.bold = f.italic = f.underline = false;
    return f;
}

// Draws text with its mark-up, one character at a time. The text items and
// the drop-down renderer share the rules but for a few (choiceRules).
class MarkupPen {
public:
    MarkupPen(DrawCanvas& canvas, const CanvasFont& font, RGBColor colour, bool vertical, bool choiceRules)
        : canvas_(canvas), font_(font), colour_(colour), vertical_(vertical), choice_(choiceRules)
    {
        // The font must be selected before measuring. The line height is taken once from the
        // full-size font, so the shifts of subscripts and superscripts do not depend on the
        // smaller font of a run.
        canvas_.SetFont(font_);
        lineHeight_ = canvas_.TextHeight("g");
    }

    // Draws text from (x, y) (vertical: y is the bottom, the pen moves up).
    // nameWidth, when given, receives at an "=" the width from left to
    // after "= ".
    void Draw(const std::string& text, int x, int y, int left, std::int16_t* nameWidth);

    int penX = 0, penY = 0;

private:
    // The two subscript kinds look alike but end at different characters. An underscore subscript
    // ends at a blank, slash, "]" or "=" and runs on through a hyphen; one started by "\d" does
    // the opposite. Both superscript kinds end at all of these. A Symbol run lasts until the next
    // backslash.
    enum class Run { None, UnderscoreSub, Super, CodeSub, CodeSuper, Symbol };

    bool IsSuper() const { return run_ == Run::Super || run_ == Run::CodeSuper; }
    void Apply();
    void StartRun(Run run);
    void EndRun();
    void Out(const std::string& s, bool symbol = false);
    void MarkAccentStart(int extra);
    int RunSize() const
    {
        // Below 16 a fixed step of 2 keeps small text legible, above it the run has three quarters
        // of the height: 12 gives 10, and 20 gives 15.
        const int size = font_.height;
        return size < 16 ? size - 2 : size * 3 / 4;
    }

    DrawCanvas& canvas_;
    CanvasFont font_;
    RGBColor colour_;
    bool vertical_;
    bool choice_;
    int lineHeight_ = 0;
    // The y of the whole text, unaffected by runs. Accents are placed from it, so they line up at
    // the top of the line.
    int top_ = 0;
    // Offset across the writing direction: added to y in horizontal text and to x in vertical
    // text. Positive values lower the characters.
    int shift_ = 0;
    Run run_ = Run::None;
    bool grey_ = false;
    // Kept apart from run_ so that in drop-down entries the Symbol face can stay on while
    // subscripts and superscripts start and end.
    bool symbolFace_ = false;
    // Where the latest superscript began, so that a subscript following it can go back and sit
    // underneath.
    int superX_ = 0, superY_ = 0;
    // Start of the stretch that the next accent covers; sinceAccent_ holds the characters drawn
    // from there on.
    int accentX_ = 0, accentY_ = 0;
    std::string sinceAccent_;
};

// Rebuilds font, shift and colour from the base font each time instead of changing the current
// one, so nothing from the previous run is left over. Every change of run_, grey_ or symbolFace_
// must be followed by this call before the next character is drawn.
void MarkupPen::Apply()
{
    CanvasFont f = font_;
    shift_ = 0;
    switch (run_) {
    case Run::UnderscoreSub:
    case Run::CodeSub:
        f.height = RunSize();
        // With a line height of 20 the shift is 20 * 3 / 8 = 7 pixels.
        shift_ = lineHeight_ * 3 / 8;
        break;
    case Run::Super:
    case Run::CodeSuper:
        f.height = RunSize();
        shift_ = choice_ ? -(RunSize() / 4) : -(lineHeight_ * 3 / 8);
        break;
    default:
        break;
    }
    // Comes after the size was chosen, so a symbol inside a subscript or superscript is drawn in
    // the reduced height.
    if (run_ == Run::Symbol || symbolFace_)
        f = SymbolOf(f);
    canvas_.SetFont(f);
    canvas_.SetTextColor(grey_ ? (Blackened() ? kBlack : ColorIndexToRGB(kGreyIndex)) : colour_);
}

void MarkupPen::StartRun(Run run)
{
    if (run == Run::Super || run == Run::CodeSuper) {
        superX_ = penX;
        superY_ = penY;
    }
    run_ = run;
    Apply();
}

void MarkupPen::EndRun()
{
    run_ = Run::None;
    Apply();
}

void MarkupPen::Out(const std::string& s, bool symbol)
{
    const CanvasFont saved = canvas_.Font();
    if (symbol)
        canvas_.SetFont(SymbolOf(saved));
    // Measured while the Symbol font may still be selected; measuring after the font is restored
    // would advance the pen by the width of a different glyph.
    const int w = canvas_.TextWidth(s);
    if (vertical_) {
        canvas_.TextOut(penX + shift_, penY, s);
        // Vertical text grows upward, so the advance is subtracted from y while x stays on the
        // line.
        penY -= w;
    } else {
        canvas_.TextOut(penX, penY + shift_, s);
        penX += w;
    }
    if (symbol)
        canvas_.SetFont(saved);
    sinceAccent_ += s;
}

void MarkupPen::MarkAccentStart(int extra)
{
    accentX_ = penX + (vertical_ ? 0 : extra);
    accentY_ = penY - (vertical_ ? extra : 0);
    sinceAccent_.clear();
}

// Each pass of the loop handles one character or one code and must move i forward. The order of
// the first tests matters: quoted text comes before everything, the grey mark before the Symbol
// run, and the Symbol run before the switch, so that mark-up characters inside it are drawn as
// symbols.
void MarkupPen::Draw(const std::string& text, int x, int y, int left, std::int16_t* nameWidth)
{
    penX = x;
    penY = y;
    top_ = y;
    accentX_ = x;
    accentY_ = y;
    Apply();
    const real scale = DiagramDraw.PictureScale;
    bool literal = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        // In drop-down entries a single quote is dropped and switches literal text on or off, so
        // 'a_b' in quotes shows its underscore instead of a subscript.
        if (choice_ && c == '\'') {
            literal = !literal;
            ++i;
            continue;
        }
        if (literal) {
            Out(std::string(1, c));
            ++i;
            continue;
        }
        if (c == kGreyMark) {
            // In a drop-down entry the mark ends the current run and the Symbol face. Elsewhere it
            // only switches grey on or off, and a running subscript carries on through it.
            if (choice_) {
                run_ = Run::None;
                symbolFace_ = false;
            } else {
                grey_ = !grey_;
            }
            Apply();
            ++i;
            continue;
        }
        if (run_ == Run::Symbol && c != '\\') {
            Out(std::string(1, c));
            ++i;
            continue;
        }
        switch (c) {
        case ' ':
        case '/':
        case ']': {
            // The run ends before the blank is measured, so after an underscore subscript the
            // separator has its normal size. A "\d" subscript is left running.
            if (run_ == Run::UnderscoreSub || IsSuper())
                EndRun();
            const int blank = canvas_.TextWidth(" ");
            const int beforeX = penX, beforeY = penY;
            Out(std::string(1, c));
            penX = vertical_ ? penX : penX;
            // A separator starts a new accent stretch one blank further on, so an accent code
            // marks only the last word and not the whole line.
            accentX_ = vertical_ ? beforeX : beforeX + blank;
            accentY_ = vertical_ ? beforeY - blank : beforeY;
            sinceAccent_.clear();
            ++i;
            continue;
        }
        case '-':
            if (run_ == Run::CodeSub || IsSuper())
                EndRun();
            Out("-");
            ++i;
            continue;
        case '=': {
            if (run_ == Run::UnderscoreSub || IsSuper()) {
                if (IsSuper()) {
                    penX = superX_;
                    penY = superY_;
                }
                EndRun();
            }
            Out("=");
            // Written again at each "=", so the last one drawn counts. The added blank matches the
            // "= " that DrawTextItem puts between name and value, which makes the result the start
            // of the value.
            if (nameWidth && !vertical_)
                *nameWidth = static_cast<std::int16_t>(penX + canvas_.TextWidth(" ") - left);
            ++i;
            continue;
        }
        case '^':
        case '|':
            StartRun(Run::Super);
            ++i;
            continue;
        case '_': {
            // "_@" ends the current run and neither character is drawn, which lets normal text
            // follow a subscript without a separator.
            if (i + 1 < n && text[i + 1] == '@') {
                run_ = Run::None;
                Apply();
                i += 2;
                continue;
            }
            // The pen goes back to where the superscript began, so in "x^2_1" the 1 stands below
            // the 2 and not after it.
            if (IsSuper()) {
                penX = superX_;
                penY = superY_;
                StartRun(Run::UnderscoreSub);
            } else if (run_ == Run::UnderscoreSub) {
                // A further underscore inside a subscript shows as a comma: "T_1_2" draws T with
                // the subscript "1,2".
                Out(",");
            } else {
                StartRun(Run::UnderscoreSub);
            }
            ++i;
            // Tested at every underscore, in any case. The eight letters are replaced by one
            // Symbol character, and the subscript stays active for whatever follows.
            if (UpperCase(text.substr(i, 8)) == "INFINITY") {
                Out(std::string(1, static_cast<char>(165)), true);
                i += 8;
            } else if (choice_) {
                // A Greek letter name after the underscore shows as the letter.
                std::size_t end = text.find_first_of(" /]=-\\_^|", i);
                // Without a separator the name reaches to the end of the text.
                if (end == std::string::npos)
                    end = n;
                std::string name = text.substr(i, end - i);
                bool greek = false;
                if (!name.empty())
                    FormatVariableName(name, 255, greek);
                // When the name is not Greek, i stays at its start and the main loop draws it
                // letter by letter in the subscript.
                if (greek) {
                    Out(name.substr(0, 1), true);
                    i = end;
                }
            }
            continue;
        }
        case '\\': {
            // A backslash at the very end gives a null character here, matches none of the codes
            // and falls through to the last test below.
            const char d = i + 1 < n ? text[i + 1] : '\0';
            if (d == 's') {
                // A drop-down entry stays in the Symbol face until "\n"; other text leaves it at
                // the next backslash, since that is the only character a Symbol run passes on to
                // the switch.
                if (choice_)
                    symbolFace_ = true;
                else
                    run_ = Run::Symbol;
                Apply();
                i += 2;
                continue;
            }
            if (choice_ && d == 'n') {
                symbolFace_ = false;
                Apply();
                i += 2;
                continue;
            }
            if (d == 'u' || d == 'd') {
                StartRun(d == 'u' ? Run::CodeSuper : Run::CodeSub);
                i += 2;
                continue;
            }
            if (d == '_' || d == '^' || d == '.') {
                // The distance the pen has moved since the accent stretch began. Accent codes
                // follow the characters they mark, so those are already drawn when the width is
                // needed.
                const int width = vertical_ ? accentY_ - penY : penX - accentX_;
                const RGBColor ink = Blackened() ? kBlack : colour_;
                // Vertical text gets only the bar, as a line beside the characters. Its hat and
                // dot codes are consumed below without drawing.
                if (d == '_') {
                    if (vertical_)
                        canvas_.Line(penX - 1, accentY_, penX - 1, penY, ink, 1);
                    else
                        DrawNameOverbar(canvas_, sinceAccent_, accentX_, scale, width, top_ + 1, ink);
                } else if (!vertical_ && d == '^') {
                    DrawNameHat(canvas_, sinceAccent_, accentX_, scale, width, top_ + 2, ink);
                } else if (!vertical_) {
                    // The dot grows with the font but keeps a radius of at least 1. At height 24 a
                    // drop-down entry gives 24 / 8 = 3, other text 2.4 rounded to 2.
                    int r = choice_ ? font_.height / 8 : RoundInt(font_.height / 10.0L);
                    r = std::max(1, r);
                    const int cx = accentX_ + width / 2;
                    int cy = top_ + r;
                    // Unless the marked stretch begins with a capital from A to Z, the dot sits
                    // one pixel lower.
                    if (sinceAccent_.empty() || !(sinceAccent_[0] >= 'A' && sinceAccent_[0] <= 'Z'))
                        cy += 1;
                    // The box is 2r + 1 pixels wide and high, so it has a middle pixel at (cx,
                    // cy).
                    canvas_.Ellipse({cx - r, cy - r, cx + r + 1, cy + r + 1}, ink, ink);
                }
                i += 2;
                continue;
            }
            // A backslash that starts no known code closes the current run and disappears; outside
            // a run it is drawn as an ordinary character.
            if (run_ != Run::None) {
                EndRun();
            } else {
                Out("\\");
            }
            ++i;
            continue;
        }
        default:
            break;
        }
        // Character 165 is taken from the Symbol font wherever it appears in running text, as for
        // the infinity sign above.
        Out(std::string(1, c), u == 165);
        ++i;
    }
    // An unclosed run must not reach the next text, so pen and canvas return to the base font and
    // colour. penX and penY keep the end position, which the callers read.
    run_ = Run::None;
    symbolFace_ = false;
    grey_ = false;
    canvas_.SetFont(font_);
    canvas_.SetTextColor(colour_);
}

} // namespace

bool DiagramFormattedDisplay()
{
    return Preferences.Subscripts();
}

bool DiagramSolutionCurrent()
{
    return LastSolveSucceeded != 0;
}

void DiagramTarget::SetMinMax(int x, int y)
{
    if (DiagramDraw.Printing)
        return;
    // Both edges are tested for each point, so callers may pass the corners of a rectangle in any
    // order. From the default extent, the point (50, 40) moves right to 50 and bottom to 40, while
    // left and top stay 0.
    extent.left = std::min(extent.left, x);
    extent.top = std::min(extent.top, y);
    extent.right = std::max(extent.right, x);
    extent.bottom = std::max(extent.bottom, y);
    extent.left = std::max(extent.left, 0);
    extent.top = std::max(extent.top, 0);
}

RGBColor DiagramInk(std::uint32_t storedColour)
{
    return Blackened() ? kBlack : RGBFromStoredColor(storedColour);
}

// Numbers start at 1. The pointer refers to a variable of MainModule and is not owned by the
// caller, who has to handle null.
TVariableRec* DiagramItemVariable(const TDiagramTextRec& item)
{
    const std::int16_t n = item.VariableNumber();
    if (!MainModule || n < 1 || n > MainModule->variableCount)
        return nullptr;
    return MainModule->Variable(n);
}

std::string DiagramUnitsText(const TVariableRec& v)
{
    std::string units = v.units;
    if (!units.empty() && units.back() == '$')
        units = ResolveStringVariableText(units);
    if (DiagramFormattedDisplay())
        ReplaceAllText("^", "\\u", units);
    return units;
}

std::string DiagramValueText(const TVariableRec& v, real value)
{
    // For a string variable the number is only the key under which its string is found, so it is
    // rounded to a whole number first.
    if (v.stringVariable)
        return GetStringValue(RoundToInt64(value));
    return FormatValueText(v.Format(), value);
}

std::string OutputFieldText(const TDiagramTextRec& item)
{
    const TVariableRec* v = DiagramItemVariable(item);
    if (!v)
        return "????";
    const bool current = DiagramSolutionCurrent();
    // A variable without a value yet (before the first solve) shows none,
    // not the number that stands for "no value".
    std::string text = current && v->listPosition == 0 ? std::string("????")
                       : !v->stringVariable && IsNotSet(v->value) ? std::string()
                                                                   : DiagramValueText(*v, v->value);
    // Only the value goes between the marks. Units and name are added afterwards and therefore
    // keep the normal colour.
    if (!current)
        text = kGreyMark + text + kGreyMark;
    if (item.ShowUnits()) {
        const std::string units = DiagramUnitsText(*v);
        if (!units.empty())
            text += " [" + units + "]";
    }
    if (item.ShowName())
        text = v->name + "=" + text;
    return text.substr(0, 255);
}

// An estimate: the remaining characters are measured at full size, so "T_1" counts as wide as "T1"
// although the 1 is drawn smaller. DrawTextItem replaces it with the pen's position once text
// without a drop-down is drawn.
int DiagramTextWidth(DrawCanvas& canvas, const std::string& text)
{
    if (text.empty())
        return 0;
    if (!DiagramFormattedDisplay())
        return canvas.TextWidth(text);
    std::string bare = text;
    // The codes go first; removing the underscores before them would split "\_" and leave its
    // backslash in the measured text.
    for (const char* code : {"\\^", "\\_", "\\."})
        ReplaceAllText(code, "", bare, 4096);
    bare.erase(std::remove(bare.begin(), bare.end(), '_'), bare.end());
    return canvas.TextWidth(bare);
}

int DiagramTextHeight(DrawCanvas& canvas, const std::string& text)
{
    return text.empty() ? 0 : canvas.TextHeight(text);
}

void SelectItemFont(DrawCanvas& canvas, const TDiagramTextRec& item, real scale)
{
    canvas.SetFont(ItemFont(item, scale));
    canvas.SetTextColor(DiagramInk(item.TextColour()));
    canvas.SetTextBackground(false, kWhite);
}

void FillText(DrawCanvas& canvas, const TDiagramTextRec& item)
{
    const TSmallRect b = item.Bounds();
    // An item that has not been measured has no usable rectangle to fill yet.
    if (b.right == TDiagramTextRec::kNotMeasured || b.top == TDiagramTextRec::kNotMeasured)
        return;
    const RGBColor fill = Blackened() ? kWhite : RGBFromStoredColor(item.FillColour());
    canvas.FillRect({b.left - 2, b.top - 2, b.right + 2, b.bottom + 2}, fill);
}

void BoxText(DrawCanvas& canvas, const TDiagramTextRec& item)
{
    const TSmallRect b = item.Bounds();
    canvas.FrameRect({b.left - 2, b.top - 2, b.right + 3, b.bottom + 3}, kBlack);
}

int DrawChoiceText(DrawCanvas& canvas, const std::string& entry, int left, int top, RGBColor colour, bool grey)
{
    const CanvasFont font = canvas.Font();
    const RGBColor ink = grey ? ColorIndexToRGB(kGreyIndex) : (Blackened() ? kBlack : colour);
    int x = left;
    // Without "//" the search returns npos and substr keeps the whole entry.
    std::string text = entry.substr(0, entry.find("//"));
    if (DiagramFormattedDisplay()) {
        // Only the part before the first underscore can be the leading Greek letter, so "alpha_1"
        // draws the letter and leaves "_1" for the pen.
        const std::string part = text.substr(0, text.find('_'));
        std::string name = part;
        bool greek = false;
        if (!name.empty())
            FormatVariableName(name, 255, greek);
        if (greek) {
            canvas.SetFont(SymbolOf(font));
            canvas.SetTextColor(ink);
            canvas.TextOut(x, top, name.substr(0, 1));
            // The width has to be read before the item's font returns, as it belongs to the Symbol
            // glyph.
            x += canvas.TextWidth(name.substr(0, 1));
            canvas.SetFont(font);
            // A longer name starting with DELTA loses only those five letters: "DELTAT" draws the
            // Greek letter followed by "T". Any other Greek name is replaced as a whole.
            text = StartsWithNoCase(part, "DELTA") && part.size() > 5 ? text.substr(5) : text.substr(part.size());
        }
    }
    AccentWordsToCodes(text);
    MarkupPen pen(canvas, font, ink, false, true);
    pen.Draw(text, x, top, left, nullptr);
    canvas.SetFont(font);
    // Counted from left and not from x, so the width includes a Greek letter drawn before the pen
    // started.
    return pen.penX - left + 2;
}

// The same steps run in a layout pass and a drawing pass; draw guards the canvas output, while
// text, widths, bounds and extent are worked out in both. Drawing then refines the bounds from the
// real pen position. The item is changed even when nothing is drawn.
void DrawTextItem(DiagramTarget& target, TDiagramTextRec& item)
{
    DrawCanvas& c = *target.canvas;
    const real scale = DiagramDraw.PictureScale;
    const bool draw = !DiagramDraw.LayoutPass;
    const bool formattedDisplay = DiagramFormattedDisplay();
    // Cleared first because only some of the branches below set it, and a width from an earlier
    // call would displace the value's frame.
    item.SetNameWidth(0);
    SelectItemFont(c, item, scale);
    const CanvasFont itemFont = c.Font();
    const RGBColor ink = DiagramInk(item.TextColour());
    const bool vertical = item.Orientation() == 1;
    const bool dropDown = item.HasDropDown();
    const int kind = item.Kind();
    // Width of a leading Greek letter that is drawn separately; the remaining text starts this far
    // along.
    int p = 0;

    // Must come before any text. It uses the bounds stored by the previous pass, since the new
    // ones are not known yet.
    if (draw && item.Opaque() && !dropDown)
        FillText(c, item);

    TSmallRect b = item.Bounds();
    TVariableRec* v = kind == dtInput || kind == dtOutput ? DiagramItemVariable(item) : nullptr;
    const bool invalidField = (kind == dtInput || kind == dtOutput) && !v;
    std::string text;
    bool greekName = false;
    bool greyMarkers = false;
    int valueWidth = 0;
    // The callback is optional, and without it the control counts as having no width.
    const int dropDownWidth = dropDown && target.dropDownWidth ? target.dropDownWidth(item) : 0;

    if (kind == dtInput && !invalidField && dropDown) {
        std::string label = item.ShowName() ? (v->name + "= ").substr(0, 32) : std::string(" ");
        item.SetNameWidth(static_cast<std::int16_t>(DiagramTextWidth(c, label)));
        if (draw)
            c.TextOut(b.left, b.top, label);
        b.right = static_cast<std::int16_t>(b.left + item.NameWidth() + dropDownWidth);
        b.bottom = static_cast<std::int16_t>(b.top + DiagramTextHeight(c, label));
        // Also runs in the layout pass. Bounds are in diagram coordinates, so the scroll offset is
        // taken off to get the position in the window.
        if (target.placeDropDown && !DiagramDraw.Printing && !DiagramDraw.PictureMode)
            target.placeDropDown(item, b.left + item.NameWidth() - target.scrollX, b.top - target.scrollY);
        text = label;
    } else if (kind == dtInput) {
        text = invalidField ? std::string("????") : item.Text();
        // Taken before units and name are added, because the frame drawn later surrounds the value
        // alone.
        valueWidth = DiagramTextWidth(c, text);
        item.SetUnitsWidth(0);
        if (!invalidField) {
            if (item.ShowUnits()) {
                const std::string units = DiagramUnitsText(*v);
                if (!units.empty()) {
                    const std::string part = "  [" + units + "]";
                    item.SetUnitsWidth(static_cast<std::int16_t>(DiagramTextWidth(c, part)));
                    text += part;
                }
            }
            if (item.ShowName()) {
                std::string shown = v->name;
                FormatVariableName(shown, 255, greekName);
                // The width comes from the formatted name, but the text keeps the name as typed so
                // that the Greek and subscript steps below can still recognise it. If the pen
                // draws the item horizontally, it replaces this width at the "=".
                item.SetNameWidth(static_cast<std::int16_t>(DiagramTextWidth(c, shown + "= ")));
                text = v->name + "= " + text;
            }
        }
    } else if (kind == dtOutput) {
        text = OutputFieldText(item);
        greyMarkers = text.find(kGreyMark) != std::string::npos;
    } else {
        text = item.Text();
    }

    int w = DiagramTextWidth(c, text);
    int h = DiagramTextHeight(c, text);
    if (kind == dtInput)
        b.right = static_cast<std::int16_t>(b.left + w + dropDownWidth);
    // From here w is the horizontal extent and h the vertical one, which the two replacements
    // below need for turned text.
    if (vertical && h < w)
        std::swap(w, h);
    // Edges beyond 9998 are replaced by a measured size with 2 pixels to spare; smaller ones stay
    // until drawing refines them.
    if (b.right > 9998)
        b.right = static_cast<std::int16_t>(b.left + w + 2 + dropDownWidth);
    if (b.bottom > 9998)
        b.bottom = static_cast<std::int16_t>(b.top + h + 2);

    if (draw && !dropDown) {
        if (formattedDisplay) {
            const auto bracket = text.find('[');
            const auto equals = text.find('=');
            // An index in brackets before the "=" becomes a subscript: "X[3]=5 [m]" turns into
            // "X_3=5 [m]". The units bracket comes after the "=" and is left alone.
            if (bracket != std::string::npos && (equals == std::string::npos || bracket < equals)) {
                text[bracket] = '_';
                const auto close = text.find(']');
                if (close != std::string::npos)
                    text.erase(close, 1);
            }
        }
        bool needs = text.find_first_of("_|^\\") != std::string::npos || StartsWithNoCase(text, "DELTA") || greekName;
        // A string may contain mark-up characters as ordinary text, so a string variable's input
        // does not go through the pen for their sake.
        if (kind == dtInput && v && v->stringVariable)
            needs = false;
        // Grey marks force the pen even with the preference off, as the plain branch would hand
        // them to the canvas as characters.
        const bool formatted = (needs && formattedDisplay) || greyMarkers;

        if (formattedDisplay) {
            // npos is the largest value, so min picks whichever character exists, and the whole
            // text when there is neither.
            const std::size_t cut = std::min(text.find('='), text.find('_'));
            const std::string part = text.substr(0, cut);
            std::string name = part;
            bool greek = false;
            if (!name.empty())
                FormatVariableName(name, 255, greek);
            if (greek && !name.empty()) {
                const std::string letter = name.substr(0, 1);
                c.SetFont(SymbolOf(itemFont));
                c.SetTextColor(ink);
                if (vertical)
                    c.TextOut(b.left, b.bottom, letter);
                else
                    c.TextOut(b.left, b.top, letter);
                p = c.TextWidth(letter);
                c.SetFont(itemFont);
                text = StartsWithNoCase(part, "DELTA") && part.size() > 5 ? text.substr(5) : text.substr(part.size());
            }
        }

        if (!formatted) {
            // Vertical text is anchored at its lower left corner: left and bottom stay fixed while
            // top and right follow from the measured text.
            if (vertical) {
                c.TextOut(b.left, b.bottom - p, text);
                b.top = static_cast<std::int16_t>(b.bottom - p - c.TextWidth(text));
                b.right = static_cast<std::int16_t>(b.left + c.TextHeight(text));
            } else {
                c.TextOut(b.left + p, b.top, text);
                if (DiagramDraw.Printing && text == " ")
                    b.right = static_cast<std::int16_t>(b.left + RoundInt(9 * scale));
                else
                    b.right = static_cast<std::int16_t>(b.left + p + c.TextWidth(text));
                b.bottom = static_cast<std::int16_t>(b.top + DiagramTextHeight(c, text));
            }
        } else {
            AccentWordsToCodes(text);
            MarkupPen pen(c, itemFont, ink, vertical, false);
            // Starts from the estimate so that a text without "=" keeps it; the vertical call
            // passes null and leaves it unchanged too.
            std::int16_t nameWidth = item.NameWidth();
            if (vertical) {
                pen.Draw(text, b.left, b.bottom - p, b.left, nullptr);
                b.top = static_cast<std::int16_t>(pen.penY);
            } else {
                pen.Draw(text, b.left + p, b.top, b.left, &nameWidth);
                b.right = static_cast<std::int16_t>(pen.penX);
            }
            item.SetNameWidth(nameWidth);
        }
    }

    // On paper and in pictures the chosen entry is drawn as text, since the control is placed only
    // on the screen.
    if (draw && dropDown && (DiagramDraw.Printing || DiagramDraw.PictureMode)) {
        std::string choice = item.Text();
        if (item.FormattedChoices() > 0)
            choice = choice.substr(0, choice.find("//"));
        c.SetFont(itemFont);
        const int x = b.left + item.NameWidth();
        const int pad = RoundInt(3 * scale);
        CanvasRect box{x, b.top, x + c.TextWidth(choice) + RoundInt(6 * scale), b.top + c.TextHeight("g")};
        box = {box.left - pad, box.top - pad, box.right + pad, box.bottom + pad};
        if (item.FormattedChoices() < 1) {
            c.TextOut(x, b.top, choice);
            c.FrameRect(box, kBlack);
        } else {
            const int shift = RoundInt(2 * scale);
            const int width = DrawChoiceText(c, choice, box.left + shift, box.top + shift, ink, false);
            // Mark-up changes the width, so the right edge is set again from what was really
            // drawn.
            box.right = box.left + shift + width;
            if (DiagramDraw.Printing)
                c.FrameRect(box, kBlack);
        }
        b.bottom = static_cast<std::int16_t>(b.top + c.TextHeight(choice));
    }

    if (draw && kind == dtInput && !dropDown) {
        c.SetFont(itemFont);
        const int pad = RoundInt(3 * scale);
        const int x = b.left + item.NameWidth();
        c.FrameRect({x - pad, b.top - pad, x + valueWidth + pad, b.top + c.TextHeight("g") + pad}, kBlack);
    }
    // Stored before the frame is drawn because BoxText reads the rectangle from the item.
    item.SetBounds(b);
    if (draw && item.Framed())
        BoxText(c, item);
    target.SetMinMax(b.left, b.top);
    target.SetMinMax(b.right, b.bottom);
    // Callers get the item's base font back, whichever of the branches above changed it.
    c.SetFont(itemFont);
}

void FrameSelectedText(DrawCanvas& canvas, CanvasRect r)
{
    // The corners may come from a drag in any direction, so they are ordered before the size
    // tests, which would otherwise see negative sizes.
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    // A very thin rectangle would put its opposite sides almost on top of each other; a width of 2
    // becomes 8.
    if (r.right - r.left < 4) {
        r.left -= 3;
        r.right += 3;
    }
    if (r.bottom - r.top < 5) {
        r.top -= 3;
        r.bottom += 3;
    }
    const CanvasPen pen{kRed, 1, PenStyle::Dotted};
    canvas.PenLine(r.left, r.top, r.right, r.top, pen);
    canvas.PenLine(r.right, r.top, r.right, r.bottom, pen);
    canvas.PenLine(r.right, r.bottom, r.left, r.bottom, pen);
    canvas.PenLine(r.left, r.bottom, r.left, r.top, pen);
}

// ---- Drawn objects.

void MakeCorners(TObjectItemRec& o)
{
    TSmallRect p = o.Points();
    auto square = [](int x, int y) {
        return TSmallRect{static_cast<std::int16_t>(x - 3), static_cast<std::int16_t>(y - 3),
                          static_cast<std::int16_t>(x + 3), static_cast<std::int16_t>(y + 3)};
    };
    // A line keeps its points unsorted, since their order tells its start from its end. It has two
    // squares, and the other two are emptied so that no old ones remain.
    if (o.ObjectKind() == okLine) {
        o.SetHandle(0, square(p.left, p.top));
        o.SetHandle(1, square(p.right, p.bottom));
        o.SetHandle(2, {});
        o.SetHandle(3, {});
        return;
    }
    if (p.right < p.left)
        std::swap(p.left, p.right);
    if (p.bottom < p.top)
        std::swap(p.top, p.bottom);
    // The sorted corners are written back, so handles 0 to 3 reliably mean the middle of the left,
    // top, right and bottom sides.
    o.SetPoints(p);
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    o.SetHandle(0, square(p.left, cy));
    o.SetHandle(1, square(cx, p.top));
    o.SetHandle(2, square(p.right, cy));
    o.SetHandle(3, square(cx, p.bottom));
}

void DrawDiagramObjects(DiagramTarget& target, bool selectedOnly, bool dragging)
{
    DrawCanvas& c = *target.canvas;
    const real scale = DiagramDraw.PictureScale;
    const bool marks = !DiagramDraw.Printing && !DiagramDraw.PictureMode && !dragging;
    int dx = 0, dy = 0;
    if (DiagramDraw.PictureMode && target.windowIndex >= 0 &&
        static_cast<std::size_t>(target.windowIndex) < DiagramWindows.size() &&
        DiagramWindows[static_cast<std::size_t>(target.windowIndex)].HasBackground) {
        // In a picture the background's origin becomes (0, 0), so objects move by the same amount.
        // Grab squares are not moved, but they are not drawn in this mode.
        dx = -DiagramWindows[static_cast<std::size_t>(target.windowIndex)].BackgroundOriginX;
        dy = -DiagramWindows[static_cast<std::size_t>(target.windowIndex)].BackgroundOriginY;
    }
    // The position in this table is the stored FillStyle number, so the order must not change or
    // existing diagrams would show other fills.
    static const BrushStyle kFills[8] = {BrushStyle::Clear,     BrushStyle::Solid, BrushStyle::BDiagonal,
                                         BrushStyle::FDiagonal, BrushStyle::Cross, BrushStyle::DiagCross,
                                         BrushStyle::Vertical,  BrushStyle::Horizontal};
    const CanvasRect& visible = target.visible;
    // The default visible rectangle is empty and so turns the skipping of pictures off.
    const bool cull = visible.right > visible.left && visible.bottom > visible.top;
    for (const TObjectItemRec& o : DiagramObjectItems) {
        if (o.WindowNumber() != target.windowIndex || (selectedOnly && !o.Selected()))
            continue;
        if (cull && o.ObjectKind() == okPicture) {
            // A picture off the part painted costs nothing but its place in
            // the extent (its selection marks reach a few pixels past it).
            const TSmallRect q = o.Points();
            const TSmallRect p{static_cast<std::int16_t>(q.left + dx), static_cast<std::int16_t>(q.top + dy),
                               static_cast<std::int16_t>(q.right + dx), static_cast<std::int16_t>(q.bottom + dy)};
            const int left = std::min(p.left, p.right), right = std::max(p.left, p.right);
            const int top = std::min(p.top, p.bottom), bottom = std::max(p.top, p.bottom);
            // Wider than the 3 pixels a grab square reaches out. With visible.left at 100, a
            // picture ending at 90 is skipped (98 <= 100), but one ending at 95 is drawn.
            constexpr int kMarks = 8;
            if (right + kMarks <= visible.left || left - kMarks >= visible.right || bottom + kMarks <= visible.top ||
                top - kMarks >= visible.bottom) {
                target.SetMinMax(p.left, p.top);
                target.SetMinMax(p.right, p.bottom);
                continue;
            }
        }
        const RGBColor line = Blackened() ? kBlack : RGBFromStoredColor(o.LineColor());
        CanvasPen pen{line, std::max(1, RoundInt(scale)), PenStyle::Solid};
        // Width 2 doubles the scaled line; 3 and above mean a dotted line of single width.
        if (o.LineWidth() == 2)
            pen.width = std::max(2, RoundInt(2 * scale));
        else if (o.LineWidth() >= 3)
            pen.style = PenStyle::Dotted;
        TSmallRect p = o.Points();
        p = {static_cast<std::int16_t>(p.left + dx), static_cast<std::int16_t>(p.top + dy),
             static_cast<std::int16_t>(p.right + dx), static_cast<std::int16_t>(p.bottom + dy)};
        CanvasRect r = SmallRectToRect(p);
        switch (o.ObjectKind()) {
        case okLine:
            c.PenLine(r.left, r.top, r.right, r.bottom, pen);
            // For lines the Rounding value goes to the arrow head, while for rectangles it is the
            // corner radius. The points stay unsorted here so that the arrow keeps its direction.
            DrawArrowHead(c, {r.left, r.top}, {r.right, r.bottom}, o.Rounding(), line, o.ArrowKind(), scale);
            if (!o.SingleArrow())
                DrawArrowHead(c, {r.right, r.bottom}, {r.left, r.top}, o.Rounding(), line, o.ArrowKind(), scale);
            break;
        case okRectangle:
        case okEllipse: {
            if (r.right < r.left)
                std::swap(r.left, r.right);
            if (r.bottom < r.top)
                std::swap(r.top, r.bottom);
            const int fs = o.FillStyle();
            // A stored style outside 0 to 7 draws without a fill instead of reading past the
            // table.
            CanvasBrush brush{fs >= 0 && fs < 8 ? kFills[fs] : BrushStyle::Clear, RGBFromStoredColor(o.FillColor())};
            // Without colour a solid fill turns white so it cannot hide black text, while hatching
            // turns black to stay visible.
            if (Blackened() && brush.style == BrushStyle::Solid)
                brush.color = kWhite;
            else if (Blackened())
                brush.color = kBlack;
            if (o.ObjectKind() == okRectangle)
                c.RoundRect(r, RoundInt(o.Rounding() * scale), pen, brush);
            else
                c.PenEllipse(r, pen, brush);
            break;
        }
        case okPicture:
            if (r.right < r.left)
                std::swap(r.left, r.right);
            if (r.bottom < r.top)
                std::swap(r.top, r.bottom);
            c.DrawPicture(r, o.Picture);
            break;
        default:
            break;
        }
        // Uses the shifted points, unsorted, which SetMinMax accepts in any order.
        target.SetMinMax(p.left, p.top);
        target.SetMinMax(p.right, p.bottom);
        if (o.Selected() && marks) {
            const int squares = o.ObjectKind() == okLine ? 2 : 4;
            for (int k = 0; k < squares; ++k) {
                const TSmallRect h = o.Handle(k);
                // Skips squares that are empty, such as those of an object whose handles have not
                // been built.
                if (h.right > h.left && h.bottom > h.top)
                    c.FillRect(SmallRectToRect(h), line);
            }
        }
    }
}

} // namespace kav
