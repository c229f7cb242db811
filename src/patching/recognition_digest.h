// The 32-bit FNV-1a digest (offset basis 0x811C9DC5, prime 0x01000193), and the
// recognition digest that identifies a block of code or data of a known build: FNV-1a
// whose value is taken right after the last byte has been combined by XOR, before the
// multiplication that would follow it. Platform-free; the module, the check tool, the
// tests and the fuzz targets all compute it here.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t fnv_offset_basis = 0x811C9DC5u;
constexpr uint32_t fnv_prime = 0x01000193u;

namespace wgdigest {

constexpr uint32_t recognition_digest(const uint8_t *bytes, size_t count) {
    if (count == 0) return fnv_offset_basis;
    uint32_t h = fnv_offset_basis;
    for (size_t i = 0; i + 1 < count; ++i) h = (h ^ bytes[i]) * fnv_prime;
    return h ^ bytes[count - 1];
}

}  // namespace wgdigest
