#include "documents/document_io.h"

#include "compiler/problem_reset.h"
#include "diagram/diagram_services.h"
#include "documents/document_forms.h"
#include "documents/document_sections.h"
#include "documents/document_tables.h"
#include "documents/file_io.h"
#include "documents/separator_conversion.h"
#include "documents/startup.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "shell/command_line.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace kav {
namespace {

bool CtrlHeld()
{
    return platform::Current().keyboard->CtrlHeld();
}

bool ShiftHeld()
{
    return platform::Current().keyboard->ShiftHeld();
}

// Message 657 naming the whole file: a file that is no document, or one
// that ends before what it promises, says so in words (not as a read error
// by number).
void ReportNotADocument(const std::string& fileName)
{
    std::string text = MessageTemplate(657) ? *MessageTemplate(657) : std::string("%%1 is damaged or is not a KAV document.");
    if (const std::size_t at = text.find("%%1"); at != std::string::npos)
        text.replace(at, 3, fileName);
    LastDocumentMessage = 657;
    ShowMessageBox(text, 0, true);
}

// A file whose counts or sizes promise more than it holds: opened as far as
// it is whole, then reported.
void ReportDamagedFile(const std::string& fileName)
{
    ReportNotADocument(fileName);
    ErrorNumber = 0;
}

void ShowEquations()
{
    if (DocumentWindows.showEquations)
        DocumentWindows.showEquations(true);
}

// Puts the text into the Equations window, or inserts it at the caret.
bool PlaceText(std::string text, bool merge, bool hadKindLetter)
{
    platform::Services& services = platform::Current();
    platform::EquationEditor& editor = *services.editor;
    // The editor holds CR LF line ends: a lone carriage return (files of the
    // oldest versions) or a lone line feed (text files written on this
    // system) ends a line as well.
    std::string fixed;
    fixed.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            fixed += '\r';
        fixed += c;
        if (c == '\r' && !hadKindLetter && (i + 1 >= text.size() || text[i + 1] != '\n'))
            fixed += '\n';
    }
    text = std::move(fixed);
    const std::uint8_t savedByte = Preferences.U8(1);
    Preferences.SetU8(1, 0);
    bool placed = true;
    if (merge) {
        const std::string current = editor.Text();
        if (static_cast<std::int64_t>(current.size()) + static_cast<std::int64_t>(text.size()) >
            kEditorCharacterLimit) {
            SetMessageParam(1, std::to_string(kEditorCharacterLimit));
            LastDocumentMessage = 399;
            ShowMessageBox(LoadMessageText(399), 1, false);
            placed = false;
        } else {
            services.clipboard->SetText(text);
            const int start = std::min<int>(editor.SelStart(), static_cast<int>(current.size()));
            const int length = std::min<int>(editor.SelLength(), static_cast<int>(current.size()) - start);
            if (DocumentWindows.pasteEquations) {
                // Pasted at the caret: the editor's Undo takes the merge back.
                editor.SetSelection(start, length);
                DocumentWindows.pasteEquations(text);
            } else {
                editor.SetText(current.substr(0, static_cast<std::size_t>(start)) + text +
                               current.substr(static_cast<std::size_t>(start + length)));
            }
            editor.SetSelection(start + static_cast<int>(text.size()), 0);
        }
    } else {
        editor.SetText(text);
    }
    Preferences.SetU8(1, savedByte);
    if (placed && !LoadingLibraryFile)
        ShowEquations();
    return placed;
}

// A text form: not a document, an export file, an external routine
// library or a library file (whose first bytes are its library line).
bool IsOutsideTextForm(const std::string& fileName, const std::vector<std::uint8_t>& bytes)
{
    if (DistributableMode)
        return false;
    const std::string ext = UpperExtension(fileName);
    if (ext == ".KAV" || ext == ".XPT" || ext == ".DLF" || ext == ".DLP" || ext == ".FDL")
        return false;
    char separator = '.';
    double version = 0;
    return !ParseLibraryLine(bytes.data(), std::min<std::size_t>(31, bytes.size()), separator, version);
}

} // namespace

void SetDocumentIncludeFolder(const std::string& folder)
{
    SetDocumentFolder(folder);
}

bool LoadDocumentFile(const std::string& fileName, std::vector<std::uint8_t>& bytes, DiskStamp* stamp)
{
    // Taken before the read: a change while it reads shows as a change.
    if (stamp)
        *stamp = StampOfFile(fileName);
    FileError error;
    const std::string ext = UpperExtension(fileName);
    // A text form holds no more than the editor; anything larger is refused
    // unread. Documents, library and export files hold more.
    const bool textForm = !DistributableMode && ext != ".KAV" && ext != ".LIB" && ext != ".XPT";
    const std::uint64_t limit = textForm ? kTextFormByteLimit : kDocumentFileLimit;
    if (!ReadWholeFile(fileName, limit, bytes, error)) {
        // External routine libraries are not this reader's to open.
        if (!DistributableMode && (ext == ".DLF" || ext == ".DLP" || ext == ".FDL"))
            return false;
        // One message, naming the one file and what is wrong with it.
        if (textForm && error.kind == FileError::Kind::TooLarge) {
            SetMessageParam(1, std::to_string(kEditorCharacterLimit));
            LastDocumentMessage = 399;
            ShowMessageBox(LoadMessageText(399), 1, false);
        } else if (error.kind == FileError::Kind::System && error.systemError == ENOENT) {
            // The whole path, however long: a message parameter holds 120 characters.
            std::string text = MessageTemplate(374) ? *MessageTemplate(374) : std::string("File %%1 was not found.");
            if (const std::size_t at = text.find("%%1"); at != std::string::npos)
                text.replace(at, 3, fileName);
            LastDocumentMessage = 374;
            ShowMessageBox(text, 0, true);
        } else {
            LastDocumentMessage = 100;
            ReportFileError(fileName, error, false);
        }
        return false;
    }
    return true;
}

std::string QuietRefusalText()
{
    switch (LastDocumentMessage) {
    case 399:
        SetMessageParam(1, std::to_string(kEditorCharacterLimit));
        return LoadMessageText(399);
    case 561:
        return "it was saved with a newer version of KAV, and nobody was there to agree to open it";
    default:
        return {};
    }
}

bool ReadDocument(bool merge, const std::string& fileName)
{
    std::vector<std::uint8_t> bytes;
    if (!LoadDocumentFile(fileName, bytes))
        return false;
    return ReadDocumentBytes(merge, fileName, bytes);
}

bool ExamineDocumentBytes(const std::string& fileName, const std::vector<std::uint8_t>& bytes)
{
    LastDocumentMessage = 0;
    std::string ext = UpperExtension(fileName);
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    if (!DistributableMode && (ext == ".DLF" || ext == ".DLP" || ext == ".FDL" || ext == ".XPT"))
        return true;
    // A text file from outside that is not UTF-8 the program can hold is
    // refused here, before anything of the open document changes. Its
    // characters, not its bytes, meet the editor's limit.
    std::size_t characters = bytes.size();
    if (IsOutsideTextForm(fileName, bytes)) {
        std::string text;
        OutsideTextProblem problem;
        if (!DecodeOutsideText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), text, problem)) {
            LastDocumentMessage = 100;
            ShowMessageBox(OutsideTextProblemText(fileName, problem), 0, true);
            return false;
        }
        characters = text.size();
    }
    auto refuse = [&](int message) {
        LastDocumentMessage = message;
        if (message == 657) {
            ReportNotADocument(fileName);
        } else {
            SetMessageParam(1, std::to_string(kEditorCharacterLimit));
            ShowMessageBox(LoadMessageText(message), 1, false);
        }
        return false;
    };
    auto i32At = [&](std::size_t at) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                         static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    // The text section: its length, which the rest of the file must hold.
    auto textFits = [&](std::size_t lengthAt, std::int32_t& length) {
        if (bytes.size() < lengthAt + 4)
            return false;
        length = i32At(lengthAt);
        return length >= 0 && static_cast<std::uint64_t>(length) <= bytes.size() - lengthAt - 4;
    };
    const bool document = ext == ".KAV" || DistributableMode;
    if (document) {
        // A header is a counted string of at most 15 printable characters;
        // without its kind letter it is the version number alone.
        // A file cut inside its header is judged by the part it has.
        if (bytes.empty() || bytes[0] > 15)
            return refuse(657);
        std::uint8_t header[16] = {};
        const std::size_t present = std::min<std::size_t>(bytes[0], bytes.size() - 1);
        header[0] = static_cast<std::uint8_t>(present);
        for (std::size_t i = 1; i <= present; ++i) {
            if (bytes[i] < 0x20 || bytes[i] > 0x7E)
                return refuse(657);
            header[i] = bytes[i];
        }
        const DocumentHeaderInfo info = ParseDocumentHeader(header);
        bool isNumber = false;
        ParseNumberText(info.versionText, isNumber);
        if (!info.hadKindLetter && !isNumber)
            return refuse(657);
        std::int32_t length = 0;
        // A header that is no number is taken for a newer version only when
        // the rest of the file is built as a document.
        if (!textFits(16, length))
            return refuse(657);
        if (length > kEditorCharacterLimit)
            return refuse(399);
        if (info.version > ProgramDocumentVersion() && !LoadingLibraryFile) {
            SetMessageParam(1, info.versionText);
            SetMessageParam(2, ProgramVersionText);
            LastDocumentMessage = 561;
            if (ShowMessageBox(LoadMessageText(561), 2, false) != platform::MsgButton::OK)
                return false;
            LastDocumentMessage = 0;
        }
        return true;
    }
    const std::size_t probe = std::min<std::size_t>(31, bytes.size());
    char separator = '.';
    double version = 0;
    if (ParseLibraryLine(bytes.data(), probe, separator, version)) {
        std::int32_t length = 0;
        if (!textFits(probe, length))
            return refuse(657);
        if (length > kEditorCharacterLimit)
            return refuse(399);
        return true;
    }
    if (characters > static_cast<std::size_t>(kEditorCharacterLimit))
        return refuse(399);
    return true;
}

bool ReadDocumentBytes(bool merge, const std::string& fileName, const std::vector<std::uint8_t>& bytes)
{
    return ExamineDocumentBytes(fileName, bytes) && ReadExaminedDocument(merge, fileName, bytes);
}

bool ReadExaminedDocument(bool merge, const std::string& fileName, const std::vector<std::uint8_t>& fileBytes)
{
    platform::Services& services = platform::Current();
    LastDocumentMessage = 0;
    LastDocumentForm.clear();

    // A text file from outside may be UTF-8: it becomes engine text before
    // anything is cleared, and a character the program cannot hold refuses it.
    std::vector<std::uint8_t> decoded;
    const bool outsideText = IsOutsideTextForm(fileName, fileBytes);
    if (outsideText) {
        std::string text;
        OutsideTextProblem problem;
        if (!DecodeOutsideText(std::string_view(reinterpret_cast<const char*>(fileBytes.data()), fileBytes.size()),
                               text, problem)) {
            LastDocumentMessage = 100;
            ShowMessageBox(OutsideTextProblemText(fileName, problem), 0, true);
            return false;
        }
        decoded.assign(text.begin(), text.end());
    }
    const std::vector<std::uint8_t>& bytes = outsideText ? decoded : fileBytes;
    if (DocumentWindows.restoreMaximized)
        DocumentWindows.restoreMaximized();
    WindowRestoreState restore;
    restore.stacking[1] = 1;
    restore.activeWindow = 1;

    std::string ext = UpperExtension(fileName);
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();

    ErrorNumber = 0;
    DocumentSeparator = '.';
    services.host->SetBusyCursor(platform::BusyCursor::Hourglass);
    HadKindLetter = true;
    if (DocumentWindows.showEquations)
        DocumentWindows.showEquations(false);
    struct CursorBack {
        ~CursorBack() { platform::Current().host->SetBusyCursor(platform::BusyCursor::Normal); }
    } cursorBack;

    if (!merge && !LoadingLibraryFile)
        ResetForNewProblem();
    if (!merge && !LoadingLibraryFile && !DistributableMode && DocumentWindows.setDocumentCaption)
        DocumentWindows.setDocumentCaption(fileName);

    if (!DistributableMode && (ext == ".DLF" || ext == ".DLP" || ext == ".FDL"))
        return false;
    // The document's folder becomes the one relative names resolve against; a
    // merged file only lends its folder to the include path.
    if (merge) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(fileName, ec);
        AddIncludeDirectory((ec ? std::filesystem::path(fileName) : full).parent_path().string());
    } else if (!LoadingLibraryFile) {
        SetDocumentIncludeFolder(std::filesystem::path(fileName).parent_path().string());
        // The window rectangles kept as stored are those of this document.
        ForgetStoredWindowLayout();
    }
    if (!DistributableMode && ext == ".XPT") {
        LastDocumentForm = "export";
        // Read as the other forms are read: its success is the reader's.
        const bool read = ReadExportText(std::string(bytes.begin(), bytes.end()), merge, fileName);
        ShowEquations();
        return read;
    }

    DocumentReadContext c(bytes);
    c.fileName = fileName;
    const bool document = ext == ".KAV" || DistributableMode;
    bool library = false;
    std::int32_t length = 0;
    if (document) {
        std::uint8_t header[16];
        if (!c.in.Bytes(header, sizeof header)) {
            ReportDamagedFile(fileName);
            return false;
        }
        const DocumentHeaderInfo info = ParseDocumentHeader(header);
        if (info.hadKindLetter) {
            const bool complex = info.kindLetter == 'C';
            Preferences.SetFlag(PreferencesRec::kComplexMode, complex);
            if (MainModule)
                MainModule->complexMode = complex ? 1 : 0;
            if (ProgramFolderWritable && DocumentWindows.printerOrientation &&
                DocumentWindows.printerOrientation() >= 0 && DocumentWindows.setPrinterOrientation)
                DocumentWindows.setPrinterOrientation(info.landscape);
            DocumentSeparator = info.separator;
        } else {
            HadKindLetter = false;
        }
        c.version = info.version;
        c.hadKindLetter = HadKindLetter;
        LastDocumentForm = info.versionText;
        // A newer version was asked about when the file was examined.
        length = c.in.I32();
    } else {
        const std::size_t probe = std::min<std::size_t>(31, bytes.size());
        char separator = '.';
        double version = 0;
        if (ParseLibraryLine(bytes.data(), probe, separator, version)) {
            library = true;
            LastDocumentForm = "library";
            c.in.Skip(probe);
            DocumentSeparator = separator;
            c.version = version;
            length = c.in.I32();
        } else {
            LastDocumentForm = "text";
            c.in.Seek(0);
            length = bytes.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX
                                                                         : static_cast<std::int32_t>(bytes.size());
            c.version = ProgramDocumentVersion();
        }
    }
    if (c.in.Failed()) {
        ReportDamagedFile(fileName);
        return false;
    }
    if (length > kEditorCharacterLimit) {
        SetMessageParam(1, std::to_string(kEditorCharacterLimit));
        LastDocumentMessage = 399;
        ShowMessageBox(LoadMessageText(399), 1, false);
        return false;
    }
    if (!c.Expect(length, 1)) {
        ReportDamagedFile(fileName);
        return false;
    }
    std::string text = c.in.Text(static_cast<std::size_t>(length));
    DropTextTerminator(text);

    if (!merge)
        services.editor->SetText("");
    if (text.rfind("{$DS", 0) == 0) {
        if (text.size() > 4 && text[4] == ',')
            DocumentSeparator = ',';
        text.erase(0, std::min<std::size_t>(6, text.size()));
    }
    if (DocumentSeparator != LocaleDecimalSeparator)
        ConvertDocumentSeparators(text, DocumentSeparator, LocaleDecimalSeparator);
    DocumentTextSeparator = DocumentSeparator;
    if (!PlaceText(text, merge, HadKindLetter))
        return false;

    if (document && !merge) {
        ErrorNumber = 0;
        ReadSettingsSections(c);
        if (MainModule && !c.in.Failed())
            ReadVariablesSection(c, *MainModule);
        if (!c.in.Failed())
            ReadTablesSection(c);
        if (CtrlHeld() && ShiftHeld()) {
            RestoreWindowsAfterRead(restore, true);
            NoteWindowLayoutAsRead();
            MarkDocumentSaved();
            return true;
        }
        if (!c.in.Failed())
            ReadPlotsSection(c);
        if (!c.in.Failed())
            ReadMinMaxSection(c);
        if (!c.in.Failed())
            ReadWindowLayoutSection(c, restore);
        if (!c.in.Failed() && !c.Below(3.51))
            ReadDiagramSection(c);
        if (ErrorNumber > 0) {
            ShowMessageBox(LoadMessageText(ErrorNumber), 0, true);
            LastDocumentMessage = ErrorNumber;
            ErrorNumber = 0;
            c.in.Fail();
        }
        if (!c.in.Failed() && !c.Below(4.42))
            ReadStringListSection(c);
        if (!c.in.Failed() && !c.Below(4.43))
            ReadDiagramObjectsSection(c);
        if (!CtrlHeld()) {
            if (!c.in.Failed() && !c.Below(4.6))
                ReadModulesSection(c);
            if (!c.in.Failed() && !c.Below(4.617))
                ReadUncertaintySection(c);
            if (!c.in.Failed() && !c.Below(5.042))
                ReadColorsSection(c);
            if (!c.in.Failed() && !c.damaged && !c.Below(5.042))
                ReadExtensionBlocks(c, restore);
        }
        CurrentModule = MainModule;
    } else if (library && !merge && c.version > 4.6) {
        ReadModulesSection(c);
        CurrentModule = MainModule;
    }
    ConvertBackgroundPictures();
    if (RefreshDiagramAfterRead)
        RefreshDiagramAfterRead();
    // What was read before the damage stays in the windows for the user to
    // see, but the document was not read: nobody compiles, solves or runs it.
    const bool damaged = c.damaged || (c.in.Failed() && LastDocumentMessage == 0);
    if (damaged)
        ReportDamagedFile(fileName);

    MarkDocumentSaved();
    if (merge)
        ShowEquations();
    if (!LoadingLibraryFile) {
        RestoreWindowsAfterRead(restore, document);
        NoteWindowLayoutAsRead();
    }
    // The solution the document holds is shown as the solution of its
    // equations as they were saved (not of a damaged file's remains).
    if (document && !merge && !LoadingLibraryFile && restore.solutionStored && !damaged) {
        LastSolveSucceeded = 1;
        NoteStoredResults(services.editor->Text(), restore.solutionOfOtherEquations);
        if (TTableWindow* arrays = TableWindowOf(tkArrays))
            arrays->BuiltFrom = StampOfResults();
    } else if (!merge && !LoadingLibraryFile) {
        LastSolveSucceeded = 0;
    }
    ErrorNumber = 0;
    return !damaged;
}

} // namespace kav
