// Text files the program writes for people and other programs (equations
// text, solutions, exports, lookup text files, macro files): UTF-8, whatever
// the engine's Windows-1252 text holds, with the line ends of the file they
// replace (LF for a new file) and its byte-order mark when it had one. The
// readers take UTF-8 and Windows-1252 alike (DecodeOutsideText).
#pragma once

#include "runtime/file_access.h"

#include <string>
#include <string_view>

namespace kav {

struct TextFileForm {
    std::string lineEnd = "\n";
    bool byteOrderMark = false;
    // The file's text is Windows-1252 (its bytes are no UTF-8), as files of
    // earlier versions and of Windows peers are: what is added to it keeps
    // to that, so that the whole file reads back in one encoding.
    bool windows1252 = false;
};

// The form of a text file's bytes: its first line end (CR LF, LF or CR), LF
// when it has none.
TextFileForm TextFileFormOf(std::string_view bytes);

// The form of the text file at path that an addition takes: its line ends
// judged from its first bytes, its encoding from all of them (read a slice
// at a time, never held whole); a new file's form when it cannot be read.
// The byte-order mark is left out: an addition never repeats it.
TextFileForm TextFileFormAt(const std::string& path);

// Engine text, its lines ended by CR LF, LF or a lone CR, as the bytes of a
// text file of the form (UTF-8, or Windows-1252 as it stands for a form
// that is).
std::string EncodeTextFile(std::string_view text, const TextFileForm& form);

// The file that a text is about to replace or extend.
struct ExistingTextFile {
    bool exists = false;
    TextFileForm form;
    std::string bytes;  // as they stand
    std::string text;   // as engine text, when held
    bool held = false;  // the file's characters all fit the engine's text
};

// Reads the file at path, if there is one, by the walk and link rule of the
// save that replaces or extends it (ReadSaveTarget). False, with the
// failure, when something is there that cannot be read so; a missing file
// is none.
bool ReadExistingTextFile(const std::string& path, ExistingTextFile& file, FileError& error);

// The bytes that replace the file by the text, or with append extend it: the
// file's own text first, then the new, all in the file's form. A file whose
// characters the engine cannot hold keeps its bytes, and the new text
// follows them.
std::string TextFileBytes(const ExistingTextFile& file, std::string_view text, bool append);

// The form that a text file replacing the one at path takes: its first
// line end and its byte-order mark (TextFileFormOf), read from its first
// bytes alone; a new file's form when it cannot be read.
TextFileForm TextFileFormOfReplaced(const std::string& path);

// The bytes of a text file that replaces the one at path (whose form, when
// it cannot be read, is that of a new file).
std::string TextFileBytesFor(const std::string& path, std::string_view text);

// Line ends of every convention made into line feeds, a carriage return
// before them or not, in place: a carriage return that no line feed follows
// (older Macintosh files) becomes one, and a line feed followed by a
// carriage return (one line end written the other way round) becomes a
// carriage return and a line feed. CR LF and LF stay as they are.
void UnifyLineEnds(std::string& text);

// A text file's bytes as engine text (DecodeOutsideText). False, with
// ErrorNumber 100 and the reason in ErrorText, when the file holds a
// character that the engine's text cannot.
bool EngineTextOfFile(std::string_view bytes, const std::string& fileName, std::string& text);
// The same in place: bytes become the engine text. A file of ASCII alone
// (the usual lookup or data file) is that text already and keeps its
// buffer, so that a large file is not held twice. The reason names no file
// ("line 3 holds the character U+03B1, ..."): the caller's message names it.
bool EngineTextOfFileInPlace(std::string& bytes);

} // namespace kav
