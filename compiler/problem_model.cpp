/*
 * Creates and frees the records of a compiled problem, converts variables to and from their stored
 * bytes, and looks up names. Ownership runs downward: DisposeProblemModel deletes modules and
 * routines, their destructors free the lists they head, and each equation passes its opaque blocks
 * to the registered hooks. EncodeStoredVariable and DecodeStoredVariable share one fixed layout
 * and must change together. In the name table, Find, Set and Erase all go through Position, which
 * relies on Set keeping some entries empty and on Erase leaving no gap inside a probe run.
 */
#include "compiler/problem_model.h"

#include "runtime/error_state.h"
#include "runtime/text_encoding.h"

#include <memory>
#include <new>
#include <vector>

namespace kav {

// A problem holds thousands of these: a field added should not cost another 16 bytes unseen.
static_assert(sizeof(TVariableRec) == 208 && sizeof(TEquationRec) == 320);

// Takes header, power memories and operations as one block. For 2 powers and 5 operations that is
// 32 + 2 * 64 + 5 * 8 = 200 bytes.
TEquationRec::TDecodedCode* TEquationRec::TDecodedCode::Make(std::uint16_t powerSites, std::uint32_t opCount)
{
    // Memos() and Ops() find their arrays by pointer arithmetic alone, so a header that outgrew
    // kHeader would overlap the first memory.
    static_assert(sizeof(TDecodedCode) <= kHeader && kHeader % alignof(TPowerMemo) == 0 &&
                  kHeader % alignof(Op) == 0 && sizeof(TPowerMemo) % alignof(Op) == 0 &&
                  sizeof(TPowerMemo) == 64);
    void* block = TakeRecord(Size(powerSites, opCount));
    auto* d = new (block) TDecodedCode;
    // Set before Ops() is called below, because Ops() skips powerSites memories to find the first
    // operation.
    d->powerSites = powerSites;
    d->opCount = opCount;
    for (std::uint16_t k = 0; k < powerSites; ++k)
        new (d->Memos() + k) TPowerMemo;
    for (std::uint32_t k = 0; k < opCount; ++k)
        new (d->Ops() + k) Op;
    return d;
}

// The size given back is recomputed from the two counts, so they must keep the values Make stored.
void TEquationRec::TDecodedCode::Deleter::operator()(TDecodedCode* d) const noexcept
{
    if (d)
        GiveRecord(d, Size(d->powerSites, d->opCount));
}

void FreeReferenceList(TReferenceRec*& head)
{
    while (head) {
        // The link is read before the delete, since the node is gone afterwards. The caller's head
        // ends up null, so freeing the same head again does nothing.
        TReferenceRec* next = head->next;
        delete head;
        head = next;
    }
}

void FreeSumList(TSumRec*& head)
{
    while (head) {
        TSumRec* next = head->next;
        delete head;
        head = next;
    }
}

void FreeLocalList(TLocalVarRec*& head)
{
    while (head) {
        TLocalVarRec* next = head->next;
        delete head;
        head = next;
    }
}

// Follows next only. A gotoTarget is a plain reference to another equation and is not freed
// through it.
void FreeEquationList(HEquation& head)
{
    while (head) {
        HEquation next = head->next;
        delete head;
        head = next;
    }
}

TEquationRec::~TEquationRec()
{
    // The types of these four blocks are opaque here, so each is freed through the hook its owner
    // registered; a null block or a null hook is passed over.
    if (propertyCalls && FreePropertyCallList)
        FreePropertyCallList(propertyCalls);
    if (integrals && FreeIntegralList)
        FreeIntegralList(integrals);
    if (statementBlock && FreeStatementBlock)
        FreeStatementBlock(statementBlock);
    if (auxiliaryBlock && FreeAuxiliaryBlock)
        FreeAuxiliaryBlock(auxiliaryBlock);
    FreeReferenceList(functionReferences);
    FreeReferenceList(secondReferences);
    FreeReferenceList(listCalls);
    FreeSumList(summations);
}

// localIndex and localHash point at locals without owning them, so the records are deleted through
// the linked lists alone.
TFunctionRec::~TFunctionRec()
{
    FreeEquationList(statements);
    FreeLocalList(locals);
    FreeLocalList(cachedLocals);
    FreeReferenceList(parameterList);
}

// The extra entry lets variables and hash slots be numbered from 1. The two arrays of reals have
// no initializer in the class and would otherwise hold indeterminate values.
TModuleRec::TModuleRec()
    : variables(kMaxVariables + 1), VariableHashIndex(kVariableHashSlots + 1, 0)
{
    integrationValues.fill(NotSetValue);
    parameterValues.fill(NotSetValue);
}

TModuleRec::~TModuleRec()
{
    FreeEquationList(equationList);
    FreeReferenceList(referenceRecord);
    // Sparse elements are reachable through the row lists only.
    for (std::size_t r = 1; r < RowHeads.size(); ++r) {
        // Each element is also linked into a column, so walking the columns as well would delete
        // it twice. Its equation pointer is already dangling here and must not be read. In a
        // Module RowHeads is empty and the loop does not run.
        TSparseElementRec* e = RowHeads[r];
        while (e) {
            TSparseElementRec* next = e->nextInRow;
            delete e;
            e = next;
        }
    }
}

// Overwrites the heads without deleting elements, so it is meant for a module that has none yet.
void TModuleRec::AllocateSparseStructure()
{
    RowHeads.assign(kMaxVariables + 1, nullptr);
    ColumnHeads.assign(kMaxVariables + 1, nullptr);
    VisitMarks.assign(kMaxVariables + 1, 0);
    BlockEnds.assign(kMaxVariables + 1, 0);
}

TModuleRec* NewModule()
{
    auto* m = new TModuleRec();
    // Taken before the push_back below, so the number equals the position the module is about to
    // get: 0 for the main program, then 1, 2 and so on.
    m->moduleNumber = static_cast<std::int16_t>(ModuleList.size());
    if (m->moduleNumber == 0)
        m->AllocateSparseStructure();
    m->origin = LoadMessageText(506);
    ModuleList.push_back(m);
    if (m->moduleNumber == 0)
        MainModule = m;
    // A module made while another is current does not become current by itself.
    if (!CurrentModule)
        CurrentModule = m;
    return m;
}

void DisposeProblemModel()
{
    // After a failed compile a module's list may still be the reusable one.
    for (TModuleRec* m : ModuleList)
        if (m && ReusableEquationList && m->equationList == ReusableEquationList)
            ReusableEquationList = nullptr;
    for (TModuleRec* m : ModuleList)
        delete m;
    ModuleList.clear();
    MainModule = nullptr;
    CurrentModule = nullptr;
    // Covers the whole table rather than the first FunctionCount slots; deleting a null slot has
    // no effect.
    for (TFunctionRec*& f : FunctionTable) {
        delete f;
        f = nullptr;
    }
    FunctionCount = 0;
    LoadedLibraryFiles.clear();
    // Still set only if no module headed this same list; otherwise its equations went with the
    // module and the loop at the top cleared the pointer.
    FreeEquationList(ReusableEquationList);
    FreeEquationList(AuxiliaryEquation);
    CurrentEquation = nullptr;
    OpenFunctionIndex = 0;
    CompilingAuxiliaryEquation = false;
}

namespace {

// Writes a fixed field of 31 bytes: a length byte, then 30 characters padded with zeros. "T1"
// gives 2, 'T', '1' and 28 zeros; a longer name is cut at 30.
void PutName(std::uint8_t* p, const std::string& s)
{
    const std::size_t n = s.size() > kMaxNameLength ? kMaxNameLength : s.size();
    p[0] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < kMaxNameLength; ++i)
        p[1 + i] = i < n ? static_cast<std::uint8_t>(s[i]) : 0;
}

std::string GetName(const std::uint8_t* p)
{
    // Limits a length byte read from a document, so that the read stays inside the 31-byte field.
    const std::size_t n = p[0] > kMaxNameLength ? kMaxNameLength : p[0];
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

} // namespace

StoredVariable EncodeStoredVariable(const TVariableRec& v)
{
    StoredVariable b{};
    PutName(&b[0], v.name);
    // The four reals stand ten bytes apart, at 31, 41, 51 and 61, which puts the next field at 71.
    PutReal80(&b[31], v.value);
    PutReal80(&b[41], v.guess);
    PutReal80(&b[51], v.lowerLimit);
    PutReal80(&b[61], v.upperLimit);
    b[71] = v.blockingMark;
    PutI16LE(&b[72], v.listPosition);
    b[74] = v.displayKind;
    PutI16LE(&b[75], v.digits);
    // Units the last solve gave the variable travel with it, marked as such
    // in the scratch mark (readers of older programs take the mark as their
    // own scratch and keep the units): a document saved after any
    // calculation opens with the units its Variable Information showed.
    PutName(&b[77], v.units);
    PutI16LE(&b[108], v.guessSource);
    PutI16LE(&b[110], v.lowerSource);
    PutI16LE(&b[112], v.upperSource);
    PutI16LE(&b[114], v.unitsAutomatic && !v.units.empty() ? kUnitsAutomaticMark : 0);
    PutI16LE(&b[116], v.arrayFirstIndex);
    PutI16LE(&b[118], v.arrayColumn);
    PutI16LE(&b[120], v.displayStyle);
    return b;
}

// Fields outside the stored form, such as upperName and the uncertainty, keep whatever v held
// before.
void DecodeStoredVariable(const StoredVariable& b, TVariableRec& v)
{
    v.name = GetName(&b[0]);
    v.value = GetReal80(&b[31]);
    v.guess = GetReal80(&b[41]);
    v.lowerLimit = GetReal80(&b[51]);
    v.upperLimit = GetReal80(&b[61]);
    v.blockingMark = b[71];
    v.listPosition = GetI16LE(&b[72]);
    v.displayKind = b[74];
    v.digits = GetI16LE(&b[75]);
    v.units = GetName(&b[77]);
    v.guessSource = GetI16LE(&b[108]);
    v.lowerSource = GetI16LE(&b[110]);
    v.upperSource = GetI16LE(&b[112]);
    // The scratch mark carries whether the units came from a solve (they
    // are then replaced at the next one); the block number is not stored.
    v.unitsAutomatic = GetI16LE(&b[114]) == kUnitsAutomaticMark && !v.units.empty() ? 1 : 0;
    v.blockNumber = 0;
    // The bytes at 116 and 118 are deliberately not read back; both fields start again from their
    // defaults.
    v.arrayFirstIndex = kArrayIndexUnknown;
    v.arrayColumn = 0;
    v.displayStyle = GetI16LE(&b[120]);
}

// With Module 3 named PIPE, "@3\2.P[1]" splits into "3" and "\2.P[1]" and becomes "PIPE\2: P[1]".
// If no module has that number, the digits stay: "3\2: P[1]". A name without a leading "@" or
// without a backslash is only cut to 30 characters.
std::string MakeQualifiedDisplayName(const std::string& name)
{
    std::string result = name.substr(0, kMaxNameLength);
    if (result.empty() || result[0] != '@')
        return result;
    const std::size_t backslash = result.find('\\');
    if (backslash == std::string::npos)
        return result;
    const std::string digits = result.substr(1, backslash - 1);
    bool ok = false;
    const std::int32_t number = TextToInteger(digits, ok);
    std::string replacement = digits;
    if (ok && number >= 0 && static_cast<std::size_t>(number) < ModuleList.size() && ModuleList[number])
        replacement = ModuleList[static_cast<std::size_t>(number)]->name.substr(0, kMaxNameLength);
    std::string rest = result.substr(backslash);
    if (const std::size_t dot = rest.find('.'); dot != std::string::npos)
        rest.replace(dot, 1, ": ");
    // Cut again, because the module name may be longer than its number and ": " is one character
    // longer than the dot.
    return (replacement + rest).substr(0, kMaxNameLength);
}

std::uint32_t TNameSlotTable::Hash(std::string_view name)
{
    std::uint32_t h = 2166136261u;  // FNV-1a of the upper-case text
    // Folding each character makes both cases hash alike. The cast to unsigned char stops a
    // character above 127 from being sign-extended over the upper bits of the hash.
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(FoldedChar(c))) * 16777619u;
    return h;
}

// Probes linearly from the hash's home and returns either the matching entry or the first empty
// one. The table must not be empty, and one entry must be free, or the loop would not end.
std::size_t TNameSlotTable::Position(std::string_view name, std::uint32_t hash) const
{
    // The size is a power of two, so the mask wraps the index: with 256 entries, 255 is followed
    // by 0.
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = Home(hash);; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (e.slot == 0)
            return i;
        if (e.hash == hash && e.keyLength == name.size()) {
            const char* key = keys_.data() + e.keyAt;
            bool same = true;
            for (std::size_t k = 0; k < name.size() && same; ++k)
                same = key[k] == FoldedChar(name[k]);
            if (same)
                return i;
        }
    }
}

int TNameSlotTable::Find(std::string_view name) const
{
    if (entries_.empty())
        return 0;
    // An absent name lands on an empty entry, whose slot is 0, so no separate test is needed.
    return entries_[Position(name, Hash(name))].slot;
}

// The name must already be upper case, as it is stored unfolded, and the slot must not be 0, which
// marks an empty entry. With 256 entries the 193rd name makes the table grow (4 * 193 = 772 >
// 768). Growing comes first because it moves the entries.
void TNameSlotTable::Set(std::string_view upperName, int slot)
{
    // At most three quarters full, so that a probe always meets an empty entry.
    if (4 * (used_ + 1) > 3 * entries_.size())
        Grow();
    const std::uint32_t hash = Hash(upperName);
    Entry& e = entries_[Position(upperName, hash)];
    if (e.slot == 0) {
        e.keyAt = static_cast<std::uint32_t>(keys_.size());
        e.keyLength = static_cast<std::uint16_t>(upperName.size());
        keys_.append(upperName);
        e.hash = hash;
        ++used_;
    }
    e.slot = static_cast<std::int16_t>(slot);
}

// Closes the gap instead of leaving a marker, since Position stops at the first empty entry and
// would miss names stored beyond it.
void TNameSlotTable::Erase(std::string_view name)
{
    if (entries_.empty())
        return;
    const std::size_t mask = entries_.size() - 1;
    std::size_t hole = Position(name, Hash(name));
    if (entries_[hole].slot == 0)
        return;
    erasedKeyBytes_ += entries_[hole].keyLength;
    // Entries after the hole move back into it when their probe passes it.
    for (std::size_t j = (hole + 1) & mask; entries_[j].slot != 0; j = (j + 1) & mask) {
        const std::size_t home = Home(entries_[j].hash);
        // An entry may move only if its home is not between the hole and itself. With the hole at
        // 5 and the entry at 7, home 4 moves and home 6 stays. The second form handles wrapping:
        // hole 254, entry 1, home 253 moves and home 0 stays.
        const bool passesHole = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (passesHole) {
            entries_[hole] = entries_[j];
            hole = j;
        }
    }
    entries_[hole] = Entry{};
    --used_;
    // An erased key's characters stay in the pool until it is packed.
    if (erasedKeyBytes_ > 4096 && 2 * erasedKeyBytes_ > keys_.size())
        PackKeys();
}

void TNameSlotTable::Clear()
{
    // The array is kept for the next problem.
    for (Entry& e : entries_)
        e = Entry{};
    keys_.clear();
    erasedKeyBytes_ = 0;
    used_ = 0;
}

void TNameSlotTable::Grow()
{
    std::vector<Entry> old = std::move(entries_);
    const std::size_t size = old.empty() ? 256 : 2 * old.size();
    entries_.assign(size, Entry{});
    // shift_ becomes 32 minus the base-2 logarithm of the size, 24 for 256 entries, so Home keeps
    // the top 8 bits. It must be set before the loop below, which places entries through Home.
    shift_ = 32;
    for (std::size_t s = size; s > 1; s >>= 1)
        --shift_;
    for (const Entry& e : old)
        if (e.slot != 0)
            entries_[Position(std::string_view(keys_).substr(e.keyAt, e.keyLength), e.hash)] = e;
}

// Only keyAt changes; hashes and entry positions stay valid. Erase calls this once more than 4096
// bytes, and more than half of the pool, belong to erased keys.
void TNameSlotTable::PackKeys()
{
    std::string packed;
    packed.reserve(keys_.size() - erasedKeyBytes_);
    for (Entry& e : entries_)
        if (e.slot != 0) {
            const auto at = static_cast<std::uint32_t>(packed.size());
            packed.append(keys_, e.keyAt, e.keyLength);
            e.keyAt = at;
        }
    keys_.swap(packed);
    erasedKeyBytes_ = 0;
}

} // namespace kav
