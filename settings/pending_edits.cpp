#include "settings/pending_edits.h"

#include <algorithm>
#include <vector>

namespace kav {
namespace {

std::vector<PendingEditHandOver>& Editors()
{
    static std::vector<PendingEditHandOver> editors;
    return editors;
}

} // namespace

void AddPendingEditor(PendingEditHandOver handOver)
{
    auto& editors = Editors();
    if (handOver && std::find(editors.begin(), editors.end(), handOver) == editors.end())
        editors.push_back(handOver);
}

void RemovePendingEditor(PendingEditHandOver handOver)
{
    auto& editors = Editors();
    editors.erase(std::remove(editors.begin(), editors.end(), handOver), editors.end());
}

bool CommitPendingEdits()
{
    // A hand-over that asks (a refusal's box) runs events: a key of that box
    // reaching a caller of the door finds the hand-over under way, not an
    // edit refused.
    static bool handingOver = false;
    if (handingOver)
        return true;
    struct Scope {
        Scope() { handingOver = true; }
        ~Scope() { handingOver = false; }
    } scope;
    bool allTaken = true;
    // A copy: a hand-over may show a box, whose event loop may register or
    // remove an editor.
    const std::vector<PendingEditHandOver> editors = Editors();
    for (PendingEditHandOver handOver : editors)
        if (!handOver())
            allTaken = false;
    return allTaken;
}

} // namespace kav
