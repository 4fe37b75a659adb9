#include "documents/document_forms.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "documents/document_file.h"
#include "documents/document_tables.h"
#include "documents/file_io.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "solver/analysis_settings.h"
#include "solver/tolerances.h"
#include "variables/unit_system.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kav {

std::vector<std::uint8_t> EncodeTextForm(const std::string& equationText, char separator)
{
    std::vector<std::uint8_t> out = {'{', '$', 'D', 'S', static_cast<std::uint8_t>(separator), '}'};
    out.insert(out.end(), equationText.begin(), equationText.end());
    return out;
}

std::vector<std::uint8_t> EncodeLibraryLine(char separator, const std::string& headerString)
{
    std::string line = "$SB1-";
    if (separator != '.')
        line += separator;
    line += headerString;
    line += '\r';
    if (line.size() > 30)
        line.resize(30);
    std::vector<std::uint8_t> out(31, 0);
    out[0] = static_cast<std::uint8_t>(line.size());
    std::memcpy(out.data() + 1, line.data(), line.size());
    return out;
}

bool ParseLibraryLine(const std::uint8_t* bytes, std::size_t size, char& separator, double& version)
{
    if (size < 5 || std::memcmp(bytes + 1, "$SB1", 4) != 0)
        return false;
    const std::size_t length = std::min<std::size_t>({bytes[0], 30, size - 1});
    std::string line(reinterpret_cast<const char*>(bytes + 1), length);
    const auto dash = line.find('-');
    std::string rest = dash == std::string::npos ? std::string() : line.substr(dash + 1);
    if (!rest.empty() && rest[0] == ',') {
        separator = ',';
        rest.erase(0, 1);
    }
    if (!rest.empty())
        rest.pop_back();  // the carriage return
    if (!rest.empty() && (rest[0] == 'X' || rest[0] == 'C'))
        rest.erase(0, 1);
    version = DocumentVersionNumber(rest);
    return true;
}

// ---------------------------------------------------------------- export form

namespace {

std::string RealText(real v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%20.20Le", v);
    return buffer;
}

class LineWriter {
public:
    std::string text;
    void Line(const std::string& s)
    {
        text += s;
        text += "\r\n";
    }
    void Int(long long v) { Line(std::to_string(v)); }
    void Real(real v) { Line(RealText(v)); }
};

} // namespace

std::string EncodeExportForm()
{
    LineWriter w;
    w.Line("-303");
    for (std::size_t k = 0; k < 5; ++k)
        w.Int(UnitSystem.U8(k) ? 1 : 0);
    w.Real(UnitSystem.AngleFactor());
    w.Real(StopCriteria.ResidualTolerance());
    w.Real(StopCriteria.ChangeTolerance());
    w.Int(StopCriteria.MaxIterations());
    w.Int(StopCriteria.MaxSeconds());
    w.Int(MinMaxSettings.Maximize() ? 1 : 0);
    w.Int(MinMaxSettings.ObjectiveVariable());
    w.Int(MinMaxSettings.MaxFunctionCalls());
    w.Real(MinMaxSettings.ConvergenceTolerance());
    w.Int(MinMaxSettings.IndependentCount());
    for (int k = 1; k <= TMinMaxSettingsRec::kMaxIndependent; ++k)
        w.Int(MinMaxSettings.IndependentVariable(k));
    w.Int(MinMaxSettings.Method());

    const std::string text = platform::Current().editor->Text();
    std::size_t lines = 1;
    for (char ch : text)
        if (ch == '\n')
            ++lines;
    w.Int(static_cast<long long>(lines));
    w.text += text;
    w.text += '\0';
    w.text += "\r\n";

    // A compiled, unchanged problem exports the variables its equations or
    // its Parametric table use, numbered anew; otherwise every variable.
    std::vector<std::int32_t> numbers;
    const int count = MainModule ? MainModule->variableCount : 0;
    numbers.assign(static_cast<std::size_t>(count) + 1, 0);
    const std::vector<std::int16_t> tableVars = ProblemCompiled ? CurrentParametricColumnVariables()
                                                                : std::vector<std::int16_t>{};
    std::int32_t exported = 0;
    for (int n = 1; n <= count; ++n) {
        const TVariableRec* v = MainModule->Variable(n);
        bool used = v != nullptr;
        if (used && ProblemCompiled) {
            used = v->listPosition != 0;
            for (std::int16_t t : tableVars)
                used = used || t == n;
        }
        if (used)
            numbers[static_cast<std::size_t>(n)] = ++exported;
    }
    w.Int(exported);
    for (int n = 1; n <= count; ++n) {
        if (numbers[static_cast<std::size_t>(n)] == 0)
            continue;
        const TVariableRec* v = MainModule->Variable(n);
        w.Line(v->name);
        // A string variable's value is an index into this run's string list,
        // which the file does not carry: 1 ("??"), as in a document.
        w.Real(v->stringVariable ? 1 : v->value);
        w.Real(v->stringVariable ? 1 : real(v->guess));
        w.Real(v->lowerLimit);
        w.Real(v->upperLimit);
        w.Line(v->unitsAutomatic ? std::string() : v->units);
        w.Int(v->displayKind);
        w.Int(v->digits);
    }
    w.text += ExportTablesText(numbers);
    return w.text;
}

bool WriteExportFile(const std::string& path, const std::string& copyOf)
{
    const std::string text = EncodeExportForm();
    FileError error;
    SaveOptions options;
    options.modeOf = copyOf;
    if (!SaveFileAtomically(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error, options)) {
        ReportFileError(path, error, true);
        return false;
    }
    return true;
}

namespace {

// The lines of an export file. A read past the end or a line that is no
// number stops the reading with the I/O code of that fault.
class LineReader {
public:
    explicit LineReader(const std::string& text) : text_(text) {}
    int code = 0;

    bool Line(std::string& out)
    {
        if (code != 0)
            return false;
        if (pos_ >= text_.size()) {
            code = 100;
            return false;
        }
        const auto end = text_.find("\r\n", pos_);
        out = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
        pos_ = end == std::string::npos ? text_.size() : end + 2;
        return true;
    }
    bool Int(long long& v)
    {
        std::string s;
        if (!Line(s))
            return false;
        std::size_t i = s.find_first_not_of(' ');
        if (i == std::string::npos) {
            code = 106;
            return false;
        }
        char* end = nullptr;
        errno = 0;
        v = std::strtoll(s.c_str() + i, &end, 10);
        // Integers of the file are 32-bit; anything else is no number of it.
        if (end == s.c_str() + i || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
            code = 106;
            return false;
        }
        return true;
    }
    bool Real(real& v)
    {
        std::string s;
        if (!Line(s))
            return false;
        const auto first = s.find_first_not_of(' ');
        const auto last = s.find_last_not_of(' ');
        if (first == std::string::npos || !TryTextToExtended(s.substr(first, last - first + 1), v)) {
            code = 106;
            return false;
        }
        return true;
    }
    std::size_t LinesLeft() const
    {
        std::size_t n = 0;
        for (std::size_t p = pos_; (p = text_.find("\r\n", p)) != std::string::npos; p += 2)
            ++n;
        return n + (pos_ < text_.size() && text_.compare(text_.size() - 2, 2, "\r\n") != 0 ? 1 : 0);
    }
    const std::string& Text() const { return text_; }
    std::size_t Position() const { return pos_; }
    void SetPosition(std::size_t p) { pos_ = p; }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

std::string NormaliseLineEnds(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size() + raw.size() / 32);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            out += "\r\n";
        } else if (c == '\r' && (i + 1 >= raw.size() || raw[i + 1] != '\n')) {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

bool ReadExportFile(const std::string& path, bool merge)
{
    std::vector<std::uint8_t> bytes;
    FileError error;
    if (!ReadWholeFile(path, kDocumentFileLimit, bytes, error)) {
        ReportFileError(path, error, false);
        return false;
    }
    return ReadExportText(std::string(bytes.begin(), bytes.end()), merge, path);
}

bool ReadExportText(const std::string& raw, bool merge, const std::string& nameForMessages)
{
    const std::string text = NormaliseLineEnds(raw);
    LineReader in(text);
    platform::EquationEditor& editor = *platform::Current().editor;
    if (!merge)
        editor.SetText("");
    auto fail = [&]() {
        ReportIOError(in.code);
        LastDocumentMessage = 389;
        return false;
    };
    long long form = 0;
    if (!in.Int(form))
        return fail();
    const long long version = form < 0 ? -form : form;

    long long flag = 0;
    TUnitSystemRec units = UnitSystem;
    for (std::size_t k = 0; k < 5; ++k) {
        if (!in.Int(flag))
            return fail();
        units.SetU8(k, flag != 0 ? 1 : 0);
    }
    real angle = 0;
    if (!in.Real(angle))
        return fail();
    units.SetReal80(5, angle);
    UnitSystem = units;

    real residual = 0, change = 0;
    long long iterations = 0, seconds = 0;
    if (!in.Real(residual) || !in.Real(change) || !in.Int(iterations) || !in.Int(seconds))
        return fail();
    StopCriteria.SetResidualTolerance(residual);
    StopCriteria.SetChangeTolerance(change);
    StopCriteria.SetMaxIterations(static_cast<std::int32_t>(iterations));
    StopCriteria.SetMaxSeconds(static_cast<std::int32_t>(seconds));

    long long maximize = 0, objective = 0, calls = 0, independents = 0, method = 0;
    real tolerance = 0;
    if (!in.Int(maximize) || !in.Int(objective) || !in.Int(calls) || !in.Real(tolerance) || !in.Int(independents))
        return fail();
    TMinMaxSettingsRec minMax = MinMaxSettings;
    minMax.SetMaximize(maximize != 0);
    minMax.SetObjectiveVariable(static_cast<std::int16_t>(objective));
    minMax.SetMaxFunctionCalls(static_cast<std::int16_t>(calls));
    minMax.SetConvergenceTolerance(tolerance);
    minMax.SetIndependentCount(static_cast<std::int16_t>(independents));
    for (int k = 1; k <= TMinMaxSettingsRec::kMaxIndependent; ++k) {
        long long v = 0;
        if (!in.Int(v))
            return fail();
        minMax.SetIndependentVariable(k, static_cast<std::int16_t>(v));
    }
    if (!in.Int(method))
        return fail();
    minMax.SetMethod(static_cast<std::int16_t>(method));
    MinMaxSettings = minMax;

    long long lines = 0;
    if (!in.Int(lines))
        return fail();
    if (lines < 0 || static_cast<std::size_t>(lines) > in.LinesLeft()) {
        in.code = 100;
        return fail();
    }
    std::string equations;
    for (long long k = 0; k < lines; ++k) {
        std::string line;
        if (!in.Line(line))
            return fail();
        if (k > 0)
            equations += "\r\n";
        equations += line;
    }
    DropTextTerminator(equations);
    if (merge) {
        const std::string current = editor.Text();
        const int start = editor.SelStart();
        editor.SetText(current.substr(0, static_cast<std::size_t>(start)) + equations +
                       current.substr(static_cast<std::size_t>(start + editor.SelLength())));
        editor.SetSelection(start + static_cast<int>(equations.size()), 0);
    } else {
        editor.SetText(equations);
    }

    long long count = 0;
    if (!in.Int(count))
        return fail();
    if (count > kMaxVariables) {
        SetError(397, std::to_string(count));
        LastDocumentMessage = 397;
        ShowMessageBox(LoadMessageText(397), 0, false);
        return false;
    }
    if (count < 0 || static_cast<std::size_t>(count) * 8 > in.LinesLeft()) {
        in.code = 100;
        return fail();
    }
    if (!MainModule)
        NewModule();
    TModuleRec& m = *MainModule;
    DisposeModuleVariables(m);
    ErrorNumber = 0;
    for (long long n = 1; n <= count && ErrorNumber == 0; ++n) {
        auto v = std::make_unique<TVariableRec>();
        std::string name, unitsText;
        long long kind = 0, digits = 0;
        real guess = 0, lower = 0, upper = 0;
        if (!in.Line(name) || !in.Real(v->value) || !in.Real(guess) || !in.Real(lower) || !in.Real(upper) ||
            !in.Line(unitsText) || !in.Int(kind) || !in.Int(digits))
            return fail();
        v->guess = guess;
        v->lowerLimit = lower;
        v->upperLimit = upper;
        v->name = name.substr(0, kMaxNameLength);
        v->upperName = UpperCase(v->name);
        v->units = unitsText.substr(0, kMaxNameLength);
        const bool stringName = (!v->upperName.empty() && v->upperName.back() == '$') ||
                                v->upperName.find("$[") != std::string::npos;
        v->displayKind = kind >= 0 && kind <= 3 ? static_cast<std::uint8_t>(kind)
                                                : static_cast<std::uint8_t>(stringName ? nfString : nfAutomatic);
        v->digits = static_cast<std::int16_t>(digits);
        if (v->upperLimit >= 1E+98L)
            v->upperLimit = InfinityValue;
        if (v->lowerLimit <= -1E+98L)
            v->lowerLimit = -InfinityValue;
        v->arrayFirstIndex = kArrayIndexUnknown;
        v->displayStyle = 1;
        v->uncertainty = NotSetValue;
        // A string variable as a document's reader makes it: its stored value
        // indexed another run's string list and would name any text here.
        v->stringVariable = stringName ? 1 : 0;
        if (stringName) {
            v->value = 1;
            v->guess = 1;
            v->displayKind = nfString;
        }
        m.variables[static_cast<std::size_t>(n)] = std::move(v);
        m.variableCount = static_cast<std::int16_t>(n);
        AddVariableToIndex(m, *m.variables[static_cast<std::size_t>(n)], static_cast<std::int32_t>(n), std::string());
    }

    std::string tableText = text.substr(in.Position());
    if (!ReadExportTables(tableText, static_cast<int>(version), in.code)) {
        if (in.code == 0)
            in.code = 106;
        return fail();
    }
    (void)nameForMessages;
    return true;
}

} // namespace kav
