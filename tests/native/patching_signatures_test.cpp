// The entry-signature table: ten kinds, each a prologue of whole instructions at a game
// address inside the fixed code section.
#include <gtest/gtest.h>

#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"

// Kinds count from 1 and table rows from 0, so kind k is row k - 1.
TEST(EntrySignatures, KindsOneToTenAreRowsAndOthersAreRefused) {
    for (uint32_t kind = 1; kind <= 10; ++kind) {
        SCOPED_TRACE(kind);
        EntrySignature row{};
        ASSERT_EQ(entry_signature(kind, &row), 1);
        EXPECT_EQ(row.address, entry_signatures[kind - 1].address);
        EXPECT_GE(row.address, 0x401000u);   // inside the game's fixed-address code
        EXPECT_LT(row.address, 0x7C8000u);
        EXPECT_GE(row.length, prologue_min);
        EXPECT_LE(row.length, prologue_max);
        ASSERT_NE(row.expected, nullptr);
        // Every prologue opens a frame: push ebp; mov ebp, esp.
        EXPECT_EQ(row.expected[0], 0x55);
        EXPECT_EQ(row.expected[1], 0x8B);
        EXPECT_EQ(row.expected[2], 0xEC);
    }
    // The row starts with recognizable values so that a write by a refused call would show. Kind 0
    // matters because 0 - 1 wraps to a huge index unless it is refused first.
    EntrySignature row{0x1234, 7, nullptr, nullptr};
    for (uint32_t kind : {0u, 11u, 0xFFFFFFFFu}) {
        EXPECT_EQ(entry_signature(kind, &row), 0);
        EXPECT_EQ(row.address, 0x1234u);   // untouched
    }
    EXPECT_EQ(entry_signature(1, nullptr), 0);
}

// Signatures are compared by pointer, not by content. Kinds 6 and 7 share chair_sig at two
// different addresses, so the address is what tells them apart.
TEST(EntrySignatures, NamedArraysBelongToTheirKinds) {
    const struct {
        uint32_t kind, address;
        const uint8_t *expected;
        uint32_t size;
    } rows[] = {
        {1, stage_draw_entry, stage_sig, sizeof stage_sig},
        {2, xcopy_entry, xcopy_sig, sizeof xcopy_sig},
        {3, kind3_entry, kind3_sig, sizeof kind3_sig},
        {4, fill_entry, fill_sig, sizeof fill_sig},
        {5, baby_draw_entry, baby_draw_sig, sizeof baby_draw_sig},
        {6, key_copy_entry, chair_sig, sizeof chair_sig},
        {7, plain_copy_entry, chair_sig, sizeof chair_sig},
        {8, film_entry, film_sig, sizeof film_sig},
        {9, photo_draw_entry, photo_draw_sig, sizeof photo_draw_sig},
        {10, photo_save_entry, photo_save_sig, sizeof photo_save_sig},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.kind);
        EntrySignature row{};
        ASSERT_EQ(entry_signature(r.kind, &row), 1);
        EXPECT_EQ(row.address, r.address);
        EXPECT_EQ(row.expected, r.expected);
        // The length must equal the size of the array, or a comparison would read past its end or
        // leave bytes unchecked.
        EXPECT_EQ(row.length, r.size);
    }
}

TEST(EntrySignatures, EntriesAreDistinctAndDoNotOverlap) {
    for (uint32_t a = 0; a < entry_kind_count; ++a)
        for (uint32_t b = a + 1; b < entry_kind_count; ++b) {
            const EntrySignature &x = entry_signatures[a], &y = entry_signatures[b];
            EXPECT_TRUE(x.address + x.length <= y.address || y.address + y.length <= x.address)
                << "kinds " << a + 1 << " and " << b + 1;
        }
}

TEST(EntrySignatures, GateChecksStageDrawThenBabyDrawThenXCopyBits) {
    EXPECT_EQ(gate_kinds[0], 1u);
    EXPECT_EQ(gate_kinds[1], 5u);
    EXPECT_EQ(gate_kinds[2], 2u);
    // gate_kinds holds kinds, not row indexes, hence the - 1: its second value, 5, selects row 4
    // at 0x5887A0.
    EXPECT_EQ(entry_signatures[gate_kinds[0] - 1].address, 0x4F7687u);
    EXPECT_EQ(entry_signatures[gate_kinds[1] - 1].address, 0x5887A0u);
    EXPECT_EQ(entry_signatures[gate_kinds[2] - 1].address, 0x47A2D8u);
}
