// The WORD commands of the macro language: a report document built by the
// word processor of shell/report_writer.h.
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "shell/document_commands.h"
#include "shell/macro_commands.h"
#include "shell/macro_language.h"
#include "shell/report_writer.h"

#include <algorithm>

namespace kav::macro {

namespace {

// Reported texts stop the run (error 100); from the Macro window they are shown.
void Fail(const std::string& text)
{
    ErrorNumber = 100;
    SetErrorText(text);
    ReportMacroError(text);
}

std::string RemoveApostrophes(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
    return text;
}

// One leading open and one trailing closing character removed.
std::string Unwrap(std::string text, char open, char close)
{
    if (!text.empty() && text.front() == open)
        text.erase(0, 1);
    if (!text.empty() && text.back() == close)
        text.pop_back();
    return text;
}

bool NewServer()
{
    WordServer = CreateReportWriter ? CreateReportWriter() : nullptr;
    if (!WordServer) {
        Fail("WORD object was not created.");
        return false;
    }
    return true;
}

// A failing call of the word processor ends the run with its reason.
void Call(bool ok, const std::string& error)
{
    if (!ok)
        Fail(error.empty() ? "The WORD command could not be carried out." : error);
}

} // namespace

} // namespace kav::macro

namespace kav {

const std::vector<std::string>& WordCommandWords()
{
    static const std::vector<std::string> words = {"FILENEW", "NEW",        "FILEOPEN", "OPEN", "PASTESPECIAL", "PASTE",
                                                   "FILESAVEAS", "INSERT", "SHOW",     "HIDE", "QUIT"};
    return words;
}

} // namespace kav

namespace kav::macro {

bool Word(const Line& l)
{
    WriteMacroLog(l.text);
    // The command word is matched before its parenthesis, so that a text
    // inserted or a file named never reads as another command.
    const std::string text = Trim(l.text.substr(4));
    const std::string upper = Trim(l.upper.substr(4));
    const std::string word = upper.substr(0, upper.find('('));
    const auto has = [&](const char* command) { return word.find(command) != std::string::npos; };
    std::string error;

    if (has(".NEW") || has(".FILENEW")) {
        if (NewServer())
            Call(WordServer->FileNew("Normal", error), error);
        return true;
    }
    if (has(".FILEOPEN") || has(".OPEN")) {
        if (!NewServer())
            return true;
        const std::size_t open = text.find('(');
        if (open == std::string::npos) {
            Fail("Illegal WORD filename " + text);
            return true;
        }
        std::string file = text.substr(open + 1);
        file.erase(file.find_last_not_of(' ') + 1);
        if (!file.empty() && file.back() == ')')
            file.pop_back();
        file = Trim(RemoveApostrophes(file));
        std::string found;
        if (!FindMacroFile(file, found)) {
            SetMessageParam(1, file);
            Fail(LoadMessageText(374));
            return true;
        }
        Call(WordServer->FileOpen(found, error), error);
        return true;
    }

    bool known = false;
    for (const std::string& w : WordCommandWords())
        known = known || has(("." + w).c_str());
    if (!known) {
        Fail("Unrecognized WORD command");
        return true;
    }
    if (!WordServer) {
        Fail("WORD must be opened with the WORD.FILENEW or WORD.FILEOPEN commands before this command can be "
             "accepted.");
        return true;
    }

    if (has(".PASTESPECIAL")) {
        platform::Clipboard& clipboard = *platform::Current().clipboard;
        const std::size_t open = upper.find('(');
        const std::string kind = open == std::string::npos ? std::string() : Trim(Unwrap(upper.substr(open), '(', ')'));
        int type = 0;
        if (kind.empty())
            type = rpText;
        else if (kind == "RTF")
            type = rpRtf;
        else if (kind == "TEXT")
            type = clipboard.HasText() ? rpText : 0;
        else if (kind == "PICTURE")
            type = !clipboard.GetPicture("image/svg+xml").empty() ? rpPicture : 0;
        else if (kind == "BITMAP")
            type = !clipboard.GetPicture("image/png").empty() ? rpBitmap : 0;
        else if (kind == "DEVICE")
            type = !clipboard.GetPicture("image/png").empty() ? rpDevice : 0;
        else if (kind.find("ENHANCED") != std::string::npos)
            type = !clipboard.GetPicture("image/svg+xml").empty() ? rpEnhanced : 0;
        if (type == 0) {
            // Only a line of the log: the run goes on.
            LogFailure("Unrecognized PASTESPECIAL type or format not available on clipboard");
            return true;
        }
        if (WordServer->PasteSpecial(type, error))
            Call(WordServer->Insert("\r", error), error);
        else
            Call(false, error);
        return true;
    }
    if (has(".PASTE")) {
        if (WordServer->Paste(error))
            Call(WordServer->Insert("\r", error), error);
        else
            Call(false, error);
        return true;
    }
    if (has(".FILESAVEAS")) {
        const std::size_t at = upper.find(".FILESAVEAS");
        const std::string file = Trim(RemoveApostrophes(Unwrap(Trim(text.substr(at + 11)), '(', ')')));
        Call(WordServer->FileSaveAs(MacroOutputPath(file), error), error);
        return true;
    }
    if (has(".INSERT")) {
        const std::size_t at = upper.find(".INSERT");
        const std::string inserted = Unwrap(Unwrap(Trim(text.substr(at + 7)), '(', ')'), '\'', '\'');
        if (!inserted.empty() && !WordServer->Insert(inserted, error)) {
            Call(false, error);
            return true;
        }
        Call(WordServer->Insert("\r", error), error);
        return true;
    }
    if (has(".SHOW")) {
        WordServer->SetVisible(true);
        return true;
    }
    if (has(".HIDE")) {
        WordServer->SetVisible(false);
        return true;
    }
    // .QUIT
    const bool quit = WordServer->Quit();
    WordServer.reset();
    if (!quit)
        Fail("Unable to Quit WORD");
    return true;
}

} // namespace kav::macro
