// The compiled problem: module records holding their variables and equations,
// Function and Procedure records with their locals, and reference records.
//
// Records are plain structs reached by pointer (a record's identity is its
// address, stable until it is freed). Linked lists own their nodes: whoever
// holds the head frees the list (FreeEquationList, FreeReferenceList, ...).
// Names hold at most 30 characters.
#pragma once

#include "compiler/record_arena.h"
#include "runtime/byte_record.h"
#include "runtime/number_text.h"
#include "runtime/small_rect.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kav {

constexpr int kMaxNameLength = 30;
constexpr int kMaxVariables = 10000;       // per module (message 70)
constexpr int kVariableHashSlots = 14000;  // slots 1..14000 of VariableHashIndex
constexpr int kMaxFunctions = 200;         // Functions and Procedures together
constexpr int kMaxModuleParameters = 200;  // inputs and outputs of a Module
constexpr int kMaxIntegrationSlots = 6;    // integration variables per module (message 316)

// Block number of an equation the compiler turned into a fixed assignment of a constant.
constexpr std::int32_t kFixedAssignmentBlock = -32766;
// Array first index of a variable before the Arrays table computes it.
constexpr std::int16_t kArrayIndexUnknown = -32766;
// Uncertainty state of a variable without an uncertainty of its own.
constexpr std::int16_t kNoUncertainty = -32760;

struct TEquationRec;
struct TPropertyCallNode;  // head of a substance object (property library)
struct TIntegralRec;       // one INTEGRAL call (integral accumulation)
struct TSumRec;
struct TReferenceRec;
struct TLocalVarRec;

using HEquation = TEquationRec*;

// A real kept in the ten bytes that hold its value, for fields of records held
// by the thousand (a real's own slot is sixteen bytes). Every bit is kept.
class TPackedReal {
public:
    TPackedReal() = default;
    // On x86-64 one 80-bit load or store: a byte copy through a stack slot
    // makes the load that follows span two smaller stores, which the
    // processor cannot forward, and such loads sit in the solver's inner loops.
    TPackedReal(real v) noexcept { Store(v); }
    TPackedReal& operator=(real v) noexcept
    {
        Store(v);
        return *this;
    }
    operator real() const noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        real v;
        __asm__("fldt %1" : "=t"(v) : "m"(*reinterpret_cast<const unsigned char(*)[10]>(bytes_)));
        return v;
#else
        real v = 0;
        std::memcpy(&v, bytes_, sizeof bytes_);
        return v;
#endif
    }
    TPackedReal& operator*=(real f) noexcept { return *this = real(*this) * f; }
    TPackedReal& operator/=(real f) noexcept { return *this = real(*this) / f; }

private:
    void Store(real v) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        // fstpt pops its operand: store a copy.
        __asm__("fstpt %0" : "=m"(*reinterpret_cast<unsigned char(*)[10]>(bytes_)) : "t"(v) : "st");
#else
        std::memcpy(bytes_, &v, sizeof bytes_);
#endif
    }

    static_assert(std::numeric_limits<real>::digits == 64 && sizeof(real) >= 10);
    unsigned char bytes_[10] = {};
};

// One variable of a module.
struct TVariableRec {
    // (Fields are grouped by size, with no gap: a problem holds thousands of these.)
    std::string name;                 // spelling of its first use in the latest compile
    real value = NotSetValue;         // for a string variable: its StringValueList index
    TPackedReal guess = NotSetValue;  // ten bytes each, like the uncertainty below
    TPackedReal lowerLimit = NotSetValue;
    TPackedReal upperLimit = NotSetValue;
    std::string units;
    std::string upperName;            // key of VariableHashIndex
    TLongRect solutionRect;           // where the Solution window last drew it
    // > 0: position in the unknowns list; -1: fixed at compile time; -2: from the
    // table during a table run; 0: not used in the latest compile.
    std::int16_t listPosition = 0;
    std::int16_t digits = 4;
    std::int16_t guessSource = 0;     // variable whose value is the guess
    std::int16_t lowerSource = 0;
    std::int16_t upperSource = 0;
    // Main program: the first Newton block holding the variable. A Module
    // variable linked by a call: the main-program variable it stands for.
    std::int16_t blockNumber = 0;
    std::int16_t arrayFirstIndex = kArrayIndexUnknown;
    std::int16_t arrayColumn = 0;
    std::int16_t displayStyle = 1;    // 0 hides the variable
    std::int16_t savedNumber = 0;     // number in the last document written
    std::int16_t arrayLength = 0;
    std::int16_t commonLink = 0;      // Module: main-program variable aliased by $COMMON
    std::int16_t uncertaintyState = kNoUncertainty;
    std::int16_t uncertaintyFieldA = 0;    // carried by documents, no meaning of its own
    std::int16_t partner = 0;         // complex mode: the imaginary-part variable
    TPackedReal uncertainty = NotSetValue;  // ten bytes: the record fits in 208
    std::uint8_t blockingMark = 0;    // working mark of blocking; a diagram input sets 1
    std::uint8_t displayKind = nfAutomatic;
    std::uint8_t stringVariable = 0;  // name ends in "$" or holds "$["
    std::uint8_t unitsAutomatic = 0;  // units set from a property function; not stored
    std::uint8_t uncertaintyRelative = 0;
    std::uint8_t uncertaintyFlagD = 0;     // carried by documents, no meaning of its own
    std::uint8_t realPart = 0;        // complex mode: real part of a pair

    NumberFormat Format() const { return {displayKind, digits, 0}; }

    static void* operator new(std::size_t size) { return TakeRecord(size); }
    static void operator delete(void* p, std::size_t size) noexcept { GiveRecord(p, size); }
};
using HVariable = TVariableRec*;

// The stored form of a variable: 122 bytes, name to display style.
constexpr std::size_t kStoredVariableSize = 122;
using StoredVariable = std::array<std::uint8_t, kStoredVariableSize>;
// The scratch mark at offset 114 of a stored variable whose units a solve gave.
constexpr std::int16_t kUnitsAutomaticMark = 1;
// Writes the stored form (the scratch mark at 114 says whether the units came
// from a solve; the block number is not stored).
StoredVariable EncodeStoredVariable(const TVariableRec& v);
// Reads the stored form into v (array first index and column reset).
void DecodeStoredVariable(const StoredVariable& bytes, TVariableRec& v);

// A named list of int32 (a routine's parameter list, a Module's own record,
// the Functions an equation calls ...).
struct TReferenceRec {
    std::string name;
    std::int32_t kind = 0;  // given by the creator: -1 parameter list, -20 a Module's own record
    std::int32_t work1 = 0, work2 = 0;
    std::vector<std::int32_t> list;
    std::int32_t listCapacity = 0;  // bytes reserved for the list, grown by 200
    TReferenceRec* next = nullptr;
};
void FreeReferenceList(TReferenceRec*& head);

// One SUM or PRODUCT loop of an equation, for the Formatted Equations window.
struct TSumRec {
    std::string summand;    // the first argument as written (255 characters at most)
    std::string lower;      // lower-limit text
    std::string upper;      // upper-limit text
    std::string indexName;  // loop variable in lower case
    TSumRec* next = nullptr;
};
void FreeSumList(TSumRec*& head);

// One equation or statement. (Fields are grouped by size: a problem holds
// thousands of these.)
struct TEquationRec {
    // The interpreter's memory of the last two powers computed at each "^"
    // of the code (by order of evaluation): a Jacobian evaluates an equation
    // again and again with most of its values unchanged.
    struct TPowerMemo {
        TPackedReal base[2];
        TPackedReal exponent[2];
        TPackedReal value[2];
        std::uint8_t filled = 0;
        std::uint8_t next = 0;
        std::uint8_t unused[2] = {0, 0};  // keeps the operations after the memories aligned
    };
    // The interpreter's decoded form of the code (evaluator/interpreter.cpp),
    // made at the first evaluation; it stands for the code it was made from.
    // One block holds the form, the memories of its powers (a form of its own
    // to the memories above, which the word by word interpreter keeps) and
    // its operations.
    struct TDecodedCode {
        struct Op {
            std::int32_t argument = 0;  // constant index, variable number or opcode
            std::uint16_t site = 0;     // power memory of a "^"
            std::uint8_t slot = 0;      // stack slot the operation reads or spills to
            std::uint8_t kind = 0;
        };
        const std::int32_t* source = nullptr;  // the code it was made from
        std::size_t sourceSize = 0;
        std::int32_t constantsUsed = 0;
        std::int32_t highestVariable = 0;
        std::uint32_t opCount = 0;
        std::uint16_t powerSites = 0;
        std::int8_t state = 0;  // 1 made, -1 the code needs the full interpreter

        static constexpr std::size_t kHeader = 32;
        TPowerMemo* Memos() { return reinterpret_cast<TPowerMemo*>(reinterpret_cast<unsigned char*>(this) + kHeader); }
        Op* Ops() { return reinterpret_cast<Op*>(Memos() + powerSites); }
        // A block for that many powers and operations (memories empty).
        static TDecodedCode* Make(std::uint16_t powerSites, std::uint32_t opCount);
        static std::size_t Size(std::uint16_t powerSites, std::uint32_t opCount)
        {
            return kHeader + powerSites * sizeof(TPowerMemo) + opCount * sizeof(Op);
        }
        struct Deleter {
            void operator()(TDecodedCode* d) const noexcept;
        };
    };

    // (Ten bytes each: the record fits in 320.)
    TPackedReal residualScale = 0;
    TPackedReal residual = NotSetValue;
    TPackedReal relativeResidual = NotSetValue;     // the residual over the residual scale, stored by the interpreter
    std::string text;                 // stored text as compiled; "~" first: never reused
    std::vector<real> constants;      // numeric constants in order of use
    std::vector<std::int32_t> stringConstants;  // StringValueList indices in order of use
    std::vector<std::int32_t> code;   // the compiled code
    std::vector<TPowerMemo> powerMemos;
    std::unique_ptr<TDecodedCode, TDecodedCode::Deleter> decoded;
    TPropertyCallNode* propertyCalls = nullptr;
    TReferenceRec* functionReferences = nullptr;
    TReferenceRec* secondReferences = nullptr;   // used by the statement compiler
    TReferenceRec* listCalls = nullptr;          // each call of Min, Max, Average or a list SUM
    TIntegralRec* integrals = nullptr;
    TEquationRec* next = nullptr;
    void* statementBlock = nullptr;   // an IF statement's pair of branches (owned)
    TEquationRec* gotoTarget = nullptr;
    TSumRec* summations = nullptr;
    void* auxiliaryBlock = nullptr;   // DUPLICATE template and bounds (owned)
    TLongRect layoutRect;
    // Capacities in stored bytes, grown in the fixed steps of the code
    // buffers (constants 50 bytes = 5 values, string constants 20, code 200).
    std::int32_t constantsCapacity = 0;
    std::int32_t stringConstantsCapacity = 0;
    std::int32_t codeCapacity = 0;
    std::int32_t start = 0;           // offset of the first character in the Equations text
    std::int32_t end = 0;             // one past the last character
    std::int32_t place = 0;           // > 0 Equations window, -4 Parametric table, <= 0 nowhere
    // SolveOrderNumber: 0 new; kFixedAssignmentBlock; -1, -2 ... solved singly
    // in that order; 1..block count for the Newton block holding it.
    std::int32_t blockNumber = 0;
    std::int32_t debugRow = 0;
    std::int32_t label = 0;
    std::int32_t firstVariable = 0;
    std::int32_t moduleNumber = 0;    // the Module an equation of the main program names
    std::int16_t dragX = 0, dragY = 0;       // where the user moved it in the Formatted Equations window
    bool hasText = false;             // false: the stored text is nil
    std::uint8_t solvedSingly = 0;
    std::uint8_t selected = 0;
    std::uint8_t fromLibrary = 0;
    std::uint8_t singleVariable = 0;
    std::uint8_t imaginaryPart = 0;
    std::uint8_t imaginaryVariableMark = 0;  // complex mode: the code begins with an imaginary-part variable
    // Two flags in one byte keep the record at 320 bytes.
    std::uint8_t fromDuplicate : 1 = 0;      // made by a DUPLICATE expansion
    std::uint8_t fixedAssignment : 1 = 0;    // the compiler fixed its one unknown

    ~TEquationRec();

    static void* operator new(std::size_t size) { return TakeRecord(size); }
    static void operator delete(void* p, std::size_t size) noexcept { GiveRecord(p, size); }
};
// Frees every equation of a list and empties the head.
void FreeEquationList(HEquation& head);

// Owners of the opaque per-equation blocks register how to free them.
inline void (*FreePropertyCallList)(TPropertyCallNode*&) = nullptr;
inline void (*FreeIntegralList)(TIntegralRec*&) = nullptr;
inline void (*FreeStatementBlock)(void*&) = nullptr;
inline void (*FreeAuxiliaryBlock)(void*&) = nullptr;

// One local of a Function or Procedure.
struct TLocalVarRec {
    std::string name;
    std::string upperName;
    real value = 0;
    std::int32_t number = 0;   // 0 the routine's result, k the k-th parameter, then the rest
    std::int32_t known = 0;    // -1 when the compiler fixed the value
    std::uint8_t isString = 0;
    TLocalVarRec* next = nullptr;
};
void FreeLocalList(TLocalVarRec*& head);

// One Function or Procedure.
struct TFunctionRec {
    std::string name;
    std::string header;                  // the heading line as written
    HEquation statements = nullptr;      // first statement of the body
    TLocalVarRec* locals = nullptr;      // result, parameters, other locals
    std::int32_t parameterCount = 0;
    std::int32_t outputCount = 0;        // > 0 for a Procedure with outputs
    std::uint8_t resultNamed = 0;
    std::int32_t headerStart = 0, headerEnd = 0;
    TLocalVarRec* cachedLocals = nullptr;  // argument cache
    std::uint8_t cacheValid = 0;
    std::uint8_t fromLibrary = 0;
    std::string libraryFile;
    std::string helpFile;
    std::string upperName;
    std::int32_t colonPosition = 0;
    std::int32_t localCount = 0;
    std::int32_t hashSize = 0;           // 4 x local count
    std::vector<TLocalVarRec*> localIndex;  // by number (not owning)
    std::vector<TLocalVarRec*> localHash;   // slots 1..hashSize (not owning)
    std::uint8_t definedMark = 0;
    std::uint8_t selectedFlags[2] = {0, 0};  // Formatted Equations window: header, End line
    std::int32_t headerDragX = 0, headerDragY = 0;  // moves of those lines by the user
    std::int32_t endDragX = 0, endDragY = 0;
    std::uint8_t usesTableRun = 0;
    std::uint8_t hasCommon = 0;
    TReferenceRec* parameterList = nullptr;  // name = routine name, kind -1

    ~TFunctionRec();
};

// One element of the sparse structure: an occurrence of an unknown in an
// equation, later an entry of the Jacobian and of its LU factors.
struct TSparseElementRec {
    // (48 bytes: a large block holds hundreds of thousands of these.)
    TSparseElementRec* nextInRow = nullptr;
    TSparseElementRec* nextInColumn = nullptr;
    HEquation equation = nullptr;
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t variable = 0;
    TPackedReal value = 0;

    // A Jacobian and its factors are many small records made and freed
    // together, and made in the order the solver walks them: an arena of
    // their own hands them out in that order, from its start at each solve.
    static void* operator new(std::size_t size) { return TakeElementRecord(size); }
    static void operator delete(void* p, std::size_t size) noexcept { GiveElementRecord(p, size); }
};

static_assert(sizeof(TSparseElementRec) == 48);

// One integration variable of a module, with the state of its stepping
// (see compiler/integrals.h).
constexpr std::int32_t kMaxIntegralTableColumns = 501;
struct TIntegrationSlotRec {
    std::int32_t variable = 0;
    std::int32_t firstBlock = 32766;      // first block whose equations use the variable
    std::int32_t lastBlock = 0;           // last block to solve at each point
    std::uint8_t automaticStep = 0;       // INTEGRAL with four arguments: the step varies
    std::uint8_t redo = 0;                // a step is being redone in two halves
    real redoFrom = 0;                    // the point the redone step starts from
    real currentValue = NotSetValue;      // the point being solved
    real previousValue = NotSetValue;     // the last point solved
    real step = 0;
    real lowerLimit = NotSetValue;
    real upperLimit = NotSetValue;
    real stepFraction = 0;                // of upper - lower; -999 for a given step
    std::int32_t tableColumnCount = 0;    // Integral Table columns of this variable
    std::array<std::int16_t, kMaxIntegralTableColumns + 1> tableColumns{};  // 1-based
    real outputIncrement = 0;
    std::int32_t tableRow = 0;
    std::uint8_t tablePrepared = 0;
    std::uint8_t stepping = 0;            // the variable is being stepped in this solve
    std::uint8_t inModule = 0;
    std::int32_t integralCount = 0;       // equation-based integrals over the variable
    real firstLowerLimit = NotSetValue;
    real firstUpperLimit = NotSetValue;
};

// Fields of the Newton solver and the progress display kept per module.
struct TSolverWorkFields {
    std::int32_t iterationCount = 0;    // Newton iterations of the current block
    real residualBeforeStep = 0;        // largest residual magnitude before the last Newton step
    real largestChange = 0;             // largest variable move of the current iteration
    std::int32_t currentBlock = 0;      // the block being iterated
    bool converged = false;
    bool restartDone = false;           // the block was restarted after a singular Jacobian
    // Right-hand side and step vector, one entry per unknown (1-based); sized
    // by the solve that owns it.
    std::vector<real> stepVector;
};

// The slot of each upper-case name in a module's VariableHashIndex, looked up
// with the name in either case. Open addressing in one array: a lookup reads
// neighbouring entries, with no division and no list to follow. It is never
// walked, so the order of its entries means nothing.
class TNameSlotTable {
public:
    // The name's slot, or 0 when the name is not there.
    int Find(std::string_view name) const;
    // Sets the slot (1 or more) of an upper-case name.
    void Set(std::string_view upperName, int slot);
    void Erase(std::string_view name);
    void Clear();

private:
    // The keys' characters stand in one pool, so that an entry is 12 bytes:
    // a table of 10,000 names is 200 KB rather than 650 KB.
    struct Entry {
        std::uint32_t hash = 0;
        std::uint32_t keyAt = 0;     // the key's first character in keys_
        std::uint16_t keyLength = 0;
        std::int16_t slot = 0;       // 0: an empty entry
    };
    static std::uint32_t Hash(std::string_view name);
    // The entry holding the name, or the empty entry where it would go.
    std::size_t Position(std::string_view name, std::uint32_t hash) const;
    std::size_t Home(std::uint32_t hash) const { return (hash * 2654435769u) >> shift_; }
    void Grow();
    void PackKeys();  // the erased keys' characters taken out of the pool
    std::vector<Entry> entries_;  // a power of two in size, or empty
    std::string keys_;            // the upper-case keys, end to end
    std::size_t erasedKeyBytes_ = 0;  // characters in keys_ of erased entries
    std::size_t used_ = 0;
    int shift_ = 32;
};

// One program unit: the main program (module 0) or a Module.
struct TModuleRec {
    std::string name;
    std::uint8_t fromLibrary = 0;
    std::uint8_t calledMark = 0;
    std::uint8_t headerHasColon = 1;
    std::uint8_t inlineCallMark = 0;
    std::int16_t moduleNumber = 0;
    std::int16_t caller = 0;
    std::int16_t inputCount = 0;
    std::int16_t outputCount = 0;
    std::int16_t equationCount = 0;
    std::int16_t variableCount = 0;
    std::int32_t headerStart = 0;
    std::int32_t endStart = 32766;
    std::array<std::uint8_t, kMaxIntegrationSlots + 1> integrationFlags{};     // 1-based
    std::array<std::int16_t, kMaxIntegrationSlots + 1> integrationNumbers{};   // 1-based
    std::array<real, kMaxIntegrationSlots + 1> integrationValues;              // 1-based
    std::string upperName;
    std::int32_t savedGuessSize = 0;
    std::vector<real> savedGuesses;
    std::string origin;       // library file path; the main program's is "Main"
    std::string headerText;
    std::string helpFile;
    HEquation equationList = nullptr;
    HEquation lastEquation = nullptr;  // also the module's current equation during evaluation
    std::int16_t callCount = 0;
    std::array<std::int16_t, kMaxModuleParameters + 1> parameters{};  // 1-based: inputs, then outputs
    std::array<std::int16_t, kMaxModuleParameters + 1> outputs{};     // 1-based
    // Variables 1..variableCount (entry 0 unused); sized for kMaxVariables.
    std::vector<std::unique_ptr<TVariableRec>> variables;
    // VariableHashIndex: 14001 entries; 0 empty, > 0 a variable number, < 0 occupied, matches nothing.
    std::vector<std::int16_t> VariableHashIndex;
    // Lookups without walking the probe (compiler/variable_table.cpp keeps
    // them with VariableHashIndex): the slot of each upper-case name; for each
    // slot, a later slot that may be empty (filled slots point on, so that the
    // first empty slot of a probe is found in a few steps; empty until used);
    // and for each array name up to its "[", its first element.
    struct TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using TNameMap = std::unordered_map<std::string, std::int16_t, TNameHash, std::equal_to<>>;
    mutable TNameSlotTable nameSlots;
    mutable std::vector<std::int16_t> emptySlotAfter;
    TNameMap firstElements;
    bool firstElementsStale = false;  // set by a rename: rebuilt when next needed
    std::vector<std::int16_t> firstUseList;   // variable numbers, in order of first use
    // Variable numbers of the unknowns; list position k is unknownsList[k - 1].
    std::vector<std::int16_t> unknownsList;
    std::int16_t BlockCount = 0;
    std::int16_t firstBlock = 0;
    // The sparse structure exists in the main program only (empty in Modules).
    std::vector<TSparseElementRec*> RowHeads;     // 1-based
    std::vector<TSparseElementRec*> ColumnHeads;  // 1-based
    std::vector<std::uint8_t> VisitMarks;         // 1-based
    std::vector<std::int16_t> BlockEnds;          // [0..10000]
    std::int16_t BlockFirstRow = 0, BlockLastRow = 0;
    std::array<real, kMaxModuleParameters + 1> parameterValues;  // 1-based
    TSmallRect headerRect;
    std::uint8_t selectedFlags[2] = {0, 0};  // Formatted Equations window: MODULE, END line
    std::int16_t headerDragX = 0, headerDragY = 0;  // moves of those lines by the user
    std::int16_t endDragX = 0, endDragY = 0;
    std::uint8_t drawnMark = 0;                     // drawn in the current pass
    std::uint8_t completeMark = 0;
    std::uint8_t unbalancedMark = 0;
    std::uint8_t definedMark = 0;
    std::array<TIntegrationSlotRec, kMaxIntegrationSlots + 1> integrationSlots;  // 1-based
    std::int32_t integrationSlotCount = 0;
    std::uint8_t hasEquations = 0;
    real largestResidual = 0;
    TSolverWorkFields solver;
    std::int32_t BlockSize = 0;  // the working count: rows of the block being solved
    std::uint8_t complexMode = 0;
    std::vector<std::string> callTexts;
    TReferenceRec* referenceRecord = nullptr;  // the Module's own: name, kind -20, one int per parameter
    std::int32_t definingLine = 0;
    std::vector<std::int32_t> commonList;

    TModuleRec();
    ~TModuleRec();
    TModuleRec(const TModuleRec&) = delete;
    TModuleRec& operator=(const TModuleRec&) = delete;

    // Variable n (1-based); nullptr outside 1..variableCount.
    TVariableRec* Variable(int n) const
    {
        return n >= 1 && n <= variableCount ? variables[n].get() : nullptr;
    }
    bool HasSparseStructure() const { return !RowHeads.empty(); }
    // Makes the sparse arrays of the main program.
    void AllocateSparseStructure();
};

// A new module record appended to ModuleList: number = its position, empty
// variable table and lists; the main program (number 0) gets the sparse
// structure; its origin is "Main". The first module becomes MainModule.
TModuleRec* NewModule();
// Frees every module, routine and pending equation of the problem and clears
// the globals that reach them (the minimal teardown until a full reset exists).
void DisposeProblemModel();

// Globals of the problem model.
inline std::vector<TModuleRec*> ModuleList;  // owning; position 0 is the main program
// The unit numbered n, or null where no unit has that number (windows keep
// numbers across a compile and read the unit again through this).
inline TModuleRec* ModuleNumbered(std::int64_t n)
{
    return n >= 0 && static_cast<std::size_t>(n) < ModuleList.size() ? ModuleList[static_cast<std::size_t>(n)] : nullptr;
}
inline TModuleRec* MainModule = nullptr;
inline TModuleRec* CurrentModule = nullptr;
// 200 slots of Functions and Procedures (owning), with the count in use.
inline std::array<TFunctionRec*, kMaxFunctions + 1> FunctionTable{};  // 1-based
inline std::int32_t FunctionCount = 0;
// The library files loaded so far, each by the identity of its file (see
// LibraryFileLoaded): their routines and Modules stay with these records.
inline std::vector<std::string> LoadedLibraryFiles;
inline HEquation CurrentEquation = nullptr;
inline std::int32_t OpenFunctionIndex = 0;  // 0 or the 1-based slot of the routine being compiled
inline HEquation ReusableEquationList = nullptr;
inline bool CompilingAuxiliaryEquation = false;
// Receives the equation compiled while CompilingAuxiliaryEquation is set; it is
// in no list, and whoever set the flag takes it (and clears this reference).
inline HEquation AuxiliaryEquation = nullptr;

// The display form of a Module instance's variable name: "@2\1.T" with
// Module 2 named PUMP gives "PUMP\1: T" (at most 30 characters).
std::string MakeQualifiedDisplayName(const std::string& name);

} // namespace kav
