// DUPLICATE loops: DUPLICATE index = lower, upper ... END collects its lines
// and, at its END, compiles them once per index value with the index written
// out as its value, so that one written equation stands for a family of
// equations. One loop may hold one nested loop at each level.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kav {

// One collected line of a loop.
struct TLoopLineRec {
    std::string text;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t lineNumber = 0;
};

struct TDuplicateLoopRec {
    TDuplicateLoopRec* enclosing = nullptr;
    std::int32_t currentValue = -999;  // -999 while not running
    std::int32_t firstValue = -999;    // -999 until evaluated
    std::string lowerText;
    std::string upperText;
    std::string indexName;
    std::vector<TLoopLineRec> lines;   // a line "DUPLICATE" marks the nested loop
    std::int32_t start = 0;            // the DUPLICATE line's offsets and number
    std::int32_t end = 0;
    std::int32_t lineNumber = 0;
    std::size_t listIndex = 0;         // its place in DuplicateLoopList
};

// How deep DUPLICATE loops may nest: deeper than the Equations window can
// hold (some 8,900 levels). Each level of the expansion runs inside the one
// around it, on the stack: a library of 30,000 levels overflowed it in the
// sanitizer build (20,000 did not). A loop opened deeper is refused with
// message 483, naming the bound and its line.
constexpr std::size_t kMaxDuplicateNesting = 10000;

// The loops of the DUPLICATE being collected: the outermost first, then each
// nested loop in opening order (owning).
inline std::vector<std::unique_ptr<TDuplicateLoopRec>> DuplicateLoopList;
inline TDuplicateLoopRec* OpenDuplicateLoop = nullptr;
// An inner loop was closed since the outermost one opened.
inline bool DuplicateLoopClosed = false;

// One loop's index and bounds as an expanded equation keeps them.
struct TDuplicateBoundRec {
    std::string indexName;
    std::string lowerText;
    std::string upperText;
    bool substituted = false;  // the index occurs in the line
};
// The auxiliary block of an equation made on the first pass of an
// expansion: the line compiled with its index names (for display) and the
// bounds of the loops whose index the line names.
struct TDuplicateAuxBlock {
    HEquation templateEquation = nullptr;
    std::vector<TDuplicateBoundRec> bounds;
    ~TDuplicateAuxBlock();
};

// The form of an expanded equation that named variables no equation had
// made yet (the loop's index): compiled again once the text is done, so
// that it never takes a slot of the variable table before the loop's own
// equations and the lines after the loop.
struct TDeferredTemplate {
    HEquation equation = nullptr;
    TModuleRec* module = nullptr;
    std::string text;
};
// The forms waiting in the compile in progress; none outside a compile.
inline std::vector<TDeferredTemplate>* DeferredTemplates = nullptr;
// Owns the waiting forms of one compile (a library it includes has its own).
class DeferredTemplateScope {
public:
    DeferredTemplateScope();
    ~DeferredTemplateScope();
    DeferredTemplateScope(const DeferredTemplateScope&) = delete;
    DeferredTemplateScope& operator=(const DeferredTemplateScope&) = delete;

private:
    std::vector<TDeferredTemplate> list_;
    std::vector<TDeferredTemplate>* outer_ = nullptr;
};
// Compiles the waiting forms, each where room is left in its module's table.
void CompileDeferredDuplicateTemplates();

// Takes a DUPLICATE line, the END of an open loop, or any line while a loop
// is open; marks it handled then.
void HandleDuplicateLine(std::string& line, bool& handled);
// Compiles the lines of a loop once per index value.
void ExpandDuplicateLoop(TDuplicateLoopRec& loop);
// The text with the indices of the loops from the given one on written as
// their values; substituted, when given, receives the places in
// DuplicateLoopList of the loops whose index occurs, in list order.
// Error 340 beyond 252 characters.
std::string SubstituteLoopIndices(std::size_t firstLoop, const std::string& text,
                                  std::vector<std::size_t>* substituted);
// Whether every loop of DuplicateLoopList is at its first value: the first
// pass of an expansion.
bool DuplicateFirstPass();
// The loop of DuplicateLoopList whose index name, upper-cased, is upperName;
// null when none.
const TDuplicateLoopRec* FindDuplicateLoopByIndexName(const std::string& upperName);
void FreeDuplicateLoops();
// Installs the freeing of the auxiliary blocks of expanded equations.
void InstallDuplicateLoopServices();

} // namespace kav
