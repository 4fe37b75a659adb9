// One budget for what a compile builds: equation records and statements
// (taken over from the previous compile or new, and the copies a Module
// call makes), the code words, constants and reference entries in them, the
// terms SUM and PRODUCT write out and the lines and passes a DUPLICATE loop
// expands. Each is counted where it is made, in bytes of its stored form,
// so no construct escapes the budget by nesting inside another. When the
// budget is spent, the compile ends with message 486, which names the budget
// and the line that passed it.
#pragma once

#include <cstdint>

namespace kav {

// Room for the largest problem that compiles: a SUM of a million terms (the
// most one SUM takes) counts about 26 MB, 10000 equations of one variable
// each about 3 MB. A compile that spends it all ends within seconds and a
// few hundred MB.
constexpr std::int64_t kCompileBudgetBytes = std::int64_t{32} << 20;
// What an equation record counts, its code and constants aside.
constexpr std::int64_t kEquationRecordBytes = 256;

struct TEquationRec;

// What a compiled equation counts: its record, text, code and constants.
std::int64_t BuiltEquationBytes(const TEquationRec& eq);

// Bytes built so far by the compile in progress.
inline std::int64_t CompileBudgetSpent = 0;

// Counts bytes about to be built by the compile in progress (outside one,
// nothing is counted). False when that would pass the budget: error 486 is
// then set, which the compile reports at the line, and the caller builds
// nothing.
bool SpendCompileBudget(std::int64_t bytes);

// Starts the count of the outermost compile for the life of the scope; a
// nested compile (a library the text includes) counts into the outer one.
class CompileBudgetScope {
public:
    CompileBudgetScope();
    ~CompileBudgetScope();
    CompileBudgetScope(const CompileBudgetScope&) = delete;
    CompileBudgetScope& operator=(const CompileBudgetScope&) = delete;
};

} // namespace kav
