#include "windows/residual_view.h"

#include "shell/print_engine.h"

#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_services.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/results_record.h"
#include "solver/solver_state.h"
#include "tables/table_services.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kav {

namespace {

constexpr NumberFormat kWindowFormat{nfExponential, 3, 0};
constexpr NumberFormat kCopyFormat{nfExponential, 4, 0};

bool ModuleResidualsListed(const TModuleRec& m)
{
    return !m.fromLibrary && !m.inlineCallMark && (m.calledMark || m.hasEquations) && m.equationList;
}

// The relative (or absolute) residual's text: its absolute value, or "*****".
std::string ResidualText(real value, NumberFormat format, bool keepSign)
{
    real x = value;
    if (IsNotSet(value) || !CheckFiniteValue(x))
        return "*****";
    return FormatValueText(format, keepSign ? value : (value < 0 ? -value : value));
}

bool ResidualNegative(real value)
{
    real x = value;
    return !IsNotSet(value) && CheckFiniteValue(x) && value < 0;
}

// The raw residual as last computed. A compile clears the stored one of each
// equation not solved directly, but leaves its relative residual, which the
// raw one is the residual scale times (the relative residual is the raw one
// where the scale is no more than 1E-30): the two columns show one solve.
real RawResidual(const TEquationRec& e)
{
    real raw = e.residual, relative = e.relativeResidual;
    if (!IsNotSet(raw) || IsNotSet(relative) || !CheckFiniteValue(relative))
        return raw;
    const real scale = e.residualScale;
    return std::fabs(scale) > 1E-30L ? relative * scale : relative;
}

// The statement's text from the Equations window for a CALL statement.
std::string CallStatementText(const TEquationRec& e)
{
    platform::EquationEditor* editor = platform::Current().editor;
    if (!editor)
        return e.text;
    const std::string text = editor->Text();
    if (e.start < 0 || static_cast<std::size_t>(e.start) > text.size())
        return e.text;
    std::size_t lineStart = text.rfind('\n', e.start > 0 ? static_cast<std::size_t>(e.start) - 1 : 0);
    lineStart = (lineStart == std::string::npos || e.start == 0) ? 0 : lineStart + 1;
    std::size_t lineEnd = text.find_first_of("\r\n", static_cast<std::size_t>(e.start));
    if (lineEnd == std::string::npos)
        lineEnd = text.size();
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    if (Preferences.WrapLongLines())
        return line;
    const std::size_t call = UpperCase(line).find("CALL");
    if (call == std::string::npos)
        return line;
    const std::size_t from = call > 0 ? call - 1 : 0;
    const std::size_t semicolon = line.find(';', from);
    return line.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from);
}

// Wraps each whole-name occurrence of name in the text in markers, spelled as spelling.
void MarkVariableName(std::string& text, const std::string& name, const std::string& spelling, char marker)
{
    if (name.empty())
        return;
    const std::string upperName = UpperCase(name);
    std::size_t from = 0;
    for (;;) {
        const std::string upperText = UpperCase(text);
        const std::size_t p = upperText.find(upperName, from);
        if (p == std::string::npos)
            return;
        if (IsWholeNameAt(upperName, upperText, static_cast<int>(p) + 1, DelimiterChars)) {
            const std::string wrapped = std::string(1, marker) + spelling + marker;
            text.replace(p, name.size(), wrapped);
            from = p + wrapped.size();
        } else {
            from = p + 1;
        }
    }
}

std::string StripLeadingTildes(std::string text)
{
    const std::size_t first = text.find_first_not_of('~');
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

std::string ResidualSummaryText(const TModuleRec& unit)
{
    int n = 0;
    bool single = false;
    for (HEquation e = unit.equationList; e; e = e->next) {
        ++n;
        if (e->blockNumber <= 0)
            single = true;
    }
    const int blocks = unit.BlockCount + (single ? 1 : 0);
    // "1 block", whether it is the one Newton block or the equations solved
    // singly, with no blank before the full stop.
    std::string text = std::string(n == 1 ? "There is a total of " : "There are a total of ") + std::to_string(n) +
                       (n == 1 ? " equation in " : " equations in ") + std::to_string(blocks) +
                       (blocks == 1 ? " block" : " blocks");
    if (&unit != MainModule)
        text += " in Module " + unit.name + ".";
    else if (ModuleList.size() <= 1)
        text += ".";
    else
        text += " in the Main program.";
    return text;
}

std::string ResolveModuleNames(const std::string& input)
{
    std::string text = input;
    std::size_t from = 0;
    for (int round = 0; round < 100; ++round) {
        const std::size_t at = text.find('@', from);
        if (at == std::string::npos)
            break;
        const std::size_t backslash = text.find('\\', at);
        if (backslash == std::string::npos)
            break;
        bool ok = false;
        const std::int32_t number = TextToInteger(text.substr(at + 1, backslash - at - 1), ok);
        if (!ok || number < 0 || static_cast<std::size_t>(number) >= ModuleList.size() || !ModuleList[number]) {
            from = at + 1;
            continue;
        }
        const std::string& name = ModuleList[static_cast<std::size_t>(number)]->name;
        text.replace(at, backslash - at, name);
        from = at + name.size();
    }
    return text;
}

std::vector<std::int32_t> ReferencedVariables(const std::vector<std::int32_t>& code)
{
    std::vector<std::int32_t> variables;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::int32_t word = code[i];
        if ((word == OperandVariable || word == OperandImaginaryPart) && i + 1 < code.size()) {
            const std::int32_t v = code[++i];
            if (std::find(variables.begin(), variables.end(), v) == variables.end())
                variables.push_back(v);
        } else if (word == OperandLocal || word == OperandGoto || word == OperandNamedConstant) {
            ++i;
        }
    }
    return variables;
}

std::vector<ListedEquation> ResidualListingOrder(const TModuleRec& unit)
{
    // One walk of the list sorts the equations into their groups, each in
    // list order: the work grows with the equations, not with their blocks.
    std::vector<ListedEquation> fixed, single, unblocked;
    std::vector<std::vector<ListedEquation>> blocks(static_cast<std::size_t>(std::max<std::int32_t>(0, unit.BlockCount)) + 1);
    std::int32_t place = 0;
    for (HEquation e = unit.equationList; e; e = e->next) {
        const ListedEquation listed{e, ++place};
        const std::int32_t b = e->blockNumber;
        if (b == kFixedAssignmentBlock) {
            fixed.push_back(listed);
        } else if (b < 0) {
            // The first equation solved k-th alone.
            const auto k = static_cast<std::size_t>(-static_cast<std::int64_t>(b));
            if (single.size() < k)
                single.resize(k, ListedEquation{nullptr, 0});
            if (!single[k - 1].equation)
                single[k - 1] = listed;
        } else if (b == 0) {
            unblocked.push_back(listed);
        } else if (static_cast<std::size_t>(b) < blocks.size()) {
            blocks[static_cast<std::size_t>(b)].push_back(listed);
        }
    }
    std::vector<ListedEquation> order = std::move(fixed);
    // Those solved singly, in turn, up to the first turn that none has.
    for (const ListedEquation& listed : single) {
        if (!listed.equation)
            break;
        order.push_back(listed);
    }
    order.insert(order.end(), unblocked.begin(), unblocked.end());
    for (std::size_t b = 1; b < blocks.size(); ++b)
        order.insert(order.end(), blocks[b].begin(), blocks[b].end());
    return order;
}

std::string BuildResidualText()
{
    if (!ResidualsCurrent())
        return std::string(kNoResidualsText) + "\r\n";
    std::string text;
    std::vector<TModuleRec*> units;
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (ModuleList[k] && ModuleResidualsListed(*ModuleList[k]))
            units.push_back(ModuleList[k]);
    if (MainModule)
        units.push_back(MainModule);
    for (TModuleRec* unit : units)
        for (const ListedEquation& listed : ResidualListingOrder(*unit)) {
            const HEquation e = listed.equation;
            text += std::to_string(std::max(0, e->blockNumber)) + " \t" +
                    ResidualText(e->relativeResidual, kCopyFormat, false) + " \t" +
                    ResidualText(RawResidual(*e), kCopyFormat, true) + " \t" + e->text + "\r\n";
        }
    return text;
}

std::int16_t TResidualView::BlockMark(const TModuleRec& unit, std::int32_t n) const
{
    const auto found = blockMarks_.find({unit.moduleNumber, n});
    return found == blockMarks_.end() ? kNoBlockMark : found->second;
}

void TResidualView::ForgetRecords(bool wholeProblem)
{
    equationLines_.clear();
    if (wholeProblem)
        blockMarks_.clear();
}

void TResidualView::Activate()
{
    LineTexts.clear();
    FoundLine = 0;
    LayoutMeasured = false;
    WidestColumn = 10;
    blockMarks_.clear();
    equationLines_.clear();
}

bool TResidualView::OktoPrint() const
{
    if (printing || !LayoutMeasured)
        return true;
    const int y = lineCounter * DefaultLineHeight;
    return y >= scrollY - clientHeight && y <= scrollY + clientHeight;
}

void TResidualView::PaintResiduals(DrawCanvas& target)
{
    canvas = &target;
    fonts = MakeDisplayFonts();
    printRunState = 0;
    lineCounter = -1;
    TopOffset = 5;
    DisplayResiduals();
    canvas = nullptr;
}

void TResidualView::Print()
{
    if (!PrintState.Canvas)
        return;
    canvas = PrintState.Canvas;
    fonts = PrintFontSet();
    printing = true;
    lineCounter = PrintState.CurrentLine;
    DisplayResiduals();
    printing = false;
    canvas = nullptr;
}

void TResidualView::WriteSpecialStr(int column, int row, const std::string& text)
{
    if (!canvas)
        return;
    const int y = row * LinePitch + TopOffset;
    int x = column * charWidth_ + xOrigin_;
    const bool found = !printing && row == FoundLine && FoundLine > 0;
    canvas->SetTextBackground(printing || found, printing ? kWhite : kYellow);
    bool bold = false;
    bool red = false;
    auto font = [&] { canvas->SetFont(bold ? fonts.bold : fonts.normal); };
    font();
    canvas->SetTextColor(kBlack);
    std::string run;
    auto flush = [&] {
        if (run.empty())
            return;
        canvas->TextOut(x, y, run);
        x += canvas->TextWidth(run);
        run.clear();
    };
    for (char c : text) {
        if (c == kBoldMark) {
            flush();
            bold = !bold;
            font();
        } else if (c == kRedMark) {
            flush();
            red = !red;
            if (red)
                RedUsed = true;
            canvas->SetFont(fonts.normal);
            canvas->SetTextColor(red && ColoursOn ? kRed : kBlack);
            if (!red)
                font();
        } else {
            run += c;
        }
    }
    flush();
    if (!printing)
        WidestColumn = std::max(WidestColumn, (x + DefaultCharWidth) / std::max(1, DefaultCharWidth));
    canvas->SetTextBackground(false, kWhite);
    canvas->SetFont(fonts.normal);
    canvas->SetTextColor(kBlack);
}

void TResidualView::StoreLineText(const std::string& text)
{
    if (printing || lineCounter < 1)
        return;
    const std::size_t index = static_cast<std::size_t>(lineCounter - 1);
    if (LineTexts.size() <= index)
        LineTexts.resize(index + 1, std::string(1, kBoldMark));
    LineTexts[index] = text;
}

void TResidualView::DisplayResiduals()
{
    RedUsed = false;
    LinePitch = printing ? PrintMetrics.LineHeight : DefaultLineHeight;
    ColoursOn = !ctrlHeld && (!printing || Preferences.PrintInColor());
    Scale = printing ? static_cast<real>(PrintMetrics.PixelsPerInch) / 96 : 1;
    leftColumn_ = printing ? 0 : 1;
    xOrigin_ = printing ? PrintMetrics.LeftMargin : 0;
    charWidth_ = printing ? std::max(1, PrintMetrics.AvgCharWidth) : DefaultCharWidth;
    stopped_ = false;
    if (canvas)
        canvas->SetFont(fonts.normal);

    AdvanceLines(1);
    if (!ResidualsCurrent()) {
        // The equations as they stand were not solved since they were
        // compiled (or nothing was): no residual of theirs exists.
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 3, kNoResidualsText);
        AdvanceLines(1);
    } else {
        for (std::size_t k = 1; k < ModuleList.size() && !stopped_; ++k)
            if (ModuleList[k] && ModuleResidualsListed(*ModuleList[k]))
                ListUnitResiduals(*ModuleList[k]);
        if (MainModule && !stopped_)
            ListUnitResiduals(*MainModule);
    }

    if (!printing && !LayoutMeasured) {
        LayoutMeasured = true;
        const int width = WidestColumn * DefaultCharWidth;
        horizontalRange = width >= clientWidth ? width : 0;
        verticalRange = (lineCounter + 2) * DefaultLineHeight + TopOffset;
    }
}

void TResidualView::ListUnitResiduals(TModuleRec& unit)
{
    const int l = leftColumn_;
    blockColumn_ = l;
    relColumn_ = l + 6;
    absColumn_ = l + 20;
    equationColumn_ = l + 34;
    WidestColumn = std::max(WidestColumn, l + 50);

    if (OktoPrint())
        WriteStr(l, lineCounter, 0, 0, 3, ResidualSummaryText(unit));
    AdvanceLines(1);
    if (OktoPrint()) {
        WriteStr(blockColumn_, lineCounter, 0, 0, 2, "Blk");
        WriteStr(relColumn_, lineCounter, 0, 0, 2, "Rel. Res.");
        WriteStr(absColumn_, lineCounter, 0, 0, 2, "Abs. Res.");
        WriteStr(equationColumn_, lineCounter, 0, 0, 2, "Equation");
    }
    if (&unit == MainModule)
        WriteInputLines();

    integrationVariables_.clear();
    for (int s = 1; s <= unit.integrationSlotCount && s <= kMaxIntegrationSlots; ++s) {
        const std::int32_t n = unit.integrationSlots[static_cast<std::size_t>(s)].variable;
        if (unit.Variable(n))
            integrationVariables_.insert(n);
    }

    const std::vector<ListedEquation> order = ResidualListingOrder(unit);
    if (BlockEnds.size() < static_cast<std::size_t>(unit.BlockCount) + 1)
        BlockEnds.resize(static_cast<std::size_t>(unit.BlockCount) + 1, 0);
    std::int32_t currentBlock = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!RunGoesOn())
            break;
        const HEquation e = order[i].equation;
        const std::int32_t block = e->blockNumber;
        if (block >= 1 && block != currentBlock) {
            // A new Newton block: skip it above the view, stop below it.
            currentBlock = block;
            if (!printing && LayoutMeasured && &unit == MainModule) {
                const int startY = (lineCounter + 1) * DefaultLineHeight;
                if (startY > scrollY + clientHeight) {
                    stopped_ = true;
                    return;
                }
                const int end = BlockEnds[static_cast<std::size_t>(block)];
                if (end > 0 && end * DefaultLineHeight < scrollY - clientHeight) {
                    lineCounter = end;
                    while (i + 1 < order.size() && order[i + 1].equation->blockNumber == block)
                        ++i;
                    continue;
                }
            }
        }
        WriteResidualLine(unit, e, order[i].place, block);
        const bool lastOfBlock = i + 1 >= order.size() || order[i + 1].equation->blockNumber != block;
        if (block >= 1 && lastOfBlock && !LayoutMeasured && !printing && &unit == MainModule)
            BlockEnds[static_cast<std::size_t>(block)] = lineCounter;
    }

    AdvanceLines(2);
    if (&unit == MainModule) {
        if (OktoPrint())
            WriteStr(leftColumn_, lineCounter, 0, 0, 4, LoadMessageText(471));
        AdvanceLines(1);
        if (RedUsed) {
            if (OktoPrint())
                WriteStr(leftColumn_, lineCounter, 0, 0, 2, LoadMessageText(470));
            AdvanceLines(1);
        }
    }
    AdvanceLines(1);
}

void TResidualView::WriteInputLines()
{
    auto inputLine = [this](const char* kind, std::int32_t n, TVariableRec& v, real value) {
        AdvanceLines(1);
        const std::string zero = FormatValueText(kWindowFormat, 0);
        const std::string text =
            std::string(1, kBoldMark) + v.name + kBoldMark + "=" + FormatValueText(v.Format(), value);
        if (OktoPrint()) {
            WriteSpecialStr(blockColumn_ + 1, lineCounter, kind);
            WriteSpecialStr(relColumn_, lineCounter, zero);
            WriteSpecialStr(absColumn_, lineCounter, zero);
            WriteSpecialStr(equationColumn_, lineCounter, text);
        }
        StoreLineText(text);
        blockMarks_[{MainModule->moduleNumber, n}] = 0;
    };
    if (CurrentTableRun > 0 && GetParametricCell) {
        for (std::size_t c = 0; c < ParametricColumnVars.size(); ++c) {
            bool input = false;
            const real value = GetParametricCell(CurrentTableRun, static_cast<std::int32_t>(c) + 1, input);
            if (TVariableRec* v = MainModule->Variable(ParametricColumnVars[c]); v && input)
                inputLine("T", ParametricColumnVars[c], *v, value);
        }
    } else if (ChildWindows[wkDiagram] && ChildWindows[wkDiagram]->Shown()) {
        for (const TDiagramTextRec& item : DiagramTextItems)
            if (item.Kind() == dtInput)
                if (TVariableRec* v = MainModule->Variable(item.VariableNumber()))
                    inputLine("D", item.VariableNumber(), *v, v->value);
    }
}

std::string TResidualView::EquationDisplayText(TModuleRec& unit, HEquation e, int block)
{
    std::string text = e->text;
    if (text.find('\xFE') != std::string::npos)
        text = CallStatementText(*e);
    text = StripLeadingTildes(text);
    if (ComplexModeOn() && &unit == MainModule)
        text = (e->imaginaryPart ? "(i)  " : "(r)  ") + text;
    const bool instanceEquation = !text.empty() && text[0] == '@';
    text = ResolveModuleNames(text);

    // Integration variables of the equation's integrals in red.
    for (const TIntegralRec* integral = e->integrals; integral; integral = integral->next)
        if (const TVariableRec* v = unit.Variable(integral->variable))
            MarkVariableName(text, v->name, v->name, kRedMark);

    const std::size_t colon = text.find(':');
    const std::size_t equals = text.find('=');
    const bool hasColon = colon != std::string::npos;
    const bool stripPrefix = instanceEquation ? (hasColon && colon < equals) : hasColon;
    for (std::int32_t n : ReferencedVariables(e->code)) {
        TVariableRec* v = unit.Variable(n);
        if (!v)
            continue;
        const std::int16_t mark = BlockMark(unit, n);
        if (mark != kNoBlockMark && mark != block)
            continue;
        const bool integration = integrationVariables_.count(n) > 0;
        std::string name = v->name;
        if (instanceEquation)
            name = ResolveModuleNames(name);
        if (stripPrefix)
            if (const std::size_t dot = name.find('.'); dot != std::string::npos)
                name = name.substr(dot + 1);
        MarkVariableName(text, name, name, integration ? kRedMark : kBoldMark);
        if (!integration)
            blockMarks_[{unit.moduleNumber, n}] = static_cast<std::int16_t>(block);
    }
    return StripLeadingTildes(text);
}

void TResidualView::WriteResidualLine(TModuleRec& unit, HEquation e, std::int32_t place, int block)
{
    AdvanceLines(1);
    equationLines_[{unit.moduleNumber, place}] = lineCounter;
    const std::string text = EquationDisplayText(unit, e, block);
    StoreLineText(text);
    if (!OktoPrint())
        return;
    WriteSpecialStr(blockColumn_ + 1, lineCounter, std::to_string(std::max(0, block)));
    WriteSpecialStr(relColumn_, lineCounter, ResidualText(e->relativeResidual, kWindowFormat, false));
    const real raw = RawResidual(*e);
    WriteSpecialStr(absColumn_, lineCounter, ResidualText(raw, kWindowFormat, false));
    if (ResidualNegative(raw))
        WriteSpecialStr(absColumn_ - 1, lineCounter, "-");
    WriteSpecialStr(equationColumn_, lineCounter, text);
}

HEquation TResidualView::EquationAtY(int y) const
{
    const int line = y / std::max(1, DefaultLineHeight);
    auto search = [&](const TModuleRec* m) -> HEquation {
        if (!m)
            return nullptr;
        std::int32_t place = 0;
        for (HEquation e = m->equationList; e; e = e->next)
            if (const auto found = equationLines_.find({m->moduleNumber, ++place});
                found != equationLines_.end() && found->second == line)
                return e;
        return nullptr;
    };
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (HEquation e = search(ModuleList[k]))
            return e;
    return search(MainModule);
}

void TResidualView::Find(const std::string& searchText, bool fromLastMatch, bool& firstSearch, bool wholeWord,
                         bool matchCase, int& scrollTo)
{
    scrollTo = -1;
    const std::string needle = matchCase ? searchText : UpperCase(searchText);
    const std::string delimiters = DelimiterChars + kBoldMark;
    const std::size_t start = fromLastMatch ? static_cast<std::size_t>(std::max(0, FoundLine)) : 0;
    for (std::size_t index = start; index < LineTexts.size() && !needle.empty(); ++index) {
        const std::string line = matchCase ? LineTexts[index] : UpperCase(LineTexts[index]);
        for (std::size_t p = line.find(needle); p != std::string::npos; p = line.find(needle, p + 1)) {
            if (wholeWord && !IsWholeNameAt(needle, line, static_cast<int>(p) + 1, delimiters))
                continue;
            FoundLine = static_cast<std::int32_t>(index) + 1;
            const int y = FoundLine * DefaultLineHeight;
            if (y > scrollY + clientHeight)
                scrollTo = std::max(0, y - clientHeight / 2);
            else if (y < scrollY)
                scrollTo = y;
            firstSearch = false;
            return;
        }
    }
    SoundBeep();
    firstSearch = true;
}

} // namespace kav
