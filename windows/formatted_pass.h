// The state of one layout pass of the typesetter over an equation's code
// (shared by formatted_layout.cpp and formatted_calls.cpp).
#pragma once

#include "windows/formatted_view.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kav {

struct TIntegralRec;
struct TSumRec;
struct TPropertyCallNode;

struct TFormattedView::Pass {
    HEquation equation = nullptr;   // the record whose code is read (a Duplicate template stands in)
    HEquation shown = nullptr;      // the record being shown
    std::int32_t bodyKind = 0;
    int y = 0;
    std::size_t index = 0;          // into the code
    std::size_t constant = 0;       // next constant
    std::size_t string = 0;         // next string constant
    TPropertyCallNode* property = nullptr;
    TReferenceRec* callRecord = nullptr;  // next array-argument record of a routine call
    TReferenceRec* listRecord = nullptr;  // next one of a Min/Max/Average/Sum call
    TSumRec* sum = nullptr;
    std::vector<BoxList> stack;
    bool nil = false;               // the equation shows nothing
    bool stop = false;              // the rest of the code is not read
    bool ifStatement = false;       // the record is an If or Until condition
    std::int32_t jumpTarget = 0;    // the label its GOTO jumps to
    bool opensBlock = false;
};

} // namespace kav
