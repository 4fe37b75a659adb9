#include "compiler/call_statements.h"

#include "compiler/build_budget.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_compiler.h"
#include "compiler/equation_records.h"
#include "compiler/name_lists.h"
#include "compiler/name_references.h"
#include "compiler/statements.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"

#include <new>

namespace kav {

namespace {

constexpr int kGeneratedLineLength = 255;

// Restores the letters of names after compiling lines whose names begin with "@".
struct AtSignLetters {
    std::string saved = LetterChars;
    AtSignLetters()
    {
        if (LetterChars.find('@') == std::string::npos)
            LetterChars += '@';
    }
    ~AtSignLetters() { LetterChars = saved; }
};

std::string RemoveBlanksOutsideQuotes(const std::string& text)
{
    std::string out;
    bool quoted = false;
    for (char c : text) {
        if (c == '\'')
            quoted = !quoted;
        if (c == ' ' && !quoted)
            continue;
        out += c;
    }
    return out;
}

std::string RestoreRanges(std::string s)
{
    for (std::size_t at = s.find(RangeMark); at != std::string::npos; at = s.find(RangeMark, at + 2))
        s.replace(at, 1, "..");
    return s;
}

bool InRoutine() { return OpenFunctionIndex > 0; }
const char* AssignSign() { return InRoutine() ? ":=" : "="; }

// Compiles one generated line at the CALL's place; returns the record made.
HEquation CompileGenerated(std::string line)
{
    const HEquation before = CurrentEquation;
    GeneratedLine = true;
    CompileEquation(line, kGeneratedLineLength, StatementStart, false, CurrentLineNumber, StatementEnd);
    return CurrentEquation != before ? CurrentEquation : nullptr;
}

TReferenceRec* NewCallReference(std::int32_t kind, const std::string& name)
{
    TReferenceRec* r = nullptr;
    try {
        r = new TReferenceRec();
    } catch (const std::bad_alloc&) {
        ErrorNumber = 229;
        return nullptr;
    }
    r->name = name.substr(0, kMaxNameLength);
    r->kind = kind;
    r->listCapacity = 200;
    return r;
}

// The number of values an argument stands for and the values it gives a
// reference: 0 for a plain argument, the range's string index for the first
// element of a range and -1 for the others.
bool ArgumentValues(const std::string& item, std::vector<std::int32_t>& values)
{
    values.clear();
    const auto bracket = item.find('[');
    if (bracket == std::string::npos || item.find("..", bracket) == std::string::npos) {
        values.push_back(0);
        return true;
    }
    std::vector<std::string> elements;
    if (!ExpandRangeElements(item, elements)) {
        PendingHelpContext = 0;
        ErrorNumber = 3;
        return false;
    }
    const std::int32_t index = RangeStringIndex(item);
    if (elements.empty()) {
        values.push_back(index);
        return true;
    }
    values.push_back(index);
    for (std::size_t k = 1; k < elements.size(); ++k)
        values.push_back(-1);
    return true;
}

// The names of the output items with ranges expanded, and the value each
// gives the reference.
bool ExpandOutputNames(const std::vector<std::string>& items, std::vector<std::string>& names,
                       std::vector<std::int32_t>& values)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ArgumentSeparator;
        text += items[i];
    }
    NameList list;
    while ((!text.empty() || !list.empty()) && ErrorNumber == 0) {
        std::string name;
        std::int32_t rangeIndex = 0;
        TakeNextListName(list, name, text, rangeIndex, kGeneratedLineLength);
        if (ErrorNumber != 0)
            return false;
        if (name.empty())
            continue;
        names.push_back(name);
        values.push_back(rangeIndex);
    }
    FreeNameList(list);
    return ErrorNumber == 0;
}

TReferenceRec* FindReference(TReferenceRec* list, const std::string& upperName)
{
    for (TReferenceRec* r = list; r; r = r->next)
        if (UpperCase(r->name) == upperName)
            return r;
    return nullptr;
}

bool ModuleHasIntegrals(const TModuleRec& m)
{
    if (m.integrationSlotCount > 0)
        return true;
    for (const TEquationRec* e = m.equationList; e; e = e->next)
        if (e->integrals)
            return true;
    return false;
}

TModuleRec* FindModuleByName(const std::string& upperName)
{
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (ModuleList[k] && ModuleList[k]->upperName == upperName)
            return ModuleList[k];
    return nullptr;
}

// The checks shared by both forms of a Module call: messages 38, 183, 184.
bool CheckModuleArguments(TModuleRec& m, const std::string& callText, CallArgumentCounts& counts,
                          TReferenceRec* reference)
{
    if (&m == CurrentModule) {
        ErrorNumber = 38;
        return false;
    }
    m.calledMark = 1;
    m.caller = CurrentModule ? CurrentModule->moduleNumber : 0;
    const int limit = m.headerHasColon ? 0 : m.inputCount;
    if (!CountCallArguments(callText, limit, reference, counts))
        return false;
    if (counts.inputs != m.inputCount) {
        PendingHelpContext = 361;
        ErrorNumber = m.headerHasColon && !counts.colon ? 183 : 184;
        return false;
    }
    if (counts.outputs != m.outputCount) {
        PendingHelpContext = 361;
        ErrorNumber = 184;
        return false;
    }
    return true;
}

// The 16-bit code words of an argument equation's right side and the
// constants and strings they consume.
struct ArgumentCode {
    std::vector<std::int32_t> words;
    std::vector<real> constants;
    std::vector<std::int32_t> strings;
};

void CollectArgumentCode(const TEquationRec& e, ArgumentCode& out)
{
    const std::vector<std::int32_t>& code = e.code;
    std::size_t last = code.size();
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i] == ModuleArgumentsBegin) {
            last = i;
            break;
        }
    if (last < 3)
        return;
    for (std::size_t i = 2; i + 1 < last; ++i)
        out.words.push_back(static_cast<std::int16_t>(code[i]));
    std::size_t constants = 0;
    std::size_t strings = 0;
    for (std::size_t i = 0; i < last; ++i) {
        const std::int32_t w = code[i];
        if (w == OperandVariable || w == OperandLocal || w == OperandGoto || w == OperandNamedConstant ||
            w == OperandImaginaryPart) {
            ++i;
            continue;
        }
        if (w == OperandConstant && constants < e.constants.size())
            out.constants.push_back(e.constants[constants++]);
        else if (w == OperandString && strings < e.stringConstants.size())
            out.strings.push_back(e.stringConstants[strings++]);
    }
}

// Takes an earlier Module-argument block off a reused equation, with the
// constants and strings after its own.
void StripArgumentBlock(TEquationRec& e)
{
    std::size_t begin = e.code.size();
    for (std::size_t i = 0; i < e.code.size(); ++i)
        if (e.code[i] == ModuleArgumentsBegin) {
            begin = i;
            break;
        }
    if (begin == e.code.size())
        return;
    std::size_t constants = 0;
    std::size_t strings = 0;
    for (std::size_t i = 0; i < begin; ++i) {
        const std::int32_t w = e.code[i];
        if (w == OperandVariable || w == OperandLocal || w == OperandGoto || w == OperandNamedConstant ||
            w == OperandImaginaryPart) {
            ++i;
            continue;
        }
        if (w == OperandConstant)
            ++constants;
        else if (w == OperandString)
            ++strings;
    }
    e.code.resize(begin);
    if (e.constants.size() > constants)
        e.constants.resize(constants);
    if (e.stringConstants.size() > strings)
        e.stringConstants.resize(strings);
}

// Gives equation e the reference of its CALL. An equation taken over from the
// last compile still holds the reference that the CALL gave it then: that one
// is replaced, so that the list does not grow with every compile.
void AttachCallReference(HEquation e, TReferenceRec* reference)
{
    if (!e) {
        delete reference;
        return;
    }
    const std::string name = UpperCase(reference->name);
    for (TReferenceRec** link = &e->secondReferences; *link;) {
        TReferenceRec* old = *link;
        if (old->kind == reference->kind && UpperCase(old->name) == name) {
            *link = old->next;
            delete old;
        } else {
            link = &old->next;
        }
    }
    const HEquation saved = CurrentEquation;
    CurrentEquation = e;
    AppendSecondReference(reference);
    CurrentEquation = saved;
}

TReferenceRec* CopyReferenceList(const TReferenceRec* src)
{
    TReferenceRec* head = nullptr;
    TReferenceRec** tail = &head;
    for (; src; src = src->next) {
        auto* r = new TReferenceRec(*src);
        r->next = nullptr;
        *tail = r;
        tail = &r->next;
    }
    return head;
}

} // namespace

std::string ModuleInstanceName(const TModuleRec& m, int callCount, const std::string& variableName)
{
    return CutName("@" + std::to_string(m.moduleNumber) + "\\" + std::to_string(callCount) + "." + variableName);
}

TModuleRec* QualifiedNameModule(const std::string& name)
{
    if (name.empty() || name[0] != '@')
        return nullptr;
    const auto slash = name.find('\\');
    if (slash == std::string::npos || slash == 1)
        return nullptr;
    std::int64_t number = 0;
    for (std::size_t i = 1; i < slash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return nullptr;
        number = number * 10 + (name[i] - '0');
        if (number > 0x7FFF)
            return nullptr;
    }
    if (number < 1 || number >= static_cast<std::int64_t>(ModuleList.size()))
        return nullptr;
    return ModuleList[static_cast<std::size_t>(number)];
}

std::size_t FindTopLevelColon(const std::string& text)
{
    bool quoted = false;
    int parens = 0;
    int brackets = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '(')
            ++parens;
        else if (c == ')')
            --parens;
        else if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == ':' && brackets == 0 && parens <= 1)
            return i;
    }
    return std::string::npos;
}

bool CountCallArguments(const std::string& text, int inputLimit, TReferenceRec* reference, CallArgumentCounts& out)
{
    out = {};
    const auto open = text.find('(');
    if (open == std::string::npos) {
        ErrorNumber = 1;
        return false;
    }
    std::vector<std::string> items;
    std::vector<bool> afterColon;
    bool quoted = false;
    bool colon = false;
    bool closed = false;
    int depth = 1;
    int brackets = 0;
    std::string current;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            quoted = !quoted;
            current += c;
            continue;
        }
        if (quoted) {
            current += c;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                items.push_back(current);
                afterColon.push_back(colon);
                closed = true;
                break;
            }
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (depth == 1 && brackets == 0 && (c == ArgumentSeparator || (c == ':' && !colon))) {
            items.push_back(current);
            afterColon.push_back(colon);
            current.clear();
            if (c == ':')
                colon = true;
            continue;
        }
        current += c;
    }
    if (quoted) {
        ErrorNumber = 162;
        return false;
    }
    if (!closed) {
        ErrorNumber = 1;
        return false;
    }
    out.colon = colon;
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> itemValues;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!ArgumentValues(items[k], itemValues))
            return false;
        const int count = static_cast<int>(itemValues.size());
        bool input = !afterColon[k];
        if (!colon && inputLimit > 0)
            input = out.inputs < inputLimit;
        if (input) {
            out.inputs += count;
            out.inputItems.push_back(items[k]);
        } else {
            out.outputs += count;
            out.outputItems.push_back(items[k]);
        }
        values.insert(values.end(), itemValues.begin(), itemValues.end());
    }
    if (reference) {
        for (std::int32_t v : values)
            AppendToReference(reference, v);
        reference->work1 = out.inputs;
        reference->work2 = out.outputs;
    }
    return true;
}

bool CompileProcedureCall(const std::string& callText, const std::string& upperName)
{
    const std::int32_t k = FindRoutineSlot(upperName);
    if (k == 0) {
        if (upperName != "ERROR" && upperName != "WARNING")
            return false;
        if (!InRoutine()) {
            PendingHelpContext = 168;
            ErrorNumber = 171;
            return true;
        }
        const std::string name = callText.substr(0, callText.find('('));
        CompileGenerated(name + ":=" + callText);
        ResolvePendingIf(PendingIfRecord);
        return true;
    }
    TFunctionRec& r = *FunctionTable[k];
    CallArgumentCounts counts;
    if (!CountCallArguments(callText, 0, nullptr, counts))
        return true;
    if (counts.inputs != r.parameterCount || counts.outputs != r.outputCount) {
        PendingHelpContext = 148;
        ErrorNumber = 84;
        return true;
    }
    const std::size_t colon = FindTopLevelColon(callText);
    if (colon == std::string::npos) {
        PendingHelpContext = 148;
        ErrorNumber = 83;
        return true;
    }
    const std::string head = callText.substr(0, colon);
    std::vector<std::string> names;
    std::vector<std::int32_t> outputValues;
    if (!ExpandOutputNames(counts.outputItems, names, outputValues))
        return true;
    HEquation last = nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
        StringCallOutput = !names[i].empty() && names[i].back() == '$';
        const std::string line =
            names[i] + AssignSign() + head + ArgumentSeparator + std::to_string(i + 1) + ")";
        HEquation e = CompileGenerated(line);
        StringCallOutput = false;
        if (ErrorNumber > 0)
            return true;
        if (!e)
            continue;
        last = e;
        if (i == 0) {
            if (!FindReference(e->functionReferences, upperName)) {
                ErrorNumber = 3;
                return true;
            }
            ResolvePendingIf(PendingIfRecord);
        }
        e->singleVariable = 0;
        e->imaginaryPart = 2;
    }
    if (names.size() > 1 && last) {
        TReferenceRec* ref = FindReference(last->functionReferences, upperName);
        if (!ref) {
            ErrorNumber = 3;
            return true;
        }
        // One value per argument of the generated call (the inputs and the
        // output number); an equation taken over from the last compile still
        // holds the output values of then.
        const std::size_t argumentValues = static_cast<std::size_t>(counts.inputs) + 1;
        if (ref->list.size() > argumentValues)
            ref->list.resize(argumentValues);
        for (std::int32_t v : outputValues)
            AppendToReference(ref, v);
    }
    ApplyNameCaseInEquations(head.substr(0, head.find('(')), r.name, StatementStart + 5, ncFunction, {});
    return true;
}

bool CompileExternalProcedureCall(const std::string& callText, const std::string& upperName)
{
    TExternalRoutineInfo* e = FindExternalProcedureInfo ? FindExternalProcedureInfo(upperName) : nullptr;
    if (!e)
        return false;
    const auto paren = callText.find('(');
    ApplyNameCaseInEquations(callText.substr(0, paren), e->name, StatementStart + 5, ncFunction, {});
    TReferenceRec* reference = NewCallReference(-1, e->name);
    if (!reference)
        return true;
    CallArgumentCounts counts;
    if (!CountCallArguments(callText, 0, reference, counts)) {
        delete reference;
        return true;
    }
    e->inputCount = counts.inputs;
    e->outputCount = counts.outputs;

    std::string line = std::string(1, static_cast<char>(OpExternalProcedureOutput)) + callText.substr(paren);
    const std::string first = counts.inputItems.empty() ? std::string() : counts.inputItems.front();
    const bool stringFirst = (!first.empty() && first.front() == '\'') || (!first.empty() && first.back() == '$');
    int inputs = counts.inputs;
    if (!stringFirst) {
        line.insert(2, std::string("' '") + ArgumentSeparator);
        ++inputs;
        reference->list.insert(reference->list.begin(), -2);
    }
    line = AssignSign() + line;
    const auto lastColon = line.rfind(':');
    // The ":" of ":=" in front does not split the outputs off.
    if (lastColon == std::string::npos || lastColon < 2 || (InRoutine() && lastColon == 0)) {
        delete reference;
        PendingHelpContext = 148;
        ErrorNumber = 83;
        return true;
    }
    const std::string base = line.substr(0, lastColon) + ArgumentSeparator + std::to_string(inputs) +
                             ArgumentSeparator + std::to_string(counts.outputs) + ArgumentSeparator +
                             std::to_string(e->serial);
    std::vector<std::string> names;
    std::vector<std::int32_t> values;
    if (!ExpandOutputNames(counts.outputItems, names, values)) {
        delete reference;
        return true;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        HEquation eq = CompileGenerated(names[i] + base + ArgumentSeparator + std::to_string(i + 1) + ")");
        if (ErrorNumber > 0) {
            delete reference;
            return true;
        }
        if (i == 0)
            ResolvePendingIf(PendingIfRecord);
        if (!eq)
            continue;
        eq->imaginaryPart = 2;
        if (i + 1 == names.size()) {
            AttachCallReference(eq, reference);
            reference = nullptr;
        }
    }
    delete reference;
    return true;
}

bool CompileModuleCallInline(const std::string& callText, const std::string& upperName)
{
    TModuleRec* m = FindModuleByName(upperName);
    if (!m || !(m->fromLibrary || m->definedMark))
        return false;
    if (!m->HasSparseStructure())
        m->AllocateSparseStructure();
    TReferenceRec* reference = NewCallReference(-20, m->name);
    if (!reference)
        return true;
    CallArgumentCounts counts;
    if (!CheckModuleArguments(*m, callText, counts, reference)) {
        delete reference;
        return true;
    }
    m->inlineCallMark = 1;
    std::string inputs;
    for (std::size_t k = 0; k < counts.inputItems.size(); ++k) {
        if (k > 0)
            inputs += ArgumentSeparator;
        inputs += counts.inputItems[k];
    }
    std::vector<std::string> names;
    std::vector<std::int32_t> values;
    if (!ExpandOutputNames(counts.outputItems, names, values)) {
        delete reference;
        return true;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        HEquation e = CompileGenerated(names[i] + AssignSign() + m->name + "(" + inputs + ArgumentSeparator +
                                       std::to_string(i + 1) + ")");
        if (ErrorNumber > 0) {
            delete reference;
            return true;
        }
        if (i == 0)
            ResolvePendingIf(PendingIfRecord);
        if (!e)
            continue;
        e->imaginaryPart = 2;
        // Its value needs the Module's blocks: it is not solved while compiling.
        e->singleVariable = 0;
        if (i + 1 == names.size()) {
            AttachCallReference(e, reference);
            reference = nullptr;
        }
    }
    delete reference;
    return true;
}

bool CompileModuleCall(const std::string& callText, const std::string& upperName)
{
    TModuleRec* m = FindModuleByName(upperName);
    if (!m)
        return false;
    if (m == CurrentModule) {
        ErrorNumber = 38;
        return true;
    }
    if (!(m->fromLibrary || m->definedMark))
        return false;
    if (CurrentModule && CurrentModule->complexMode) {
        PendingHelpContext = 361;
        ErrorNumber = 313;
        return true;
    }
    if (ModuleHasIntegrals(*m))
        return CompileModuleCallInline(callText, upperName);

    TReferenceRec* reference = NewCallReference(-20, m->name);
    if (!reference)
        return true;
    CallArgumentCounts counts;
    if (!CheckModuleArguments(*m, callText, counts, reference)) {
        delete reference;
        return true;
    }

    // Instance variables of this call in the calling module.
    ++m->callCount;
    m->callTexts.push_back("CALL " + callText);
    TModuleRec* caller = CurrentModule;
    std::vector<std::int32_t> instanceOf(static_cast<std::size_t>(m->variableCount) + 1, 0);
    auto instance = [&](std::int32_t n) -> std::int32_t {
        if (n < 1 || n > m->variableCount)
            return 0;
        if (instanceOf[n] != 0)
            return instanceOf[n];
        const TVariableRec& mv = *m->Variable(n);
        // The instance belongs to no equation of its own.
        const HEquation savedEquation = CurrentEquation;
        CurrentEquation = nullptr;
        const int number = FindOrAddVariable(ModuleInstanceName(*m, m->callCount, mv.name), StatementStart, {});
        CurrentEquation = savedEquation;
        if (ErrorNumber != 0 || number < 1)
            return 0;
        instanceOf[n] = number;
        TVariableRec& iv = *caller->Variable(number);
        iv.value = mv.value;
        iv.guess = mv.guess;
        iv.lowerLimit = mv.lowerLimit;
        iv.upperLimit = mv.upperLimit;
        iv.units = mv.units;
        iv.unitsAutomatic = mv.unitsAutomatic;
        iv.displayKind = mv.displayKind;
        iv.digits = mv.digits;
        return number;
    };
    std::vector<std::int32_t> used(m->firstUseList.begin(), m->firstUseList.end());
    for (std::int32_t n : used) {
        instance(n);
        if (ErrorNumber != 0) {
            delete reference;
            return true;
        }
    }
    // Sources name other variables of the Module: their instances.
    for (std::int32_t n : used) {
        const TVariableRec& mv = *m->Variable(n);
        TVariableRec* iv = caller->Variable(instanceOf[n]);
        if (!iv)
            continue;
        iv->guessSource = static_cast<std::int16_t>(mv.guessSource > 0 ? instance(mv.guessSource) : 0);
        iv->lowerSource = static_cast<std::int16_t>(mv.lowerSource > 0 ? instance(mv.lowerSource) : 0);
        iv->upperSource = static_cast<std::int16_t>(mv.upperSource > 0 ? instance(mv.upperSource) : 0);
        m->Variable(n)->blockNumber = static_cast<std::int16_t>(instanceOf[n]);
    }

    AtSignLetters letters;
    // Variables linked to the main program by $COMMON equal it there.
    for (std::int32_t n : m->commonList) {
        const TVariableRec* mv = m->Variable(n);
        const TVariableRec* main = mv && MainModule ? MainModule->Variable(mv->commonLink) : nullptr;
        if (!main || instance(n) == 0)
            continue;
        if (HEquation e = CompileGenerated(caller->Variable(instanceOf[n])->name + "=" + main->name)) {
            e->fromLibrary = 1;
            e->singleVariable = 0;
            e->imaginaryPart = 2;
        }
        if (ErrorNumber > 0) {
            delete reference;
            return true;
        }
    }

    // Argument binding: parameter k of the Module = argument k. An argument
    // is bound as written (an expression, a string with separators in it);
    // only a range stands for its elements.
    std::vector<std::string> arguments;
    {
        std::vector<std::string> all(counts.inputItems);
        all.insert(all.end(), counts.outputItems.begin(), counts.outputItems.end());
        std::vector<std::int32_t> values;
        for (const std::string& item : all) {
            if (!ArgumentValues(item, values)) {
                delete reference;
                return true;
            }
            if (values.size() == 1 && values.front() == 0) {
                arguments.push_back(item);
                continue;
            }
            std::vector<std::string> elements;
            if (!ExpandRangeElements(item, elements)) {
                delete reference;
                return true;
            }
            arguments.insert(arguments.end(), elements.begin(), elements.end());
        }
    }
    ArgumentCode collected;
    HEquation lastArgument = nullptr;
    const int parameterCount = m->inputCount + m->outputCount;
    for (int k = 1; k <= parameterCount && k <= static_cast<int>(arguments.size()); ++k) {
        const std::int32_t parameter = instance(m->parameters[k]);
        if (parameter == 0) {
            if (ErrorNumber == 0)
                ErrorNumber = 3;
            delete reference;
            return true;
        }
        HEquation e = CompileGenerated(caller->Variable(parameter)->name + "=" + RestoreRanges(arguments[k - 1]));
        if (ErrorNumber > 0) {
            delete reference;
            return true;
        }
        if (!e)
            continue;
        e->fromLibrary = 1;
        e->singleVariable = 0;
        e->imaginaryPart = 2;
        StripArgumentBlock(*e);
        CollectArgumentCode(*e, collected);
        lastArgument = e;
    }
    if (lastArgument) {
        AttachCallReference(lastArgument, reference);
        reference = nullptr;
        if (lastArgument->moduleNumber >= 0)
            lastArgument->moduleNumber = -m->moduleNumber;
        {
            HEquation saved = CurrentEquation;
            CurrentEquation = lastArgument;
            EmitCode(ModuleArgumentsBegin);
            for (std::int32_t w : collected.words)
                EmitCode(w);
            EmitCode(ModuleArgumentsEnd);
            for (real c : collected.constants)
                AppendConstant(c);
            for (std::int32_t s : collected.strings)
                AppendStringConstant(s);
            CurrentEquation = saved;
        }
    }
    delete reference;

    // The Module's equations, copied over the instance variables.
    const std::string prefix =
        "@" + std::to_string(m->moduleNumber) + "\\" + std::to_string(m->callCount) + ": ";
    for (const TEquationRec* src = m->equationList; src && ErrorNumber == 0; src = src->next) {
        if (src->propertyCalls && !ClonePropertyCallList) {
            SetNotHandledYet("A Module with property functions called from the main program");
            return true;
        }
        if (!SpendCompileBudget(BuiltEquationBytes(*src)))
            return true;
        TEquationRec* copy = nullptr;
        try {
            copy = new TEquationRec();
            copy->hasText = true;
            copy->text = prefix + src->text;
            copy->constants = src->constants;
            copy->constantsCapacity = src->constantsCapacity;
            copy->stringConstants = src->stringConstants;
            copy->stringConstantsCapacity = src->stringConstantsCapacity;
            copy->code = src->code;
            copy->codeCapacity = src->codeCapacity;
            copy->functionReferences = CopyReferenceList(src->functionReferences);
            copy->secondReferences = CopyReferenceList(src->secondReferences);
            copy->listCalls = CopyReferenceList(src->listCalls);
        } catch (const std::bad_alloc&) {
            delete copy;
            ErrorNumber = 75;
            return true;
        }
        if (src->propertyCalls)
            copy->propertyCalls = ClonePropertyCallList(src->propertyCalls);
        std::vector<std::int32_t>& code = copy->code;
        for (std::size_t i = 0; i + 1 < code.size(); ++i) {
            const std::int32_t w = code[i];
            if (w == ModuleArgumentsBegin)
                break;
            if (w == OperandVariable || w == OperandImaginaryPart) {
                code[i + 1] = instance(code[i + 1]);
                ++i;
            } else if (w == OperandLocal || w == OperandGoto || w == OperandNamedConstant) {
                ++i;
            }
        }
        copy->start = src->start;
        copy->end = src->end;
        copy->place = src->place;
        copy->fromLibrary = 1;
        copy->firstVariable = src->firstVariable > 0 ? instance(src->firstVariable) : 0;
        copy->singleVariable = 0;
        copy->moduleNumber = src->moduleNumber;
        copy->imaginaryPart = src->imaginaryPart;
        if (caller->lastEquation)
            caller->lastEquation->next = copy;
        else
            caller->equationList = copy;
        caller->lastEquation = copy;
        CurrentEquation = copy;
        if (!CompilingAuxiliaryEquation)
            ++caller->equationCount;
    }
    return true;
}

void CompileCallStatement(std::string& line, int /*maxLength*/)
{
    const std::string callText = RemoveBlanksOutsideQuotes(line.substr(5));
    const auto paren = callText.find('(');
    if (paren == std::string::npos || paren == 0) {
        ErrorNumber = 15;
        return;
    }
    const std::string upperName = UpperCase(callText.substr(0, paren));
    bool claimed = CompileProcedureCall(callText, upperName);
    if (!claimed && ErrorNumber <= 0) {
        if (OpenModuleNumber != 0 || InRoutine())
            claimed = CompileModuleCallInline(callText, upperName);
        else
            claimed = CompileModuleCall(callText, upperName);
    }
    if (!claimed && ErrorNumber <= 0)
        claimed = CompileExternalProcedureCall(callText, upperName);
    GeneratedLine = false;
    StringCallOutput = false;
    if (ErrorNumber > 0)
        return;
    if (!claimed) {
        PendingHelpContext = 148;
        ErrorNumber = 15;
        return;
    }
    ApplyNameCaseInEquations(line.substr(0, 4), {}, StatementStart, ncKeyword, line);
}

void InstallCallStatementCompiler()
{
    CallStatementCompiler = CompileCallStatement;
}

} // namespace kav
