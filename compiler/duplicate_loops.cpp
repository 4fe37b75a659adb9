#include "compiler/duplicate_loops.h"

#include "compiler/build_budget.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_compiler.h"
#include "compiler/if_rewriting.h"
#include "compiler/index_expressions.h"
#include "compiler/line_loop.h"
#include "compiler/problem_reset.h"
#include "compiler/program_units.h"
#include "compiler/unit_functions.h"
#include "compiler/variable_table.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace kav {

namespace {

constexpr std::size_t kMaxExpandedLength = 252;
const std::string kNestedLoopMarker = "DUPLICATE";

// What the loops of DuplicateLoopList are known by, kept as loops are added
// and freed, so that nothing done for one line or one bound walks every
// loop: a line deep inside nested loops costs what its own text costs.
struct LoopNames {
    // Upper-cased index names and their places in the list.
    std::unordered_map<std::string, std::size_t> places;
    // Loops whose index name holds a delimiter or a ".": such a name can
    // meet another one inside a line, so while any is listed, lines are
    // written out loop by loop.
    std::size_t irregular = 0;
    // Loops whose current value has passed their first value.
    std::size_t pastFirst = 0;
};
LoopNames Names;

bool IrregularIndexName(const std::string& upper)
{
    for (char c : upper)
        if (c == '.' || DelimiterChars.find(c) != std::string::npos)
            return true;
    return false;
}

bool PastFirstValue(const TDuplicateLoopRec& loop) { return loop.firstValue < loop.currentValue; }

// Sets a loop's values and keeps the count of loops past their first value.
void SetLoopValues(TDuplicateLoopRec& loop, std::int32_t first, std::int32_t current)
{
    const bool before = PastFirstValue(loop);
    loop.firstValue = first;
    loop.currentValue = current;
    const bool after = PastFirstValue(loop);
    if (before != after) {
        if (after)
            ++Names.pastFirst;
        else
            --Names.pastFirst;
    }
}

// Enters the last loop of the list, its index name now known.
void NameLastLoop()
{
    TDuplicateLoopRec& loop = *DuplicateLoopList.back();
    loop.listIndex = DuplicateLoopList.size() - 1;
    const std::string key = UpperCase(loop.indexName);
    if (key.empty())
        return;
    Names.places.emplace(key, loop.listIndex);
    if (IrregularIndexName(key))
        ++Names.irregular;
}

// Takes the last loop of the list out again (it could not be opened).
void DropLastLoop()
{
    const TDuplicateLoopRec& loop = *DuplicateLoopList.back();
    const std::string key = UpperCase(loop.indexName);
    if (const auto at = Names.places.find(key); at != Names.places.end() && at->second == loop.listIndex) {
        Names.places.erase(at);
        if (IrregularIndexName(key))
            --Names.irregular;
    }
    if (PastFirstValue(loop))
        --Names.pastFirst;
    DuplicateLoopList.pop_back();
}

void ClearLoopList()
{
    DuplicateLoopList.clear();
    Names = LoopNames{};
}

// Whether the names are those of the list (a list made by other means is
// walked instead).
bool NamesKept() { return Names.places.size() == DuplicateLoopList.size(); }

std::size_t LoopIndex(const TDuplicateLoopRec* loop)
{
    if (loop && loop->listIndex < DuplicateLoopList.size() && DuplicateLoopList[loop->listIndex].get() == loop)
        return loop->listIndex;
    for (std::size_t i = 0; i < DuplicateLoopList.size(); ++i)
        if (DuplicateLoopList[i].get() == loop)
            return i;
    return DuplicateLoopList.size();
}

void RestoreLoopLinePosition(const TDuplicateLoopRec& loop)
{
    CurrentLineStart = loop.start;
    CurrentLineEnd = loop.end;
    CurrentLineNumber = loop.lineNumber;
}

// A bound of the loop: the indices of the enclosing loops written out, then
// evaluated as a compile-time integer expression.
std::int32_t EvaluateLoopBound(const TDuplicateLoopRec& loop, const std::string& text)
{
    std::string expression = text;
    if (loop.enclosing) {
        expression = SubstituteLoopIndices(LoopIndex(loop.enclosing), text, nullptr);
        if (ErrorNumber > 0)
            return 0;
    }
    return EvaluateCommandLimit(expression, "Duplicate");
}

void DuplicateSyntaxError()
{
    SetError(221, std::string(1, ArgumentSeparator));
}

// The line compiled with its index names as a free-standing equation of the
// current module; none when it does not compile (ErrorNumber then tells).
// Variables it would add are taken back unless keepNew: the form is for
// display, and its names (the loop's index above all) must not hold slots
// of the variable table that the loop's own equations need.
HEquation CompileTemplateEquation(HEquation eq, const std::string& unexpanded, bool keepNew, bool& addedVariables)
{
    addedVariables = false;
    TModuleRec* const module = CurrentModule;
    if (!module)
        return nullptr;
    const TVariableTableMark mark = MarkVariableTable(*module);
    const bool savedAuxiliary = CompilingAuxiliaryEquation;
    const HEquation savedEquation = CurrentEquation;
    const HEquation savedLast = module->lastEquation;
    CompilingAuxiliaryEquation = true;
    AuxiliaryEquation = nullptr;
    std::string line = unexpanded;
    CompileEquationOrStatement(line, kMaxShortString, eq->start, eq->place, eq->end - 1);
    CompilingAuxiliaryEquation = savedAuxiliary;
    HEquation templateEquation = AuxiliaryEquation;
    AuxiliaryEquation = nullptr;
    CurrentEquation = savedEquation;
    module->lastEquation = savedLast;
    addedVariables = module->variableCount > mark.count;
    if (addedVariables && (!keepNew || ErrorNumber != 0)) {
        delete templateEquation;
        templateEquation = nullptr;
        RollBackVariableTable(mark);
    }
    if (ErrorNumber != 0) {
        delete templateEquation;
        templateEquation = nullptr;
    }
    return templateEquation;
}

// Compiles the line's text once more with its index names (for display),
// and gives the expanded equation the loops' bounds. A form that names
// variables no equation has made is compiled again when the text is done.
void AttachDuplicateTemplate(HEquation eq, const std::string& unexpanded, const std::vector<std::size_t>& substituted)
{
    if (!eq)
        return;
    HEquation templateEquation = nullptr;
    // The template is a display form; a routine's statement would add its
    // index names to the routine's locals, and a CALL compiled once more
    // would call its Module once more (instances, copied equations).
    if (OpenFunctionIndex == 0 && UpperCase(unexpanded.substr(0, 5)) != "CALL ") {
        bool addedVariables = false;
        templateEquation = CompileTemplateEquation(eq, unexpanded, false, addedVariables);
        if (ErrorNumber == 224) {
            // A SUM or PRODUCT over the loop's own index: the expanded lines
            // compiled with the index written out as a number, so only the
            // form with the index names tells.
            return;
        }
        if (ErrorNumber != 0) {
            // A form that shows the loop need not compile: the equations do.
            ErrorNumber = 0;
            PendingHelpContext = 0;
        } else if (addedVariables && DeferredTemplates) {
            DeferredTemplates->push_back({eq, CurrentModule, unexpanded});
        }
    }
    TDuplicateAuxBlock* block = nullptr;
    try {
        block = new TDuplicateAuxBlock();
        block->templateEquation = templateEquation;
        // The bounds of the loops whose index the line names, the only ones
        // shown: an equation deep inside nested loops keeps what its own
        // line names, not a record of every loop.
        for (std::size_t i : substituted) {
            const TDuplicateLoopRec& loop = *DuplicateLoopList[i];
            block->bounds.push_back({loop.indexName, loop.lowerText, loop.upperText, true});
        }
    } catch (const std::bad_alloc&) {
        delete block;
        delete templateEquation;
        ErrorNumber = 75;
        return;
    }
    eq->auxiliaryBlock = block;
}

// The imaginary-part twin of an expanded equation in complex mode: an
// equation that names only a real part stays alone, one that names only an
// imaginary part is itself the twin, any other is compiled once more.
void CompileImaginaryPartTwin(HEquation eq, const std::string& expanded, const TLoopLineRec& collected)
{
    HEquation twin = CompileImaginaryPartEquation(eq, expanded, kMaxShortString, collected.start,
                                                  collected.lineNumber, collected.end);
    if (!twin)
        return;
    twin->start = collected.start;
    twin->end = collected.end + 1;
    twin->place = collected.lineNumber;
    twin->fromDuplicate = 1;
}

// The statements an IF rewrite of an expanded line added after last (the
// routine's first statements when last is none).
void MarkStatementsFromDuplicate(HEquation last)
{
    TFunctionRec* routine = OpenFunctionIndex > 0 ? FunctionTable[OpenFunctionIndex] : nullptr;
    HEquation e = last ? last->next : (routine ? routine->statements : nullptr);
    for (; e; e = e->next) {
        e->fromDuplicate = 1;
        if (e == CurrentEquation)
            break;
    }
}

void FreeDuplicateAuxBlock(void*& block)
{
    delete static_cast<TDuplicateAuxBlock*>(block);
    block = nullptr;
}

} // namespace

TDuplicateAuxBlock::~TDuplicateAuxBlock()
{
    if (templateEquation) {
        templateEquation->next = nullptr;
        delete templateEquation;
    }
}

namespace {

// Writes out the indices loop by loop, each loop's whole names searched in
// the text as the loops before it left it.
std::string SubstituteLoopByLoop(std::size_t firstLoop, const std::string& text, std::vector<std::size_t>* substituted)
{
    std::string result = text;
    std::string upper = UpperCase(text);
    for (std::size_t i = firstLoop; i < DuplicateLoopList.size(); ++i) {
        const TDuplicateLoopRec& loop = *DuplicateLoopList[i];
        const std::string key = UpperCase(loop.indexName);
        if (key.empty())
            continue;
        const std::string value = std::to_string(loop.currentValue);
        bool found = false;
        std::size_t from = 0;
        for (std::size_t at = upper.find(key, from); at != std::string::npos; at = upper.find(key, from)) {
            if (IsWholeNameAt(key, upper, static_cast<int>(at) + 1, DelimiterChars)) {
                result.replace(at, key.size(), value);
                upper.replace(at, key.size(), value);
                found = true;
                from = at + value.size();
            } else {
                from = at + 1;
            }
        }
        if (found && substituted)
            substituted->push_back(i);
    }
    return result;
}

// The same in one pass over the text, for index names that hold neither a
// delimiter nor a ".": such a name stands whole only as the run of
// characters from a delimiter (or ".." or the start) to the next delimiter
// (or the end), so each run is looked up once. Runs never overlap and a
// value written out (digits) makes no name, so the result is the one the
// loop-by-loop search gives.
std::string SubstituteByRuns(std::size_t firstLoop, const std::string& text, std::vector<std::size_t>* substituted)
{
    const std::string upper = UpperCase(text);
    auto delimiter = [](char c) { return DelimiterChars.find(c) != std::string::npos; };
    std::string result;
    std::size_t copied = 0;
    std::size_t p = 0;
    while (p < upper.size()) {
        const bool start = p == 0 || delimiter(upper[p - 1]) || (p >= 2 && upper[p - 1] == '.' && upper[p - 2] == '.');
        if (!start || delimiter(upper[p])) {
            ++p;
            continue;
        }
        std::size_t q = p;
        while (q < upper.size() && !delimiter(upper[q]))
            ++q;
        const auto at = Names.places.find(upper.substr(p, q - p));
        if (at != Names.places.end() && at->second >= firstLoop && at->second < DuplicateLoopList.size()) {
            result.append(text, copied, p - copied);
            result += std::to_string(DuplicateLoopList[at->second]->currentValue);
            copied = q;
            if (substituted)
                substituted->push_back(at->second);
            p = q;
        } else {
            ++p;
        }
    }
    result.append(text, copied, std::string::npos);
    if (substituted) {
        std::sort(substituted->begin(), substituted->end());
        substituted->erase(std::unique(substituted->begin(), substituted->end()), substituted->end());
    }
    return result;
}

} // namespace

std::string SubstituteLoopIndices(std::size_t firstLoop, const std::string& text, std::vector<std::size_t>* substituted)
{
    if (substituted)
        substituted->clear();
    std::string result = NamesKept() && Names.irregular == 0 ? SubstituteByRuns(firstLoop, text, substituted)
                                                             : SubstituteLoopByLoop(firstLoop, text, substituted);
    if (result.size() > kMaxExpandedLength)
        ErrorNumber = 340;
    return result;
}

bool DuplicateFirstPass()
{
    if (NamesKept())
        return Names.pastFirst == 0;
    for (const auto& loop : DuplicateLoopList)
        if (PastFirstValue(*loop))
            return false;
    return true;
}

const TDuplicateLoopRec* FindDuplicateLoopByIndexName(const std::string& upperName)
{
    if (NamesKept()) {
        const auto at = Names.places.find(upperName);
        return at == Names.places.end() ? nullptr : DuplicateLoopList[at->second].get();
    }
    for (const auto& loop : DuplicateLoopList)
        if (loop && UpperCase(loop->indexName) == upperName)
            return loop.get();
    return nullptr;
}

void ExpandDuplicateLoop(TDuplicateLoopRec& loop)
{
    const std::int32_t first = EvaluateLoopBound(loop, loop.lowerText);
    std::int32_t last = 0;
    if (ErrorNumber <= 0)
        last = EvaluateLoopBound(loop, loop.upperText);
    if (ErrorNumber > 0) {
        RestoreLoopLinePosition(loop);
        return;
    }
    SetLoopValues(loop, first, loop.currentValue);
    const std::size_t self = LoopIndex(&loop);
    std::vector<std::size_t> substituted;  // its storage serves every line
    // A 64-bit counter: a loop ending at 2147483647 must not wrap.
    for (std::int64_t index = first; index <= last && ErrorNumber <= 0 && !UserStopFlag; ++index) {
        SetLoopValues(loop, loop.firstValue, static_cast<std::int32_t>(index));
        // A pass writes its index value, and each line it expands: a loop
        // of two billion passes ends at the budget, whatever it compiles.
        if (!SpendCompileBudget(sizeof(std::int32_t)))
            break;
        for (const TLoopLineRec& collected : loop.lines) {
            if (ErrorNumber > 0 || UserStopFlag)
                break;
            if (collected.text.empty())
                continue;
            if (collected.text == kNestedLoopMarker && collected.start == 0 && collected.end == 0) {
                if (self + 1 < DuplicateLoopList.size()) {
                    TDuplicateLoopRec& nested = *DuplicateLoopList[self + 1];
                    ExpandDuplicateLoop(nested);
                    SetLoopValues(nested, nested.firstValue, nested.firstValue);
                }
                continue;
            }
            const bool firstPass = DuplicateFirstPass();
            std::string expanded = SubstituteLoopIndices(0, collected.text, &substituted);
            if (!SpendCompileBudget(static_cast<std::int64_t>(expanded.size())))
                break;
            CurrentLineStart = collected.start;
            CurrentLineEnd = collected.end;
            CurrentLineNumber = collected.lineNumber;
            if (ErrorNumber > 0)
                break;
            bool handled = false;
            if (OpenFunctionIndex != 0) {
                const HEquation last = CurrentEquation;
                IfRewrite(expanded, handled);
                if (handled && firstPass && ErrorNumber <= 0)
                    MarkStatementsFromDuplicate(last);
                if (ErrorNumber > 0 || handled)
                    continue;
            }
            if (CompilingWindow.shown)
                CompilingWindow.Update(collected.lineNumber);
            const HEquation before = CurrentEquation;
            CompileEquationOrStatement(expanded, kMaxShortString, collected.start, collected.lineNumber,
                                       collected.end);
            if (ErrorNumber > 0 || UserStopFlag)
                break;
            HEquation eq = CurrentEquation;
            if (!eq || eq == before)
                continue;
            eq->start = collected.start;
            eq->end = collected.end + 1;
            eq->place = collected.lineNumber;
            eq->fromDuplicate = 1;
            DisposeEquationAuxBlock(eq);
            if (firstPass)
                AttachDuplicateTemplate(eq, collected.text, substituted);
            if (ErrorNumber > 0)
                break;
            // Complex mode: the expanded equation stands for two, as a line
            // of the text does.
            if (OpenFunctionIndex == 0 && CurrentModule && CurrentModule->complexMode != 0 &&
                eq->imaginaryPart != kComplexCompiled)
                CompileImaginaryPartTwin(eq, expanded, collected);
        }
    }
}

void CompileDeferredDuplicateTemplates()
{
    if (!DeferredTemplates || DeferredTemplates->empty())
        return;
    // Only equations that are still part of the problem take their form.
    std::unordered_set<const TEquationRec*> present;
    for (const TModuleRec* m : ModuleList)
        if (m)
            for (const TEquationRec* e = m->equationList; e; e = e->next)
                present.insert(e);
    TModuleRec* const savedModule = CurrentModule;
    const std::int32_t savedStart = CurrentLineStart, savedEnd = CurrentLineEnd, savedLine = CurrentLineNumber;
    for (const TDeferredTemplate& d : *DeferredTemplates) {
        if (ErrorNumber != 0 || !present.count(d.equation) || !d.equation->auxiliaryBlock)
            continue;
        CurrentModule = d.module;
        bool addedVariables = false;
        HEquation templateEquation = CompileTemplateEquation(d.equation, d.text, true, addedVariables);
        // Without room left in the table the loop is shown without its form.
        ErrorNumber = 0;
        PendingHelpContext = 0;
        auto* block = static_cast<TDuplicateAuxBlock*>(d.equation->auxiliaryBlock);
        if (block->templateEquation)
            delete block->templateEquation;
        block->templateEquation = templateEquation;
    }
    DeferredTemplates->clear();
    CurrentModule = savedModule;
    CurrentLineStart = savedStart;
    CurrentLineEnd = savedEnd;
    CurrentLineNumber = savedLine;
}

DeferredTemplateScope::DeferredTemplateScope() : outer_(DeferredTemplates)
{
    DeferredTemplates = &list_;
}

DeferredTemplateScope::~DeferredTemplateScope()
{
    DeferredTemplates = outer_;
}

void FreeDuplicateLoops()
{
    ClearLoopList();
    OpenDuplicateLoop = nullptr;
    DuplicateLoopClosed = false;
}

void HandleDuplicateLine(std::string& line, bool& handled)
{
    TrimBlanks(line);
    if (!LineStartsWithKeyword(line, "DUPLICATE")) {
        if (!OpenDuplicateLoop)
            return;
        handled = true;
        const std::string upper = UpperCase(line);
        if (IsEndLine(line) && upper != "ENDIF") {
            ApplyNameCaseInEquations(line.substr(0, 3), {}, CurrentLineStart, ncKeyword, line);
            DuplicateLoopClosed = true;
            OpenDuplicateLoop = OpenDuplicateLoop->enclosing;
            if (!OpenDuplicateLoop && !DuplicateLoopList.empty()) {
                const std::int32_t start = CurrentLineStart;
                const std::int32_t end = CurrentLineEnd;
                const std::int32_t number = CurrentLineNumber;
                ExpandDuplicateLoop(*DuplicateLoopList.front());
                if (ErrorNumber <= 0) {
                    CurrentLineStart = start;
                    CurrentLineEnd = end;
                    CurrentLineNumber = number;
                }
                FreeDuplicateLoops();
            }
            return;
        }
        OpenDuplicateLoop->lines.push_back({line, CurrentLineStart, CurrentLineEnd, CurrentLineNumber});
        return;
    }

    handled = true;
    ApplyNameCaseInEquations(line.substr(0, 9), {}, CurrentLineStart, ncKeyword, line);
    std::string text = line.substr(9);
    RemoveBlanks(text);
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
        DuplicateSyntaxError();
        return;
    }
    std::string indexName = text.substr(0, equals);
    CheckVariableName(indexName);
    if (ErrorNumber > 0)
        return;
    // An index of an open loop (the loops of the list up to the innermost
    // open one; the inner loops after it are closed).
    if (OpenDuplicateLoop) {
        const TDuplicateLoopRec* same = FindDuplicateLoopByIndexName(UpperCase(indexName));
        if (same && LoopIndex(same) <= LoopIndex(OpenDuplicateLoop)) {
            SetError(224, indexName, indexName, "Duplicate statement");
            return;
        }
        if (DuplicateLoopList.size() >= kMaxDuplicateNesting && !DuplicateLoopClosed) {
            PendingHelpContext = 102;
            SetError(483, std::to_string(kMaxDuplicateNesting), std::to_string(CurrentLineNumber));
            return;
        }
    }

    auto loop = std::make_unique<TDuplicateLoopRec>();
    loop->start = CurrentLineStart;
    loop->end = CurrentLineEnd;
    loop->lineNumber = CurrentLineNumber;
    TDuplicateLoopRec* added = loop.get();
    if (OpenDuplicateLoop) {
        if (DuplicateLoopClosed) {
            PendingHelpContext = 102;
            ErrorNumber = 219;
            return;
        }
        TDuplicateLoopRec* last = DuplicateLoopList.back().get();
        added->enclosing = last;
        last->lines.push_back({kNestedLoopMarker, 0, 0, CurrentLineNumber});
        DuplicateLoopList.push_back(std::move(loop));
    } else {
        ClearLoopList();
        DuplicateLoopList.push_back(std::move(loop));
        DuplicateLoopClosed = false;
    }
    OpenDuplicateLoop = added;

    added->indexName = indexName.substr(0, kMaxNameLength);
    NameLastLoop();
    const std::string bounds = text.substr(equals + 1);
    const auto separator = bounds.find(ArgumentSeparator);
    if (separator == std::string::npos) {
        DuplicateSyntaxError();
        // Unlink the new loop again.
        OpenDuplicateLoop = added->enclosing;
        if (added->enclosing && !added->enclosing->lines.empty())
            added->enclosing->lines.pop_back();
        DropLastLoop();
        return;
    }
    added->lowerText = bounds.substr(0, separator);
    added->upperText = bounds.substr(separator + 1);
}

void InstallDuplicateLoopServices()
{
    FreeAuxiliaryBlock = FreeDuplicateAuxBlock;
}

} // namespace kav
