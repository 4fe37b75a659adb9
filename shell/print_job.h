// What the Print dialog prints: the windows register what they can print
// (a PrintSource per window kind), the dialog's boxes take their states from
// them, and one job prints every chosen window in the dialog's order. The
// PRINT macro command runs the same job.
#pragma once

#include "documents/distributable.h"
#include "platform/services.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kav {

// What one window kind offers the print job. A plain window prints one thing
// (item 1); the table windows print each table, the plot window each plot,
// the diagram its main window (item 1) and each child window (items 2 ...).
class PrintSource {
public:
    virtual ~PrintSource() = default;
    // The window exists (and has something to print): its box is enabled.
    virtual bool Exists() const = 0;
    // The window is showing: a window shown is chosen when nothing else was.
    virtual bool Showing() const = 0;
    virtual int ItemCount() const { return 1; }
    // The line of the selection dialog.
    virtual std::string ItemName(int item) const { return {}; }
    virtual bool ItemFlag(int item) const { return true; }
    virtual void SetItemFlag(int item, bool on) {}
    // The selection dialog keeps a copy of the flags that its Cancel restores.
    virtual void SaveItemFlags() {}
    virtual void RestoreItemFlags() {}
    // The item of the window's current tab.
    virtual int CurrentItem() const { return 1; }
    // The box's caption when it differs from the dialog's own.
    virtual std::string Caption() const { return {}; }
    // Draws an item on the print engine's canvas from its current line.
    virtual void PrintItem(int item) = 0;
    // After the items of the kind were printed (a plot window makes its
    // former plot current again).
    virtual void AfterPrinting() {}
};

// A window that prints one thing: it exists while it is registered and shows
// by its shown flag.
class WindowPrintSource : public PrintSource {
public:
    WindowPrintSource(platform::ChildWindow& window, std::function<void()> print)
        : window_(window), print_(std::move(print))
    {
    }
    bool Exists() const override { return true; }
    bool Showing() const override { return window_.Shown(); }
    void PrintItem(int) override { print_(); }

private:
    platform::ChildWindow& window_;
    std::function<void()> print_;
};

// The sources by WindowKind (1 .. 10); windows register when they are made
// and unregister when they go.
inline std::array<PrintSource*, 12> PrintSources{};
inline void RegisterPrintSource(int kind, PrintSource* source)
{
    if (kind > 0 && kind < static_cast<int>(PrintSources.size()))
        PrintSources[static_cast<std::size_t>(kind)] = source;
}
inline void UnregisterPrintSource(int kind, const PrintSource* source)
{
    if (kind > 0 && kind < static_cast<int>(PrintSources.size()) && PrintSources[static_cast<std::size_t>(kind)] == source)
        PrintSources[static_cast<std::size_t>(kind)] = nullptr;
}
PrintSource* PrintSourceOf(int kind);

// The Print dialog's boxes in the order it visits them.
inline constexpr std::array<int, 10> kPrintBoxOrder{7, 1, 5, 2, 8, 3, 4, 6, 10, 9};
// Kinds whose box chooses among several things (the selection dialog).
bool PrintKindHasItems(int kind);

// A box of the dialog: enabled, and unchecked (0), checked (1) or grey (2).
struct PrintBoxState {
    bool enabled = false;
    int state = 0;
    std::string caption;
};
// Whether the last calculation produced results (Solution and Residuals are
// offered then, or when their window is showing); installed by the program.
inline std::function<bool()> PrintResultsAvailable;
// The Equations and Formatted Equations windows of prepared problem n are
// allowed by their visible flags in the distributable header; every other
// window is.
bool PreparedProblemAllowsWindow(const TDistributableHeaderRec& header, int problem, int kind);
// Whether the running distributable program hides that window from its user
// (PreparedProblemAllowsWindow for the open prepared problem): what it holds
// is printed by no command, the dialog's nor a macro's.
bool DistributableHidesWindow(int kind);
// The state of the box of a kind when the dialog is activated: flags of
// multi-item kinds are preset from what is showing when no choice was made
// since the problem was reset.
PrintBoxState RefreshPrintBox(int kind);
// The state that the flags of a multi-item kind give: 0 none, 1 all, 2 some.
int PrintItemsState(int kind);
// A click on the box of a multi-item kind with a single item toggles it;
// the new state.
int TogglePrintItem(int kind);

struct PrintJobRequest {
    // The boxes in dialog order: kind and state (0 off, 1 on, 2 grey).
    std::vector<std::pair<int, int>> boxes;
    bool pageBreaks = false;
    int copies = 1;
    bool preview = false;
    // Polled between the things printed; true stops the job (Abort).
    std::function<bool()> aborted;
};

// Runs the job (again after Back in the preview, from the page before the
// one shown). False when it could not start; a printer fault is reported
// with message 412 and abandons the job. The macro line of the job goes to
// macroLine ("PRINT  Equ PLOT2" ...).
bool RunPrintJob(const PrintJobRequest& request, const std::string& documentName, std::string& macroLine);

// Forgets every choice of the dialog (a new problem).
void ResetPrintSelection();

} // namespace kav
