// The program-wide error state, the message table, message boxes and the
// report of an error at its equation.
//
// A routine that fails sets ErrorNumber (a message number) and up to four
// message parameters and returns; its caller tests ErrorNumber after every step.
#pragma once

#include "platform/services.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

static_assert(sizeof(long double) >= 10, "values are 80-bit extended reals");

// 0: no error. Otherwise the number of the message that describes it; 100:
// the text stands in ErrorText; 900 (set as -900): a warning whose text stands
// in ErrorText; 58: cancelled by the user; 75: memory exhausted. Negative
// numbers are warnings that let an evaluation finish.
inline std::int32_t ErrorNumber = 0;
// Free text of errors 100 and 900, or context put in front of a message;
// never cut (a message says all its words).
inline std::string ErrorText;
// Texts that replace "%%1".."%%4" in the next message loaded; index 0 is unused.
inline std::array<std::string, 5> MessageParams;
// Help context of the next message box; > 0 adds a Help button; reset after every box.
inline std::int32_t PendingHelpContext = 0;

constexpr std::size_t kMaxShortString = 255;
// What a message gives a path it names: a longer one gives way in its middle.
constexpr std::size_t kMaxMessageParam = 120;
// The most of any other text from outside that a message quotes (a line, a
// name): a longer one gives way in its middle, its start and end kept.
constexpr std::size_t kMaxQuotedText = 400;
// The least of an equation that a message naming it keeps.
constexpr std::size_t kLeastQuotedEquation = 48;

// Stores a message parameter (1..4), its control characters named
// ("<NUL>"). A path (a text that holds "/" and no blank, or begins with one)
// longer than 120 characters gives way in its middle, keeping the file's
// name; any other text longer than kMaxQuotedText likewise. Nothing else
// is shortened.
void SetMessageParam(int index, std::string_view text);
// Sets ErrorNumber and the parameters given, in order from %%1, empty texts
// included; the parameters not given keep their texts.
template <typename... Params>
void SetError(std::int32_t number, const Params&... params)
{
    static_assert(sizeof...(Params) <= 4, "a message has at most four parameters");
    ErrorNumber = number;
    int index = 1;
    (SetMessageParam(index++, std::string_view(params)), ...);
}
// Sets ErrorText, whole, its control characters named ("<NUL>"), and
// ErrorTextWords to 0.
void SetErrorText(std::string_view text);
// The number of the message that an error 100's text says with more (the
// values a refusal arose at, why a command did no work); 0 when the text is
// no numbered message. The error keeps its number for those who count it.
inline std::int32_t ErrorTextWords = 0;
// Error 100 saying message `number` whole with more: `text` is that message
// and what follows it.
void SetWordedError(std::int32_t number, std::string_view text);
// Error 100 saying that a construct needs a part of the program not built
// yet; verb says what cannot be done with it ("compiled", "evaluated", "solved").
void SetNotHandledYet(const std::string& what, const char* verb = "compiled");

// The person's time: every message box records the ticks it stood open,
// and other waits on the person (a list of warnings shown) are recorded the
// same way. A calculation's time leaves out what lies within it.
void RecordPersonWait(std::uint32_t from, std::uint32_t to);
// The ticks of the recorded waits that lie within from..to.
std::uint32_t PersonWaitWithin(std::uint32_t from, std::uint32_t to);

// The message table: texts by number, with "%%1".."%%4" placeholders.
// Returns nullptr for a number the table lacks.
const std::string* MessageTemplate(int number);
// Every number the table holds, ascending.
std::vector<int> MessageNumbers();

// The message of that number with its placeholders filled in one left-to-right
// pass, whole; the empty text for an unknown number.
std::string LoadMessageText(int number);
// Older call sites pass a list number in front; there is one table.
inline std::string LoadMessageText(int /*list*/, int number) { return LoadMessageText(number); }

// Shows text in a modal box of kind 0..7, its control characters named;
// beeps first when asked.
platform::MsgButton ShowMessageBox(const std::string& text, int kind, bool beep);

// Reports error number (negative numbers are taken by their absolute value)
// and, where it can, selects start..end-1 of the Equations window's text.
// place > 0: the equation stands in the Equations window; -4: it comes from
// the Parametric table; 0 or -1: no place to show.
void ReportEquationError(int number, int start, int end, int place);

// The equation that the last ReportEquationError selected in the Equations
// window, as "line 2: b = sqrt(a)": a run that has no window (a batch run, a
// command of another program) names it instead. Empty when the last report
// had no equation of the window to show.
inline std::string ReportedEquation;
// The text of an error, and the equation it was reported at when there is
// one ("...  The equation at line 2: b = sqrt(a)"). A long equation gives way
// in its middle to what 255 characters leave it (kLeastQuotedEquation at
// least); the message is never cut, and the equation always named.
std::string WithReportedEquation(const std::string& text);

// Reports a file input/output result code in an error box with beep.
void ReportIOError(int code);

// One system beep, at most once a second.
void SoundBeep();

// Shows a child window, gives it the focus and repaints it.
void RefocusForm(platform::ChildWindow* form);

// The position of the equation the evaluator is working on, for warnings
// (error 900). The evaluator installs this; false when there is none.
struct EquationPlace {
    int start = 0;
    int end = 0;
    int place = 0;
};
inline bool (*CurrentEvaluationPlace)(EquationPlace& out) = nullptr;

// Resets the beep rate limit (start-up state: the first beep always sounds).
void ResetBeepState();

} // namespace kav
