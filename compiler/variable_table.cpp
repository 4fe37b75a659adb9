#include "compiler/variable_table.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/index_expressions.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"
#include "settings/preferences.h"
#include "variables/default_var_info.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

namespace kav {

namespace {

// Bytes of the preferences record read here.
constexpr std::size_t kPrefFunctionNameCase = 2;  // 0 as typed, 1 lower, 2 upper
constexpr std::size_t kPrefUniformVariableCase = 3;
constexpr std::size_t kPrefKeywordCase = 6;

int Code(std::string_view s, int i)  // 1-based character code, 0 outside the text
{
    return i >= 1 && i <= static_cast<int>(s.size()) ? static_cast<unsigned char>(s[i - 1]) : 0;
}

// The code of the character in upper case (names are looked up as typed).
int FoldedCode(std::string_view s, int i)
{
    return i >= 1 && i <= static_cast<int>(s.size()) ? static_cast<unsigned char>(FoldedChar(s[i - 1])) : 0;
}

// The name as typed and an upper-case key are the same name.
bool SameKey(std::string_view upperKey, std::string_view name)
{
    if (upperKey.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upperKey[i] != FoldedChar(name[i]))
            return false;
    return true;
}

// e and f of both hashes.
template <int (*CodeAt)(std::string_view, int)>
void HashLengthTerms(std::string_view key, int& e, int& f)
{
    const int n = static_cast<int>(key.size());
    if (n == 1) {
        e = -31;
        f = 199;
    } else {
        e = n - 33;
        f = CodeAt(key, 2) - 32;
    }
}

TFunctionRec* OpenRoutine()
{
    if (OpenFunctionIndex < 1 || OpenFunctionIndex > kMaxFunctions)
        return nullptr;
    return FunctionTable[OpenFunctionIndex];
}

} // namespace

std::string CutName(std::string_view name)
{
    return std::string(name.substr(0, kMaxNameLength));
}

std::string NameKey(std::string_view name)
{
    return UpperCase(name.substr(0, kMaxNameLength));
}

namespace {

// The probe as the name hash defines it: from the name's home slot, the slot
// that holds the name or the first empty slot met.
int ProbeVariableSlot(const TModuleRec& module, std::string_view key, int slot)
{
    // Fewer variables than slots: an empty slot is always met.
    for (int probes = 0; probes < kVariableHashSlots; ++probes) {
        const std::int16_t entry = module.VariableHashIndex[slot];
        if (entry == 0)
            break;
        if (entry > 0) {
            const TVariableRec* v = module.Variable(entry);
            if (v && SameKey(v->upperName, key))
                break;
        }
        slot = slot == kVariableHashSlots ? 1 : slot + 1;
    }
    return slot;
}

int NextSlot(int slot) { return slot == kVariableHashSlots ? 1 : slot + 1; }

// The first slot from this one on that the variable table has not filled
// (following and shortening the chain of filled slots).
int FirstUnfilledSlot(const TModuleRec& module, int slot)
{
    std::vector<std::int16_t>& after = module.emptySlotAfter;
    if (after.empty()) {
        after.resize(static_cast<std::size_t>(kVariableHashSlots) + 1);
        for (int s = 1; s <= kVariableHashSlots; ++s)
            after[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(s);
    }
    int root = slot;
    for (int steps = 0; after[static_cast<std::size_t>(root)] != root && steps <= kVariableHashSlots; ++steps)
        root = after[static_cast<std::size_t>(root)];
    while (after[static_cast<std::size_t>(slot)] != slot) {
        const int next = after[static_cast<std::size_t>(slot)];
        after[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(root);
        slot = next;
    }
    return root;
}

// The name's home slot, from its characters in upper case.
int HomeSlot(std::string_view key)
{
    const int n = static_cast<int>(key.size());
    int d = FoldedCode(key, n);
    if (d == ']' && n >= 3)
        d = FoldedCode(key, n - 2);
    int e = 0, f = 0;
    HashLengthTerms<FoldedCode>(key, e, f);
    std::int64_t g = (FoldedCode(key, 1) - 32) + 1024LL * d + 32LL * e + 16LL * f;
    if (n >= 4)
        g += 3LL * FoldedCode(key, n - 2) - 20;
    return static_cast<int>(std::llabs(g % kVariableHashSlots)) + 1;
}

} // namespace

int FindVariableSlotIn(const TModuleRec& module, std::string_view key)
{
    key = key.substr(0, kMaxNameLength);
    // A name the table holds: its slot, as the probe would reach it.
    if (const int known = module.nameSlots.Find(key); known > 0) {
        const std::int16_t entry = module.VariableHashIndex[static_cast<std::size_t>(known)];
        if (const TVariableRec* v = entry > 0 ? module.Variable(entry) : nullptr; v && SameKey(v->upperName, key))
            return known;
        return ProbeVariableSlot(module, key, HomeSlot(key));
    }
    // A new name: the first empty slot from its home. Slots the table filled
    // are passed at once; any other occupied slot by the probe itself.
    int slot = FirstUnfilledSlot(module, HomeSlot(key));
    for (int probes = 0; probes < kVariableHashSlots && module.VariableHashIndex[static_cast<std::size_t>(slot)] != 0;
         ++probes)
        slot = NextSlot(slot);
    return slot;
}

// Records that the slot now holds the variable of this name.
void FillVariableSlot(TModuleRec& module, const std::string& key, int slot, int number)
{
    module.VariableHashIndex[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(number);
    module.nameSlots.Set(key, slot);
    FirstUnfilledSlot(module, slot);
    module.emptySlotAfter[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(NextSlot(slot));
}

namespace {

// The text of a name up to its first "[", "[" included; empty without one.
std::string ArrayBase(const std::string& upperName)
{
    const auto open = upperName.find('[');
    return open != std::string::npos ? upperName.substr(0, open + 1) : std::string();
}

// Each array base with its first variable (in number order, below `before`), anew.
void RebuildFirstElements(TModuleRec& module, std::int32_t before)
{
    module.firstElements.clear();
    for (std::int32_t k = 1; k < before; ++k)
        if (const TVariableRec* v = module.Variable(k))
            if (const std::string base = ArrayBase(v->upperName); !base.empty())
                module.firstElements.emplace(base, static_cast<std::int16_t>(k));
    module.firstElementsStale = false;
}

} // namespace

void RemoveVariableFromIndex(TModuleRec& module, const std::string& upperName, std::int32_t n)
{
    const int slot = FindVariableSlotIn(module, upperName);
    if (slot >= 1 && static_cast<std::size_t>(slot) < module.VariableHashIndex.size() &&
        module.VariableHashIndex[static_cast<std::size_t>(slot)] == n) {
        module.VariableHashIndex[static_cast<std::size_t>(slot)] = -1;
        module.nameSlots.Erase(upperName);
    }
}

void AddVariableToIndex(TModuleRec& module, TVariableRec& v, std::int32_t n, const std::string& formerUpperName)
{
    v.upperName = UpperCase(v.name);
    const int slot = FindVariableSlotIn(module, v.upperName);
    if (slot >= 1 && static_cast<std::size_t>(slot) < module.VariableHashIndex.size())
        FillVariableSlot(module, v.upperName, slot, n);
    if (!ArrayBase(formerUpperName).empty() || !ArrayBase(v.upperName).empty())
        module.firstElementsStale = true;
}

TVariableTableMark MarkVariableTable(TModuleRec& module)
{
    TVariableTableMark mark;
    mark.module = &module;
    mark.count = module.variableCount;
    mark.hashIndex = module.VariableHashIndex;
    mark.emptySlotAfter = module.emptySlotAfter;
    return mark;
}

void RollBackVariableTable(const TVariableTableMark& mark)
{
    TModuleRec* m = mark.module;
    if (!m || m->variableCount <= mark.count)
        return;
    for (std::int32_t n = m->variableCount; n > mark.count; --n) {
        if (const TVariableRec* v = m->Variable(n))
            m->nameSlots.Erase(v->upperName);
        m->variables[static_cast<std::size_t>(n)].reset();
    }
    m->variableCount = static_cast<std::int16_t>(mark.count);
    m->VariableHashIndex = mark.hashIndex;
    m->emptySlotAfter = mark.emptySlotAfter;
    m->firstElementsStale = true;
}

int FindVariableSlot(std::string_view name)
{
    return CurrentModule ? FindVariableSlotIn(*CurrentModule, name) : 0;
}

int FindLocalVariableSlot(std::string_view key, int routine)
{
    if (routine < 1 || routine > kMaxFunctions || !FunctionTable[routine])
        return 0;
    const TFunctionRec& r = *FunctionTable[routine];
    const int s = r.hashSize;
    if (s < 5 || static_cast<int>(r.localHash.size()) < s + 1)
        return 0;
    key = key.substr(0, kMaxNameLength);
    const int n = static_cast<int>(key.size());
    std::int64_t d = Code(key, n);
    if (d == ']') {
        const auto open = key.rfind('[');
        d = 0;
        if (open != std::string_view::npos)
            for (int i = static_cast<int>(open) + 2; i < n; ++i)
                d += Code(key, i);
    }
    int e = 0, f = 0;
    HashLengthTerms<Code>(key, e, f);
    std::int64_t g = 1024 * d + 32LL * e + 16LL * f + (Code(key, 1) - 32);
    if (n >= 4)
        g += 3LL * Code(key, n - 2) - 20;
    int slot = static_cast<int>(std::llabs(g % s)) + 1;
    while (r.localHash[slot] && r.localHash[slot]->upperName != key) {
        ++slot;
        if (slot > s)
            return 0;
    }
    return slot;
}

int FindVariableByName(std::string_view name)
{
    if (!CurrentModule)
        return 0;
    const std::string_view key = name.substr(0, kMaxNameLength);
    const int slot = FindVariableSlotIn(*CurrentModule, key);
    const int n = std::max<int>(CurrentModule->VariableHashIndex[slot], 0);
    if (CurrentModule->moduleNumber > 0 && SameKey(CurrentModule->upperName, key))
        ErrorNumber = 253;
    return n;
}

void CheckVariableName(std::string& name)
{
    if (name.empty())
        return;
    const char first = UpperChar(name[0]);
    if (!((first >= 'A' && first <= 'Z') || first == '@')) {
        PendingHelpContext = 2;
        ErrorNumber = 16;
        return;
    }
    int p = 1;
    while (p <= static_cast<int>(name.size())) {
        const char c = name[p - 1];
        if (OperatorString.find(c) != std::string::npos || c == '{' || c == '}' || c == '"') {
            PendingHelpContext = 2;
            ErrorNumber = 16;
            return;
        }
        if (c == '[') {
            bool usesNames = false;
            if (EvaluateSubscript(name, static_cast<int>(kMaxShortString), p, usesNames) != 0)
                return;
        }
        ++p;
    }
    RefuseLongName(name);
}

bool RefuseLongName(std::string_view name)
{
    if (name.size() <= kMaxNameLength)
        return false;
    SetMessageParam(1, name);
    SetMessageParam(2, std::to_string(name.size()));
    ErrorNumber = 18;
    return true;
}

int AddVariable(std::string_view rawName)
{
    TModuleRec* m = CurrentModule;
    if (!m)
        return 0;
    if (m->variableCount + 1 > kMaxVariables) {
        m->variableCount = kMaxVariables;
        SetMessageParam(1, "10000");
        PendingHelpContext = 17;
        ErrorNumber = 70;
        return 0;
    }
    const int n = m->variableCount + 1;
    try {
        m->variables[n] = std::make_unique<TVariableRec>();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
    }
    if (ErrorNumber != 0) {
        m->variables[n].reset();
        return 0;
    }
    m->variableCount = static_cast<std::int16_t>(n);
    TVariableRec& v = *m->variables[n];

    v.name = CutName(rawName);
    v.upperName = UpperCase(v.name);
    v.stringVariable = (!v.upperName.empty() && v.upperName.back() == '$') ||
                       v.name.find("$[") != std::string::npos;

    // A name that does not begin with a letter (a module-qualified "@" name)
    // has no entry of its own and takes the factory defaults.
    const int letter = DefaultVarInfoIndex(v.upperName);
    const TDefaultVarInfoRec info = letter > 0 ? DefaultVarInfoTable.Entry(letter) : FactoryDefaultVarInfo();
    v.guess = info.Guess();
    v.lowerLimit = info.Lower();
    v.upperLimit = info.Upper();
    v.displayKind = info.DisplayFormat();
    v.digits = info.Digits();
    v.units = info.Units();
    v.value = NotSetValue;
    v.guessSource = v.lowerSource = v.upperSource = 0;
    v.blockNumber = 0;
    v.displayStyle = 1;
    if (LoadingLibraryRoutines || info.DisplayFormat() == dvHidden) {
        v.displayStyle = 0;
        v.displayKind = nfAutomatic;
    }
    if (v.stringVariable) {
        v.displayKind = nfString;
        v.digits = 0;
        v.value = 1;
        v.guess = 1;
    }
    v.listPosition = 0;
    v.arrayFirstIndex = kArrayIndexUnknown;
    v.arrayColumn = 0;
    v.savedNumber = 0;
    v.arrayLength = 0;
    v.unitsAutomatic = 0;
    v.solutionRect = {};
    v.uncertainty = NotSetValue;
    v.uncertaintyRelative = 0;
    v.uncertaintyState = kNoUncertainty;
    v.realPart = 0;
    v.partner = 0;

    const int slot = FindVariableSlotIn(*m, v.upperName);
    // The variables whose names begin with the same text up to the first "["
    // are found through that text; the first of them, in number order, is kept.
    const std::string base = ArrayBase(v.upperName);
    if (m->firstElementsStale)
        RebuildFirstElements(*m, n);
    if (!v.stringVariable && !v.upperName.empty() && v.upperName.back() == ']' && !base.empty()) {
        const auto first = m->firstElements.find(base);
        if (first != m->firstElements.end())
            if (const TVariableRec* other = m->Variable(first->second)) {
                v.units = other->units;
                v.unitsAutomatic = 0;
            }
    }
    if (!base.empty())
        m->firstElements.emplace(base, static_cast<std::int16_t>(n));
    FillVariableSlot(*m, v.upperName, slot, n);

    if (m != MainModule && MainModule) {
        const int mainSlot = FindVariableSlotIn(*MainModule, v.upperName);
        if (const TVariableRec* main = MainModule->Variable(MainModule->VariableHashIndex[mainSlot])) {
            v.guess = main->guess;
            v.lowerLimit = main->lowerLimit;
            v.upperLimit = main->upperLimit;
            v.units = main->units;
            v.unitsAutomatic = 0;
        }
    }
    return n;
}

int FindOrAddVariable(std::string_view name, int position, const std::string& equationText)
{
    // Every variable a text names passes here: a name cut to its first 30
    // characters would be another variable's (a long array's element 11
    // would read element 10), so it is refused instead.
    if (RefuseLongName(name))
        return 0;
    int n = FindVariableByName(name);
    if (n < 1) {
        const int added = AddVariable(name);
        if (ErrorNumber == 0) {
            RecordVariableFirstUse(added, name);
            n = added;
        }
    } else {
        RecordVariableFirstUse(n, name);
        if (Preferences.U8(kPrefUniformVariableCase) != 0)
            ApplyNameCaseInEquations(name, CurrentModule->Variable(n)->name, position, ncVariable, equationText);
    }
    if (CurrentEquation && ErrorNumber == 0 && n >= 1) {
        if (CurrentEquation->firstVariable == 0)
            CurrentEquation->firstVariable = n;
        else if (n != CurrentEquation->firstVariable && CurrentModule->Variable(n)->listPosition >= 0)
            CurrentEquation->singleVariable = 0;
    }
    return n;
}

void RecordVariableFirstUse(int n, std::string_view spelling)
{
    TModuleRec* m = CurrentModule;
    TVariableRec* v = m ? m->Variable(n) : nullptr;
    if (!v)
        return;
    if (CompilingAuxiliaryEquation) {
        if (!spelling.empty())
            v->name = CutName(spelling);
        return;
    }
    if (v->listPosition != 0)
        return;
    m->unknownsList.push_back(static_cast<std::int16_t>(n));
    v->listPosition = static_cast<std::int16_t>(m->unknownsList.size());
    if (!spelling.empty())
        v->name = CutName(spelling);
    m->firstUseList.push_back(static_cast<std::int16_t>(n));
}

void RemoveVariableFromModuleList(int n)
{
    TModuleRec* m = CurrentModule;
    if (!m)
        return;
    auto& list = m->unknownsList;
    for (int k = static_cast<int>(list.size()); k >= 1; --k) {
        if (list[k - 1] != n)
            continue;
        list.erase(list.begin() + (k - 1));
        for (int j = k; j <= static_cast<int>(list.size()); ++j)
            if (TVariableRec* moved = m->Variable(list[j - 1]))
                moved->listPosition = static_cast<std::int16_t>(j);
        return;
    }
}

void RemoveVariablesFromModuleList(const std::vector<int>& variables)
{
    TModuleRec* m = CurrentModule;
    if (!m || variables.empty())
        return;
    // Each removal takes the last remaining entry of its variable; every entry
    // after the first one removed moves down to its new place.
    auto& list = m->unknownsList;
    std::unordered_map<int, int> pending;
    for (int n : variables)
        ++pending[n];
    std::vector<std::uint8_t> drop(list.size(), 0);
    std::size_t firstDropped = list.size();
    for (std::size_t k = list.size(); k-- > 0;) {
        const auto it = pending.find(list[k]);
        if (it == pending.end() || it->second == 0)
            continue;
        --it->second;
        drop[k] = 1;
        firstDropped = k;
    }
    std::size_t kept = firstDropped;
    for (std::size_t k = firstDropped; k < list.size(); ++k) {
        if (drop[k])
            continue;
        list[kept] = list[k];
        if (TVariableRec* moved = m->Variable(list[kept]))
            moved->listPosition = static_cast<std::int16_t>(kept + 1);
        ++kept;
    }
    list.resize(kept);
}

TLocalVarRec* FindLocalRecord(std::string_view name)
{
    TFunctionRec* r = OpenRoutine();
    if (!r)
        return nullptr;
    const std::string key = NameKey(name);
    for (TLocalVarRec* l = r->locals; l; l = l->next)
        if (l->upperName == key)
            return l;
    return nullptr;
}

int FindFunctionLocal(std::string_view name, std::int32_t& known, real& value)
{
    known = 0;
    value = 0;
    int number = 0;
    if (const TLocalVarRec* l = FindLocalRecord(name)) {
        number = l->number;
        known = l->known;
        value = l->value;
    }
    if (known >= 0 && name.find('[') != std::string_view::npos)
        ErrorNumber = 481;
    return number;
}

int FindOrAddLocal(std::string_view rawName, int position)
{
    TFunctionRec* r = OpenRoutine();
    if (!r || RefuseLongName(rawName))
        return 0;
    const std::string name(rawName);
    const std::string key = UpperCase(name);
    int count = 0;
    TLocalVarRec* last = nullptr;
    for (TLocalVarRec* l = r->locals; l; l = l->next) {
        ++count;
        last = l;
        if (l->upperName != key)
            continue;
        const bool own = l == r->locals;
        if (own && r->outputCount > 0) {
            PendingHelpContext = 148;
            ErrorNumber = 253;
        }
        ApplyNameCaseInEquations(name, l->name, position, own ? ncFunction : ncVariable, {});
        return l->number;
    }
    TLocalVarRec* added = nullptr;
    try {
        added = new TLocalVarRec();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return 0;
    }
    added->name = name;
    added->upperName = key;
    added->value = 0;
    added->number = count;
    added->known = 0;
    added->isString = !name.empty() && name.back() == '$';
    if (last)
        last->next = added;
    else
        r->locals = added;
    return added->number;
}

int GetStringVarIndex(std::string_view rawName, std::string& text)
{
    text = std::string(rawName);
    int index = 0;
    const std::string name = CutName(rawName);
    const bool endsDollar = !name.empty() && name.back() == '$';
    const bool element = !name.empty() && name.back() == ']' && name.find("$[") != std::string::npos;
    if (!endsDollar && !element)
        return index;
    if (OpenFunctionIndex > 0) {
        std::int32_t known = 0;
        real value = 0;
        FindFunctionLocal(name, known, value);
        index = static_cast<int>(RoundToInt64(value));
        text = "?";
        // The routine number is above 0 here, so the text is always read.
        text = GetStringValue(index);
    } else {
        const int n = FindVariableByName(name);
        const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
        if (!v || !v->stringVariable)
            return index;
        if (v->value < 0 || v->value > StringValueCount())
            index = 0;
        else
            index = static_cast<int>(RoundToInt64(v->value));
        text = GetStringValue(index);
    }
    if (CurrentEquation)
        MarkEquationForRecompile(CurrentEquation);
    return index;
}

void ApplyNameCaseInEquations(std::string_view typed, std::string_view display, int position, int kind,
                              const std::string& /*equationText*/)
{
    if (CompilingLibraryFile || typed.empty())
        return;
    std::string target;
    auto byPreference = [&](std::size_t prefByte) {
        switch (Preferences.U8(prefByte)) {
        case 1: return LowerCase(typed);
        case 2: return UpperCase(typed);
        default: return std::string(typed);
        }
    };
    switch (kind) {
    case ncFunction: target = byPreference(kPrefFunctionNameCase); break;
    case ncVariable:
        if (Preferences.U8(kPrefUniformVariableCase) == 0)
            return;
        target = std::string(display);
        break;
    case ncDisplaySpelling: target = std::string(display); break;
    case ncKeyword: target = byPreference(kPrefKeywordCase); break;
    default: return;
    }
    // Only a respelling of the same name: the editor's text keeps its length.
    if (target == typed || target.size() != typed.size() || !SameTextIgnoringCase(target, typed))
        return;

    platform::EquationEditor* editor = platform::Current().editor;
    if (!editor)
        return;
    // The working text is shorter than the editor's line where blanks were
    // removed and longer by the "(" ... ")=(" of the residual form, so the
    // search starts a few characters before the position and looks forward
    // for the name standing whole, on its line or on the next one.
    const std::string delimiters = DelimiterChars + "<>\t";
    const int from = std::max(position - 4, 0);
    const int firstLine = editor->LineFromChar(from);
    for (int line = firstLine; line <= firstLine + 1 && line < editor->LineCount(); ++line) {
        std::string text = editor->Line(line);
        const int lineStart = editor->LineIndex(line);
        std::size_t column = line == firstLine ? static_cast<std::size_t>(std::max(from - lineStart, 0)) : 0;
        while (column < text.size()) {
            const std::size_t at = text.find(typed, column);
            if (at == std::string::npos)
                break;
            if (IsWholeNameAt(typed, text, static_cast<int>(at) + 1, delimiters)) {
                text.replace(at, typed.size(), target);
                editor->SetLine(line, text);
                return;
            }
            column = at + 1;
        }
    }
}

bool IsWholeNameAt(std::string_view name, std::string_view text, int position, std::string_view delimiters)
{
    auto inSet = [&](int p) {
        return p >= 1 && p <= static_cast<int>(text.size()) && delimiters.find(text[p - 1]) != std::string_view::npos;
    };
    const bool before = position == 1 || inSet(position - 1) ||
                        (position >= 3 && text[position - 2] == '.' && text[position - 3] == '.');
    const int after = position + static_cast<int>(name.size());
    const bool behind = after > static_cast<int>(text.size()) || inSet(after);
    return before && behind;
}

} // namespace kav
