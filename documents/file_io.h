// Whole-file reads and atomic writes with the I/O result codes the error
// reports use (5 access denied, 101 disk full, 2 not found, 100 short read).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Reads the whole file; false with the code when it cannot.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode);

// Writes the bytes to a temporary file in the target's folder, flushes it to
// the disk and renames it over the target, so that a failure at any point
// leaves the old file as it was. False with the code when it fails.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, int& ioCode);

// A text file's lines (CR LF or LF line ends); empty when it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);
// Writes the lines with CR LF line ends, atomically.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// The I/O result code of an errno value.
int IoCodeFromErrno(int error);

} // namespace kav
