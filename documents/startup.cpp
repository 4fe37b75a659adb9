#include "documents/startup.h"

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "documents/default_var_info_store.h"
#include "documents/defaults_file.h"
#include "documents/distributable.h"
#include "documents/file_io.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/engine_parts.h"
#include "shell/user_folders.h"

#include <filesystem>
#include <system_error>

namespace kav {

std::string ScreenFontName(int fontNumber)
{
    static const char* const kFaces[] = {"MS Sans Serif", "Arial", "Times New Roman", "Courier New",
                                         "MS LineDraw", "Century SchoolBook", "Bookman Old Style", "System"};
    return fontNumber >= 0 && fontNumber <= 7 ? kFaces[fontNumber] : kFaces[0];
}

int ScreenFontPoints(int sizeCode)
{
    switch (sizeCode) {
    case 1: return 8;
    case 3: return 12;
    case 4: return 14;
    case 5: return 18;
    case 6: return 24;
    default: return 10;
    }
}

void CreateDisplayFonts()
{
    EditorFontName = ScreenFontName(Preferences.ScreenFont());
    EditorFontSize = ScreenFontPoints(Preferences.ScreenFontSize());
    if (DisplayFontsChanged)
        DisplayFontsChanged();
}

namespace {

// KAV_DFLT.DVI: an 11-byte head, then the 26 records.
void ReadDefaultVarInfoFile()
{
    CurrentDVIFileName = JoinPath(UserConfigFolder(), "KAV_DFLT.DVI");
    std::error_code ec;
    if (!std::filesystem::exists(CurrentDVIFileName, ec))
        return;
    std::vector<std::uint8_t> bytes;
    int code = 0;
    if (!ReadWholeFile(CurrentDVIFileName, bytes, code)) {
        ReportIOError(code);
        return;
    }
    if (!DecodeDVIFile(bytes, CurrentDVIFileName, DefaultVarInfoTable)) {
        ShowMessageBox(LoadMessageText(ErrorNumber), 0, true);
        ErrorNumber = 0;
    }
}

} // namespace

bool InitializeProgram(char localeDecimalSeparator)
{
    platform::Services& services = platform::Current();
    KeyHandlingSuspended = false;
    services.random->Seed(services.clock->TickCount());
    for (int k = 1; k <= 11; ++k)
        ChildWindows[k] = nullptr;

    // Separators, the operator string and the character sets of the compiler.
    DocumentTextSeparator = InitializeSeparators(localeDecimalSeparator);

    // The main program's record (the defaults reader sets its complex mode),
    // the function catalogue, the unit table and the language's compilers.
    if (!MainModule)
        NewModule();
    // A program file that carries a payload runs in distributable mode and
    // takes its unit table and defaults from itself.
    if (!DetectDistributableProgram())
        return false;
    InstallEngineParts();

    UserStopFlag = false;
    ErrorNumber = 0;

    if (!ReadDefaults())
        return false;
    ReadDefaultVarInfoFile();
    IncludePathList.clear();
    ResetUserBreakPoll();
    return true;
}

} // namespace kav
