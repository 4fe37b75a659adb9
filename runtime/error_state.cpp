#include "runtime/error_state.h"

#include "runtime/message_table.h"
#include "runtime/text_utils.h"
#include "runtime/time_limit.h"
#include "settings/child_windows.h"
#include "settings/compiler_flags.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

extern const unsigned char kav_messages_tsv[];
extern const std::size_t kav_messages_tsv_size;

namespace kav {
namespace {

const std::map<int, std::string>& Table()
{
    static const std::map<int, std::string> table = [] {
        MessageFileResult r = ParseMessageFile(
            std::string_view(reinterpret_cast<const char*>(kav_messages_tsv), kav_messages_tsv_size));
        if (!r.error.empty()) {
            // The table is built into the program; a broken one is a build fault.
            std::fprintf(stderr, "message table: %s\n", r.error.c_str());
            std::abort();
        }
        return r.messages;
    }();
    return table;
}

std::uint32_t lastBeepTick = 0;

} // namespace

void SetMessageParam(int index, std::string_view text)
{
    if (index < 1 || index > 4)
        return;
    // A control character is named, never carried into the message.
    const std::string shown = ShownControlCharacters(text);
    // A path gives way in its middle, so that its end still names the file;
    // another text (a refusal naming its limit in m^3/kg, a macro line) is
    // whole unless it is longer than any message quotes, when its middle
    // gives way too: the message around it is never cut.
    const bool path = !shown.empty() && (shown.front() == '/' || (shown.find('/') != std::string::npos &&
                                                                  shown.find(' ') == std::string::npos));
    if (path)
        MessageParams[index] = shown.size() > kMaxMessageParam ? PathParameter(shown) : shown;
    else
        MessageParams[index] = shown.size() > kMaxQuotedText ? TextNamingPath({}, shown, {}, kMaxQuotedText) : shown;
}

void SetErrorText(std::string_view text)
{
    ErrorText = ShownControlCharacters(text);
    ErrorTextWords = 0;
}

void SetWordedError(std::int32_t number, std::string_view text)
{
    SetErrorText(text);
    ErrorNumber = 100;
    ErrorTextWords = number;
}

void SetNotHandledYet(const std::string& what, const char* verb)
{
    SetErrorText(what + " cannot be " + verb + " yet: this part of the equation language is not handled yet.");
    ErrorNumber = 100;
}

const std::string* MessageTemplate(int number)
{
    const auto& t = Table();
    auto it = t.find(number);
    return it == t.end() ? nullptr : &it->second;
}

std::vector<int> MessageNumbers()
{
    std::vector<int> out;
    for (const auto& [n, text] : Table())
        out.push_back(n);
    return out;
}

std::string LoadMessageText(int number)
{
    const std::string* tmpl = MessageTemplate(number);
    if (!tmpl)
        return {};
    // One left-to-right pass: a parameter that brings "%%" into the text is
    // never searched again. Nothing is cut: the parameters are bounded where
    // they are set, and the message's own words are all said.
    const std::string& text = *tmpl;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "%%") == 0 && i + 2 < text.size() && text[i + 2] >= '1' && text[i + 2] <= '4') {
            out += MessageParams[text[i + 2] - '0'];
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

namespace {

// The last waits on the person, oldest first; a calculation asks about its
// own span, so a short history serves.
std::vector<std::pair<std::uint32_t, std::uint32_t>>& PersonWaits()
{
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> waits;
    return waits;
}

} // namespace

void RecordPersonWait(std::uint32_t from, std::uint32_t to)
{
    auto& waits = PersonWaits();
    if (to <= from)
        return;
    if (waits.size() >= 64)
        waits.erase(waits.begin());
    waits.emplace_back(from, to);
}

std::uint32_t PersonWaitWithin(std::uint32_t from, std::uint32_t to)
{
    std::uint32_t total = 0;
    for (const auto& [a, b] : PersonWaits()) {
        const std::uint32_t start = std::max(a, from);
        const std::uint32_t end = std::min(b, to);
        if (end > start)
            total += end - start;
    }
    return std::min(total, to > from ? to - from : 0u);
}

platform::MsgButton ShowMessageBox(const std::string& text, int kind, bool beep)
{
    auto& services = platform::Current();
    if (beep)
        SoundBeep();
    services.host->ProcessPendingMessages();
    ActiveChildWindowsAside.push_back(ActiveChildWindow);
    ActiveChildWindow = nullptr;
    const std::uint32_t opened = services.clock ? services.clock->TickCount() : 0;
    // Text quoted from outside may bring a control character: it is named.
    const platform::MsgButton button =
        services.messages->ShowBox(ShownControlCharacters(text), kind, PendingHelpContext > 0 ? PendingHelpContext : 0);
    if (services.clock)
        RecordPersonWait(opened, services.clock->TickCount());
    ActiveChildWindow = ActiveChildWindowsAside.back();
    ActiveChildWindowsAside.pop_back();
    PendingHelpContext = 0;
    return button;
}

namespace {

// "line N: text" of the characters start..end-1 of the equations text, its
// line ends made blanks; empty when they are no text.
std::string EquationAt(const std::string& text, int start, int end)
{
    if (start < 0 || end <= start || static_cast<std::size_t>(start) >= text.size())
        return {};
    const std::size_t from = static_cast<std::size_t>(start);
    const std::size_t to = std::min(text.size(), static_cast<std::size_t>(end));
    std::string equation;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        const bool blank = c == '\r' || c == '\n' || c == '\t' || c == ' ';
        if (!blank)
            equation += c;
        else if (!equation.empty() && equation.back() != ' ')
            equation += ' ';
    }
    while (!equation.empty() && equation.back() == ' ')
        equation.pop_back();
    equation = ShownControlCharacters(equation);
    // A directive's messages name what the directive names (its file, its
    // table): the line would say it twice.
    if (equation.empty() || equation[0] == '$')
        return {};
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(from), '\n'));
    return "line " + std::to_string(line) + ": " + equation;
}

} // namespace

std::string WithReportedEquation(const std::string& text)
{
    if (ReportedEquation.empty())
        return text;
    const std::size_t colon = ReportedEquation.find(": ");
    const std::string before = text + "  The equation at " + ReportedEquation.substr(0, colon + 2);
    // The equation is always named; a long one gives way in its middle, to
    // what a message of 255 characters leaves it, but never below the
    // least that still shows which equation it is.
    const std::size_t limit = std::max(kMaxShortString, before.size() + kLeastQuotedEquation);
    return TextNamingPath(before, ReportedEquation.substr(colon + 2), {}, limit);
}

void ReportEquationError(int number, int start, int end, int place)
{
    ReportedEquation.clear();
    platform::EquationEditor* editor = platform::Current().editor;
    editor->SetHideSelection(false);
    number = std::abs(number);
    int kind = 0;
    if (number == 900) {
        if (!Preferences.DisplayWarningMessages())
            return;
        kind = 1;
        EquationPlace p;
        if (CurrentEvaluationPlace && CurrentEvaluationPlace(p)) {
            start = p.start;
            end = p.end;
            place = p.place;
        } else {
            place = 0;
        }
    }
    // A stop of the solve's time limit travelled as a stop; it is reported
    // as the time limit.
    if (number == 58 && TimeLimitStop) {
        number = 50;
        SettleTimeLimitStop();
    }
    if (number == 58)
        return;
    std::string text = (number == 100 || number == 900) ? ErrorText : LoadMessageText(number);
    if (CompilingDiagramInputs && number != 100)
        text = ErrorText + ".  " + text;
    if (number == 75) {
        if (!MacroRunning)
            ShowMessageBox(text, 0, true);
        return;
    }
    if (CompilingLibraryFile || DistributableMode)
        place = 0;
    platform::ChildWindow* equations = ChildWindows[wkEquations];
    const bool showAtEquation = place > 0 && !CompilingDiagramInputs;
    if (showAtEquation)
        ReportedEquation = EquationAt(editor->Text(), start, end);
    if (showAtEquation) {
        if (equations && ActiveChildWindow != equations)
            equations->Show();
        editor->UnlockUpdates();
        editor->SetVisible(true);
        editor->SetFocus();
        editor->Repaint();
        editor->CenterSelection(start, end, place);
    }
    const bool beep = number != 900;
    if (number == 54)
        kind = 1;
    if (!MacroRunning)
        ShowMessageBox(text, kind, beep);
    if (showAtEquation)
        RefocusForm(equations);
    if (place == -4 && ChildWindows[wkParametricTable])
        RefocusForm(ChildWindows[wkParametricTable]);
}

void ReportIOError(int code)
{
    SetMessageParam(1, std::to_string(code));
    std::string text;
    if (code == 5)
        text = LoadMessageText(388);
    else if (code == 0 || code == 101)
        text = "The file could not be written (error " + MessageParams[1] + "):  Disk full";
    else
        text = LoadMessageText(389);
    ShowMessageBox(text, 0, true);
}

void SoundBeep()
{
    const std::uint32_t now = platform::Current().clock->TickCount();
    // Unsigned difference: the tick counter wraps every 49.7 days.
    if (static_cast<std::uint32_t>(now - lastBeepTick) > 1000u) {
        platform::Current().messages->Beep(25);
        lastBeepTick = now;
    }
}

void ResetBeepState()
{
    lastBeepTick = 0;
}

void RefocusForm(platform::ChildWindow* form)
{
    if (form)
        form->Refocus();
}

} // namespace kav
