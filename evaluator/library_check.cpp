#include "evaluator/library_check.h"

#include "runtime/byte_record.h"
#include "runtime/file_access.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace kav {

namespace {

// ELF64 constants (System V ABI).
constexpr std::uint16_t kSharedObjectType = 3;  // ET_DYN
constexpr std::uint16_t kMachineX86_64 = 62;    // EM_X86_64
constexpr std::uint32_t kDynamicSymbols = 11;   // SHT_DYNSYM
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::size_t kSymbolSize = 24;

std::uint64_t U64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(GetU32LE(p)) | (static_cast<std::uint64_t>(GetU32LE(p + 4)) << 32);
}

// A read-only view of the whole file, unmapped when it goes.
class MappedFile {
public:
    explicit MappedFile(const std::string& path)
    {
        FileError error;
        const int fd = OpenRegularFile(path, error);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<const std::uint8_t*>(p);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data_)
            ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The bytes [offset, offset + length) when the file holds them, else nullptr.
    const std::uint8_t* At(std::uint64_t offset, std::uint64_t length) const
    {
        if (!data_ || offset > size_ || length > size_ - offset)
            return nullptr;
        return data_ + offset;
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace

LibraryFileKind ExamineLibraryFile(const std::string& path, const std::string& symbol)
{
    const MappedFile file(path);
    const std::uint8_t* h = file.At(0, kHeaderSize);
    if (!h || std::memcmp(h, "\x7f" "ELF", 4) != 0 || h[4] != 2 /* 64-bit */ || h[5] != 1 /* little-endian */ ||
        GetU16LE(h + 16) != kSharedObjectType || GetU16LE(h + 18) != kMachineX86_64)
        return LibraryFileKind::NotSharedObject;
    const std::uint64_t sectionOffset = U64(h + 40);
    const std::uint16_t sectionEntrySize = GetU16LE(h + 58);
    const std::uint16_t sectionCount = GetU16LE(h + 60);
    if (sectionEntrySize < kSectionHeaderSize || !file.At(sectionOffset, std::uint64_t{sectionEntrySize} * sectionCount))
        return LibraryFileKind::NotSharedObject;
    auto section = [&](std::uint32_t k) { return file.At(sectionOffset + std::uint64_t{sectionEntrySize} * k, kSectionHeaderSize); };

    for (std::uint32_t k = 0; k < sectionCount; ++k) {
        const std::uint8_t* s = section(k);
        if (!s || GetU32LE(s + 4) != kDynamicSymbols)
            continue;
        const std::uint64_t symbolsOffset = U64(s + 24), symbolsSize = U64(s + 32);
        const std::uint32_t link = GetU32LE(s + 40);
        std::uint64_t entrySize = U64(s + 56);
        if (entrySize < kSymbolSize)
            entrySize = kSymbolSize;
        const std::uint8_t* strings = link < sectionCount ? section(link) : nullptr;
        if (!strings)
            return LibraryFileKind::NotSharedObject;
        const std::uint64_t stringsOffset = U64(strings + 24), stringsSize = U64(strings + 32);
        const std::uint8_t* names = file.At(stringsOffset, stringsSize);
        if (!names || !file.At(symbolsOffset, symbolsSize))
            return LibraryFileKind::NotSharedObject;
        for (std::uint64_t at = 0; at + kSymbolSize <= symbolsSize; at += entrySize) {
            const std::uint8_t* sym = file.At(symbolsOffset + at, kSymbolSize);
            const std::uint32_t nameAt = GetU32LE(sym);
            const std::uint16_t definedIn = GetU16LE(sym + 6);  // 0: undefined here
            const std::uint8_t binding = sym[4] >> 4;          // 0: local
            if (definedIn == 0 || binding == 0 || nameAt >= stringsSize || stringsSize - nameAt <= symbol.size())
                continue;
            if (std::memcmp(names + nameAt, symbol.c_str(), symbol.size() + 1) == 0)
                return LibraryFileKind::HasSymbol;
        }
        return LibraryFileKind::NoSymbol;
    }
    return LibraryFileKind::NoSymbol;
}

} // namespace kav
