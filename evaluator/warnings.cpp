#include "evaluator/warnings.h"

#include "settings/preferences.h"

#include <algorithm>

namespace kav {

void SetupForWarnings()
{
    Warnings.lines.clear();
}

void AddWarning(const std::string& text)
{
    if (!Preferences.DisplayWarningMessages())
        return;
    WarningsCollected = true;
    auto& lines = Warnings.lines;
    if (std::find(lines.begin(), lines.end(), text) != lines.end())
        return;
    if (lines.size() < kMaxWarnings)
        lines.push_back(text);
    else if (lines.size() == kMaxWarnings)
        lines.push_back("Additional warnings are not displayed...");
}

} // namespace kav
