// Another mod loaded into the game redirects the stage draw entry with a jump of its own:
// the build gate refuses, a set-up or install over it is refused without writing, and the
// entry diagnostic names the jump's destination and the mod's file.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "entry/report_text.h"
#include "harness.h"
#include "patching/detour_bytes.h"
#include "patching/entry_gate_win32.h"
#include "patching/entry_signatures.h"
#include "patching/native_detour_win32.h"
#include "patching_game.h"

using game::addr;
using game::code;

namespace {

extern "C" void stage_handler() {}   // never reached: no detour gets installed

DetourRecord early = {};   // set up before the mod is loaded
HMODULE mod = nullptr;

}  // namespace

TEST_CASE(before_the_mod_the_gate_passes) {
    CHECK_EQ(build_gate(), 1);
    CHECK_EQ(wg15_setup_detour(&early, 1, reinterpret_cast<const void *>(&stage_handler)), 1);
}

TEST_CASE(the_mod_redirects_the_stage_draw_entry_when_loaded) {
    mod = LoadLibraryA("conflict_mod.dll");
    CHECK(mod != nullptr);
    if (!mod) return;
    uint32_t theirs = addr(reinterpret_cast<void *>(GetProcAddress(mod, "conflict_stage_draw")));
    CHECK(theirs != 0);
    CHECK_EQ(jump_matches(code(stage_draw_entry), stage_draw_entry, theirs), 1);
    CHECK_EQ(code(stage_draw_entry)[5], stage_sig[5]);   // a 5-byte jump, the rest as it was
}

TEST_CASE(gate_and_detours_refuse_the_redirected_entry) {
    uint8_t before[16];
    std::memcpy(before, code(stage_draw_entry), sizeof before);
    CHECK_EQ(sig(stage_draw_entry, stage_sig, 6), 0);
    CHECK_EQ(sig(baby_draw_entry, baby_draw_sig, 7), 1);
    CHECK_EQ(build_gate(), 0);
    DetourRecord fresh = {};
    CHECK_EQ(wg15_setup_detour(&fresh, 1, reinterpret_cast<const void *>(&stage_handler)), 0);
    // Set up while the entry was intact, installed after the mod changed it.
    CHECK_EQ(wg15_install_detour(&early), 0);
    CHECK_EQ(early.installed, 0);
    CHECK(early.trampoline == nullptr);
    CHECK(std::memcmp(before, code(stage_draw_entry), sizeof before) == 0);
}

TEST_CASE(diagnostic_names_the_jump_destination_and_the_mod) {
    CHECK(mod != nullptr);
    if (!mod) return;
    char file[MAX_PATH];
    DWORD n = GetModuleFileNameA(mod, file, sizeof file);
    CHECK(n > 17);
    CHECK(lstrcmpiA(file + n - 17, "\\conflict_mod.dll") == 0);
    const uint8_t *at = code(stage_draw_entry);
    uint32_t theirs = addr(reinterpret_cast<void *>(GetProcAddress(mod, "conflict_stage_draw")));
    char want[4096];
    std::snprintf(want, sizeof want,
                  "Executable base: 0x00400000\r\n"
                  "Entry address: 0x004F7687\r\n"
                  "Expected / actual bytes: 55 8B EC 83 EC 78  / E9 %02X %02X %02X %02X 78 \r\n"
                  "Existing branch target: 0x%08X\r\n"
                  "Branch target module: %s\r\n"
                  "Entry address: 0x005887A0\r\n"
                  "Expected / actual bytes: 55 8B EC 51 89 4D FC  / 55 8B EC 51 89 4D FC \r\n"
                  "Entry address: 0x0047A2D8\r\n"
                  "Expected / actual bytes: 55 8B EC 83 EC 64  / 55 8B EC 83 EC 64 \r\n",
                  at[1], at[2], at[3], at[4], theirs, file);
    gate_diagnostic();
    CHECK_STR(report.msg, want);
}

HARNESS_MAIN()
