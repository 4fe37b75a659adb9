/*
 * Turns the start-up parameters into decisions: which document or macro file is named, whether the
 * copy starts hidden, and which prepared problem is wanted. ParseStartupCommandLine is the centre,
 * and the two functions that explain an unused second parameter call it, so their messages agree
 * with what start-up was told. The "/MULT" switch is filtered out before positions are counted.
 * SkipsCopyCheck and PreparedProblemNumber scan the unfiltered list instead.
 */
#include "shell/command_line.h"

#include "runtime/text_encoding.h"

#include <filesystem>
#include <system_error>
#include <sys/stat.h>

namespace kav {

bool SkipsCopyCheck(const std::vector<std::string>& parameters)
{
    for (const std::string& p : parameters)
        if (UpperCase(p).find("/MULT") != std::string::npos)
            return true;
    return false;
}

std::string UpperExtension(const std::string& fileName)
{
    const auto dot = fileName.rfind('.');
    const auto slash = fileName.rfind('/');
    // A dot before the last slash belongs to a folder: "runs.d/pump" has its dot at 4 and its
    // slash at 6, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    // Four characters include the dot, so "run.kmfx" also yields ".KMF".
    return UpperCase(fileName.substr(dot, 4));
}

namespace {

// The parameters without the switch "/MULT" (any case), which only asks for
// a copy beside the others: "kav /MULT" starts empty, "kav /MULT pump.kav"
// opens pump.kav, "kav /MULT /HIDE" starts minimised.
std::vector<std::string> WithoutMultSwitch(const std::vector<std::string>& parameters)
{
    std::vector<std::string> kept;
    // Only a whole parameter equal to the switch is dropped; "/data/multi/pump.kav" stays a
    // document, although SkipsCopyCheck matches it.
    for (const std::string& p : parameters)
        if (UpperCase(p) != "/MULT")
            kept.push_back(p);
    return kept;
}

} // namespace

StartupCommandLine ParseStartupCommandLine(const std::vector<std::string>& given)
{
    const std::vector<std::string> parameters = WithoutMultSwitch(given);
    StartupCommandLine c;
    if (parameters.empty())
        return c;
    c.firstParameter = parameters[0];
    c.extension = UpperExtension(c.firstParameter);
    // With a macro file first, later parameters are not looked at.
    if (c.extension == ".KMF") {
        c.macroFile = true;
        c.macroFileName = c.firstParameter;
    } else {
        c.hide = UpperCase(c.firstParameter) == "/HIDE";
        // "kav problem.kav run.kmf": the document opens and the macro runs on it.
        if (!c.hide && parameters.size() > 1 && UpperExtension(parameters[1]) == ".KMF") {
            c.macroFile = true;
            c.documentBeforeMacro = true;
            c.macroFileName = parameters[1];
        }
    }
    return c;
}

std::string SecondParameterNoMacro(const std::vector<std::string>& given)
{
    const std::vector<std::string> parameters = WithoutMultSwitch(given);
    const StartupCommandLine c = ParseStartupCommandLine(parameters);
    if (parameters.size() < 2 || c.macroFile || c.hide)
        return {};
    const std::string& second = parameters[1];
    // A parameter that names nothing on disk, such as a mistyped option, gets no message.
    struct stat st {};
    if (second.empty() || ::stat(second.c_str(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return second + " is a folder, not a macro file (.KMF).";
    return second + " is not a macro file: a macro that runs on a document ends in .KMF.";
}

std::string ParameterAfterHide(const std::vector<std::string>& given)
{
    const std::vector<std::string> parameters = WithoutMultSwitch(given);
    if (parameters.size() < 2 || !ParseStartupCommandLine(parameters).hide)
        return {};
    const std::string& second = parameters[1];
    // The copy resolves a name of a macro line beside its own document.
    std::error_code ec;
    // The suggested kav-send command needs an absolute path, because this process's working folder
    // means nothing to the receiving copy. If it cannot be formed, the name is shown as given.
    const std::filesystem::path whole = std::filesystem::absolute(second, ec);
    const std::string path = ec ? second : whole.lexically_normal().string();
    if (UpperExtension(second) == ".KMF")
        return second + " did not run: a copy started with /HIDE runs no macro file (only the first parameter can "
                        "name one).  Send it to the copy with kav-send \"PLAY " + path + "\".";
    return second + " was not opened: a copy started with /HIDE opens no document (only the first parameter can "
                    "name one).  Send it to the copy with kav-send \"[Open " + path + "]\".";
}

int PreparedProblemNumber(const std::vector<std::string>& parameters)
{
    // The first match wins and only the character after the slash counts: "/3" gives 3, "/12"
    // gives 1.
    for (const std::string& p : parameters)
        if (p.size() >= 2 && p[0] == '/' && p[1] >= '1' && p[1] <= '5')
            return p[1] - '0';
    return 1;
}

} // namespace kav
