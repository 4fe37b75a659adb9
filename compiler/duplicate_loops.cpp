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

#include <new>
#include <unordered_set>

namespace kav {

namespace {

constexpr std::size_t kMaxExpandedLength = 252;
const std::string kNestedLoopMarker = "DUPLICATE";

std::size_t LoopIndex(const TDuplicateLoopRec* loop)
{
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
        bool firstPass = false;
        expression = SubstituteLoopIndices(LoopIndex(loop.enclosing), text, firstPass, nullptr);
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
void AttachDuplicateTemplate(HEquation eq, const std::string& unexpanded, const std::vector<bool>& substituted)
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
        for (std::size_t i = 0; i < DuplicateLoopList.size(); ++i) {
            const TDuplicateLoopRec& loop = *DuplicateLoopList[i];
            block->bounds.push_back(
                {loop.indexName, loop.lowerText, loop.upperText, i < substituted.size() && substituted[i]});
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

std::string SubstituteLoopIndices(std::size_t firstLoop, const std::string& text, bool& firstPass,
                                  std::vector<bool>* substituted)
{
    std::string result = text;
    std::string upper = UpperCase(text);
    firstPass = true;
    if (substituted)
        substituted->assign(DuplicateLoopList.size(), false);
    for (std::size_t i = firstLoop; i < DuplicateLoopList.size(); ++i) {
        const TDuplicateLoopRec& loop = *DuplicateLoopList[i];
        const std::string value = std::to_string(loop.currentValue);
        if (loop.firstValue < loop.currentValue)
            firstPass = false;
        const std::string key = UpperCase(loop.indexName);
        if (key.empty())
            continue;
        std::size_t from = 0;
        for (std::size_t at = upper.find(key, from); at != std::string::npos; at = upper.find(key, from)) {
            if (IsWholeNameAt(key, upper, static_cast<int>(at) + 1, DelimiterChars)) {
                result.replace(at, key.size(), value);
                upper.replace(at, key.size(), value);
                if (substituted)
                    (*substituted)[i] = true;
                from = at + value.size();
            } else {
                from = at + 1;
            }
        }
    }
    if (result.size() > kMaxExpandedLength)
        ErrorNumber = 340;
    return result;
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
    loop.firstValue = first;
    const std::size_t self = LoopIndex(&loop);
    // A 64-bit counter: a loop ending at 2147483647 must not wrap.
    for (std::int64_t index = first; index <= last && ErrorNumber <= 0 && !UserStopFlag; ++index) {
        loop.currentValue = static_cast<std::int32_t>(index);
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
                    nested.currentValue = nested.firstValue;
                }
                continue;
            }
            bool firstPass = false;
            std::vector<bool> substituted;
            std::string expanded = SubstituteLoopIndices(0, collected.text, firstPass, &substituted);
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
    DuplicateLoopList.clear();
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
    const std::string key = UpperCase(indexName);
    for (const TDuplicateLoopRec* open = OpenDuplicateLoop; open; open = open->enclosing)
        if (UpperCase(open->indexName) == key) {
            SetError(224, indexName, indexName, "Duplicate statement");
            return;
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
        DuplicateLoopList.clear();
        DuplicateLoopList.push_back(std::move(loop));
        DuplicateLoopClosed = false;
    }
    OpenDuplicateLoop = added;

    added->indexName = indexName.substr(0, kMaxNameLength);
    const std::string bounds = text.substr(equals + 1);
    const auto separator = bounds.find(ArgumentSeparator);
    if (separator == std::string::npos) {
        DuplicateSyntaxError();
        // Unlink the new loop again.
        OpenDuplicateLoop = added->enclosing;
        if (added->enclosing && !added->enclosing->lines.empty())
            added->enclosing->lines.pop_back();
        DuplicateLoopList.pop_back();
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
