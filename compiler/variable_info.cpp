#include "compiler/variable_info.h"

#include "compiler/check_solve.h"
#include "compiler/line_loop.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/shell_state.h"
#include "solver/solver_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>

namespace kav {

namespace {

constexpr NumberFormat kLimitFormat{nfExponential, 4, 0};
constexpr std::size_t kMaxLine = 255;

bool SameUnits(const TDefaultVarInfoRec& a, const TDefaultVarInfoRec& b)
{
    return a.U8(33) == b.U8(33) && a.Units() == b.Units();
}

const char* FormatLetter(std::uint8_t kind)
{
    switch (kind) {
    case nfExponential: return "E";
    case nfFixed: return "F";
    case nfSignificant: return "N";
    case nfAutomatic: return "A";
    case nfString: return "S";
    default: return "A";
    }
}

// The file name part of a path (either slash), upper-cased.
std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return UpperCase(slash == std::string::npos ? path : path.substr(slash + 1));
}

// A number field of a .VAR line; false when it is no number.
bool ReadNumberField(const std::string& field, real& value)
{
    const std::string upper = UpperCase(field);
    if (upper == "-INFINITY") {
        value = -InfinityValue;
        return true;
    }
    if (upper == "INFINITY") {
        value = InfinityValue;
        return true;
    }
    std::string text = field;
    const auto point = text.find('.');
    const auto comma = text.find(',');
    if (point != std::string::npos)
        text[point] = LocaleDecimalSeparator;
    if (comma != std::string::npos)
        text[comma] = LocaleDecimalSeparator;
    // The separator the file was written with is the one the text now counts as written with.
    if (point != std::string::npos && (comma == std::string::npos || point < comma))
        DocumentTextSeparator = '.';
    else if (comma != std::string::npos)
        DocumentTextSeparator = ',';
    return !text.empty() && TextToExtended(text, value) == 0;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    // Only a regular file is read, and no more than a text file holds.
    std::string text;
    FileError error;
    ReadRegularFile(path, kTextFileLimit, text, error);
    return SplitTextLines(text, kMaxLine);
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const auto tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return fields;
        from = tab + 1;
    }
}

} // namespace

void ApplyDefaultVarInfoChanges(const TDefaultVarInfoTable& before, const TDefaultVarInfoTable& after)
{
    TModuleRec* m = CurrentModule;
    if (!m)
        return;
    for (std::int16_t n : m->firstUseList) {
        TVariableRec* v = m->Variable(n);
        if (!v)
            continue;
        const int letter = DefaultVarInfoIndex(v->name);
        if (letter < 1)
            continue;
        const TDefaultVarInfoRec& o = before.Entry(letter);
        const TDefaultVarInfoRec& e = after.Entry(letter);
        if (o.Guess() != e.Guess())
            v->guess = e.Guess();
        if (o.Lower() != e.Lower())
            v->lowerLimit = e.Lower();
        if (o.Upper() != e.Upper())
            v->upperLimit = e.Upper();
        if (o.Digits() != e.Digits() || o.DisplayFormat() != e.DisplayFormat()) {
            v->displayKind = e.DisplayFormat();
            v->digits = e.Digits();
        }
        if (!SameUnits(o, e))
            v->units = e.Units().substr(0, 30);
    }
}

void DiscardCompiledProblemForUnitSystem()
{
    MarkDocumentChanged();
    // Property Plot fields were typed in the old units: start again at the first substance.
    if (ForgetPropertyPlotFluid)
        ForgetPropertyPlotFluid();
    LastSolveSucceeded = 0;
    ProblemCompiled = false;
    // Routines not from a library, every equation of the text and the
    // property state go; variables keep their information.
    ClearSolutionState();
}

std::string VarInfoKey(const TModuleRec& module, const TVariableRec& v)
{
    const std::string name = UpperCase(v.name);
    return &module == MainModule ? name : UpperCase(module.name) + "/" + name;
}

std::string VarInfoLine(const TModuleRec& module, const TVariableRec& v)
{
    const std::string guess = v.stringVariable ? FormatValueText(NumberFormat{nfString, 0, 0}, v.value)
                                               : FormatValueText(v.Format(), v.guess);
    return VarInfoKey(module, v) + '\t' + guess + '\t' + FormatNumberText(kLimitFormat, v.lowerLimit) + '\t' +
           FormatNumberText(kLimitFormat, v.upperLimit) + '\t' + FormatLetter(v.displayKind) +
           std::to_string(v.digits) + '\t' + std::to_string(v.displayStyle) + '\t' + v.units;
}

std::string VarInfoLineKey(const std::string& line) { return line.substr(0, line.find('\t')); }

int FindVarInfoLine(const std::vector<std::string>& lines, const std::string& key)
{
    // Every line is looked at: files written by other versions may be
    // sorted otherwise, and an early stop there would add a second line.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("//", 0) != 0 && VarInfoLineKey(lines[i]) == key)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> MergeVarInfoLines(std::vector<std::string> lines, const TModuleRec& module,
                                           const std::string& documentPath)
{
    for (std::int16_t n : module.firstUseList) {
        const TVariableRec* v = module.Variable(n);
        if (!v)
            continue;
        const std::string line = VarInfoLine(module, *v);
        const int at = FindVarInfoLine(lines, VarInfoLineKey(line));
        if (at >= 0)
            lines[static_cast<std::size_t>(at)] = line;
        else
            lines.push_back(line);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return UpperCase(VarInfoLineKey(a)) < UpperCase(VarInfoLineKey(b));
    });
    if (lines.empty())
        return lines;
    if (lines.front().rfind("//", 0) == 0)
        lines.erase(lines.begin());
    if (FileNamePart(documentPath).size() > 4 &&
        FileNamePart(documentPath).compare(FileNamePart(documentPath).size() - 4, 4, ".KAV") == 0)
        lines.insert(lines.begin(), "//" + documentPath);
    return lines;
}

void ReadVariableInfoFile(const std::string& name, bool allVariables, bool checkDocument)
{
    std::string path;
    if (!FindIncludeFile(name, path)) {
        SetError(374, name);
        ShowMessageBox(LoadMessageText(374), 0, true);
        return;
    }
    TModuleRec* m = CurrentModule;
    if (!m)
        return;
    const std::string moduleName = m == MainModule ? std::string("MAIN") : UpperCase(m->name);
    for (const std::string& line : ReadLines(path)) {
        if (line.rfind("//", 0) == 0) {
            if (!checkDocument)
                continue;
            const std::string saved = line.substr(2);
            const std::string current = CurrentDocumentPath ? CurrentDocumentPath() : std::string();
            if (FileNamePart(saved) != FileNamePart(current)) {
                SetMessageParam(1, saved);
                if (ShowMessageBox(LoadMessageText(567), 6, false) != platform::MsgButton::Yes)
                    return;
            }
            continue;
        }
        if (line.find('\t') == std::string::npos)
            return;
        const std::vector<std::string> fields = SplitTabs(line);
        std::string key = fields[0];
        if (DocumentTextSeparator != LocaleDecimalSeparator)
            std::replace(key.begin(), key.end(), LocaleDecimalSeparator == '.' ? ';' : ',',
                         LocaleDecimalSeparator == '.' ? ',' : ';');
        const auto slash = key.find('/');
        const std::string module = slash == std::string::npos ? std::string("MAIN") : UpperCase(key.substr(0, slash));
        if (module != moduleName)
            continue;
        const int n = FindVariableByName(slash == std::string::npos ? key : key.substr(slash + 1));
        if (ErrorNumber > 0)
            ErrorNumber = 0;
        TVariableRec* v = m->Variable(n);
        if (!v || (!allVariables && v->listPosition == 0))
            continue;
        const bool unlink = IsControlKeyDown();
        auto field = [&](std::size_t k) { return k < fields.size() ? fields[k] : std::string(); };
        auto number = [&](std::size_t k, TPackedReal& target, std::int16_t& source) {
            real x = 1;
            if (!ReadNumberField(field(k), x)) {
                SoundBeep();
                return false;
            }
            target = x;
            if (unlink)
                source = 0;
            return true;
        };
        if (v->stringVariable) {
            v->value = StoreStringValue(field(1));
            if (unlink)
                v->guessSource = 0;
        } else if (!number(1, v->guess, v->guessSource)) {
            return;
        }
        if (!number(2, v->lowerLimit, v->lowerSource) || !number(3, v->upperLimit, v->upperSource))
            return;
        const std::string format = field(4);
        if (format.size() < 2 || format[1] < '0' || format[1] > '9') {
            SoundBeep();  // a format without its digit count ends the reading
            return;
        }
        switch (format[0]) {
        case 'A': v->displayKind = nfAutomatic; break;
        case 'E': v->displayKind = nfExponential; break;
        case 'F': v->displayKind = nfFixed; break;
        case 'N': v->displayKind = nfSignificant; break;
        case 'S': v->displayKind = nfString; break;
        default: break;
        }
        v->digits = static_cast<std::int16_t>(format[1] - '0');
        std::string style = field(5);
        if (!style.empty() && style[0] == '-')
            style.erase(0, 1);
        if (!style.empty() && style[0] >= '0' && style[0] <= '9') {
            std::int32_t code = 0;
            for (std::size_t i = 0; i < style.size() && style[i] >= '0' && style[i] <= '9' && code < 10000; ++i)
                code = code * 10 + (style[i] - '0');
            v->displayStyle = static_cast<std::int16_t>(code);
        } else {
            v->displayStyle = 1;
        }
        // The units are the rest of the line.
        std::size_t at = 0;
        for (int k = 0; k < 6 && at != std::string::npos; ++k) {
            at = line.find('\t', at);
            if (at != std::string::npos)
                ++at;
        }
        v->units = at == std::string::npos ? std::string() : line.substr(at, 30);
        v->unitsAutomatic = 0;
    }
}

void InstallVarInfoFileReader()
{
    ReadVarInfoFile = [](const std::string& path) { ReadVariableInfoFile(path, true, false); };
}

std::string VarInfoMacroLine(const TVariableRec& copy, const TVariableRec& now)
{
    std::string parts;
    if (copy.guess != now.guess)
        parts += " GUESS=" + FormatNumberText(now.Format(), now.guess);
    if (copy.lowerLimit != now.lowerLimit)
        parts += " LOWER=" + FormatNumberText(kLimitFormat, now.lowerLimit);
    if (copy.upperLimit != now.upperLimit)
        parts += " UPPER=" + FormatNumberText(kLimitFormat, now.upperLimit);
    if (copy.displayKind != now.displayKind || copy.digits != now.digits) {
        parts += " DISPLAY=";
        if (now.displayKind == nfExponential)
            parts += "E";
        else if (now.displayKind == nfFixed)
            parts += "F";
        else if (now.displayKind == nfAutomatic)
            parts += "A";
        parts += std::to_string(now.digits);
    }
    if (copy.units != now.units)
        parts += " UNITS='" + now.units + "'";
    return parts.empty() ? std::string() : "VARINFO  " + now.name + "  " + parts;
}

} // namespace kav
