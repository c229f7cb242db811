// Byte-level pieces of code patching: little-endian words, relative branches, the jump
// written over a game entry and the trampoline that replays the prologue. Platform-free:
// addresses are 32-bit game addresses held in uint32_t.
#pragma once
#include <cstdint>

constexpr uint8_t op_call = 0xE8;   // call rel32
constexpr uint8_t op_jump = 0xE9;   // jmp rel32
constexpr uint8_t op_nop = 0x90;
constexpr uint8_t op_int3 = 0xCC;

constexpr uint32_t branch_size = 5;              // opcode and 32-bit displacement
constexpr uint32_t prologue_min = 5;
constexpr uint32_t prologue_max = 9;
constexpr uint32_t saved_capacity = 12;
constexpr uint32_t trampoline_block_size = 32;   // one block per trampoline

// 32-bit little-endian value at `pointer`, which need not be aligned; 0 for null.
uint32_t u32(const void *pointer);
uint32_t get32(const void *pointer);

// Displacement of a relative branch placed at `at` that leads to `destination`.
uint32_t branch_displacement(uint32_t at, uint32_t destination);

// Where the relative call or jump in `bytes`, placed at `at`, leads.
uint32_t branch_destination(const uint8_t *bytes, uint32_t at);

// 1 when `bytes` begins with a jump that, placed at `at`, leads to `destination`.
int jump_matches(const uint8_t *bytes, uint32_t at, uint32_t destination);

// Copies `count` bytes one at a time in increasing address order (never a wider store,
// so a concurrent reader of game code sees each byte either old or new).
int bytes_copy(void *destination, const void *source, uint32_t count);

// Writes a 5-byte call (op_call) or jump (op_jump) placed at `at` leading to `destination`.
int build_branch(uint8_t *out, uint8_t opcode, uint32_t at, uint32_t destination);

// Writes `length` (5..9) bytes: a jump placed at `at` leading to `destination`, then nops.
int build_patch(uint8_t *out, uint32_t at, uint32_t destination, uint32_t length);

// Writes the `length` + 6 bytes of a trampoline that will live at `at`: the `length` saved
// prologue bytes, a jump to `target` + `length`, and one int3.
int build_trampoline(uint8_t *out, uint32_t at, const uint8_t *saved, uint32_t length,
                     uint32_t target);
