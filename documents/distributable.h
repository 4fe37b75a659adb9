// Distributable programs: a copy of the program file followed by a payload
// (the unit table, up to five prepared documents, the defaults block, a
// 3342-byte header and the trailer 123456789). A program file that ends in
// the trailer starts in distributable mode and takes its units, defaults and
// documents from itself.
#pragma once

#include "runtime/byte_record.h"
#include "runtime/file_access.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

constexpr std::int32_t kDistributableTrailer = 123456789;
constexpr int kMaxPreparedDocuments = 5;
constexpr int kPreparedDocumentFlags = 9;

// The header, fields at the stored offsets; n is the document number 1..5.
struct TDistributableHeaderRec : ByteRecord<3342> {
    static constexpr std::size_t kVersion = 0;
    static constexpr std::size_t kShowMessage = 2;
    static constexpr std::size_t kMessage = 3;  // 1024 bytes, NUL-terminated
    static constexpr std::size_t kMessageSize = 1024;
    static constexpr std::size_t kProgramSize = 1027;
    static constexpr std::size_t kUnitTableOffset = 1031;
    static constexpr std::size_t kDefaultsOffset = 1035;
    static constexpr std::size_t kDocumentCount = 1039;
    static constexpr std::size_t kSplashLine[3] = {2943, 3024, 3105};

    static constexpr std::size_t NameOffset(int n) { return 960 + 81 * static_cast<std::size_t>(n); }
    static constexpr std::size_t MenuOffset(int n) { return 1398 + 129 * static_cast<std::size_t>(n); }
    static constexpr std::size_t HelpOffset(int n) { return 2244 + 81 * static_cast<std::size_t>(n); }
    static constexpr std::size_t DocumentOffsetAt(int n) { return 2297 + 4 * static_cast<std::size_t>(n); }
    // Flag f (0..8) of document n: the nine areas start at 2810, 2816, ... 2858.
    static constexpr std::size_t FlagOffset(int f, int n) { return 2810 + 6 * static_cast<std::size_t>(f) + n; }

    std::string Message() const;
    void SetMessage(const std::string& text);
    std::string DocumentName(int n) const { return ShortString(NameOffset(n), 80); }
    std::string MenuText(int n) const { return ShortString(MenuOffset(n), 128); }
    std::string HelpFile(int n) const { return ShortString(HelpOffset(n), 80); }
    std::int32_t DocumentOffset(int n) const { return I32(DocumentOffsetAt(n)); }
    bool Flag(int f, int n) const { return U8(FlagOffset(f, n)) != 0; }
    std::string SplashLine(int k) const { return ShortString(kSplashLine[k], 80); }
};

// The nine per-document flags, in stored order.
enum PreparedDocumentFlag {
    pfEquationsVisible = 0,
    pfEquationsReadOnly,
    pfFormattedVisible,
    pfDiagramForemost,
    pfMaximize,
    pfTableMenu,
    pfPlotMenu,
    pfLookupTable,
    pfFitDiagrams,
};

// What the builder's dialog holds: the Startup page and the five file pages.
struct DistributablePage {
    std::string fileName;
    std::string helpFile;
    std::string menuText;
    // Equations visible, read-only and Formatted Equations visible start checked.
    std::array<bool, kPreparedDocumentFlags> flags{true, true, true, false, false, false, false, false, false};
};
struct DistributableSetup {
    std::string exeName;
    bool showMessage = false;
    std::string message;
    std::array<std::string, 3> splash{"This is a special purpose version of KAV",
                                      "that has been developed to run specific problems.",
                                      "This program may be freely distributed."};
    std::array<DistributablePage, kMaxPreparedDocuments> pages;
};

// The running program's payload, when it has one.
inline TDistributableHeaderRec DistributableHeader;
inline std::string DistributableProgramFile;

// The running program file (/proc/self/exe).
std::string RunningProgramFile();
// The program file whose payload start-up looks for: the running one unless
// this names another (the tests of a written program start it in-process).
inline std::string (*ProgramFileToRun)() = nullptr;

// Reads the trailer and the header of a program file; false when the file
// ends in no trailer or its header's offsets lie outside it. ioCode is set
// (non-zero) when the file could not be read at all.
bool ReadDistributableHeader(const std::string& programFile, TDistributableHeaderRec& header, int& ioCode);

// Start-up: when the running program carries a payload, sets
// DistributableMode, keeps the header and makes the unit table load from it.
// False (after the message) when the program file cannot be read: the
// program cannot go on.
bool DetectDistributableProgram();

// The defaults block of the payload (its bytes up to the header).
bool ReadDistributableDefaults(std::vector<std::uint8_t>& bytes);

// The prepared document the command line chooses: the first parameter "/1"
// to "/5" (else 1), stepped down while its recorded offset is 0, to 1 at least.
std::int16_t ChoosePreparedDocument(const std::vector<std::string>& parameters,
                                    const TDistributableHeaderRec& header);
// The bytes of prepared document n: from its offset to the next part of the payload.
bool ReadPreparedDocument(const std::string& programFile, const TDistributableHeaderRec& header, int n,
                          std::vector<std::uint8_t>& bytes);

// A help file path as stored: blanks trimmed, a drive removed, a path from
// the root made relative ("\DIR\..." or "/DIR/..." becomes "..\..."), and
// "..\" put in front of any other path that lacks it.
std::string RelativeHelpPath(std::string path);
// The stored help path as a file: "..\" stands for the program folder.
std::string HelpFileOfPreparedDocument(const std::string& stored, const std::string& programFolder);

// The program name the dialog proposes for a document: its folder and its
// name up to the first ".", without an extension.
std::string ProposedExeName(const std::string& documentPath);
// Checks the program name: a name without an extension or with ".EXE" (in
// any case) stands as typed; another extension is refused (false).
bool CompleteExeName(std::string& exeName);

// The header the builder writes for a setup (documents' offsets 0 until
// they are copied), and the .MDI file that keeps a setup.
TDistributableHeaderRec HeaderOfSetup(const DistributableSetup& setup, bool asTyped);
std::vector<std::uint8_t> EncodeMdiFile(const DistributableSetup& setup);
bool DecodeMdiFile(const std::vector<std::uint8_t>& bytes, DistributableSetup& setup);

// Writes the distributable program: the whole running program file, the
// unit table, each page's document, the defaults block, the header and the
// trailer, saved as every file is saved (SaveFileAtomically: the link rule,
// a private temporary file beside the target, the check after the rename),
// executable. Every write is checked. A page's missing document sets
// ErrorNumber 374 with its name before anything is written; an I/O failure
// gives the failure (FileErrorText says it), or its code in ioCode. Nothing
// is left behind by a failure.
bool WriteDistributableProgram(const DistributableSetup& setup, const std::string& programFile, FileError& error);
bool WriteDistributableProgram(const DistributableSetup& setup, const std::string& programFile, int& ioCode);

// The files outside the program that the prepared problems may need: the
// libraries of external routines, library files, lookup files in use and
// user substance files, each once.
std::vector<std::string> ExternalFilesInUse();

} // namespace kav
