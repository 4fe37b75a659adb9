/*
 * Lays out and draws solved variables in columns, on the screen or on the print engine's canvas,
 * and serves clicks, copying and saving for them. Paint and Print set the canvas, fonts and
 * starting line and then share DisplaySolution, which fixes the geometry and calls the listing
 * methods; these measure first and draw second. Rows advance through AdvanceLines even where
 * OktoPrint suppresses drawing, so the scroll range covers the whole listing. DrawItem leaves an
 * item's rectangle in its variable record, and HitVariable reads it back for clicks. A negative
 * display style marks a selected variable.
 */
#include "windows/solution_view.h"

#include "shell/print_engine.h"

#include "compiler/variable_utilities.h"
#include "evaluator/math_runtime.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_files.h"
#include "settings/preferences.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "variables/unit_system.h"
#include "windows/display_style.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace kav {

namespace {

int Round(real x)
{
    return static_cast<int>(RoundToInt64(x));
}

// Rounds up, so that a text of 17 units in cells of 8 takes (17 + 7) / 8 = 3 cells and the next
// text cannot start inside it. A cell width of zero or less gives 0 instead of a division by zero.
int CeilDiv(int a, int b)
{
    return b <= 0 ? 0 : (a + b - 1) / b;
}

bool IsMainProgram(const TModuleRec& unit)
{
    return &unit == MainModule;
}

// A Module whose variables the Solution and Residuals windows list.
bool ModuleListed(const TModuleRec& m)
{
    return !m.fromLibrary && (m.calledMark || m.inlineCallMark) && m.variableCount > 0;
}

// TabCaptions and ListLocalVariables both use this test, so a routine that gets a caption also
// gets a listing. Change the rule here, not in one of them.
bool RoutineHasLocals(const TFunctionRec& f)
{
    return !f.fromLibrary && f.locals && f.definedMark;
}

// Stands between magnitude and angle in the text of ComplexValueText. DrawItem splits the text at
// this character and draws a Symbol font sign in its place, so the two must agree on it.
constexpr char kAngleSign = '<';

} // namespace

bool ComplexModeOn()
{
    return MainModule && MainModule->complexMode;
}

bool IsArrayElement(const TVariableRec& v)
{
    return !v.name.empty() && v.name.back() == ']' && v.name.find('[') != std::string::npos;
}

// Splits a name such as "@2\1.x" into module 2 and instance 1; the dot is looked for only after
// the backslash. The outputs may be written even when the result is false, so callers must use
// them only on true.
bool ParseInstanceName(const std::string& name, std::int32_t& module, std::int32_t& instance)
{
    if (name.empty() || name[0] != '@')
        return false;
    const std::size_t backslash = name.find('\\');
    if (backslash == std::string::npos)
        return false;
    const std::size_t dot = name.find('.', backslash);
    if (dot == std::string::npos)
        return false;
    bool ok1 = false, ok2 = false;
    module = TextToInteger(name.substr(1, backslash - 1), ok1);
    instance = TextToInteger(name.substr(backslash + 1, dot - backslash - 1), ok2);
    return ok1 && ok2;
}

std::string UnitSettingsText()
{
    const TUnitSystemRec& u = UnitSystem;
    const std::string angle = u.Radians() ? "[radians]" : "[degrees]";
    // Complex mode shows only the angle unit. Otherwise the text reads like "Unit Settings:
    // [K]/[kPa]/[kg]/[degrees]".
    if (ComplexModeOn())
        return "Complex Number Mode: Angular values in " + angle;
    std::string temperature;
    std::string pressure;
    std::string amount;
    if (!u.EnglishUnits()) {
        temperature = u.AbsoluteTemperature() ? "[K]" : "[C]";
        // One flag serves both systems: when set it means bar in SI and atm in English units.
        pressure = u.BarOrAtm() ? "[bar]" : "[kPa]";
        amount = u.MolarBasis() ? "[kmol]" : "[kg]";
    } else {
        temperature = u.AbsoluteTemperature() ? "[R]" : "[F]";
        pressure = u.BarOrAtm() ? "[atm]" : "[psia]";
        amount = u.MolarBasis() ? "[lbmol]" : "[lbm]";
    }
    return "Unit Settings: " + temperature + "/" + pressure + "/" + amount + "/" + angle;
}

namespace {
bool calculationClockPaused = false;
std::uint32_t calculationClockPausedAt = 0;
} // namespace

// Pauses do not nest: a second call before the resume moves the paused-at tick forward, and only
// the time after it is then taken out.
void PauseCalculationClock()
{
    calculationClockPaused = true;
    calculationClockPausedAt = platform::Current().clock->TickCount();
}

void ResumeCalculationClock()
{
    if (!calculationClockPaused)
        return;
    calculationClockPaused = false;
    // Moving the start forward by the length of the pause keeps end minus start free of it. With a
    // start at 1000, a pause at 5000 and a resume at 8000, the start becomes 4000. The early
    // return above makes a resume without a pause harmless.
    CalculationStartTick += platform::Current().clock->TickCount() - calculationClockPausedAt;
}

std::string CalculationTimeText(std::uint32_t elapsedMs)
{
    // Under a second the seconds read "0.4", not ".4".
    std::string text = SecondsText(elapsedMs);
    if (!text.empty() && (text[0] < '0' || text[0] > '9'))
        text.insert(text.begin(), '0');
    return text;
}

// Form 1 gives magnitude and angle in degrees, form 2 the same in radians, and other values the
// rectangular form. The polar forms use the real part's format for both numbers; imFormat counts
// only in the rectangular form, where 3 and -4 read "3 - 4 i" when the formats give plain digits.
std::string ComplexValueText(real re, NumberFormat reFormat, real im, NumberFormat imFormat, int complexForm)
{
    if (complexForm == 1 || complexForm == 2) {
        real magnitude = 0, angle = 0;
        RectangularToPolar(re, im, magnitude, angle);
        std::string text = FormatValueText(reFormat, magnitude) + kAngleSign;
        if (complexForm == 1)
            text += FormatValueText(reFormat, angle / kRadiansPerDegree) + "\xB0";
        else
            text += FormatValueText(reFormat, angle);
        return text;
    }
    const char unit = Preferences.ImaginaryJ() ? 'j' : 'i';
    // A negligible part is dropped only in automatic format, since a chosen format is a request to
    // see the digits. The real part also needs an imaginary part of at least 1E-6 to be dropped,
    // so that a value of zero still shows its real part.
    const bool dropReal = reFormat.kind == nfAutomatic && std::fabs(re) < 1E-6L && std::fabs(im) >= 1E-6L;
    const bool dropImaginary = imFormat.kind == nfAutomatic && std::fabs(im) < 1E-6L;
    std::string text;
    if (!dropReal)
        text = FormatValueText(reFormat, re) + " ";
    if (!dropImaginary) {
        std::string part = (im < 0 ? "- " : "+ ") + FormatValueText(imFormat, std::fabs(im)) + " " + unit;
        // An imaginary part that stands alone loses its leading "+ ", so 0 and 2 read "2 i". A
        // minus sign stays.
        if (dropReal && im >= 0)
            part = part.substr(2);
        text += part;
    }
    if (text.empty())
        text = FormatValueText(reFormat, re);
    return text;
}

// True as soon as one routine with local variables or one variable with a nonzero highlight is
// found. It looks at the records alone and needs no canvas and no earlier paint.
bool VarinSolution()
{
    if (Preferences.ShowRoutineValues())
        for (std::int32_t s = 1; s <= kMaxFunctions; ++s)
            if (const TFunctionRec* f = FunctionTable[static_cast<std::size_t>(s)]; f && !f->fromLibrary && f->locals)
                return true;
    const TModuleRec* unit = CurrentModule ? CurrentModule : MainModule;
    if (!unit)
        return false;
    // The same rule as in Eligible: array elements are left to the Arrays window when that is in
    // use, except while uncertainty results are shown.
    const bool arraysCount = UncertaintyResults.shown || !Preferences.ArraysWindow();
    for (std::int16_t n : unit->firstUseList) {
        const TVariableRec* v = unit->Variable(n);
        if (v && HighlightOf(v->displayStyle) != 0 && (arraysCount || !IsArrayElement(*v)))
            return true;
    }
    return false;
}

// The captions are also the keys: DisplaySolution and ListLocalVariables compare the selected
// caption with routine and Module names to choose what to list. The Module loop starts at 1
// because the main program has the fixed "Main" caption.
std::vector<std::string> TSolutionView::TabCaptions()
{
    std::vector<std::string> captions{"Main"};
    for (std::int32_t s = 1; s <= kMaxFunctions; ++s)
        if (const TFunctionRec* f = FunctionTable[static_cast<std::size_t>(s)]; f && RoutineHasLocals(*f))
            captions.push_back(f->name);
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (ModuleList[k] && ModuleListed(*ModuleList[k]))
            captions.push_back(ModuleList[k]->name);
    return captions;
}

TSolutionView::TSolutionView()
{
    // The pitch DisplaySolution uses on the screen, set here too because OktoPrint and the scroll
    // range multiply by it.
    LinePitch = DefaultLineHeight + 2;
}

void TSolutionView::Paint(DrawCanvas& target)
{
    // The canvas is borrowed for this call only and is set back to null at the end; the drawing
    // methods test it for null where they can run without one.
    canvas = &target;
    fonts = MakeDisplayFonts();
    printRunState = 0;
    // The first AdvanceLines(1) then lands on row 0.
    lineCounter = -1;
    panelVisible = Preferences.ShowRoutineValues();
    TopOffset = panelVisible ? panelHeight + 5 : 5;
    DisplaySolution(clientWidth / std::max(1, DefaultCharWidth));
    // Select All is carried out by DrawItem during the pass above, so the flag may be cleared only
    // after it.
    SelectAllPending = false;
    canvas = nullptr;
}

DisplayFontSet PrintFontSet()
{
    // The fonts are matched by position, so their order must follow the members of DisplayFontSet.
    const auto& f = PrintMetrics.PrintFonts;
    return {f[0], f[1], f[2], f[3], f[4], f[5]};
}

// In a print run the engine keeps the position, so the counter is read back from it and not added
// to. Code that moves down must come through here, or the two would drift apart.
void TSolutionView::AdvanceLines(int n)
{
    if (printing) {
        AdvancePrintLines(n);
        lineCounter = PrintState.CurrentLine;
    } else {
        lineCounter += n;
    }
}

bool TSolutionView::RunGoesOn() const
{
    return printing ? PrintRunGoesOn() : printRunState <= 1;
}

void TSolutionView::Print()
{
    // Without a print canvas nothing is changed, so the screen state survives a call outside a
    // print run.
    if (!PrintState.Canvas)
        return;
    canvas = PrintState.Canvas;
    fonts = PrintFontSet();
    printing = true;
    lineCounter = PrintState.CurrentLine;
    // A pending Select All is set aside for the run and restored after it. Otherwise DrawItem
    // would mark variables as selected while printing, and the next paint would find nothing left
    // to do.
    const bool selectAll = SelectAllPending;
    SelectAllPending = false;
    // The width handed on is counted in average characters of the printer font, as Paint counts it
    // in characters of the screen font.
    const int width = PrintState.PageWidth - PrintMetrics.LeftMargin - PrintMetrics.RightMargin;
    DisplaySolution(width / std::max(1, PrintMetrics.AvgCharWidth));
    printing = false;
    SelectAllPending = selectAll;
    canvas = nullptr;
}

bool TSolutionView::OktoPrint() const
{
    if (printing || Copying)
        return true;
    // Rows up to one line outside the visible part are drawn too, so that partly visible lines are
    // complete. With a pitch of 20, scrollY 100 and a client height of 200, rows 4 to 15 pass. A
    // false result skips the drawing only; callers still advance the line.
    const int y = lineCounter * LinePitch;
    return y >= scrollY - LinePitch && y <= scrollY + clientHeight;
}

const CanvasFont& TSolutionView::FontForStyle(int style) const
{
    // Styles 2, 3 and 4 differ only in colour, which WriteStr chooses, and so take the normal font
    // here.
    switch (style) {
    case 5: return fonts.smallSymbol;
    case 6: return fonts.bold;
    case 7: return fonts.symbol;
    default: return fonts.normal;
    }
}

int TSolutionView::TextWidthP(const std::string& text)
{
    // Without a canvas the width is an estimate from the default character width.
    return canvas ? canvas->TextWidth(text) : static_cast<int>(text.size()) * DefaultCharWidth;
}

// Column counts character cells and row counts lines; both become drawing units here. The width of
// the text goes to LastTextWidth, from which callers work out the next free column. Without a
// canvas nothing is written and LastTextWidth keeps its old value.
void TSolutionView::WriteStr(int column, int row, int foreground, int background, int style, const std::string& text)
{
    if (!canvas)
        return;
    canvas->SetFont(FontForStyle(style));
    RGBColor color = kBlack;
    // With colours off everything is black. Otherwise the style sets the colour first, and a
    // foreground code above 0 overrides it.
    if (ColoursOn) {
        if (style == 2)
            color = kRed;
        else if (style == 3)
            color = kBlue;
        else if (style == 4)
            color = kGreen;
        if (foreground > 0)
            color = ForegroundCodeColor(foreground);
    }
    canvas->SetTextColor(color);
    canvas->SetTextBackground(false, kWhite);
    LastTextY = row * LinePitch + TopOffset;
    const int x = column * charWidth_ + xOrigin_;
    LastTextWidth = static_cast<std::uint32_t>(canvas->TextWidth(text));
    canvas->TextOut(x, LastTextY, text);
    // The normal font is put back because later measurements on this canvas rely on the font
    // currently set.
    canvas->SetFont(fonts.normal);
}

void TSolutionView::PartialSign(int column, int row)
{
    // The Symbol font's partial-derivative sign at the size of the text
    // beside it and on the same baseline (the Symbol font's own size and
    // ascent would draw it larger and lower).
    if (!canvas)
        return;
    CanvasFont symbol = fonts.symbol;
    symbol.height = fonts.normal.height;
    canvas->SetFont(fonts.normal);
    const int ascent = canvas->TextAscent();
    canvas->SetFont(symbol);
    canvas->SetTextColor(kBlack);
    canvas->SetTextBackground(false, kWhite);
    LastTextY = row * LinePitch + TopOffset;
    LastTextWidth = static_cast<std::uint32_t>(canvas->TextWidth("\xB6"));
    // The text is placed by its top, so the difference of the ascents brings both signs to one
    // baseline: with 12 for the text and 14 for the symbol, the symbol starts 2 units higher.
    canvas->TextOut(column * charWidth_ + xOrigin_, LastTextY + ascent - canvas->TextAscent(), "\xB6");
    canvas->SetFont(fonts.normal);
}

// Sets the geometry anew on every pass, because screen and printer share these fields and a print
// run would otherwise leave its pitch and margins to the next paint. The listing methods depend on
// these values and must not run before them.
void TSolutionView::DisplaySolution(int widthChars)
{
    ColoursOn = (!printing || Preferences.PrintInColor()) && !shiftHeld;
    // Sizes are written for 96 units to the inch; a printer with 600 gives a scale of 6.25.
    Scale = printing ? static_cast<real>(PrintMetrics.PixelsPerInch) / 96 : 1;
    leftColumn_ = printing ? 0 : 2;
    xOrigin_ = printing ? PrintMetrics.LeftMargin : 0;
    LinePitch = printing ? PrintMetrics.LineHeight : DefaultLineHeight + 2;
    hitHeight_ = printing ? LinePitch - 2 : DefaultLineHeight + 2;
    charWidth_ = printing ? std::max(1, PrintMetrics.AvgCharWidth) : DefaultCharWidth;
    // ListUnitVariables sets this when Eligible holds back an array element, and the note about
    // the Arrays window below depends on it.
    arraysLeft = false;
    if (canvas)
        canvas->SetFont(fonts.normal);

    // Nothing calculated for the problem as it stands: the window lists no
    // values (they would be guesses or another problem's) and says why.
    if (Results.kind == ResultsKind::None) {
        AdvanceLines(1);
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 3, kNoResultsText);
        // The counter is the index of the last row, starting at 0, so one of the two added lines
        // makes it a count and the other leaves a blank line at the bottom.
        verticalRange = std::max(0, LinePitch * (lineCounter + 2));
        horizontalRange = 0;
        return;
    }

    // A solution whose equations were edited since (in this session, before
    // the document was saved, or after it was opened): whose solution it is
    // stands above it.
    if (const std::string notice = StoredResultsNotice(); !notice.empty()) {
        AdvanceLines(1);
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 3, notice);
    }
    // The unit settings line.
    if (UnitSettingsUsed || (ComplexModeOn() && !Copying)) {
        AdvanceLines(1);
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 2, UnitSettingsText());
    }
    // The title of a minimisation or maximisation.
    if (MinMaxResults.done && MainModule) {
        AdvanceLines(1);
        std::string title = MinMaxResults.maximized ? "Maximization of " : "Minimization of ";
        if (const TVariableRec* v = MainModule->Variable(MinMaxResults.variable))
            title += v->name;
        title += "(";
        for (std::int32_t n : MinMaxResults.independents)
            if (const TVariableRec* v = MainModule->Variable(n))
                title += v->name + ",";
        // Each name was added with a comma behind it, so the last comma becomes the bracket:
        // "Cost(x,y," turns into "Cost(x,y)".
        title.back() = ')';
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 4, title);
    }

    const bool localValues = Preferences.ShowRoutineValues();
    // On the screen this flag means that the one unit to show has been dealt with, which is so
    // from the start when routine values are off. In print it stays false, so routines, Modules
    // and the main program all follow one another.
    UnitListed = printing ? false : !localValues;
    SelectedTab = "Main";
    if (localValues && !UncertaintyResults.shown) {
        // No caption chosen yet counts as the Main tab.
        if (!printing)
            SelectedTab = tabCaption.empty() ? std::string("Main") : tabCaption;
        ListLocalVariables(widthChars);
        if (!UnitListed) {
            for (std::size_t k = 1; k < ModuleList.size() && RunGoesOn(); ++k) {
                TModuleRec* m = ModuleList[k];
                if (!m || !ModuleListed(*m))
                    continue;
                if (!printing && m->name != SelectedTab)
                    continue;
                if (m->inlineCallMark && MainModule) {
                    // The variables of an inline Module lie in the main program under names with
                    // an instance number, so MainModule is searched once per instance. The first
                    // instance with nothing to list ends the loop.
                    for (int instance = 1; instance <= 32766; ++instance) {
                        if (!ListUnitVariables(*MainModule, widthChars, m, instance))
                            break;
                        AdvanceLines(1);
                    }
                } else {
                    ListUnitVariables(*m, widthChars, nullptr, 0);
                    AdvanceLines(1);
                }
                if (!printing)
                    UnitListed = true;
            }
        }
    }

    if (MainModule && (SelectedTab == "Main" || !localValues || printing)) {
        ListUnitVariables(*MainModule, widthChars, nullptr, 0);
        if (!printing && !Copying) {
            AdvanceLines(2);
            // A solution stored with the document was calculated before it
            // was opened: the time of no calculation here is its time.
            if (OktoPrint() && !Results.stored)
                WriteStr(leftColumn_, lineCounter, 0, 0, 4,
                         "Calculation time = " + CalculationTimeText(CalculationEndTick - CalculationStartTick));
            if (arraysLeft) {
                AdvanceLines(2);
                if (OktoPrint())
                    WriteStr(leftColumn_, lineCounter, 0, 0, 3, "Array variables are in the Arrays window");
                AdvanceLines(1);
            }
        }
    }

    verticalRange = std::max(0, LinePitch * (lineCounter + 2));
    // The column figures are those left by the listing method that ran last; 25 units are added as
    // a margin on the right.
    horizontalRange = columnWidth_ * columnCount_ * charWidth_ + 25;
}

// Lists the local variables of routines: all of them in print, on the screen only the first whose
// name is the selected tab. UnitListed then tells DisplaySolution not to look for a Module of that
// name.
void TSolutionView::ListLocalVariables(int widthChars)
{
    for (std::int32_t s = 1; s <= kMaxFunctions && RunGoesOn(); ++s) {
        TFunctionRec* f = FunctionTable[static_cast<std::size_t>(s)];
        if (!f || !RoutineHasLocals(*f))
            continue;
        if (!printing && f->name != SelectedTab)
            continue;
        if (!printing && UnitListed)
            continue;
        // Used only to measure. The loop below draws name and value separately, so a change to the
        // text there must be made here too, or the columns no longer fit.
        auto localText = [](const TLocalVarRec& l) {
            if (l.isString)
                return l.name + " = '" + GetStringValue(static_cast<std::int64_t>(l.value)) + "'";
            return l.name + " = " + FormatValueText({nfAutomatic, 3, 0}, l.value);
        };
        int measured = 0;
        for (TLocalVarRec* l = f->locals; l; l = l->next)
            measured = std::max(measured, GetNameDisplayWidth(localText(*l)));
        columnWidth_ = std::max(1, (measured + Round(10 * Scale) * DefaultCharWidth / charWidth_) / std::max(1, DefaultCharWidth));
        columnCount_ = widthChars / columnWidth_;
        int pitch = 1;
        // Room for less than one column still gives one; its items then start at the left edge,
        // since the counter never gets past 0.
        if (columnCount_ < 1)
            columnCount_ = 1;
        else
            pitch = widthChars / columnCount_;
        AdvanceLines(1);
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 6,
                     "Local variables in " + std::string(f->outputCount > 0 ? "PROCEDURE " : "FUNCTION ") + f->name);
        AdvanceLines(1);
        int counter = 0;
        for (TLocalVarRec* l = f->locals; l && RunGoesOn(); l = l->next) {
            // The line is broken before an item that no longer fits, not after the last one of a
            // row, so a row that is exactly full leaves no empty line behind it.
            if (counter == columnCount_) {
                counter = 0;
                AdvanceLines(1);
            }
            if (OktoPrint()) {
                const int column = counter * pitch + leftColumn_;
                const int after = DrawVariableName(column, lineCounter, l->name, 0, 0, 1);
                std::string value = l->isString ? "'" + GetStringValue(static_cast<std::int64_t>(l->value)) + "'"
                                                : FormatValueText({nfAutomatic, 3, 0}, l->value);
                WriteStr(after, lineCounter, 0, 0, 1, "=" + value);
            }
            ++counter;
        }
        AdvanceLines(1);
        if (!printing)
            UnitListed = true;
    }
}

// In complex mode a pair is listed once, under its common name, so "Z_r" loses its last two
// characters and reads "Z". The suffix stays on a numeric variable without a partner, where it is
// simply part of the name.
std::string TSolutionView::ItemName(const TModuleRec& unit, const TVariableRec& v) const
{
    std::string name = MakeQualifiedDisplayName(v.name);
    if (ComplexModeOn()) {
        const TVariableRec* companion = unit.Variable(v.partner);
        const bool partSuffix = name.size() >= 2 && name[name.size() - 2] == '_' &&
                                (name.back() == 'r' || name.back() == 'R' || name.back() == 'i' || name.back() == 'I');
        if (partSuffix && (v.stringVariable || (v.realPart == 0 && companion)))
            name.resize(name.size() - 2);
    }
    return name;
}

// The order of the tests matters: a string variable's number is only a key to its text, and a
// complex pair needs both records, so both are handled before the plain number and its test for no
// value.
std::string TSolutionView::ItemValueText(const TModuleRec& unit, const TVariableRec& v) const
{
    std::string value;
    if (v.stringVariable) {
        value = "'" + GetStringValue(static_cast<std::int64_t>(v.value)) + "'";
    } else if (ComplexModeOn() && v.realPart == 0 && unit.Variable(v.partner)) {
        const TVariableRec& im = *unit.Variable(v.partner);
        // The thousands of the display style hold the complex form: 2006 gives 2. The absolute
        // value is needed because selection makes the style negative.
        value = ComplexValueText(v.value, v.Format(), im.value, im.Format(), std::abs(v.displayStyle) / 1000);
    } else if (IsNotSet(v.value)) {
        // No value: the calculation did not reach the variable.
        return "(not computed)";
    } else {
        value = FormatValueText(v.Format(), v.value);
    }
    if (UncertaintyResults.shown && !v.stringVariable && !IsNotSet(v.uncertainty)) {
        // A relative uncertainty is turned into an absolute one for display: 0.05 of 200 is shown
        // as 10.
        const real u = v.uncertaintyRelative ? v.uncertainty * v.value : real(v.uncertainty);
        value += "\xB1" + FormatValueText(v.Format(), u);
    }
    return value;
}

// Decides whether a variable belongs in the listing being made. The output arrayElement becomes
// true only when the Arrays window is the reason for leaving it out, and UncertaintyIndex is
// changed on the way while uncertainty results are shown.
bool TSolutionView::Eligible(const TModuleRec& unit, const TVariableRec& v, TModuleRec* instanceModule, int instance,
                             bool& arrayElement)
{
    arrayElement = false;
    // Names beginning with "@" belong to a Module instance and pass only while that very instance
    // is listed; other names pass only in an ordinary listing. This keeps instance variables out
    // of the main program's own list.
    if (!v.name.empty() && v.name[0] == '@') {
        std::int32_t module = 0, number = 0;
        if (!instanceModule || !ParseInstanceName(v.name, module, number) || module != instanceModule->moduleNumber ||
            number != instance)
            return false;
    } else if (instanceModule) {
        return false;
    }
    if (UncertaintyResults.shown && IsMainProgram(unit)) {
        // The index counts from 1; 0 means that the variable is not a measured one. In this mode
        // only the measured variables and the calculated one are listed.
        UncertaintyIndex = 0;
        bool found = false;
        for (std::size_t k = 0; k < UncertaintyResults.measured.size(); ++k)
            if (unit.Variable(UncertaintyResults.measured[k]) == &v) {
                UncertaintyIndex = static_cast<std::int32_t>(k) + 1;
                found = true;
            }
        if (!found && unit.Variable(UncertaintyResults.calculated) != &v)
            return false;
    }
    if (v.displayStyle == 0 || HighlightOf(v.displayStyle) == 0)
        return false;
    // In complex mode the imaginary part of a pair is shown with its real part.
    if (ComplexModeOn() && v.realPart == 1 && unit.Variable(v.partner))
        return false;
    // This test comes last, so that the note about the Arrays window appears only for elements
    // that would otherwise have been listed here.
    if (IsMainProgram(unit) && !UncertaintyResults.shown && Preferences.ArraysWindow() && IsArrayElement(v)) {
        arrayElement = true;
        return false;
    }
    return true;
}

// Works in two passes, since the column width depends on the widest item. It returns false, before
// moving down a line, when nothing is eligible; DisplaySolution uses that result to find the end
// of a Module's instances.
bool TSolutionView::ListUnitVariables(TModuleRec& unit, int widthChars, TModuleRec* instanceModule, int instance)
{
    // Measuring pass.
    std::vector<std::int16_t> eligible;
    int measured = 0;
    for (std::int16_t n : unit.firstUseList) {
        TVariableRec* v = unit.Variable(n);
        if (!v)
            continue;
        bool arrayElement = false;
        if (!Eligible(unit, *v, instanceModule, instance, arrayElement)) {
            if (arrayElement)
                arraysLeft = true;
            continue;
        }
        eligible.push_back(n);
        // Must hold the same parts that DrawItem draws, or the items would run into the next
        // column.
        std::string line = ItemName(unit, *v) + " = " + ItemValueText(unit, *v) + " ";
        if (!v->stringVariable && !v->units.empty())
            line += "[" + v->units + "]";
        measured = std::max(measured, GetNameDisplayWidth(line));
    }
    if (eligible.empty())
        return false;

    // Columns.
    columnWidth_ = std::max(1, (measured + Round(10 * Scale) * DefaultCharWidth / charWidth_) / std::max(1, DefaultCharWidth));
    // Example for the screen with characters 8 wide: a widest item of 150 gives (150 + 10) / 8 =
    // 20 characters, so a window of 90 characters holds 4 columns. The pitch of 90 / 4 = 22 then
    // spreads the spare room between them.
    columnCount_ = widthChars / columnWidth_;
    int pitch = 1;
    if (columnCount_ < 1)
        columnCount_ = 1;
    else
        pitch = widthChars / columnCount_;
    if (UncertaintyResults.shown)
        columnCount_ = 1;

    // Header.
    AdvanceLines(1);
    std::string header;
    if (instanceModule) {
        header = "Variables in Module " + instanceModule->name + "\\" + std::to_string(instance);
    } else if (!IsMainProgram(unit)) {
        header = "Variables in Module " + unit.name;
    } else if (ModuleList.size() > 1) {
        header = "Variables in MAIN program";
    }
    if (!header.empty()) {
        header = header.substr(0, 50);
        // Stepping on by 2 passes over the two dots just inserted.
        for (std::size_t p = 0; (p = header.find('\xFF', p)) != std::string::npos; p += 2)
            header.replace(p, 1, "..");
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 6, header);
        AdvanceLines(1);
    }

    // Drawing pass.
    int counter = 0;
    for (std::int16_t n : eligible) {
        if (!RunGoesOn())
            break;
        TVariableRec* v = unit.Variable(n);
        // Emptied before the visibility test, so that a variable scrolled out of sight keeps no
        // rectangle from an earlier paint and cannot be hit there.
        v->solutionRect = {};
        if (counter == columnCount_) {
            counter = 0;
            AdvanceLines(1);
        }
        if (OktoPrint())
            DrawItem(unit, n, *v, counter * pitch + leftColumn_, measured);
        ++counter;
    }
    return true;
}

// Draws a name with subscripts, superscripts and accents and returns the first free column after
// it, at least one further on. The name is first brought to a form in which an underscore
// introduces every special part, and the loop then works from one underscore to the next.
int TSolutionView::DrawVariableName(int column, int row, const std::string& rawName, int foreground, int background,
                                    int style)
{
    std::string name = rawName;
    if (!name.empty() && name.back() == ']') {
        // An array index is drawn as a subscript: "T[3]" becomes "T_3".
        name.pop_back();
        if (const std::size_t bracket = name.find('['); bracket != std::string::npos)
            name[bracket] = '_';
    }
    bool greek = false;
    FormatVariableName(name, kMaxNameLength, greek);
    auto replaceAll = [&name](const std::string& from, const std::string& to) {
        for (std::size_t p = 0; (p = name.find(from, p)) != std::string::npos; p += to.size())
            name.replace(p, from.size(), to);
    };
    // The other notations are rewritten as an underscore and a code character: "_" for an overbar,
    // "^" for a hat, "." for a dot and 0x0E for a superscript. The loop below has to know these
    // codes only.
    replaceAll("\\_", "__");
    replaceAll("\\^", "_^");
    replaceAll("\\.", "_.");
    replaceAll("|", std::string("_") + '\x0E');

    const std::size_t underscore = name.find('_');
    // Without subscripts the rewritten name is drawn in one piece through WriteStr.
    if (underscore == std::string::npos || !Preferences.Subscripts() || !canvas) {
        WriteStr(column, row, foreground, background, greek ? 5 : style, name);
        return column + std::max(1, CeilDiv(static_cast<int>(LastTextWidth), charWidth_));
    }

    const int startX = column * charWidth_ + xOrigin_;
    const int baseY = row * LinePitch + TopOffset;
    RGBColor color = kBlack;
    if (ColoursOn && foreground > 0)
        color = ForegroundCodeColor(foreground);
    // From here the position runs in drawing units, not in character cells, so that the parts join
    // without gaps.
    int x = startX;
    auto put = [&](const CanvasFont& font, int y, const std::string& text) {
        canvas->SetFont(font);
        canvas->SetTextColor(color);
        canvas->SetTextBackground(false, kWhite);
        canvas->TextOut(x, y, text);
        const int w = canvas->TextWidth(text);
        x += w;
        return w;
    };
    const std::string base = name.substr(0, underscore);
    const CanvasFont& baseFont = greek ? fonts.smallSymbol : FontForStyle(style);
    put(baseFont, baseY, base);
    // Accents are centred on or drawn across the base alone, so its end is kept before any
    // subscript moves x on.
    const int baseEnd = x;
    std::size_t p = underscore;
    bool firstSubscript = true;
    while (p < name.size()) {
        // name[p] is "_".
        const char code = p + 1 < name.size() ? name[p + 1] : '\0';
        // Takes the text up to the next underscore and moves p there itself, or to the end of the
        // name, which ends the loop.
        auto partUntilNext = [&](std::size_t from) {
            const std::size_t next = name.find('_', from);
            const std::string part = name.substr(from, next == std::string::npos ? std::string::npos : next - from);
            p = next == std::string::npos ? name.size() : next;
            return part;
        };
        if (code == '_') {
            DrawNameOverbar(*canvas, base, startX, Scale, baseEnd - startX, baseY, color);
            p += 2;
        } else if (code == '^') {
            // A base of three or more characters gets no hat, but the code is still passed over so
            // that it is not drawn as text.
            if (base.size() < 3)
                DrawNameHat(*canvas, base, startX, Scale, baseEnd - startX, baseY, color);
            p += 2;
        } else if (code == '.') {
            // Centred over the base name and clear above its letters: above
            // the capitals' height, or the small letters' where the name has
            // no tall letter.
            const int r = std::max(1, Round(Scale));
            const int cx = (startX + baseEnd) / 2;
            const bool tall = std::any_of(base.begin(), base.end(), [](char ch) {
                return !std::islower(static_cast<unsigned char>(ch)) || std::strchr("bdfhiklt", ch) != nullptr;
            });
            canvas->SetFont(baseFont);
            const int h = canvas->TextHeight(base);
            const int top = baseY + (tall ? h * 17 / 100 : h * 35 / 100);
            // Within its own line: the rows' boxes (their hit rectangles)
            // begin 2 units above the text, and a dot over a tall capital
            // would otherwise reach into the line above, under its text.
            const int lineTop = baseY - Round(2 * Scale);
            // With scale 1, a text height of 20 and baseY 100, a tall letter gives top 103 and a
            // centre at 99, which is also the limit for the line. Small letters give top 107 and a
            // centre at 103.
            const int cy = std::max(top - 2 * r - 2 * std::max(1, Round(Scale)), lineTop + r);
            canvas->Ellipse({cx - r, cy - r, cx + r + 1, cy + r + 1}, kBlack, kBlack);
            p += 2;
        } else if (code == '@') {
            put(FontForStyle(style), baseY, partUntilNext(p + 2));
        } else if (code == '\x0E') {
            put(fonts.small, baseY - LinePitch / 3, partUntilNext(p + 2));
        } else {
            std::string part = partUntilNext(p + 1);
            const bool symbolPart = !part.empty() && static_cast<unsigned char>(part[0]) == 165;
            // Further subscripts are set off by a comma: "T_1_2" shows 1,2 below the T.
            if (!firstSubscript)
                put(fonts.small, baseY + LinePitch / 3, ",");
            // Only a Symbol-font character (the infinity sign) takes the Symbol
            // font: a Greek base name keeps its subscript in Latin letters.
            put(symbolPart ? fonts.smallSymbol : fonts.small, baseY + LinePitch / 3, part);
            firstSubscript = false;
        }
    }
    canvas->SetFont(fonts.normal);
    LastTextWidth = static_cast<std::uint32_t>(x - startX);
    return column + std::max(1, CeilDiv(x - startX, charWidth_));
}

// Draws the units character by character, moving them up after "^" or "**" and down after the
// first underscore. In "[m^2/s]" the 2 is raised and the slash returns to the baseline. It needs a
// canvas and does not test for one.
int TSolutionView::DrawUnitsText(int column, int row, const std::string& units)
{
    std::string text = units;
    for (std::size_t p = 0; (p = text.find("**", p)) != std::string::npos;)
        text.replace(p, 2, "^");
    const int startX = column * charWidth_ + xOrigin_;
    const int baseY = row * LinePitch + TopOffset;
    int x = startX;
    int shift = 0;
    bool lowered = false;
    bool loweredOnce = false;
    canvas->SetFont(fonts.normal);
    canvas->SetTextColor(ColoursOn ? kBlue : kBlack);
    canvas->SetTextBackground(false, kWhite);
    for (char c : text) {
        if (c == '^') {
            shift = -Round(2 * Scale);
            continue;
        }
        if (c == '_') {
            // Only the first underscore lowers the text. A later one reads as a comma while the
            // text is still lowered, and is drawn as it stands elsewhere.
            if (!loweredOnce) {
                loweredOnce = true;
                lowered = true;
                shift = Round(6 * Scale);
                continue;
            }
            if (lowered)
                c = ',';
        }
        if (c == ' ' || c == ']' || c == '*' || c == '/' || c == '\\' || c == '-') {
            shift = 0;
            lowered = false;
        }
        const std::string one(1, c);
        canvas->TextOut(x, baseY + shift, one);
        x += canvas->TextWidth(one);
    }
    LastTextWidth = static_cast<std::uint32_t>(x - startX);
    return column + CeilDiv(x - startX, charWidth_);
}

// Draws one item, records its rectangle and then adds the background, underline, box or selection.
// The rectangle is known only after the text has been drawn, which fixes the order of the steps.
void TSolutionView::DrawItem(TModuleRec& unit, std::int32_t number, TVariableRec& v, int column, int measured)
{
    if (SelectAllPending) {
        v.displayStyle = static_cast<std::int16_t>(-std::abs(v.displayStyle));
        LastSelectedVariable = number;
        LastSelectedUnit = unit.moduleNumber;
    }
    int complexForm = 0, foreground = 0, background = 0, highlight = 0;
    UnpackDisplayStyleCode(std::abs(v.displayStyle), complexForm, foreground, background, highlight);
    const int style = highlight == hlBold ? 6 : 1;
    const int row = lineCounter;

    // The measured variable's place in the analysis (the measuring pass left
    // the index of the last variable it measured, not of this one).
    std::size_t measuredPlace = 0;
    if (UncertaintyResults.shown && IsMainProgram(unit))
        for (std::size_t k = 0; k < UncertaintyResults.measured.size(); ++k)
            if (unit.Variable(UncertaintyResults.measured[k]) == &v)
                measuredPlace = k + 1;
    int lastColumn = column;
    // Kept as a function because it runs a second time when a background is filled in over the
    // first drawing.
    auto drawTexts = [&] {
        int c = DrawVariableName(column, row, ItemName(unit, v), foreground, background, style);
        lastColumn = c;
        std::string value = " = " + ItemValueText(unit, v) + " ";
        const std::size_t angle = ComplexModeOn() && complexForm > 0 ? value.find(kAngleSign) : std::string::npos;
        if (angle != std::string::npos) {
            WriteStr(c, row, foreground, background, style, value.substr(0, angle));
            c += CeilDiv(static_cast<int>(LastTextWidth), charWidth_);
            WriteStr(c, row, foreground, background, 5, "\xD0");
            c += std::max(1, CeilDiv(static_cast<int>(LastTextWidth), charWidth_));
            value = value.substr(angle + 1);
        }
        // The column where the last text of the item begins; together with LastTextWidth it gives
        // the right edge of the rectangle.
        lastColumn = c;
        WriteStr(c, row, foreground, background, style, value);
        if (!v.stringVariable && !v.units.empty()) {
            c += CeilDiv(static_cast<int>(LastTextWidth), charWidth_);
            lastColumn = c;
            std::string units = v.units.substr(0, kMaxNameLength);
            units = ResolveStringVariableText(units);
            const std::string bracketed = "[" + units + "]";
            if (Preferences.Subscripts())
                DrawUnitsText(c, row, bracketed);
            else
                WriteStr(c, row, 0, 0, 3, bracketed);
        }
        if (UncertaintyResults.shown && measuredPlace > 0 && MainModule) {
            const std::size_t k = measuredPlace - 1;
            const TVariableRec* calculated = MainModule->Variable(UncertaintyResults.calculated);
            // The derivative starts 5 cells beyond the widest item, so that the derivatives stand
            // in one column below each other.
            int c2 = CeilDiv(measured, DefaultCharWidth) + 5 + column;
            PartialSign(c2, row);
            c2 += CeilDiv(static_cast<int>(LastTextWidth), charWidth_);
            WriteStr(c2, row, 0, 0, 1, (calculated ? calculated->name : std::string()) + "/");
            c2 += CeilDiv(static_cast<int>(LastTextWidth), charWidth_);
            PartialSign(c2, row);
            c2 += CeilDiv(static_cast<int>(LastTextWidth), charWidth_);
            const real partial = k < UncertaintyResults.partials.size() ? UncertaintyResults.partials[k] : NotSetValue;
            WriteStr(c2, row, 0, 0, 1, v.name + " = " + FormatValueText(v.Format(), partial) + " ");
        }
    };
    drawTexts();

    CanvasRect rect;
    rect.left = column * charWidth_ + xOrigin_ - 3;
    // The left edge lies 3 units before the text, so adding 6 leaves 3 behind it. With cells of 8,
    // column 2, last column 10 and a last width of 30, the text ends at 110 and the rectangle runs
    // from 13 to 113.
    rect.right = rect.left + static_cast<int>(LastTextWidth) + (lastColumn - column) * charWidth_ + 6;
    rect.top = row * LinePitch + TopOffset - Round(2 * Scale);
    rect.bottom = rect.top + hitHeight_;
    v.solutionRect = {rect.left, rect.top, rect.right, rect.bottom};

    if (background > 0 && ColoursOn) {
        canvas->FillRect(rect, BackgroundCodeColor(background));
        drawTexts();
    }
    if (highlight == hlUnderline)
        canvas->Line(rect.left, rect.bottom - 2, rect.right, rect.bottom - 2, kBlack, 1);
    else if (highlight == hlBox)
        canvas->FrameRect(rect, kBlack);
    // Selection is a matter of the screen only; prints and copies show the item without inversion.
    if (!printing && !Copying && v.displayStyle < 0)
        canvas->InvertRect(rect);
}

// Builds the text from the records, not from what was drawn, so scrolling has no effect on it.
// Lines read like "T=300 [K]"; the two parts of a complex pair come out as separate lines.
std::string TSolutionView::CopyText() const
{
    std::string text;
    TModuleRec* unit = CurrentModule ? CurrentModule : MainModule;
    if (!unit)
        return text;
    const bool keepArrays = UncertaintyResults.shown || !Preferences.ArraysWindow();
    for (std::int16_t n : unit->firstUseList) {
        const TVariableRec* v = unit->Variable(n);
        if (!v || HighlightOf(v->displayStyle) == 0 || (!keepArrays && IsArrayElement(*v)))
            continue;
        const std::string value = v->stringVariable ? GetStringValue(static_cast<std::int64_t>(v->value))
                                                    : FormatValueText(v->Format(), v->value);
        text += MakeQualifiedDisplayName(v->name) + "=" + value + " " + (v->units.empty() ? "" : "[" + v->units + "]") +
                "\r\n";
    }
    if (Preferences.ShowRoutineValues()) {
        for (std::int32_t s = 1; s <= kMaxFunctions; ++s) {
            const TFunctionRec* f = FunctionTable[static_cast<std::size_t>(s)];
            if (!f || f->fromLibrary || !f->locals)
                continue;
            text += "Local variables in " + std::string(f->outputCount > 0 ? "PROCEDURE " : "FUNCTION ") + f->name +
                    "\r\n";
            for (const TLocalVarRec* l = f->locals; l; l = l->next) {
                // Local numbers are copied in exponential format, unlike the automatic format of
                // the listing.
                const std::string value = l->isString ? "'" + GetStringValue(static_cast<std::int64_t>(l->value)) + "'"
                                                      : FormatNumberText({nfExponential, 3, 0}, l->value);
                text += l->name + "=" + value + "\r\n";
            }
        }
    }
    return text;
}

// Writes the main program's variables only, whatever unit is current. On failure it returns false
// with the reason in error, which is left alone on success.
bool TSolutionView::SaveSolution(const std::string& path, bool append, std::string& error) const
{
    std::string text;
    if (MainModule) {
        const bool keepArrays = UncertaintyResults.shown || !Preferences.ArraysWindow();
        for (std::int16_t n : MainModule->firstUseList) {
            const TVariableRec* v = MainModule->Variable(n);
            if (!v || (!keepArrays && IsArrayElement(*v)))
                continue;
            // While a macro runs, variables hidden from the window are written as well.
            if (HighlightOf(v->displayStyle) == 0 && !MacroRunning && !MacroWindowPlaying)
                continue;
            const std::string value = v->stringVariable ? GetStringValue(static_cast<std::int64_t>(v->value))
                                                        : FormatValueText(v->Format(), v->value);
            text += MakeQualifiedDisplayName(v->name) + "=" + value + " " +
                    (v->units.empty() ? "" : "[" + v->units + "]") + "\r\n";
        }
    }
    text += "\r\n";

    // UTF-8 for the programs that read it, with the line ends of the file
    // it replaces or extends. The old file is read by the walk and link rule
    // of the save that follows: a file that cannot be read so is not added to.
    ExistingTextFile old;
    FileError unread;
    // A failed read matters only when adding to the file. When replacing it the old contents are
    // not needed, and the save goes ahead.
    if (!ReadExistingTextFile(path, old, unread) && append) {
        error = FileErrorText(path, unread, true);
        return false;
    }
    const std::string written = TextFileBytes(old, text, append);
    FileError failure;
    if (!SaveFileAtomically(path, reinterpret_cast<const std::uint8_t*>(written.data()), written.size(), failure)) {
        error = FileErrorText(path, failure, true);
        return false;
    }
    return true;
}

// Finds the variable by the rectangles the last drawing left, so x and y must be in drawing
// coordinates. The outputs unit and number are set only on a hit. The right and bottom edges do
// not count as inside, and an empty rectangle never matches.
TVariableRec* TSolutionView::HitVariable(int x, int y, std::int32_t& unit, std::int32_t& number) const
{
    auto search = [&](TModuleRec* m) -> TVariableRec* {
        if (!m)
            return nullptr;
        for (std::int16_t n : m->firstUseList) {
            TVariableRec* v = m->Variable(n);
            if (!v)
                continue;
            const TLongRect& r = v->solutionRect;
            if (r.right > r.left && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                unit = m->moduleNumber;
                number = n;
                return v;
            }
        }
        return nullptr;
    };
    if (Preferences.ShowRoutineValues() && !UncertaintyResults.shown)
        for (std::size_t k = 1; k < ModuleList.size(); ++k)
            if (TVariableRec* v = search(ModuleList[k]))
                return v;
    return search(MainModule);
}

void TSolutionView::ToggleSelectionAt(int x, int y)
{
    // The point is kept even when it hits nothing, because VariableForFormat looks there again.
    ClickX = x;
    ClickY = y;
    std::int32_t unit = 0, number = 0;
    TVariableRec* v = HitVariable(x, y, unit, number);
    if (!v) {
        Unselect();
        return;
    }
    // The sign alone carries the selection and the size keeps the style. Eligible lists no
    // variable with style 0, which could not hold a sign.
    v->displayStyle = static_cast<std::int16_t>(-v->displayStyle);
    if (v->displayStyle < 0) {
        LastSelectedVariable = number;
        LastSelectedUnit = unit;
    } else if (LastSelectedVariable == number && LastSelectedUnit == unit) {
        LastSelectedVariable = 0;
        LastSelectedUnit = 0;
    }
}

// Prefers the variable at the last click and falls back to the one selected last; 0 means none.
// Though the method is const, it marks the clicked variable as selected.
std::int32_t TSolutionView::VariableForFormat(std::int32_t& unit) const
{
    std::int32_t number = 0;
    if (TVariableRec* v = HitVariable(ClickX, ClickY, unit, number)) {
        v->displayStyle = static_cast<std::int16_t>(-std::abs(v->displayStyle));
        return number;
    }
    unit = LastSelectedUnit;
    return LastSelectedVariable;
}

// The variable selected last counts only if it is still selected; otherwise the first selected one
// in order of first use is taken. With a result of 0 the output unit is not set.
std::int32_t TSolutionView::VariableForEnter(std::int32_t& unit) const
{
    if (LastSelectedVariable > 0 && static_cast<std::size_t>(LastSelectedUnit) < ModuleList.size()) {
        const TModuleRec* last = ModuleList[static_cast<std::size_t>(LastSelectedUnit)];
        if (const TVariableRec* v = last ? last->Variable(LastSelectedVariable) : nullptr; v && v->displayStyle < 0) {
            unit = LastSelectedUnit;
            return LastSelectedVariable;
        }
    }
    if (TModuleRec* m = CurrentModule ? CurrentModule : MainModule)
        for (std::int16_t n : m->firstUseList)
            if (const TVariableRec* v = m->Variable(n); v && v->displayStyle < 0) {
                unit = m->moduleNumber;
                return n;
            }
    return 0;
}

void TSolutionView::Unselect()
{
    for (TModuleRec* m : ModuleList) {
        if (!m)
            continue;
        // Goes through all variables by number, from 1, and not through the first-use list, so
        // that marks on variables not listed are cleared too.
        for (int n = 1; n <= m->variableCount; ++n)
            if (TVariableRec* v = m->Variable(n))
                v->displayStyle = static_cast<std::int16_t>(std::abs(v->displayStyle));
    }
    LastSelectedVariable = 0;
    LastSelectedUnit = 0;
}

void TSolutionView::SelectAll()
{
    Unselect();
    // Nothing is marked here: the next Paint does it as DrawItem draws the items. Old marks are
    // cleared first.
    SelectAllPending = true;
}

// Swaps the stored style and format with the current ones, so that a second call brings the change
// back. Entries whose unit or variable is gone are passed over.
void TSolutionView::doUndo()
{
    for (FormatUndoEntry& entry : FormatUndoList) {
        TModuleRec* unit = ModuleNumbered(entry.unit);
        TVariableRec* v = unit ? unit->Variable(entry.variable) : nullptr;
        if (!v)
            continue;
        const std::int16_t code = v->displayStyle;
        const NumberFormat format = v->Format();
        v->displayStyle = entry.code;
        v->displayKind = entry.format.kind;
        v->digits = entry.format.digits;
        entry.code = code;
        entry.format = format;
    }
}

void TSolutionView::ForgetRecords(bool wholeProblem)
{
    // Entries name variables by unit and number. Once the variables themselves are freed, the same
    // numbers could mean others in the next problem, so the list must go; while only equations are
    // freed it stays valid.
    if (wholeProblem)
        FormatUndoList.clear();
}

void TSolutionView::ResetDisplay()
{
    scrollX = 0;
    scrollY = 0;
    LinePitch = DefaultLineHeight + 2;
}

} // namespace kav
