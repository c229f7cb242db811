/*
 * Encodes and decodes 5-byte relative branches in unsigned 32-bit arithmetic, so backward branches
 * work by wrapping. build_patch and build_trampoline both extend build_branch, while jump_matches
 * reverses the encoding to test a destination. The builders take the address where the bytes will
 * run separately from the buffer they fill, so code can be composed elsewhere first.
 */
#include "patching/detour_bytes.h"

uint32_t u32(const void *pointer) {
    if (pointer == nullptr) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(pointer);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t get32(const void *pointer) { return u32(pointer); }

// From 0x1000 to 0x1010 the result is 0x1010 - 0x1005 = 0x0B; back to 0x0FF0 it is 0xFFFFFFEB, or
// -21.
uint32_t branch_displacement(uint32_t at, uint32_t destination) {
    return destination - (at + branch_size);   // wraps in 32 bits, as the CPU computes it
}

// The opcode is not examined, so callers test bytes[0] first.
uint32_t branch_destination(const uint8_t *bytes, uint32_t at) {
    if (bytes == nullptr) return 0;
    return at + branch_size + u32(bytes + 1);
}

int jump_matches(const uint8_t *bytes, uint32_t at, uint32_t destination) {
    if (bytes == nullptr || bytes[0] != op_jump) return 0;
    return branch_destination(bytes, at) == destination ? 1 : 0;
}

int bytes_copy(void *destination, const void *source, uint32_t count) {
    if (count == 0) return 1;
    if (destination == nullptr || source == nullptr) return 0;
    // volatile keeps the compiler from merging the byte stores into wider ones.
    volatile uint8_t *d = static_cast<volatile uint8_t *>(destination);
    const uint8_t *s = static_cast<const uint8_t *>(source);
    for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
    return 1;
}

int build_branch(uint8_t *out, uint8_t opcode, uint32_t at, uint32_t destination) {
    if (out == nullptr || (opcode != op_call && opcode != op_jump)) return 0;
    uint32_t displacement = branch_displacement(at, destination);
    out[0] = opcode;
    for (int i = 0; i < 4; ++i) out[1 + i] = uint8_t(displacement >> (8 * i));
    return 1;
}

int build_patch(uint8_t *out, uint32_t at, uint32_t destination, uint32_t length) {
    if (out == nullptr || length < prologue_min || length > prologue_max) return 0;
    if (!build_branch(out, op_jump, at, destination)) return 0;
    // With length 7, the jump takes bytes 0 to 4 and nops take 5 and 6.
    for (uint32_t i = branch_size; i < length; ++i) out[i] = op_nop;
    return 1;
}

int build_trampoline(uint8_t *out, uint32_t at, const uint8_t *saved, uint32_t length,
                     uint32_t target) {
    if (out == nullptr || saved == nullptr) return 0;
    if (length < prologue_min || length > prologue_max) return 0;
    if (!bytes_copy(out, saved, length)) return 0;
    // Both ends move by length: the jump sits behind the saved bytes and resumes at the first byte
    // they do not cover, so length 6 jumps from at + 6 to target + 6.
    if (!build_branch(out + length, op_jump, at + length, target + length)) return 0;
    out[length + branch_size] = op_int3;
    return 1;
}
