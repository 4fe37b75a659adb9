// What the program's command line asks for at start-up.
#pragma once

#include <string>
#include <vector>

namespace kav {

struct StartupCommandLine {
    std::string firstParameter;  // as given (Linux paths run to PATH_MAX); empty without parameters
    std::string extension;       // of the first parameter: upper case, at most 4 characters (".KMF")
    bool macroFile = false;      // a macro file (.KMF) runs, and the program ends with it
    bool documentBeforeMacro = false;  // the first parameter is a document, the second the macro
    bool hide = false;           // the first parameter is "/HIDE" (any case)
    std::string macroFileName;
};

// "/MULT" anywhere in any parameter, in any case: skip the check for other running copies.
bool SkipsCopyCheck(const std::vector<std::string>& parameters);

// The first parameter counts: a macro file (.KMF), "/HIDE", or a document.
// A document may be followed by a macro file, which then runs on it. The
// switch "/MULT" may stand anywhere and is no document: the parameters are
// taken without it.
StartupCommandLine ParseStartupCommandLine(const std::vector<std::string>& parameters);

// A second parameter after a document that names a folder or a file that is
// no macro file (.KMF): why it is not run ("X is a folder, not a macro
// file (.KMF)."); empty when there is none such (no second parameter, a
// macro file, an option such as /HIDE or /MULT, or a name that names nothing).
std::string SecondParameterNoMacro(const std::vector<std::string>& parameters);

// A parameter after a first "/HIDE" (/MULT aside), which nothing takes: a
// hidden copy opens no document and runs no macro file (only the first
// parameter can name one). Why it is not taken and how to hand it to the
// copy ("X was not opened: ..."); empty when there is none.
std::string ParameterAfterHide(const std::vector<std::string>& parameters);

// The prepared problem of a distributable program: the first parameter "/1".."/5", else 1.
int PreparedProblemNumber(const std::vector<std::string>& parameters);

// The extension of a file name from its last "." after the last "/" (with
// the dot), upper case and cut to 4 characters; empty when there is none.
std::string UpperExtension(const std::string& fileName);

} // namespace kav
