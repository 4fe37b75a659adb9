// SHA-256 (FIPS 180-4) of a run of bytes: the fingerprint a document's bytes
// are known by when a save asks whether the file on disk still holds what
// this copy read or wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kav {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(const std::uint8_t* data, std::size_t size);
// The digest as 64 lower-case hexadecimal digits.
std::string DigestHex(const Sha256Digest& digest);

} // namespace kav
