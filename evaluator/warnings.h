// The warnings collected during a calculation (correlation ranges, nearly
// singular blocks ...): each text once, at most 125, offered afterwards with
// message 656. The help-text dialog shows them.
#pragma once

#include <string>
#include <vector>

namespace kav {

constexpr int kMaxWarnings = 125;

// Set when a warning was added during the calculation.
inline bool WarningsCollected = false;

struct WarningsList {
    std::vector<std::string> lines;
};
inline WarningsList Warnings;

// Empties the list before a Check or Solve.
void SetupForWarnings();
// Adds a warning while the Display Warning Messages preference is on.
void AddWarning(const std::string& text);

} // namespace kav
