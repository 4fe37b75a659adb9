// Whole-file reads and atomic writes with the I/O result codes the error
// reports use (5 access denied, 101 disk full, 2 not found, 100 short read).
// Only regular files are read, with a bound (runtime/file_access.h).
#pragma once

#include "runtime/file_access.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Reads the whole file (a regular file of at most kDocumentFileLimit
// bytes); false with the code when it cannot.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode);
// The same with the format's own bound and the failure in words.
bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                   FileError& error);

// Writes the bytes to a temporary file in the target's folder, flushes it to
// the disk and renames it over the target, so that a failure at any point
// leaves the old file as it was (SaveFileAtomically). False with the code,
// or the failure, when it fails.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, int& ioCode);
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, FileError& error);

// A text file's lines (CR LF or LF line ends); empty when it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);
// Writes the lines with CR LF line ends, atomically.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// The I/O result code of an errno value.
int IoCodeFromErrno(int error);

} // namespace kav
