// Data files compiled into the program by the build (cmake/EmbedData.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace kav {

struct EmbeddedFile {
    const char* name;           // file name without its folder
    const unsigned char* data;  // the bytes, followed by one 0 byte
    std::size_t size;           // without that 0 byte
};

// The files of a table ending in {nullptr, nullptr, 0}; the one named name
// (compared exactly), or nullptr.
const EmbeddedFile* FindEmbeddedFile(const EmbeddedFile* table, std::string_view name);

inline std::string_view EmbeddedText(const EmbeddedFile& file)
{
    return {reinterpret_cast<const char*>(file.data), file.size};
}

} // namespace kav
