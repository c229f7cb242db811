// The same program linked at another image base, with the game's code still at its fixed
// addresses and every prologue intact: the build gate and every set-up refuse it.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "entry/report_text.h"
#include "harness.h"
#include "patching/entry_gate_win32.h"
#include "patching/entry_signatures.h"
#include "patching/native_detour_win32.h"
#include "patching_game.h"

using game::code;

// Shows that matching code bytes alone do not let the module in. The first case proves the
// premise: the image base differs while each gated entry still reads as its signature says. The
// refusals in the next two cases, of the gate and of the detour set-up, therefore come from the
// base and not from a changed prologue.
extern "C" void relocated_handler() {}

TEST_CASE(loaded_elsewhere_with_matching_bytes) {
    CHECK_EQ(game_base(), uint32_t(CW_RELOCATED_BASE));
    CHECK(game_base() != game_image_base);
    for (uint32_t kind : gate_kinds) {
        EntrySignature row{};
        CHECK_EQ(entry_signature(kind, &row), 1);
        CHECK_EQ(sig(row.address, row.expected, row.length), 1);
    }
}

TEST_CASE(gate_refuses_a_relocated_game) {
    CHECK_EQ(build_gate(), 0);
    char want[1024];
    std::snprintf(want, sizeof want,
                  "Executable base: 0x%08X\r\n"
                  "Entry address: 0x004F7687\r\n"
                  "Expected / actual bytes: 55 8B EC 83 EC 78  / 55 8B EC 83 EC 78 \r\n"
                  "Entry address: 0x005887A0\r\n"
                  "Expected / actual bytes: 55 8B EC 51 89 4D FC  / 55 8B EC 51 89 4D FC \r\n"
                  "Entry address: 0x0047A2D8\r\n"
                  "Expected / actual bytes: 55 8B EC 83 EC 64  / 55 8B EC 83 EC 64 \r\n",
                  unsigned(CW_RELOCATED_BASE));
    // The expected and actual bytes are printed equal on purpose, so the base on the first line is
    // what tells a reader of the report why the gate refused.
    gate_diagnostic();
    CHECK_STR(report.msg, want);
}

TEST_CASE(every_set_up_refuses_a_relocated_game) {
    for (uint32_t kind = 1; kind <= 10; ++kind) {
        EntrySignature row{};
        CHECK_EQ(entry_signature(kind, &row), 1);
        uint8_t before[16];
        // Sixteen bytes are kept, more than the signature's own length, so a write running past
        // the compared prologue shows up too.
        std::memcpy(before, code(row.address), sizeof before);
        CHECK(std::memcmp(before, row.expected, row.length) == 0);
        DetourRecord record = {};
        CHECK_EQ(wg15_setup_detour(&record, kind, reinterpret_cast<const void *>(&relocated_handler)), 0);
        CHECK_EQ(record.target, 0u);
        CHECK(std::memcmp(before, code(row.address), sizeof before) == 0);
    }
}

HARNESS_MAIN()
