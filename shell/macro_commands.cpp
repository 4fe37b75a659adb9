#include "shell/macro_commands.h"

#include "compiler/compile_summary.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "compiler/variable_info.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "runtime/text_utils.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "settings/shell_state.h"
#include "solver/analysis_settings.h"
#include "solver/minmax.h"
#include "solver/solve_table.h"
#include "solver/tolerances.h"
#include "tables/lookup_tables.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"
#include "tables/table_variables.h"
#include "tables/value_budget.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <algorithm>

namespace kav::macro {

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

std::string Upper(const std::string& text)
{
    return UpperCase(text);
}

// The rest of the line after its first token, as written.
std::string RestAfterFirstToken(const Line& l)
{
    std::string rest = l.text;
    NextMacroToken(rest);
    return rest;
}

// A file name and an optional "/APPEND" after it (any case), as the last
// word: a folder or file that holds the word keeps it.
void FileAndAppend(std::string rest, std::string& file, bool& append)
{
    rest = Trim(rest);
    const std::string u = Upper(rest);
    const std::size_t p = u.rfind("/APPEND");
    append = p != std::string::npos && p + 7 == u.size() && (p == 0 || u[p - 1] == ' ');
    if (append)
        rest.erase(p);
    file = Trim(rest);
}

std::string RemoveApostrophes(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
    return text;
}

// The tab of the window whose name matches (any case); 0 when none.
std::int32_t TabNamed(const TTableWindow& w, const std::string& name)
{
    std::int32_t t = 0;
    return w.ExistingName(name, t) ? t : 0;
}

// "-INF..." and "INF..." or a number: the value of a VARINFO keyword.
bool LimitValue(const std::string& text, real& value)
{
    const std::string u = Upper(text);
    if (StartsWith(u, "-INF")) {
        value = -InfinityValue;
        return true;
    }
    if (StartsWith(u, "INF")) {
        value = InfinityValue;
        return true;
    }
    return TextToExtended(text, value) == 0;
}

// The number after the format letter; 3 when absent or no number.
std::int16_t FormatDigits(const std::string& format)
{
    std::int32_t n = 3;
    if (format.size() > 1 && !MacroInteger(format.substr(1), n))
        n = 3;
    return static_cast<std::int16_t>(n);
}

// What VARINFO and DEFVARINFO change: the parts read from a line.
struct VarInfoParts {
    bool guessSet = false, lowerSet = false, upperSet = false, displaySet = false, unitsSet = false;
    real guess = 0, lower = 0, upper = 0;
    std::uint8_t displayKind = nfAutomatic;
    std::int16_t digits = 3;
    std::string units;
};

// Reads the keywords of a VARINFO or DEFVARINFO line to its end; false at
// the first error (numberError for a bad number, otherError for an unknown
// word), with what was read logged in log.
bool ReadVarInfoParts(const Line& l, std::string rest, int numberError, int otherError, VarInfoParts& p,
                      std::string& log)
{
    MacroTokens tokens(std::move(rest));
    while (!tokens.AtEnd()) {
        const std::string keyword = Upper(tokens.Next());
        if (keyword.empty())
            break;
        if (keyword == "GUESS" || keyword == "LOWER" || keyword == "UPPER") {
            const std::string value = tokens.Next();
            if (value.empty())
                break;
            real x = 0;
            if (!LimitValue(value, x)) {
                SetError(numberError, l.text);
                return false;
            }
            if (keyword == "GUESS") {
                p.guess = x;
                p.guessSet = true;
                log += "Guess=" + value + "  ";
            } else if (keyword == "LOWER") {
                p.lower = x;
                p.lowerSet = true;
                log += "Lower=" + value + "  ";
            } else {
                p.upper = x;
                p.upperSet = true;
                log += "Upper=" + value + "  ";
            }
        } else if (keyword == "DISPLAY") {
            const std::string format = tokens.Next();
            const char letter = format.empty() ? ' ' : UpperChar(format[0]);
            p.displaySet = true;
            p.digits = FormatDigits(format);
            p.displayKind = letter == 'F' ? nfFixed : letter == 'E' ? nfExponential : letter == 'H' ? 2 : nfAutomatic;
            log += "Format=" + format + "  ";
        } else if (keyword == "UNITS") {
            const std::string left = Trim(tokens.Rest());
            if (!left.empty() && left[0] == '\'') {
                const std::size_t close = left.find('\'', 1);
                if (close == std::string::npos) {
                    SetError(343, "(" + l.text + ")");
                    return false;
                }
                p.units = left.substr(1, close - 1);
                tokens = MacroTokens(left.substr(close + 1));
            } else {
                p.units = left.substr(0, 30);
                tokens = MacroTokens(std::string());
            }
            p.unitsSet = true;
            log += "Units=" + p.units;
        } else {
            real x = 0;
            if (TextToExtended(keyword, x) != 0) {
                SetError(otherError, l.text);
                return false;
            }
            p.guess = x;
            p.guessSet = true;
            log += "Guess=" + keyword + "  ";
        }
    }
    return true;
}

// A Parametric or Lookup window's table made current by its name; false
// when the window has no such table.
bool SelectNamedTable(TTableWindow& w, const std::string& name)
{
    const std::int32_t t = TabNamed(w, name);
    if (t == 0)
        return false;
    if (t != w.CurrentTable)
        w.SelectTable(t);
    return true;
}

std::string TableKindName(int kind)
{
    switch (kind) {
    case tkParametric: return "Parametric";
    case tkLookup: return "Lookup";
    case tkArrays: return "Arrays";
    default: return "Integral";
    }
}

// A cell given as L<line> C<column> or a plain character number (1-based)
// into a character offset of the text; false when it is neither.
bool EquationPosition(const std::string& part, platform::EquationEditor& editor, bool end, int& offset)
{
    const std::string u = Upper(part);
    if (u.empty())
        return false;
    if (u[0] == 'L') {
        const std::size_t c = u.find('C');
        std::int32_t line = 0, column = 1;
        if (!MacroInteger(u.substr(1, c == std::string::npos ? std::string::npos : c - 1), line))
            return false;
        if (c != std::string::npos && !MacroInteger(u.substr(c + 1), column))
            return false;
        if (line < 1 || line > editor.LineCount())
            return false;
        offset = editor.LineIndex(line - 1) + (end ? column : column - 1);
        return true;
    }
    std::int32_t n = 0;
    if (!MacroInteger(u, n))
        return false;
    offset = end ? n : n - 1;
    return true;
}

// A file that a line names and that is not there: the message, or, for a
// name longer than the system takes, the system's words (as a save says it).
void NotFound(int message, const std::string& file)
{
    if (const std::string tooLong = MacroNameTooLong(file); !tooLong.empty()) {
        ErrorNumber = 100;
        SetErrorText(tooLong);
        return;
    }
    SetError(message, file);
}

// A file that a line names and that was not read: the line fails with the
// reader's reason when the reader gave it only in an information box or a
// question (a file too long for the editor, a newer version): the lines
// after it would work on a problem without it. A refusal in an error box
// failed the line already.
void FailUnread(const std::string& before, const std::string& path, const std::string& after, int failuresBefore)
{
    if (ErrorNumber > 0 || MacroFailureCount() > failuresBefore)
        return;
    const std::string why = QuietRefusalText();
    ErrorNumber = 100;
    // A long path gives way in its middle, never the reason.
    SetErrorText(TextNamingPath(before, path, after + (why.empty() ? "." : ": " + why)));
}

} // namespace

// ---- 1 OPEN
bool Open(const Line& l)
{
    const std::string file = Trim(l.text.substr(5));
    WriteMacroLog("Opening " + file);
    std::string found;
    if (!FindMacroFile(file, found)) {
        NotFound(374, file);
        return true;
    }
    const int failures = MacroFailureCount();
    if (!ReadaFile(found))
        FailUnread("The document ", found, " was not opened", failures);
    return true;
}

// ---- 2 UNITS
bool Units(const Line& l)
{
    std::string rest = l.upper.substr(5);
    WriteMacroLog("Setting the Unit Sytem to " + Trim(rest));
    // Each word sets flags of UnitSystem: English, absolute temperature,
    // bar/atm, molar, radians (-1 leaves a flag as it is).
    struct UnitWord {
        const char* word;
        int english, absolute, barOrAtm, molar, radians;
    };
    static const UnitWord kWords[] = {
        {"C", 0, 0, -1, -1, -1},     {"F", 1, 0, -1, -1, -1},    {"K", 0, 1, -1, -1, -1},
        {"R", 1, 1, -1, -1, -1},     {"KPA", 0, -1, 0, -1, -1},  {"PSIA", 1, -1, 0, -1, -1},
        {"BAR", 0, -1, 1, -1, -1},   {"ATM", 1, -1, 1, -1, -1},  {"MASS", -1, -1, -1, 0, -1},
        {"MOLAR", -1, -1, -1, 1, -1}, {"RAD", -1, -1, -1, -1, 1}, {"DEG", -1, -1, -1, -1, 0},
    };
    // Every word is read before any is applied: a line with a word that
    // sets nothing is refused whole, never half applied.
    std::vector<const UnitWord*> chosen;
    MacroTokens restTokens(std::move(rest));
    for (std::string word = restTokens.Next(); !word.empty(); word = restTokens.Next()) {
        const auto known = std::find_if(std::begin(kWords), std::end(kWords),
                                        [&word](const UnitWord& w) { return word == w.word; });
        if (known == std::end(kWords)) {
            MacroNotDone("UNITS: " + word + " is no unit setting (C F K R KPA PSIA BAR ATM MASS MOLAR RAD DEG); "
                                            "the units were not changed.");
            return true;
        }
        chosen.push_back(&*known);
    }
    if (chosen.empty()) {
        MacroNotDone("UNITS names no unit setting (C F K R KPA PSIA BAR ATM MASS MOLAR RAD DEG).");
        return true;
    }
    TUnitSystemRec& u = UnitSystem;
    for (const UnitWord* w : chosen) {
        if (w->english >= 0)
            u.SetEnglishUnits(w->english == 1);
        if (w->absolute >= 0)
            u.SetAbsoluteTemperature(w->absolute == 1);
        if (w->barOrAtm >= 0)
            u.SetBarOrAtm(w->barOrAtm == 1);
        if (w->molar >= 0)
            u.SetMolarBasis(w->molar == 1);
        if (w->radians >= 0)
            u.SetRadians(w->radians == 1);
    }
    // Nothing is recomputed: the next calculation uses the new units, which
    // the document keeps.
    MarkDocumentChanged();
    return true;
}

// ---- 3 QUIT
bool Quit(const Line& l)
{
    if (MacroWindowPlaying) {
        // The lines of the Macro window are being tried out: Quit leaves the
        // program running, and says so where the person looks, not only in
        // the log.
        const std::string text = "Quit is not carried out when the Macro window plays its lines: KAV keeps running "
                                 "and plays the lines after it.  Use File > Exit to end KAV.";
        WriteMacroLog(text);
        ShowMessageBox(text, 1, false);
        return true;
    }
    WriteMacroLog("Quitting");
    // Exit asks no save question while a macro runs: what a command of
    // another program found unsaved is kept first, or the program stays.
    std::string why;
    if (!SaveUnsavedWorkBeforeQuit(why)) {
        ErrorNumber = 100;
        SetErrorText(why);
        return true;
    }
    QuitRequested = true;
    if (MacroCommands.exit)
        MacroCommands.exit();
    return true;
}

// ---- 4 SOLVETABLE
bool SolveTable(const Line& l)
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w) {
        ErrorNumber = 360;
        return true;
    }
    std::int32_t first = 1;
    std::int32_t last = TableRowCounts[tkParametric];
    std::string rest = RestAfterFirstToken(l);
    const std::string name = RemoveApostrophes(NextMacroToken(rest));
    const std::int32_t tab = TabNamed(*w, name);
    if (tab == 0) {
        MacroNotDone("SOLVETABLE: the Parametric table window has no table named '" + name + "'; nothing was solved.");
        return true;
    }
    std::string rows = NextMacroToken(rest);
    if (StartsWith(Upper(rows), "ROW") || StartsWith(Upper(rows), "RUN"))
        rows = NextMacroToken(rest);
    std::string a, b;
    if (const std::size_t dots = rows.find(".."); dots != std::string::npos) {
        a = rows.substr(0, dots);
        b = Trim(rows.substr(dots + 2));
    } else {
        a = rows;
        b = NextMacroToken(rest);
    }
    MacroInteger(a, first);
    MacroInteger(b, last);
    WriteMacroLog("Solving Table '" + name + "'" + "  Runs " + std::to_string(first) + ".." + std::to_string(last));
    if (!w->SelectTable(tab)) {
        MacroNotDone("SOLVETABLE: the table '" + name + "' could not be made current; nothing was solved.");
        return true;
    }
    SetRunsToSolve(first, last);
    DoSolveTableCommand(FirstRunToSolve, LastRunToSolve);
    if (TTableWindow* p = TableWindowOf(tkParametric))
        p->MultipleTableRefresh();
    return true;
}

// ---- 5 SOLVE
bool Solve(const Line& l)
{
    WriteMacroLog("Solving " + DocumentName);
    if (MacroCommands.solve)
        MacroCommands.solve();
    return true;
}

// ---- 6 SAVESOL
bool SaveSolution(const Line& l)
{
    std::string file;
    bool append = false;
    FileAndAppend(RestAfterFirstToken(l), file, append);
    WriteMacroLog("Saving Solution Window to file " + file);
    // A name of three characters or fewer is no file.
    if (file.size() <= 3) {
        MacroNotDone("SAVESOLUTION needs a file name of more than three characters" +
                     (file.empty() ? std::string() : " (not " + file + ")") + "; nothing was saved.");
        return true;
    }
    if (!MacroCommands.saveSolution)
        return true;
    std::string error;
    if (!MacroCommands.saveSolution(MacroOutputPath(file), append, error)) {
        ErrorNumber = 100;
        SetErrorText(error);
    }
    return true;
}

// ---- 7, 8, 9 SAVETABLE, SAVELOOK, SAVEARR
bool SaveTable(const Line& l, int kind)
{
    TTableWindow* w = TableWindowOf(kind);
    std::string rest = RestAfterFirstToken(l);
    // A table named in apostrophes comes first; the Solve Table recorder
    // writes the file alone, for the current table.
    std::string name;
    if (kind != tkArrays && !Trim(rest).empty() && Trim(rest)[0] == '\'')
        name = RemoveApostrophes(NextMacroToken(rest));
    std::string file;
    bool append = false;
    FileAndAppend(rest, file, append);
    static const char* const kWhat[] = {"", "Parametric", "Lookup", "Arrays"};
    WriteMacroLog(std::string("Saving ") + kWhat[kind] + " Table to file " + file);
    // A table that is not there is said to be missing (never another
    // table saved in its place).
    if (!name.empty() && (!w || TabNamed(*w, name) == 0)) {
        SetError(kind == tkParametric ? 646 : 643, name);
        return true;
    }
    if (!w) {
        ErrorNumber = kind == tkParametric ? 304 : kind == tkLookup ? 305 : 306;
        return true;
    }
    if (!name.empty())
        SelectNamedTable(*w, name);
    const int failures = MacroFailureCount();
    if (!kav::SaveTable(*w, MacroOutputPath(file), append) && ErrorNumber <= 0) {
        // The failure was reported; the run stops at it, said once.
        ErrorNumber = 100;
        SetErrorText(MacroFailureCount() > failures ? LastMacroFailure()
                                                    : "The table could not be saved in " + file + ".");
    }
    return true;
}

// ---- 10 NEWTABLE
bool NewTable(const Line& l)
{
    const std::size_t blank = l.upper.find(' ');
    if (blank == std::string::npos) {
        ErrorNumber = 358;
        return true;
    }
    std::string rest = l.upper.substr(blank + 1);
    const std::string name = WithoutEnclosingQuotes(NextMacroToken(rest));
    if (name.empty()) {
        MacroNotDone("NEWTABLE needs the name of the table; no table was made.");
        return true;
    }
    std::string runs = NextMacroToken(rest);
    if (StartsWith(runs, "ROW") || StartsWith(runs, "RUN"))
        runs = NextMacroToken(rest);
    if (runs.empty()) {
        MacroNotDone("NEWTABLE needs the number of runs; no table was made.");
        return true;
    }
    std::int32_t n = 0;
    if (!MacroInteger(runs, n)) {
        IntegerExpected(l);
        return true;
    }
    if (n == 0) {
        MacroNotDone("NEWTABLE: a table of 0 runs is no table; no table was made.");
        return true;
    }
    // A Parametric table has the runs its dialog allows; a larger request
    // gets the largest, and the run says what was made.
    const std::int32_t made = std::clamp(n, 1, kMaxParametricRuns);
    // Each name is a column. The names are counted against the budget of the
    // tables as they are read, before a variable is looked up or made for
    // any: a line naming more columns than the tables can take is refused at
    // reading speed, as the table would be.
    std::int64_t columns = 0;
    for (MacroTokens count(rest); !count.Next().empty();)
        ++columns;
    if (const std::string why = TableBudgetRefusal(made, columns); !why.empty()) {
        // Said as the table's own refusal says it, in a box (a failed line).
        ShowMessageBox("The Parametric table was not made: " + why + ".", 0, true);
        return true;
    }
    std::vector<std::int16_t> variables;
    std::string names;
    MacroTokens restTokens(std::move(rest));
    for (std::string v = restTokens.Next(); !v.empty(); v = restTokens.Next()) {
        const std::int32_t number = TableVariables.find ? TableVariables.find(v, true) : 0;
        if (ErrorNumber > 0)
            return true;
        if (number > 0) {
            variables.push_back(static_cast<std::int16_t>(number));
            names += v + " ";
        }
    }
    WriteMacroLog("Creating Parametric Table '" + name + "'" + " with " + std::to_string(n) + " rows and variables " +
                  names);
    if (variables.empty()) {
        MacroNotDone("NEWTABLE needs at least one variable; no table was made.");
        return true;
    }
    ParametricColumnVars = variables;
    if (CreateParametricTable(made, name)) {
        TableWindowOf(tkParametric)->Child().Show();
        if (made != n)
            NoteUnattended("The Parametric table '" + name + "' was made with " + std::to_string(made) + " " +
                           (made == 1 ? "run" : "runs") + " in place of " + std::to_string(n) +
                           ": a Parametric table has from 1 to " + std::to_string(kMaxParametricRuns) + " runs.");
    }
    return true;
}

// ---- 11 ALTERVAL
bool AlterValues(const Line& l)
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w) {
        ErrorNumber = 360;
        return true;
    }
    std::int32_t first = 1;
    std::int32_t last = TableRowCounts[tkParametric];
    real value = 1;
    enum { None, Clear, Add, Multiply } operation = None;
    real step = 0;
    std::string rest = RestAfterFirstToken(l);
    const std::string name = RemoveApostrophes(NextMacroToken(rest)).substr(0, 30);
    if (!SelectNamedTable(*w, name)) {
        ErrorNumber = 360;
        return true;
    }
    first = 1;
    last = TableRowCounts[tkParametric];
    const std::string variable = NextMacroToken(rest);
    const std::int32_t number = TableVariables.find ? TableVariables.find(variable, true) : 0;
    const std::int32_t column = number > 0 ? FindParametricColumn(number) : 0;
    if (column == 0) {
        SetMessageParam(1, "Variable " + variable);
        MacroNotDone(LoadMessageText(369) + " " + l.text);
        return true;
    }
    std::string log = "Altering values for " + variable;
    const auto number59 = [&] {
        SetError(359, l.text);
        WriteMacroLog(log);
    };
    MacroTokens restTokens(std::move(rest));
    for (std::string token = restTokens.Next(); !token.empty(); token = restTokens.Next()) {
        const std::string u = Upper(token);
        if (const std::size_t dots = u.find(".."); dots != std::string::npos) {
            if (!MacroInteger(u.substr(0, dots), first) || !MacroInteger(u.substr(dots + 2), last)) {
                number59();
                return true;
            }
            log += "  Rows=" + std::to_string(first) + ".." + std::to_string(last);
        } else if (u == "ROWS") {
            continue;
        } else if (u == "FIRST") {
            const std::string x = restTokens.Next();
            if (TextToExtended(x, value) != 0) {
                number59();
                return true;
            }
            log += "  First=" + x;
        } else if (u == "CLEAR") {
            operation = Clear;
            value = NotSetValue;
            step = 0;
            log += "  Clear";
            break;
        } else if (u == "LAST") {
            const std::string y = restTokens.Next();
            real lastValue = 0;
            if (TextToExtended(y, lastValue) != 0) {
                number59();
                return true;
            }
            operation = Add;
            step = last > first ? (lastValue - value) / (last - first) : 0;
            log += "  Last=" + y;
        } else if (StartsWith(u, "INC")) {
            const std::string d = restTokens.Next();
            if (TextToExtended(d, step) != 0) {
                number59();
                return true;
            }
            operation = Add;
            log += "  Inc=" + d;
        } else if (StartsWith(u, "MULT")) {
            const std::string m = restTokens.Next();
            if (TextToExtended(m, step) != 0) {
                number59();
                return true;
            }
            operation = Multiply;
            log += "  Mult=" + m;
        }
    }
    WriteMacroLog(log);
    if (operation == None) {
        MacroNotDone("ALTERVALUES names no change (Clear, Last, Inc or Mult); nothing was altered: " + l.text);
        return true;
    }
    FillColumnCells(*w, column, first, last, operation == Clear, value,
                    operation == Multiply ? fkMultiplier : fkIncrement, step);
    w->Repaint();
    MarkDocumentChanged();
    return true;
}

// ---- 12 VAR
bool VarInfo(const Line& l)
{
    const std::size_t blank = l.text.find(' ');
    std::string rest = blank == std::string::npos ? std::string() : l.text.substr(blank + 1);
    const std::string name = NextMacroToken(rest);
    const std::int32_t n = name.empty() || !TableVariables.find ? 0 : TableVariables.find(name, true);
    TVariableRec* v = n > 0 && MainModule ? MainModule->Variable(n) : nullptr;
    if (ErrorNumber > 0)
        return true;
    std::string log = "Setting VarInfo for " + name + ":";
    VarInfoParts p;
    const bool ok = ReadVarInfoParts(l, rest, 362, 363, p, log);
    WriteMacroLog(log);
    if (!ok)
        return true;
    if (!v) {
        MacroNotDone("VARINFO needs the name of a variable; nothing was set: " + l.text);
        return true;
    }
    if (p.guessSet)
        v->guess = p.guess;
    if (p.lowerSet)
        v->lowerLimit = p.lower;
    if (p.upperSet)
        v->upperLimit = p.upper;
    if (p.displaySet) {
        v->displayKind = p.displayKind;
        v->digits = p.digits;
    }
    if (p.unitsSet) {
        v->units = p.units.substr(0, 30);
        v->unitsAutomatic = 0;
    }
    MarkDocumentChanged();
    return true;
}

// ---- 13 DEFVARINFO
bool DefVarInfo(const Line& l)
{
    std::string rest = l.text.substr(10);
    const std::string token = NextMacroToken(rest);
    const char letter = token.empty() ? ' ' : UpperChar(token[0]);
    if (letter < 'A' || letter > 'Z') {
        SetError(359, l.text);
        return true;
    }
    std::string log = std::string("Setting Default VarInfo for ") + letter + "  ";
    VarInfoParts p;
    const bool ok = ReadVarInfoParts(l, rest, 364, 365, p, log);
    WriteMacroLog(log);
    if (!ok)
        return true;
    TDefaultVarInfoRec& e = DefaultVarInfoTable.Entry(letter - 'A' + 1);
    if (p.guessSet)
        e.SetGuess(p.guess);
    if (p.lowerSet)
        e.SetLower(p.lower);
    if (p.upperSet)
        e.SetUpper(p.upper);
    if (p.displaySet) {
        e.SetDisplayFormat(p.displayKind);
        e.SetDigits(p.digits);
    }
    if (p.unitsSet)
        e.SetUnits(p.units.substr(0, 30));
    // The document keeps the table, as the Default Information dialog's OK marks.
    MarkDocumentChanged();
    return true;
}

// ---- 14 LOADLIB
bool LoadLibrary(const Line& l)
{
    const std::string file = Trim(RestAfterFirstToken(l));
    WriteMacroLog("Loading library file " + file);
    std::string found;
    if (!FindMacroFile(file, found)) {
        NotFound(366, file);
        return true;
    }
    const int failures = MacroFailureCount();
    LastDocumentMessage = 0;
    LoadOneLibraryFile(found);
    if (LastDocumentMessage != 0)
        FailUnread("The library file ", found, " was not loaded", failures);
    return true;
}

// ---- 16 SAVE
bool Save(const Line& l)
{
    const std::string file = Trim(RestAfterFirstToken(l));
    WriteMacroLog("Saving " + file);
    if (!DocumentCommandsAllowed()) {
        ErrorNumber = 100;
        SetErrorText("A distributable program does not save its problems: " + file + " was not written.");
        return true;
    }
    // A save that said why it failed (the file and the system's reason)
    // stops the run with that reason, said once.
    const int failures = MacroFailureCount();
    if (!SaveDocument(MacroOutputPath(file), false, false, false) && ErrorNumber <= 0) {
        ErrorNumber = 100;
        SetErrorText(MacroFailureCount() > failures ? LastMacroFailure()
                                                    : "The document could not be saved in " + file + ".");
    }
    return true;
}

// ---- 17 MERGE
bool Merge(const Line& l)
{
    // "MERGE file /n": the position follows the last blank-and-slash (a
    // path's own slashes have no blank before them).
    const std::string rest = Trim(RestAfterFirstToken(l));
    std::string file = rest;
    std::int32_t position = 0;
    if (const std::size_t mark = rest.rfind(" /"); mark != std::string::npos) {
        if (!MacroInteger(rest.substr(mark + 2), position)) {
            IntegerExpected(l);
            return true;
        }
        file = Trim(rest.substr(0, mark));
    }
    WriteMacroLog("Merging " + file + "  /" + std::to_string(position));
    platform::EquationEditor& editor = *platform::Current().editor;
    if (position < 0 || position > editor.TextLength())
        position = 0;
    editor.SetSelection(position, 0);
    std::string found;
    if (!FindMacroFile(file, found)) {
        NotFound(374, file);
        return true;
    }
    const int failures = MacroFailureCount();
    if (!ReadDocument(true, found)) {
        // Refused (not a file, damaged, too long): nothing was inserted, and
        // the document stays as it was, saved or not.
        FailUnread("The file ", found, " was not merged", failures);
        return true;
    }
    // The reader counts a merge as a read: as File > Merge, the problem now
    // differs from its file.
    MarkDocumentChanged();
    return true;
}

// ---- 18 PASTE
bool Paste(const Line& l)
{
    TTableWindow* w = nullptr;
    std::int32_t row = 1, column = 1;
    std::string rest = RestAfterFirstToken(l);
    MacroTokens restTokens(std::move(rest));
    for (std::string token = restTokens.Next(); !token.empty(); token = restTokens.Next()) {
        const std::string u = Upper(RemoveApostrophes(token));
        std::int32_t n = 0;
        if (u == "PARAMETRIC" && TableWindowOf(tkParametric))
            w = TableWindowOf(tkParametric);
        else if (u == "LOOKUP" && TableWindowOf(tkLookup))
            w = TableWindowOf(tkLookup);
        else if (w && TabNamed(*w, RemoveApostrophes(token)) > 0)
            SelectNamedTable(*w, RemoveApostrophes(token));
        else if (u.size() > 1 && u[0] == 'R' && MacroInteger(u.substr(1), n))
            row = n;
        else if (u.size() > 1 && u[0] == 'C' && MacroInteger(u.substr(1), n))
            column = n;
    }
    if (!w) {
        MacroNotDone("PASTE names no Parametric or Lookup table window that exists; nothing was pasted.");
        return true;
    }
    const TTableRec& t = w->Current();
    row = std::clamp(row, 1, std::max(t.Rows, 1));
    column = std::clamp(column, 1, std::max(t.Columns(), 1));
    w->Selection = TGridRect{column, row, column, row};
    w->Paste();
    return true;
}

// ---- 19 NEW
bool New(const Line& l)
{
    WriteMacroLog("NEW");
    NewCommand();
    return true;
}

// ---- 20 UPDATEGUESS
bool UpdateGuesses(const Line& l)
{
    WriteMacroLog("Updating guess values");
    UpdateGuessesFromValues(-1, -1);
    MarkDocumentChanged();
    return true;
}

// ---- 21 RESETGUESS
bool ResetGuesses(const Line& l)
{
    WriteMacroLog("Reseting guess values");
    if (MacroCommands.resetGuesses)
        MacroCommands.resetGuesses();
    else if (MacroRunning)
        ApplyDefaultVarInfoToModules(0);
    MarkDocumentChanged();
    return true;
}

// ---- 23 STOPCRIT
bool StopCriteria(const Line& l)
{
    std::string rest = RestAfterFirstToken(l);
    MacroTokens restTokens(std::move(rest));
    for (std::string token = restTokens.Next(); !token.empty(); token = restTokens.Next()) {
        const std::string u = Upper(token);
        if (u == "IT" || u == "TIME") {
            std::int32_t n = 0;
            if (!MacroInteger(restTokens.Next(), n)) {
                IntegerExpected(l);
                return true;
            }
            if (u == "IT")
                kav::StopCriteria.SetMaxIterations(n);
            else
                kav::StopCriteria.SetMaxSeconds(n);
        } else if (u == "RES" || u == "VAR") {
            const std::string value = restTokens.Next();
            real x = 0;
            if (TextToExtended(value, x) != 0) {
                MarkDocumentChanged();
                MacroNotDone("STOPCRIT: " + u + " " + value + " is no number; that tolerance was not set.");
                return true;
            }
            if (u == "RES")
                kav::StopCriteria.SetResidualTolerance(x);
            else
                kav::StopCriteria.SetChangeTolerance(x);
        } else {
            MarkDocumentChanged();
            MacroNotDone("STOPCRIT: " + token + " is no stop criterion (IT, TIME, RES, VAR); the rest of the line was "
                         "not read.");
            return true;
        }
    }
    // The document keeps the tolerances, as the Stop Criteria dialog's OK marks.
    MarkDocumentChanged();
    return true;
}

// ---- 24 NEWLOOK
bool NewLookup(const Line& l)
{
    std::string rest = RestAfterFirstToken(l);
    const std::string name = WithoutEnclosingQuotes(NextMacroToken(rest));
    if (name.empty()) {
        MacroNotDone("NEWLOOKUP needs the name of the table; no table was made.");
        return true;
    }
    std::int32_t rows = 0, columns = 0;
    bool rowsRead = false, columnsRead = false;
    MacroTokens restTokens(std::move(rest));
    for (std::string token = restTokens.Next(); !token.empty(); token = restTokens.Next()) {
        const std::string u = Upper(token);
        if (u == "ROWS")
            rowsRead = MacroInteger(restTokens.Next(), rows);
        else if (u == "COLS")
            columnsRead = MacroInteger(restTokens.Next(), columns);
    }
    // Both sizes are needed; a table is never made of a guess.
    if (!rowsRead || !columnsRead || rows < 1 || columns < 1) {
        IntegerExpected(l);
        return true;
    }
    WriteMacroLog("New Lookup Table '" + name + "'" + " with " + std::to_string(rows) + " rows and " +
                  std::to_string(columns) + " columns.");
    NewLookupTable(name, rows, columns);
    return true;
}

// ---- 25 OPENLOOK
bool OpenLookup(const Line& l)
{
    const std::string file = Trim(RestAfterFirstToken(l));
    WriteMacroLog("Opening Lookup File " + file);
    std::string found;
    if (!FindMacroFile(file, found)) {
        NotFound(354, file);
        ReportMacroError(ErrorNumber == 100 ? ErrorText : LoadMessageText(354));
        return true;
    }
    // The problem changes as Open Lookup Table changes it.
    MarkDocumentChanged();
    // A file that was not read stops the run as an error, with the reason
    // its reader gave: the lines after it would work on a table that is not
    // there.
    const int failures = MacroFailureCount();
    const std::int32_t code = ReadLookupFile(found);
    if (code != 0 && ErrorNumber <= 0) {
        const std::string why = MacroFailureCount() > failures ? LastMacroFailure() : std::string();
        ErrorNumber = 100;
        SetErrorText(why.empty() ? "The Lookup file " + file + " was not read (error " + std::to_string(code) + ")."
                                 : why);
    }
    return true;
}

// ---- 31 cell assignment
bool CellAssignment(const Line& l)
{
    std::string rest = l.text;
    const std::string token = NextMacroToken(rest);
    const std::string u = Upper(token);
    const int kind = StartsWith(u, "PARAMETRIC[") ? tkParametric : tkLookup;
    const std::size_t open = u.find('[');
    if (u.empty() || u.back() != ']')
        return false;
    const std::string inside = token.substr(open + 1, token.size() - open - 2);
    // The name (in apostrophes, which may hold separators), the row and the column.
    std::string name;
    std::size_t p = 0;
    if (!inside.empty() && inside[0] == '\'') {
        const std::size_t close = inside.find('\'', 1);
        if (close == std::string::npos)
            return false;
        name = inside.substr(1, close - 1);
        // The recorder writes "," after the name whatever the separator.
        p = inside.find_first_not_of(' ', close + 1);
        if (p == std::string::npos || (inside[p] != ArgumentSeparator && inside[p] != ','))
            return false;
    } else {
        p = inside.find(ArgumentSeparator);
        if (p == std::string::npos)
            return false;
        name = Trim(inside.substr(0, p));
    }
    const std::size_t q = inside.find(ArgumentSeparator, p + 1);
    if (q == std::string::npos)
        return false;
    std::int32_t row = 0, column = 0;
    if (!MacroInteger(inside.substr(p + 1, q - p - 1), row) || !MacroInteger(inside.substr(q + 1), column))
        return false;
    TTableWindow* w = TableWindowOf(kind);
    if (!w) {
        ErrorNumber = kind == tkParametric ? 304 : 305;
        return true;
    }
    const std::int32_t tab = TabNamed(*w, name);
    if (tab == 0)
        return false;
    const TTableRec& t = *w->Table(tab);
    if (row < 1 || row > t.Rows || column < 1 || column > t.Columns()) {
        SetMessageParam(1, std::to_string(row < 1 || row > t.Rows ? row : column));
        SetMessageParam(2, TableKindName(kind));
        ReportMacroError(LoadMessageText(168));
        return true;
    }
    std::string value = Trim(rest);
    // "]=" is the recorded form; "] = value" reads alike.
    if (!value.empty() && value[0] == '=')
        value = Trim(value.substr(1));
    real x = NotSetValue;
    const TTableColumnRec* c = t.Column(column);
    if (c && c->IsString) {
        x = StoreStringValue(value);
    } else if (!value.empty() && TextToExtended(value, x) != 0) {
        SetMessageParam(1, std::to_string(row));
        SetMessageParam(2, std::to_string(column));
        SetMessageParam(3, TableKindName(kind));
        ReportMacroError(LoadMessageText(67));
        return true;
    }
    w->SetmyCell(tab, kind == tkParametric ? 1 : -1, x, row, column, 1);
    w->Repaint();
    WriteMacroLog(l.text);
    return true;
}

// ---- 32 COPY
bool Copy(const Line& l)
{
    std::string rest = RestAfterFirstToken(l);
    const std::string what = Upper(NextMacroToken(rest));
    const auto tableKind = [&]() -> int {
        if (what == "PARAMETRICTABLE")
            return tkParametric;
        if (what == "LOOKUPTABLE")
            return tkLookup;
        if (what == "INTEGRALTABLE")
            return tkIntegral;
        if (what == "ARRAYSTABLE")
            return tkArrays;
        return 0;
    }();
    if (tableKind != 0) {
        TTableWindow* w = TableWindowOf(tableKind);
        if (!w) {
            MacroNotDone("COPY: the " + TableKindName(tableKind) + " table window does not exist; nothing was copied.");
            return true;
        }
        std::string range = Trim(rest);
        if (tableKind != tkArrays && !range.empty() && range[0] == '\'') {
            const std::string name = RemoveApostrophes(NextMacroToken(range));
            if (w->HasTabs() && !SelectNamedTable(*w, name)) {
                MacroNotDone("COPY: the " + TableKindName(tableKind) + " table window has no table named '" + name +
                             "'; nothing was copied.");
                return true;
            }
        }
        const TTableRec& t = w->Current();
        std::int32_t top = 1, left = 1, bottom = t.Rows, right = t.Columns();
        const std::string u = Upper(range);
        const std::size_t colon = u.find(':');
        const auto corner = [](const std::string& part, std::int32_t& r, std::int32_t& c) {
            std::string words = part;
            MacroTokens wordsTokens(std::move(words));
            for (std::string word = wordsTokens.Next(); !word.empty(); word = wordsTokens.Next()) {
                std::int32_t n = 0;
                if (word.size() > 1 && word[0] == 'R' && MacroInteger(word.substr(1), n))
                    r = n;
                else if (word.size() > 1 && word[0] == 'C' && MacroInteger(word.substr(1), n))
                    c = n;
            }
        };
        corner(u.substr(0, colon), top, left);
        if (colon != std::string::npos)
            corner(u.substr(colon + 1), bottom, right);
        top = std::clamp(top, 1, std::max(t.Rows, 1));
        bottom = std::clamp(bottom, top, std::max(t.Rows, 1));
        left = std::clamp(left, 1, std::max(t.Columns(), 1));
        right = std::clamp(right, left, std::max(t.Columns(), 1));
        w->Selection = TGridRect{left, top, right, bottom};
        w->CopytoClip();
        return true;
    }
    if (StartsWith(what, "EQUATION")) {
        platform::Services& services = platform::Current();
        platform::EquationEditor& editor = *services.editor;
        std::string joined;
        for (char c : rest)
            if (c != ' ')
                joined += c;
        const std::string text = editor.Text();
        int start = 0, end = static_cast<int>(text.size());
        if (!joined.empty()) {
            const std::size_t colon = joined.find(':');
            if (!EquationPosition(joined.substr(0, colon), editor, false, start))
                start = 0;
            if (colon == std::string::npos || !EquationPosition(joined.substr(colon + 1), editor, true, end) ||
                end > static_cast<int>(text.size()) || end < start)
                end = static_cast<int>(text.size());
            start = std::clamp(start, 0, static_cast<int>(text.size()));
        }
        editor.SetSelection(start, end - start);
        if (end > start)
            services.clipboard->SetText(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        return true;
    }
    if (StartsWith(what, "SOLUTION")) {
        if (MacroCommands.copySolution)
            MacroCommands.copySolution();
        return true;
    }
    if (StartsWith(what, "PLOT")) {
        // The plots supply the copy of a plot.
        if (!RunSlot(MacroSlot::CopyPlot, l))
            MacroNotDone("COPY: there are no plots to copy; nothing was copied.");
        return true;
    }
    MacroNotDone("COPY: " + (what.empty() ? std::string("nothing") : what) +
                 " is nothing COPY knows (SolutionWindow, PlotWindow n, Equations, ParametricTable, LookupTable, "
                 "IntegralTable, ArraysTable); nothing was copied.");
    return true;
}

// ---- 33 SHOW
bool Show(const Line& l)
{
    std::string rest = RestAfterFirstToken(l);
    const std::string what = Upper(NextMacroToken(rest));
    WriteMacroLog(l.text);
    if (!MacroCommands.show)
        return true;
    using T = MacroShowTarget;
    // The window words, by how they begin; the first group and the second
    // are asked independently, as the menu's routines were.
    std::vector<std::pair<T, int>> targets;
    if (StartsWith(what, "EQUATION"))
        targets.push_back({T::Equations, 0});
    else if (StartsWith(what, "FORMAT"))
        targets.push_back({T::Formatted, 0});
    else if (StartsWith(what, "SOLUTION"))
        targets.push_back({T::Solution, 0});
    else if (StartsWith(what, "RESID"))
        targets.push_back({T::Residuals, 0});
    if (StartsWith(what, "PARAM"))
        targets.push_back({T::Parametric, 0});
    else if (StartsWith(what, "LOOK"))
        targets.push_back({T::Lookup, 0});
    else if (StartsWith(what, "ARRAY"))
        targets.push_back({T::Arrays, 0});
    else if (StartsWith(what, "INTEG"))
        targets.push_back({T::Integral, 0});
    else if (StartsWith(what, "DIAG"))
        targets.push_back({T::Diagram, 0});
    else if (StartsWith(what, "PLOT")) {
        std::int32_t n = 0;
        std::string number = what.substr(4);
        if (Trim(number).empty())
            number = NextMacroToken(rest);
        if (!Trim(number).empty() && !MacroInteger(number, n)) {
            IntegerExpected(l);
            return true;
        }
        targets.push_back({T::Plot, n});
    }
    if (targets.empty()) {
        MacroNotDone("SHOW: " + (what.empty() ? std::string("nothing") : what) +
                     " names no window (Equations, Formatted, Solution, Residuals, Parametric, Lookup, Arrays, "
                     "Integral, Diagram, Plot n); nothing was shown.");
        return true;
    }
    for (const auto& [target, plot] : targets) {
        std::string why;
        if (!MacroCommands.show(target, plot, why))
            MacroNotDone("SHOW: " + why);
    }
    return true;
}

// ---- 35 MINIMIZE, MAXIMIZE
bool MinMax(const Line& l)
{
    std::string rest = RestAfterFirstToken(l);
    std::vector<std::string> names;
    MacroTokens restTokens(std::move(rest));
    for (std::string token = restTokens.Next(); !token.empty(); token = restTokens.Next())
        names.push_back(token);
    // The variable and one to ten independent variables; other counts have
    // no Min/Max to run.
    if (names.size() < 2 || names.size() > 1 + TMinMaxSettingsRec::kMaxIndependent) {
        ErrorNumber = 100;
        SetErrorText(l.firstToken + " needs the variable to " + (l.firstToken == "MAXIMIZE" ? "maximize" : "minimize") +
                     " and from 1 to " + std::to_string(TMinMaxSettingsRec::kMaxIndependent) +
                     " independent variables: " + l.text);
        return true;
    }
    if (!MacroCommands.minMax)
        return true;
    const bool maximize = l.firstToken == "MAXIMIZE";
    // The names are looked up in the compiled problem, in place of the dialog.
    MacroCommands.minMax([&] {
        CurrentModule = MainModule;
        std::vector<std::int16_t> numbers;
        for (const std::string& name : names) {
            const int n = MainModule ? FindVariableByName(Upper(name)) : 0;
            if (n <= 0) {
                SetError(652, name);
                return false;
            }
            numbers.push_back(static_cast<std::int16_t>(n));
        }
        const auto before = MinMaxSettings.bytes;
        MinMaxSettings.SetMaximize(maximize);
        MinMaxSettings.SetObjectiveVariable(numbers[0]);
        MinMaxSettings.SetIndependentCount(static_cast<std::int16_t>(numbers.size() - 1));
        for (std::size_t k = 1; k < numbers.size(); ++k)
            MinMaxSettings.SetIndependentVariable(static_cast<int>(k), numbers[k]);
        // The document keeps the settings, as the dialog's OK marks them:
        // changed ones are a change; the search itself is none.
        if (MinMaxSettings.bytes != before)
            MarkDocumentChanged();
        // The search needs the bounds the dialog insists on.
        if (!IndependentBoundsSet()) {
            ErrorNumber = 100;
            SetErrorText("The lower and upper bounds of each independent variable must be set.");
            return false;
        }
        WriteMacroLog(l.text);
        return true;
    });
    return true;
}

} // namespace kav::macro
