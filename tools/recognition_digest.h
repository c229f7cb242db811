// The recognition digest that identifies a block of code or data of a known build:
// 32-bit FNV-1a (offset basis 0x811C9DC5, prime 0x01000193) whose value is taken right
// after the last byte has been combined by XOR, before the multiplication that would
// follow it. Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>

namespace wgdigest {

constexpr uint32_t fnv_offset = 0x811C9DC5u;
constexpr uint32_t fnv_prime = 0x01000193u;

constexpr uint32_t recognition_digest(const uint8_t *bytes, size_t count) {
    uint32_t h = fnv_offset;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        if (i + 1 < count) h *= fnv_prime;
    }
    return h;
}

}  // namespace wgdigest
