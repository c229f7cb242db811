// Byte logic of code patching: little-endian words, branch arithmetic, jump recognition,
// the patch written over an entry and the trampoline that replays its prologue.
#include <gtest/gtest.h>

#include <cstring>

#include "patching/detour_bytes.h"

TEST(PatchingBytes, U32ReadsLittleEndianAtAnyAlignment) {
    const uint8_t bytes[] = {0x11, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
    // Offset 1 is odd, so the four bytes 78 56 34 12 have to be put together without relying on
    // alignment. The lowest address holds the least significant byte, which gives 0x12345678.
    EXPECT_EQ(u32(bytes + 1), 0x12345678u);
    EXPECT_EQ(get32(bytes + 1), 0x12345678u);
    EXPECT_EQ(u32(bytes + 5), 0xFFFFFFFEu);
    // This window overlaps both words: 56 34 12 FE reads as 0xFE123456, with a top byte above 0x7F
    // that must not be disturbed by sign extension.
    EXPECT_EQ(u32(bytes + 2), 0xFE123456u);
    // A null pointer reads as zero, so a caller cannot tell it from four zero bytes.
    EXPECT_EQ(u32(nullptr), 0u);
}

struct BranchCase {
    uint32_t at, destination, displacement;
};

// The displacement is counted from the end of the five-byte branch: destination - (at + 5), modulo
// 2^32. For the forward row that is 0x10001000 - 0x4F768C = 0x0FB09974, and a branch onto itself
// gives -5, or 0xFFFFFFFB. The last row has 0x10 - 0xFFFFFFF5, which wraps to 0x1B.
TEST(PatchingBytes, BranchDisplacementAndDestinationAreInverse) {
    const BranchCase cases[] = {
        {0x4F7687, 0x4F768C, 0x00000000},   // to the next instruction
        {0x4F7687, 0x10001000, 0x0FB09974},  // forward into a module
        {0x10001000, 0x4F7687, 0xF04F6682},  // backward
        {0x4F7687, 0x4F7687, 0xFFFFFFFB},   // onto itself
        {0xFFFFFFF0, 0x00000010, 0x0000001B},  // wraps past the top of the address space
    };
    for (const BranchCase &c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(branch_displacement(c.at, c.destination), c.displacement);
        // Call and near jump share one layout, an opcode byte and then a little-endian
        // displacement, so both must decode back to the same destination.
        for (uint8_t opcode : {op_call, op_jump}) {
            uint8_t bytes[5] = {};
            ASSERT_EQ(build_branch(bytes, opcode, c.at, c.destination), 1);
            EXPECT_EQ(bytes[0], opcode);
            EXPECT_EQ(u32(bytes + 1), c.displacement);
            EXPECT_EQ(branch_destination(bytes, c.at), c.destination);
        }
    }
}

// 0xEB is the short jump, whose displacement is one byte, so a four-byte one cannot follow it. A
// refusal has to come before the first write, which the comparison with the starting bytes
// confirms.
TEST(PatchingBytes, BuildBranchRefusesOtherOpcodesAndNull) {
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(build_branch(bytes, 0xEB, 0x401000, 0x402000), 0);
    EXPECT_EQ(build_branch(bytes, op_nop, 0x401000, 0x402000), 0);
    EXPECT_EQ(build_branch(nullptr, op_jump, 0x401000, 0x402000), 0);
    const uint8_t unchanged[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(bytes, unchanged, 5), 0);
}

// The displacement is relative, so bytes alone do not say where a jump leads. Moved from 0x5887A0
// to 0x5887A1, the same five bytes would reach 0x10002341, and the match must fail.
TEST(PatchingBytes, JumpMatchesOnlyAJumpToThatDestination) {
    uint8_t jump[5], call[5];
    ASSERT_EQ(build_branch(jump, op_jump, 0x5887A0, 0x10002340), 1);
    ASSERT_EQ(build_branch(call, op_call, 0x5887A0, 0x10002340), 1);
    struct {
        const uint8_t *bytes;
        uint32_t at, destination;
        int expected;
    } cases[] = {
        {jump, 0x5887A0, 0x10002340, 1},
        {jump, 0x5887A1, 0x10002340, 0},   // same bytes at another address
        {jump, 0x5887A0, 0x10002341, 0},
        {call, 0x5887A0, 0x10002340, 0},   // a call is no jump
        {nullptr, 0x5887A0, 0x10002340, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(jump_matches(c.bytes, c.at, c.destination), c.expected);
}

TEST(PatchingBytes, BytesCopyCopiesExactlyCountBytes) {
    const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t destination[10];
    // The 0xAA bytes at index 0 and 9 frame the eight copied ones, so a write on either side of
    // the range shows up.
    std::memset(destination, 0xAA, sizeof destination);
    EXPECT_EQ(bytes_copy(destination + 1, source, 8), 1);
    EXPECT_EQ(destination[0], 0xAA);
    EXPECT_EQ(std::memcmp(destination + 1, source, 8), 0);
    EXPECT_EQ(destination[9], 0xAA);
    EXPECT_EQ(bytes_copy(destination, nullptr, 0), 1);   // nothing to copy
    EXPECT_EQ(bytes_copy(nullptr, source, 1), 0);
    EXPECT_EQ(bytes_copy(destination, nullptr, 1), 0);
}

TEST(PatchingBytes, PatchIsOneJumpPaddedWithNops) {
    for (uint32_t length = prologue_min; length <= prologue_max; ++length) {
        SCOPED_TRACE(length);
        uint8_t patch[saved_capacity];
        std::memset(patch, 0xAA, sizeof patch);
        ASSERT_EQ(build_patch(patch, 0x4ABC89, 0x10001230, length), 1);
        EXPECT_EQ(jump_matches(patch, 0x4ABC89, 0x10001230), 1);
        for (uint32_t i = branch_size; i < length; ++i) EXPECT_EQ(patch[i], op_nop);
        // Only `length` bytes may change, because the byte after the prologue starts the code the
        // trampoline returns to.
        for (uint32_t i = length; i < saved_capacity; ++i) EXPECT_EQ(patch[i], 0xAA);
    }
    uint8_t patch[saved_capacity];
    // Four bytes cannot hold the five-byte jump, and ten exceed prologue_max.
    EXPECT_EQ(build_patch(patch, 0x4ABC89, 0x10001230, 4), 0);
    EXPECT_EQ(build_patch(patch, 0x4ABC89, 0x10001230, 10), 0);
    EXPECT_EQ(build_patch(nullptr, 0x4ABC89, 0x10001230, 6), 0);
}

TEST(PatchingBytes, NineBytePrologueGivesFourNopsAndFifteenByteTrampoline) {
    // Three whole instructions, 1 + 2 + 6 bytes: push ebp; mov ebp, esp; sub esp, 0x1A4.
    const uint8_t film[9] = {0x55, 0x8B, 0xEC, 0x81, 0xEC, 0xA4, 0x01, 0x00, 0x00};
    uint8_t patch[9];
    ASSERT_EQ(build_patch(patch, 0x4ABC89, 0x10001230, 9), 1);
    const uint8_t nops[4] = {0x90, 0x90, 0x90, 0x90};
    EXPECT_EQ(std::memcmp(patch + 5, nops, 4), 0);

    uint8_t block[trampoline_block_size];
    std::memset(block, 0xAA, sizeof block);
    ASSERT_EQ(build_trampoline(block, 0x00A30000, film, 9, 0x4ABC89), 1);
    EXPECT_EQ(std::memcmp(block, film, 9), 0);
    // The replayed prologue takes block bytes 0 to 8, so the jump back sits at 0x00A30009 and
    // leads to 0x4ABC89 + 9 = 0x4ABC92, the first instruction that was not moved.
    EXPECT_EQ(jump_matches(block + 9, 0x00A30009, 0x4ABC92), 1);
    EXPECT_EQ(block[14], op_int3);
    EXPECT_EQ(block[15], 0xAA);   // 15 bytes used, nothing after them
}

TEST(PatchingBytes, TrampolineJumpsBackBehindThePrologue) {
    const uint8_t saved[9] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x78, 0x51, 0x52, 0x53};
    // The blocks lie above and below their targets, so the jump back is tried with negative and
    // positive displacements.
    const struct {
        uint32_t at, target;
    } places[] = {{0x00A30000, 0x4F7687}, {0x7FFE0000, 0x401000}, {0x00300000, 0x5887A0}};
    for (uint32_t length = prologue_min; length <= prologue_max; ++length) {
        for (const auto &p : places) {
            uint8_t block[trampoline_block_size];
            // The bytes are built in a local buffer for the address p.at where they will run.
            // Displacements must therefore come from p.at, not from the address of `block`.
            ASSERT_EQ(build_trampoline(block, p.at, saved, length, p.target), 1);
            EXPECT_EQ(std::memcmp(block, saved, length), 0);
            EXPECT_EQ(jump_matches(block + length, p.at + length, p.target + length), 1);
            EXPECT_EQ(block[length + 5], op_int3);
        }
    }
    uint8_t block[trampoline_block_size];
    EXPECT_EQ(build_trampoline(block, 0x00A30000, saved, 4, 0x4F7687), 0);
    EXPECT_EQ(build_trampoline(block, 0x00A30000, saved, 10, 0x4F7687), 0);
    EXPECT_EQ(build_trampoline(block, 0x00A30000, nullptr, 6, 0x4F7687), 0);
    EXPECT_EQ(build_trampoline(nullptr, 0x00A30000, saved, 6, 0x4F7687), 0);
}
