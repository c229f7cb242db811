// The fixed-address map of the stand-in game.
//   game_map_test GAME.exe PAL255.exe NOMAGENTA.exe BADPROLOGUE.exe
// 1. Reads the built game file, maps virtual addresses through its section table and
//    compares every fixed address with the bytes other modules expect there (tables below,
//    written independently of the assembly), plus the image properties and imports.
// 2. This program links the same fixed-address code at 0x400000: it compares the same
//    tables against its own memory and calls every routine to check its calling
//    convention, the texture path's frames, the camera routine and the selection loop.
// 3. Reads the PALETTE resource of the three game builds, and checks that the fourth build
//    differs from the game in the one prologue byte it is made to differ in.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_calls.h"
#include "game/stock_palette.h"
#include "harness.h"
#include "pe_reader.h"
#include "src/patching/recognition_digest.h"

namespace {

// State shared by the tests below. main fills game_paths and loads game_file before the harness
// starts, so a test can read both without loading anything itself. The fixed addresses are then
// looked at in two ways: as bytes of game_file, and as real memory of this process, which works
// because the program is linked at the same base.
pe::File game_file;
const char *game_paths[4];

// ------------------------------------------------------------------------------------------
// Expected bytes and call sites.

std::vector<uint8_t> hex(const char *text) {
    // %2x takes at most two hex digits and skips leading blanks, and %n gives the characters used,
    // so text moves on by that much. Pairs with no blank between them still parse: where two
    // joined literals below meet as "FFFF", the result is two bytes FF FF. At the end of the
    // string sscanf no longer returns 1 and the loop stops.
    std::vector<uint8_t> out;
    unsigned v;
    int n;
    while (std::sscanf(text, " %2x%n", &v, &n) == 1) {
        out.push_back(uint8_t(v));
        text += n;
    }
    return out;
}

// One run of bytes wanted at a virtual address. The text goes through hex(), and its length
// decides how many bytes are compared.
struct Bytes { const char *what; uint32_t address; const char *bytes; };

// fixed_bytes_match picks the photo subject selection row by its index, 17, so a row added or
// removed above that one means changing the index there as well.
const Bytes expected_bytes[] = {
    {"kind 1 stage draw", 0x4F7687, "55 8B EC 83 EC 78"},
    {"kind 2 XCopyBits", 0x47A2D8, "55 8B EC 83 EC 64"},
    {"kind 3", 0x48C419, "55 8B EC 6A FF"},
    {"kind 4 fill", 0x47AE5D, "55 8B EC 83 EC 2C"},
    {"kind 5 BabySprite::Draw", 0x5887A0, "55 8B EC 51 89 4D FC"},
    {"kind 6 key-colour copy", 0x4AC5D2, "55 8B EC 83 EC 08"},
    {"kind 7 plain copy", 0x4AC650, "55 8B EC 83 EC 08"},
    {"kind 8 filmstrip", 0x4ABC89, "55 8B EC 81 EC A4 01 00 00"},
    {"kind 9 camera draw", 0x4F66FB, "55 8B EC 83 EC 14"},
    {"kind 10 photo save", 0x4768DC, "55 8B EC 83 EC 18"},
    {"camera sprite call", 0x4F67C4, "FF 92 84 00 00 00"},
    {"texture conversion call", 0x4ACE96, "E8 F9 04 00 00"},
    {"picture load call", 0x4ACB0C, "E8 7B 02 00 00"},
    {"texture load call", 0x4FABF2, "E8 E1 1E FB FF"},
    {"memory object size", 0x4120A0, "55 8B EC 51 89 4D FC 8B"},
    {"memory object data", 0x47E897, "55 8B EC 51 89 4D FC 8B"},
    {"memory object release", 0x47E916, "55 8B EC 51 89 4D FC 8B"},
    {"photo subject selection", 0x505996,
     "C7 85 E0 FE FF FF 00 00 00 00 EB 0F 8B 95 E0 FE FF FF 83 C2 01 89 95 E0 FE FF FF 8B 85 C8 FE FF"
     "FF 89 85 18 FE FF FF 8B 8D E0 FE FF FF 3B 8D 18 FE FF FF 7D 28 8B 95 E0 FE FF FF 8B 84 95 B4 FE"
     "FF FF 8B 8D C4 FE FF FF 8B 15 58 48 7C 00 8B 04 81 3B 82 E4 05 00 00 75 02 EB 02 EB AF 8B 8D E0"
     "FE FF FF 83 C1 01 89 8D E0 FE FF FF 8B 95 C8 FE FF FF 89 95 14 FE FF FF 8B 85 E0 FE FF FF 3B 85"
     "14 FE FF FF 7C 0A C7 85 E0 FE FF FF 00 00 00 00 8B 8D E0 FE FF FF 8B 94 8D B4 FE FF FF A1 58 48"
     "7C 00 8B 8D C4 FE FF FF 8B 14 91 89 90 E4 05 00 00"},
    // The texture path's routines keep EBP frames.
    {"picture load frame", 0x4ACAD8, "55 8B EC"},
    {"picture convert frame", 0x4ACD8C, "55 8B EC"},
};

// A 5-byte relative call at `site` leading to `target`.
struct Call { const char *what; uint32_t site; uint32_t target; };

// The displacement of a relative call counts from the byte after the 5-byte instruction. For the
// texture conversion, 0x4ACE96 + 5 = 0x4ACE9B, and adding 0x4F9 gives 0x4AD394. Rows written as an
// address minus 5 start from the return address the called routine sees.
const Call expected_calls[] = {
    {"clothing 0 texture", 0x48D9C3, 0x48B33A},
    {"clothing 1 circle", 0x48D9EB, 0x4A5B8B},
    {"clothing 2 paint", 0x48DA50, 0x48B894},
    {"clothing 3 line", 0x48BD02, 0x4906FB},
    {"clothing 4 line", 0x48BD50, 0x4906FB},
    {"clothing 5 line", 0x48BD89, 0x4906FB},
    {"clothing 6 line", 0x48BDC2, 0x4906FB},
    {"clothing 7 polygon", 0x48BECA, 0x4902CE},
    {"outline 0", 0x48C22A, 0x478F62},
    {"outline 1", 0x48C271, 0x4794D4},
    {"outline 2", 0x48C319, 0x478F62},
    {"outline 3", 0x48C398, 0x4794D4},
    {"camera bitmap", 0x4F67D6, 0x47C946},
    {"texture conversion", 0x4ACE96, 0x4AD394},
    {"picture load", 0x4ACB0C, 0x4ACD8C},
    {"texture load", 0x4FABF2, 0x4ACAD8},
    {"filmstrip returning to 0x62EA74", 0x62EA74 - 5, 0x4ABC89},
    {"background restore returning to 0x4F5772", 0x4F5772 - 5, 0x47A2D8},
    {"background restore returning to 0x4F58A2", 0x4F58A2 - 5, 0x47A2D8},
};

// Start, length and digest of the conversion routine. With 807 bytes it covers 0x4AD394 up to, but
// not including, 0x4AD6BB; texture_path_has_frame_pointer_frames tests a return address against
// the same range.
constexpr uint32_t convert_address = 0x4AD394;
constexpr uint32_t convert_length = 807;
constexpr uint32_t convert_digest = 0x67CB999C;

// Where the bytes come from: the game file, or this program's own image.
struct View {
    const char *name;
    // Callers test the result for null before reading it, since an address may have no bytes
    // behind it in the file.
    const uint8_t *(*bytes)(uint32_t va, uint32_t length);
};

// Goes through the section table of game_file, so va is an address as the loaded image would see
// it, not a file offset.
const uint8_t *file_bytes(uint32_t va, uint32_t length) { return game_file.at_va(va, length); }
// The address is used directly as a pointer and the length is ignored. This holds only while the
// program sits at 0x400000 with the fixed code linked in, which image_is_loaded_at_the_game_base
// checks.
const uint8_t *live_bytes(uint32_t va, uint32_t) { return reinterpret_cast<const uint8_t *>(va); }

// The tests that loop over this table make the same comparison twice, so a failure names whether
// the file or the linked copy is wrong.
const View views[] = {{"file", file_bytes}, {"live", live_bytes}};

// Reads a little-endian word byte by byte, so p needs no alignment: F9 04 00 00 gives 0x4F9. The
// top byte is widened to unsigned first, because shifting a promoted int by 24 could run into its
// sign bit.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void report(const View &v, const char *what, uint32_t address) {
    std::printf("    %s: %s at 0x%06X\n", v.name, what, unsigned(address));
}

// The live view depends on the first check. The second turns a failed load of the game file into a
// test failure, since main prints the error but goes on.
TEST_CASE(image_is_loaded_at_the_game_base) {
    CHECK_EQ(uintptr_t(GetModuleHandleA(nullptr)), uintptr_t(0x400000));
    CHECK(game_file.error.empty());
}

TEST_CASE(fixed_bytes_match) {
    for (const View &v : views) {
        for (const Bytes &b : expected_bytes) {
            std::vector<uint8_t> want = hex(b.bytes);
            const uint8_t *have = v.bytes(b.address, uint32_t(want.size()));
            // A null pointer from the file view counts as a mismatch and short-circuits before
            // memcmp can read through it.
            bool same = have && std::memcmp(have, want.data(), want.size()) == 0;
            if (!same) report(v, b.what, b.address);
            CHECK(same);
        }
    }
    // The subject selection code must be 177 bytes, the size of the buffer with which
    // subject_selection_loop_runs_in_its_frame saves and restores it.
    CHECK_EQ(hex(expected_bytes[17].bytes).size(), size_t(177));
}

TEST_CASE(call_sites_lead_to_their_routines) {
    for (const View &v : views) {
        for (const Call &c : expected_calls) {
            const uint8_t *site = v.bytes(c.site, 5);
            // The sum is unsigned and wraps, which is how backward calls come out right: at
            // 0x4FABF2 the displacement 0xFFFB1EE1 added to 0x4FABF7 gives 0x4ACAD8.
            bool ok = site && site[0] == 0xE8 && c.site + 5 + le32(site + 1) == c.target;
            // The routine called is real code, not the fill between routines.
            const uint8_t *entry = v.bytes(c.target, 1);
            ok = ok && entry && entry[0] != 0xCC;
            if (!ok) report(v, c.what, c.site);
            CHECK(ok);
        }
    }
}

TEST_CASE(conversion_routine_digest) {
    for (const View &v : views) {
        const uint8_t *code = v.bytes(convert_address, convert_length);
        CHECK(code != nullptr);
        // The digest covers all 807 bytes, so changing one instruction in the routine means a new
        // convert_digest.
        if (code) CHECK_EQ(wgdigest::recognition_digest(code, convert_length), convert_digest);
    }
    // The digest is FNV-1a taken before the last multiplication: for one byte it is the
    // offset basis XOR that byte; for two it is one multiplication in.
    const uint8_t ab[2] = {'a', 'b'};
    // With 'a' = 0x61 the expected value is 0x811C9DC5 XOR 0x61 = 0x811C9DA4, with no
    // multiplication applied yet.
    CHECK_EQ(wgdigest::recognition_digest(ab, 1), 0x811C9DC5u ^ 'a');
    CHECK_EQ(wgdigest::recognition_digest(ab, 2), ((0x811C9DC5u ^ 'a') * 0x01000193u) ^ 'b');
}

TEST_CASE(data_words_and_class_words_lie_in_the_fixed_section) {
    struct Word { const char *what; uint32_t address; uint32_t length; };
    const Word words[] = {{"screen DC", 0x7BE8C0, 4},       {"live palette", 0x7BE940, 1024},
                          {"screen drawport", 0x7BF208, 4}, {"game object", 0x7C4858, 4},
                          {"flat record class", 0x6C9DA4, 4}, {"AddBall record class", 0x6C9DC4, 4}};
    const pe::Section *fixed = game_file.section(".wgfix");
    CHECK(fixed != nullptr);
    for (const Word &w : words) {
        // Both ends are tested, so a block that starts inside the section but runs past its end
        // fails too. With the sizes checked in the next test the section spans 0x401000 to
        // 0x7C8000, and the palette's 1024 bytes end at 0x7BED40.
        bool inside = fixed && w.address >= 0x400000 + fixed->rva &&
                      w.address + w.length <= 0x400000 + fixed->rva + fixed->virtual_size;
        if (!inside) std::printf("    %s outside .wgfix\n", w.what);
        CHECK(inside);
    }
    // The class words are method tables whose first entry is a routine of the section.
    for (uint32_t table : {0x6C9DA4u, 0x6C9DC4u}) {
        const uint8_t *entry = game_file.at_va(table, 4);
        CHECK(entry != nullptr);
        if (!entry) continue;
        // Two steps through the file: the table word holds the method's address, and that address
        // must in turn map to code beginning with push ebp; mov ebp, esp.
        uint32_t method = le32(entry);
        const uint8_t *code = game_file.at_va(method, 3);
        CHECK(code && code[0] == 0x55 && code[1] == 0x8B && code[2] == 0xEC);
    }
    // The game's own C++ refers to the data words by the same addresses.
    CHECK_EQ(uintptr_t(&wg::screen_dc()), uintptr_t(0x7BE8C0));
    CHECK_EQ(uintptr_t(wg::live_palette()), uintptr_t(0x7BE940));
    CHECK_EQ(uintptr_t(&wg::screen_drawport()), uintptr_t(0x7BF208));
    CHECK_EQ(uintptr_t(&wg::game_object()), uintptr_t(0x7C4858));
    CHECK_EQ(uintptr_t(wg_flat_record_class), uintptr_t(0x6C9DA4));
    CHECK_EQ(uintptr_t(wg_addball_record_class), uintptr_t(0x6C9DC4));
}

TEST_CASE(image_has_a_fixed_base_and_adjacent_sections) {
    CHECK_EQ(game_file.machine, 0x14C);
    CHECK_EQ(game_file.image_base, 0x400000u);
    CHECK_EQ(game_file.dll_characteristics & 0x0040, 0);   // no dynamic base
    CHECK_EQ(game_file.characteristics & 0x0001, 1);       // relocations stripped
    CHECK_EQ(game_file.dir_size[pe::File::dir_basereloc], 0u);
    CHECK(game_file.section(".reloc") == nullptr);
    const pe::Section *fixed = game_file.section(".wgfix");
    const pe::Section *text = game_file.section(".text");
    CHECK(fixed && text);
    if (!fixed || !text) return;
    // The fixed section begins one page above the base, and 0x1000 + 0x3C7000 = 0x3C8000 is where
    // .text must follow. Growing the fixed section therefore moves .text and breaks both numbers.
    CHECK_EQ(fixed->rva, 0x1000u);
    CHECK_EQ(fixed->virtual_size, 0x3C7000u);
    CHECK_EQ(text->rva, 0x3C8000u);
    CHECK(&game_file.sections[0] == fixed);
    // Readable, writable (the slots and data words) and executable.
    CHECK_EQ(fixed->characteristics & 0xE0000000u, 0xE0000000u);
    // Writing the bound as i + 1 < size keeps an empty section list from wrapping round to a huge
    // count.
    for (size_t i = 0; i + 1 < game_file.sections.size(); ++i) {
        const pe::Section &a = game_file.sections[i], &b = game_file.sections[i + 1];
        uint32_t align = game_file.section_alignment;
        // Rounds the section's end up to the next alignment step. With a step of 0x1000, an end at
        // 0x3C9234 becomes 0x3CA000, while 0x3C8000 stays as it is. The next section has to start
        // exactly there.
        uint32_t end = (a.rva + a.virtual_size + align - 1) / align * align;
        if (end != b.rva) std::printf("    gap after %s\n", a.name.c_str());
        CHECK_EQ(end, b.rva);
    }
}

TEST_CASE(game_imports_only_system_dlls) {
    std::vector<std::string> dlls = game_file.import_dlls();
    CHECK(!dlls.empty());
    // Names are compared without regard to case, because import tables spell the same DLL in
    // different ways.
    const char *allowed[] = {"KERNEL32.dll", "GDI32.dll", "USER32.dll", "msvcrt.dll", "ADVAPI32.dll"};
    for (const std::string &d : dlls) {
        bool ok = false;
        for (const char *a : allowed) ok = ok || lstrcmpiA(d.c_str(), a) == 0;
        // API set names are accepted by their 11-character prefix, since the rest of such a name
        // varies with the function group and version.
        ok = ok || _strnicmp(d.c_str(), "api-ms-win-", 11) == 0;
        if (!ok) std::printf("    imports %s\n", d.c_str());
        CHECK(ok);
    }
}

// ------------------------------------------------------------------------------------------
// Calling conventions, run in this program's own copy of the fixed code.

extern "C" uint32_t cw_test_call(uint32_t routine, uint32_t ecx, const uint32_t *args,
                                 uint32_t count, int32_t *esp_change);
// Calls routine with ecx set and count words pushed last to first, so args[0] is on top as both
// conventions expect. esi keeps the stack pointer from before the pushes: esp - esi after the call
// is 0 if the routine removed its arguments and -4 * count if it left them. Restoring esp from esi
// makes either outcome survivable. eax is left alone after the call, so it becomes the result. The
// closing .att_syntax returns the assembler to its default for what follows.
asm(R"(
    .text
    .globl _cw_test_call
_cw_test_call:
    .intel_syntax noprefix
    push ebp
    mov ebp, esp
    push esi
    push edi
    push ebx
    mov esi, esp
    mov ebx, [ebp + 16]
    mov edi, [ebp + 20]
1:  test edi, edi
    jz 2f
    dec edi
    push dword ptr [ebx + 4 * edi]
    jmp 1b
2:  mov ecx, [ebp + 12]
    mov eax, [ebp + 8]
    call eax
    mov edx, esp
    sub edx, esi
    mov esp, esi
    mov ecx, [ebp + 24]
    mov [ecx], edx
    pop ebx
    pop edi
    pop esi
    pop ebp
    ret
    .att_syntax
)");

// What recorder saw on its last call. The test clears it before each routine.
struct Record {
    int calls;
    // Nine words hold the largest case, the masked composite: its object followed by eight stack
    // arguments. With fewer arguments the later words are whatever lay on the stack, so the test
    // compares only as many as the routine takes.
    uint32_t value[9];
    uint32_t caller_return;   // return address of the routine that called the slot
};
Record record;
int unexpected_calls;
// A value unlikely to turn up by chance; finding it in eax afterwards shows that the routine hands
// back the slot's result unchanged.
constexpr uint32_t recorder_result = 0x5E5E1234;

// Stands in for the function in one slot. Its own frame's first word is the saved EBP of the
// routine that called the slot, and the word after that routine's saved EBP is the routine's
// return address. This needs an EBP frame in both functions, and noinline so that recorder has a
// frame of its own.
extern "C" __attribute__((noinline)) uint32_t __cdecl recorder(uint32_t a0, uint32_t a1,
        uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8) {
    const uint32_t values[9] = {a0, a1, a2, a3, a4, a5, a6, a7, a8};
    ++record.calls;
    std::memcpy(record.value, values, sizeof values);
    const uint32_t *frame = static_cast<const uint32_t *>(__builtin_frame_address(0));
    const uint32_t *routine_frame = reinterpret_cast<const uint32_t *>(frame[0]);
    record.caller_return = routine_frame[1];
    return recorder_result;
}

// Fills the slots a routine should not use. Under cdecl the caller removes the arguments, so one
// parameter is enough whatever number was pushed.
extern "C" uint32_t __cdecl unexpected(uint32_t) {
    ++unexpected_calls;
    return 0;
}

// One routine to call and what its slot should see. With thiscall set, the object travels in ecx,
// reaches the slot as its first argument, and is not counted in args. A site of 0 leaves the
// return address unchecked.
struct Convention {
    const char *what;
    uint32_t routine;
    bool thiscall;
    uint32_t args;
    int slot;
    uint32_t site;   // for call-site routines: the site whose return address the target sees
};

// The list is built at run time because two release methods are read from their class tables in
// memory and the call-site entries need the linked addresses of their routines. A call-site
// routine reaches its target through the fixed call, and the target then calls the slot, so the
// recorded return address is the site plus 5: for the filmstrip 0x62EA6F + 5 = 0x62EA74.
std::vector<Convention> conventions() {
    auto at = [](const uint8_t *p) { return uint32_t(uintptr_t(p)); };
    auto method = [](uint32_t table) { return *reinterpret_cast<const uint32_t *>(table); };
    return {
        {"stage draw", 0x4F7687, true, 3, WG_SLOT_STAGE_DRAW, 0},
        {"XCopyBits", 0x47A2D8, true, 4, WG_SLOT_XCOPY_BITS, 0},
        {"figure prepare", 0x48C419, true, 1, WG_SLOT_FIGURE_PREPARE, 0},
        {"fill", 0x47AE5D, true, 2, WG_SLOT_FILL_RECT, 0},
        {"BabySprite::Draw", 0x5887A0, true, 4, WG_SLOT_BABY_DRAW, 0},
        {"key-colour copy", 0x4AC5D2, false, 8, WG_SLOT_KEY_COPY, 0},
        {"plain copy", 0x4AC650, false, 7, WG_SLOT_PLAIN_COPY, 0},
        {"filmstrip", 0x4ABC89, true, 6, WG_SLOT_FILMSTRIP, 0},
        {"photo save", 0x4768DC, false, 2, WG_SLOT_PHOTO_SAVE, 0},
        {"camera bitmap", 0x47C946, true, 1, WG_SLOT_MAKE_DIB, 0},
        {"ball texture", 0x48B33A, true, 4, WG_SLOT_BALL_TEXTURE, 0},
        {"paint pass", 0x48B894, true, 5, WG_SLOT_PAINT_PASS, 0},
        {"line", 0x4906FB, true, 5, WG_SLOT_LINE, 0},
        {"polygon", 0x4902CE, true, 5, WG_SLOT_POLYGON, 0},
        {"circle", 0x4A5B8B, true, 1, WG_SLOT_CIRCLE, 0},
        {"plain composite", 0x478F62, true, 6, WG_SLOT_COMPOSITE, 0},
        {"masked composite", 0x4794D4, true, 8, WG_SLOT_MASKED_COMPOSITE, 0},
        {"memory size", 0x4120A0, true, 0, WG_SLOT_MEM_SIZE, 0},
        {"memory data", 0x47E897, true, 2, WG_SLOT_MEM_LOCK, 0},
        {"memory release", 0x47E916, true, 0, WG_SLOT_MEM_UNLOCK, 0},
        {"conversion", 0x4AD394, false, 2, WG_SLOT_CONVERT, 0},
        {"flat record release", method(0x6C9DA4), true, 1, WG_SLOT_FLAT_RELEASE, 0},
        {"AddBall record release", method(0x6C9DC4), true, 1, WG_SLOT_ADDBALL_RELEASE, 0},
        {"site clothing 0", at(wg_site_ball_texture), true, 4, WG_SLOT_BALL_TEXTURE, 0x48D9C3},
        {"site clothing 1", at(wg_site_circle), true, 1, WG_SLOT_CIRCLE, 0x48D9EB},
        {"site clothing 2", at(wg_site_paint), true, 5, WG_SLOT_PAINT_PASS, 0x48DA50},
        {"site clothing 3", at(wg_site_line_0), true, 5, WG_SLOT_LINE, 0x48BD02},
        {"site clothing 4", at(wg_site_line_1), true, 5, WG_SLOT_LINE, 0x48BD50},
        {"site clothing 5", at(wg_site_line_2), true, 5, WG_SLOT_LINE, 0x48BD89},
        {"site clothing 6", at(wg_site_line_3), true, 5, WG_SLOT_LINE, 0x48BDC2},
        {"site clothing 7", at(wg_site_polygon), true, 5, WG_SLOT_POLYGON, 0x48BECA},
        {"site outline 0", at(wg_site_outline_0), true, 6, WG_SLOT_COMPOSITE, 0x48C22A},
        {"site outline 1", at(wg_site_outline_1), true, 8, WG_SLOT_MASKED_COMPOSITE, 0x48C271},
        {"site outline 2", at(wg_site_outline_2), true, 6, WG_SLOT_COMPOSITE, 0x48C319},
        {"site outline 3", at(wg_site_outline_3), true, 8, WG_SLOT_MASKED_COMPOSITE, 0x48C398},
        {"site background stage", at(wg_site_background_stage), true, 4, WG_SLOT_XCOPY_BITS, 0x4F576D},
        {"site background saved", at(wg_site_background_saved), true, 4, WG_SLOT_XCOPY_BITS, 0x4F589D},
        {"site filmstrip", at(wg_site_filmstrip), true, 6, WG_SLOT_FILMSTRIP, 0x62EA6F},
    };
}

void slots_all(void *fn) {
    for (int i = 0; i < WG_SLOT_COUNT; ++i) wg::slot(i) = fn;
}

TEST_CASE(routines_keep_their_calling_conventions) {
    std::vector<Convention> cases = conventions();
    for (size_t c = 0; c < cases.size(); ++c) {
        const Convention &k = cases[c];
        // Order matters: the whole table is filled first and then the one slot under test, or the
        // recorder would be overwritten.
        slots_all(reinterpret_cast<void *>(unexpected));
        wg::slot(k.slot) = reinterpret_cast<void *>(recorder);
        record = Record{};
        unexpected_calls = 0;
        uint32_t args[8];
        // Each argument names its case and position, so swapped or stale values show up: argument
        // 3 of case 2 is 0xA0000203.
        for (uint32_t i = 0; i < 8; ++i) args[i] = 0xA0000000u + uint32_t(c) * 0x100 + i;
        // This is a tag rather than a real object, so a routine has to pass it on to its slot
        // without reading through it.
        uint32_t object = 0xEC000000u + uint32_t(c);
        // A start value that neither convention produces, so a change that was not written back
        // fails the test.
        int32_t esp_change = 12345;
        uint32_t result = cw_test_call(k.routine, object, args, k.args, &esp_change);
        bool ok = record.calls == 1 && unexpected_calls == 0 && result == recorder_result;
        uint32_t first = 0;
        // A thiscall routine removes its own arguments, giving a change of 0. A cdecl routine
        // leaves them for the caller: the key-colour copy with 8 arguments gives -32, the photo
        // save with 2 gives -8.
        if (k.thiscall) {
            ok = ok && record.value[0] == object && esp_change == 0;
            first = 1;
        } else {
            ok = ok && esp_change == -int32_t(4 * k.args);
        }
        for (uint32_t i = 0; i < k.args; ++i) ok = ok && record.value[first + i] == args[i];
        if (k.site) ok = ok && record.caller_return == k.site + 5;
        if (!ok)
            std::printf("    %s: calls %d, unexpected %d, result %08X, esp %d, ret %08X\n", k.what,
                        record.calls, unexpected_calls, unsigned(result), int(esp_change),
                        unsigned(record.caller_return));
        CHECK(ok);
    }
    // Puts the working functions back, so the recorder and the counter do not stay in the slots
    // after this test.
    wg::install_dispatch();
}

TEST_CASE(every_slot_is_filled_at_start) {
    // Clearing the table first means that a filled slot comes from this install and not from an
    // earlier test.
    slots_all(nullptr);
    wg::install_dispatch();
    for (int i = 0; i < WG_SLOTS_USED; ++i) {
        if (!wg::slot(i)) std::printf("    slot %d empty\n", i);
        CHECK(wg::slot(i) != nullptr);
    }
}

// The texture path: a walk of saved frame pointers from inside the conversion.
uint32_t walk[4];   // return addresses of the four frames inside the path
uint32_t walk_args[2];

// Installed in the conversion slot. frame[1] is the return address of the current frame and
// frame[0] leads to the caller's frame, so the loop climbs from this function outwards through
// four frames. A routine on the way without an EBP frame would drop out of the walk or send it
// astray.
extern "C" __attribute__((noinline)) void __cdecl walking_convert(uint32_t destination,
                                                                   uint32_t memory) {
    walk_args[0] = destination;
    walk_args[1] = memory;
    const uint32_t *frame = static_cast<const uint32_t *>(__builtin_frame_address(0));
    for (uint32_t &r : walk) {
        r = frame[1];
        frame = reinterpret_cast<const uint32_t *>(frame[0]);
    }
}

TEST_CASE(texture_path_has_frame_pointer_frames) {
    // The texture load returns to 0x4FABF7; a plain picture load returns elsewhere.
    struct Path { const uint8_t *routine; bool texture; };
    // Both entries go through the same inner calls, so the first three return addresses must agree
    // and only the outermost tells the two apart.
    const Path paths[] = {{wg_texture_load, true}, {wg_plain_picture_load, false}};
    // An 8-bit picture in memory: 40 header bytes and 256 four-byte colours make 1064, then 8
    // pixel bytes. The leading 40 is the low byte of the header's size field, and the rest is
    // zero.
    uint8_t pixels[1064 + 8] = {40};
    uint8_t destination[8];
    MemObject m{0, pixels, sizeof pixels, 0};
    for (const Path &p : paths) {
        wg::install_dispatch();
        wg::slot(WG_SLOT_CONVERT) = reinterpret_cast<void *>(walking_convert);
        // Without this the second path could pass on addresses left by the first.
        std::memset(walk, 0, sizeof walk);
        PictureLoad load{destination, sizeof destination, 0};
        wgcall::at<wgcall::PictureLoadFn>(p.routine)(&m, &load);
        CHECK(walk[0] > 0x4AD394 && walk[0] < 0x4AD394 + 807);   // in the conversion routine
        CHECK_EQ(walk[1], 0x4ACE9Bu);   // after the conversion call
        CHECK_EQ(walk[2], 0x4ACB11u);   // after the picture load call
        // Compares two truths: the texture path must return to 0x4FABF7, which is 0x4FABF2 + 5,
        // and the plain path must not.
        CHECK_EQ(walk[3] == 0x4FABF7u, p.texture);
        CHECK(walk[3] != 0);
        CHECK_EQ(walk_args[0], uint32_t(uintptr_t(destination)));
        CHECK_EQ(walk_args[1], uint32_t(uintptr_t(&m)));
        // walking_convert does not touch load, so this count is kept elsewhere on the path and
        // shows that one load makes one conversion.
        CHECK_EQ(load.conversions, 1);
    }
    wg::install_dispatch();
}

TEST_CASE(texture_conversion_maps_colours_to_live_indices) {
    wg::install_dispatch();
    wgpal::Palette stock = wgpal::stock_palette();
    // The conversion looks for colours in the live palette, so it is set to known colours before
    // the picture is loaded.
    for (uint32_t i = 0; i < 256; ++i) wg::set_live_colour(i, stock.colour[i]);
    // A 5 x 2 picture whose colour table is the stock palette reversed: table entry k
    // holds stock colour 255 - k, so pixel k converts to 255 - k.
    const int width = 5, height = 2, row = 8;
    std::vector<uint8_t> dib(1064 + row * height, 0);
    // The fields left at zero have meanings of their own: no compression, and a colour count of 0,
    // which for 8 bits means the full 256 entries.
    BITMAPINFOHEADER head{};
    head.biSize = 40;
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = 8;
    std::memcpy(dib.data(), &head, 40);
    for (int k = 0; k < 256; ++k) {
        uint32_t c = stock.colour[255 - k];
        // Table entries are stored blue, green, red, while c is 0xRRGGBB with blue in the low
        // byte. The fourth byte stays zero from the vector's initial fill.
        dib[40 + 4 * k] = uint8_t(c);
        dib[41 + 4 * k] = uint8_t(c >> 8);
        dib[42 + 4 * k] = uint8_t(c >> 16);
    }
    // Includes both ends of the index range: 0 must come out as 255 and 255 as 0, while 253
    // becomes 2 and 200 becomes 55.
    const uint8_t source[2][5] = {{0, 1, 2, 3, 253 - 0}, {200, 100, 10, 245, 255}};
    for (int r = 0; r < height; ++r)
        for (int j = 0; j < width; ++j) dib[1064 + r * row + j] = source[r][j];
    uint8_t destination[row * height];
    // A marker that shows which bytes were written; the three padding bytes of each row must still
    // hold it afterwards.
    std::memset(destination, 0x77, sizeof destination);
    MemObject m{0, dib.data(), uint32_t(dib.size()), 0};
    PictureLoad load{destination, sizeof destination, 0};
    wgcall::at<wgcall::PictureLoadFn>(wg_texture_load)(&m, &load);
    for (int r = 0; r < height; ++r) {
        for (int j = 0; j < width; ++j) CHECK_EQ(destination[r * row + j], 255 - source[r][j]);
        for (int j = width; j < row; ++j) CHECK_EQ(destination[r * row + j], 0x77);   // padding
    }
    CHECK_EQ(m.locks, 0);   // every Lock was matched by its release
    CHECK_EQ(load.conversions, 1);
}

// The camera routine: sprites through [table + 0x84], then the bitmap of the crop rectangle.
struct FakeSprite { const uint32_t *table; int id; };
struct SpriteCall { uint32_t object, a1, a2, port, a4; };
SpriteCall sprite_calls[4];
int sprite_call_count;

// The count goes on past the four stored calls, so extra calls fail the count check instead of
// writing beyond the array. __thiscall matters here: the function has to remove its four arguments
// itself, as the camera's call expects.
void __thiscall sprite_draw(FakeSprite *self, uint32_t a1, uint32_t a2, uint32_t port, uint32_t a4) {
    if (sprite_call_count < 4)
        sprite_calls[sprite_call_count] = {uint32_t(uintptr_t(self)), a1, a2, port, a4};
    ++sprite_call_count;
}

TEST_CASE(camera_draws_its_sprites_then_makes_the_bitmap) {
    wg::install_dispatch();
    // 0x84 / 4 is entry 33, so the table needs 34 words. The other entries are null, and a call
    // through the wrong offset would fault at once.
    uint32_t table[0x84 / 4 + 1] = {};
    table[0x84 / 4] = uint32_t(uintptr_t(reinterpret_cast<void *>(sprite_draw)));
    FakeSprite s1{table, 1}, s2{table, 2};
    Drawport *port = wg::drawport_create(6, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) port->bits[(3 - y) * port->row_bytes + x] = uint8_t(10 * y + x);
    Camera camera{};
    camera.port = port;
    camera.shot_count = 2;
    camera.shots[0] = {&s1, 11, 12, port, 14};
    camera.shots[1] = {&s2, 21, 22, port, 24};
    sprite_call_count = 0;
    // Right and bottom are exclusive: the crop covers x 1 to 3 and y 1 to 2, hence a picture 3
    // wide and 2 high.
    WgRect crop{1, 1, 4, 3};
    uint8_t background = 0;
    HGLOBAL photo = wgcall::at<wgcall::CameraDrawFn>(wgmap::camera_draw)(&camera, 7, &crop, &background);
    CHECK_EQ(sprite_call_count, 2);
    CHECK_EQ(sprite_calls[0].object, uint32_t(uintptr_t(&s1)));
    CHECK_EQ(sprite_calls[0].a1, 11u);
    CHECK_EQ(sprite_calls[0].a2, 12u);
    CHECK_EQ(sprite_calls[0].port, uint32_t(uintptr_t(port)));
    CHECK_EQ(sprite_calls[0].a4, 14u);
    CHECK_EQ(sprite_calls[1].object, uint32_t(uintptr_t(&s2)));
    CHECK_EQ(sprite_calls[1].a4, 24u);
    CHECK(photo != nullptr);
    if (photo) {
        const uint8_t *dib = static_cast<const uint8_t *>(GlobalLock(photo));
        BITMAPINFOHEADER head;
        std::memcpy(&head, dib, sizeof head);
        CHECK_EQ(head.biWidth, 3);
        CHECK_EQ(head.biHeight, 2);
        CHECK_EQ(head.biBitCount, 8);
        // Header and colour table take 1064 bytes, and two rows of 3 pixels padded to 4 take 8
        // more.
        CHECK_EQ(GlobalSize(photo), SIZE_T(1064 + 4 * 2));
        // Bottom-up rows of the crop: DIB row 0 is drawport row 2.
        for (int r = 0; r < 2; ++r)
            for (int j = 0; j < 3; ++j) CHECK_EQ(dib[1064 + r * 4 + j], 10 * (2 - r) + 1 + j);
        GlobalUnlock(photo);
        // The routine hands the memory over to its caller, so the test releases it, after undoing
        // the lock.
        GlobalFree(photo);
    }
    wg::drawport_destroy(port);
}

// The subject selection loop runs in its routine's frame; both the game's loop and the
// corrected loop (ten bytes changed) behave as described for them.
TEST_CASE(subject_selection_loop_runs_in_its_frame) {
    struct Case {
        bool corrected;
        int32_t subject_count, candidate_count;
        uint32_t current, expected;
    };
    uint32_t subjects[3] = {0x100, 0x101, 0x102};
    // Candidates 2, 0, 1: the candidate order visits subjects 0x102, 0x100, 0x101.
    const Case cases[] = {
        {false, 3, 3, 0x102, 0x100},   // next candidate
        {false, 3, 3, 0x101, 0x102},   // past the last one: wraps to the first
        {false, 0, 0, 0x101, 0x102},   // no candidates: the game stores candidate 0
        {true, 3, 3, 0x100, 0x101},    // corrected loop, next candidate
        {true, 0, 3, 0x100, 0x101},    // the corrected loop counts candidates, not subjects
        {true, 3, 0, 0x101, 0x101},    // corrected loop, no candidates: unchanged
    };
    // Pairs of an offset into the 177 bytes and its new value; offset 29, for example, is address
    // 0x5059B3.
    const uint8_t fixes[10][2] = {{29, 0xAC},  {93, 0x83}, {94, 0xBD}, {95, 0xAC}, {99, 0x00},
                                  {100, 0x7E}, {101, 0x4B}, {102, 0xFF}, {103, 0x85}, {110, 0xAC}};
    // The loop is changed in place in this program's own memory, which requires the fixed section
    // to be writable.
    uint8_t *loop = reinterpret_cast<uint8_t *>(0x505996);
    uint8_t original[177];
    std::memcpy(original, loop, sizeof original);
    wg::install_dispatch();
    GameObject game{};
    // Keeps the pointer so that it can be put back: the replacement object lives on this
    // function's stack and must not be reachable once the test returns.
    GameObject *saved = wg::game_object();
    wg::game_object() = &game;
    for (const Case &c : cases) {
        // Starts from the unchanged bytes each time, so a corrected case does not leak into the
        // one after it.
        std::memcpy(loop, original, sizeof original);
        if (c.corrected)
            for (const auto &f : fixes) loop[f[0]] = f[1];
        // After code bytes change, the processor must be told to drop what it may have fetched
        // already, or the earlier instructions could still run.
        FlushInstructionCache(GetCurrentProcess(), loop, sizeof original);
        Camera camera{};
        camera.subjects = subjects;
        camera.subject_count = c.subject_count;
        camera.candidate_count = c.candidate_count;
        camera.candidates[0] = 2;
        camera.candidates[1] = 0;
        camera.candidates[2] = 1;
        game.current_subject = c.current;
        wgcall::at<wgcall::SelectNextFn>(wgmap::select_next)(&camera);
        CHECK_EQ(game.current_subject, c.expected);
    }
    // Other tests depend on these bytes too: fixed_bytes_match compares the same 177 in live
    // memory.
    std::memcpy(loop, original, sizeof original);
    FlushInstructionCache(GetCurrentProcess(), loop, sizeof original);
    wg::game_object() = saved;
}

// ------------------------------------------------------------------------------------------
// The game's own copies, in this program's copy of the routines.

TEST_CASE(xcopy_and_copy_loops_move_the_right_pixels) {
    wg::install_dispatch();
    wgpal::Palette stock = wgpal::stock_palette();
    // The screen cases expect the colour of a stock index, so the live palette has to agree with
    // the stock one before the copy.
    for (uint32_t i = 0; i < 256; ++i) wg::set_live_colour(i, stock.colour[i]);
    CHECK(wg::screen_create(8, 4));
    Drawport *src = wg::drawport_create(4, 2, 0);
    Drawport *dst = wg::drawport_create(6, 3, 9);
    const uint8_t rows[2][4] = {{249, 253, 250, 251}, {252, 0, 253, 255}};   // top row first
    // The rows are written top first, but bits runs bottom-up, so row 0 goes to the second stored
    // row.
    for (int y = 0; y < 2; ++y) std::memcpy(src->bits + (1 - y) * src->row_bytes, rows[y], 4);

    // A null target stands for the screen's drawport. The point (x, y) is counted from the top
    // left of the target, and expect_index is the palette index wanted there.
    struct Case { Drawport *to; WgRect s, d; int32_t mode; int x, y; int expect_index; };
    // To trace the left clip: source x 2 to 3 lands on x -1 to 0, so the visible pixel at (0, 0)
    // comes from source (3, 1), which is 255. At the right and bottom, (5, 2) lies one right of
    // the target's corner (4, 2) and takes source (1, 0), which is 253.
    const Case cases[] = {
        {dst, {0, 0, 4, 2}, {1, 1, 5, 3}, 0, 1, 1, 249},    // opaque copy at (1, 1)
        {dst, {0, 0, 4, 2}, {1, 1, 5, 3}, 0, 2, 1, 253},
        {dst, {0, 0, 4, 2}, {1, 1, 5, 3}, 1, 2, 1, 9},      // keyed: 253 leaves the pixel
        {dst, {2, 1, 4, 2}, {-1, 0, 1, 1}, 0, 0, 0, 255},   // clipped at the left edge
        {dst, {0, 0, 4, 2}, {4, 2, 8, 4}, 0, 5, 2, 253},    // clipped at the right and bottom
        {nullptr, {0, 0, 4, 2}, {2, 1, 6, 3}, 0, 2, 1, 249},   // into the screen
        {nullptr, {0, 0, 4, 2}, {2, 1, 6, 3}, 0, 5, 2, 255},
    };
    for (const Case &c : cases) {
        Drawport *to = c.to ? c.to : wg::screen_drawport();
        // Refills the target with 9 so that a pixel the copy leaves alone, like the keyed 253, can
        // be told from one written by an earlier case.
        if (c.to) std::memset(dst->bits, 9, dst->alloc_size);
        CHECK_EQ(wgcall::xcopy_bits(src, to, &c.s, &c.d, c.mode), 1);
        // A drawport holds indices bottom-up, hence height - 1 - y. The screen is read top-down
        // and holds colours, so the expected index goes through the palette first.
        if (c.to)
            CHECK_EQ(dst->bits[(dst->height - 1 - c.y) * dst->row_bytes + c.x], c.expect_index);
        else
            CHECK_EQ(wg::screen_pixels()[c.y * wg::screen_width() + c.x],
                     stock.colour[c.expect_index]);
    }

    // Copy loops: 2 rows of 3, the source read backwards, skips after each row.
    const uint8_t source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t out[10];
    std::memset(out, 0, sizeof out);
    using Plain = void(__cdecl *)(const uint8_t *, uint8_t *, int, int, int, int, int);
    using Key = void(__cdecl *)(const uint8_t *, uint8_t *, int, int, int, int, int, int);
    // Starting at value 3 and stepping by -1 reads 3, 2, 1 and ends one before the array's start;
    // the source skip of 6 then lands on value 6 for 6, 5, 4. The target skip of 2 leaves the two
    // zeros between the rows.
    wgcall::at<Plain>(wgmap::plain_copy)(source + 2, out, 3, 2, 6, 2, -1);
    const uint8_t mirrored[10] = {3, 2, 1, 0, 0, 6, 5, 4, 0, 0};
    CHECK(std::memcmp(out, mirrored, sizeof out) == 0);
    std::memset(out, 0, sizeof out);
    // Here 5 is the key and the source has no skip, so the second row goes on with 4, 5, 6. The 5
    // is not written but still takes up its place, which leaves a zero between 4 and 6.
    wgcall::at<Key>(wgmap::key_copy)(source, out, 5, 3, 2, 0, 1, 1);
    const uint8_t keyed[10] = {1, 2, 3, 0, 4, 0, 6, 0, 0, 0};
    CHECK(std::memcmp(out, keyed, sizeof out) == 0);

    wg::drawport_destroy(src);
    wg::drawport_destroy(dst);
    wg::screen_destroy();
}

// ------------------------------------------------------------------------------------------
// The PALETTE resource of the three builds.

TEST_CASE(palette_resource_of_each_build) {
    // file indexes game_paths, in the order of the command line. entry253 is tested separately
    // because it is the one colour in which a build may depart from the stock palette.
    struct Case { int file; uint32_t colours; uint32_t entry253; };
    const Case cases[] = {{0, 256, 0x00FF00FF}, {1, 255, 0x00FF00FF}, {2, 256, 0x00FE00FE}};
    wgpal::Palette stock = wgpal::stock_palette();
    for (const Case &c : cases) {
        // Opened as data, the file is mapped without running its code or loading its imports, and
        // it does not need its fixed base, which this program already occupies.
        HMODULE image = LoadLibraryExA(game_paths[c.file], nullptr, LOAD_LIBRARY_AS_DATAFILE);
        CHECK(image != nullptr);
        if (!image) continue;
        HRSRC info = FindResourceA(image, "PALETTE", "BMP");
        CHECK(info != nullptr);
        const uint8_t *bmp = info ? static_cast<const uint8_t *>(LockResource(LoadResource(image, info)))
                                  : nullptr;
        DWORD size = info ? SizeofResource(image, info) : 0;
        // 54 bytes are the 14-byte file header plus the 40-byte info header, which covers the
        // fields read below.
        CHECK(bmp && size >= 54 && bmp[0] == 'B' && bmp[1] == 'M');
        if (bmp && size >= 54) {
            // After the 14-byte file header, offset 14 is the info header's size and offset 46 its
            // count of colours used. A count of 0 stands for the full 256 of an 8-bit picture.
            uint32_t header = le32(bmp + 14), used = le32(bmp + 46);
            uint32_t colours = used ? used : 256;
            CHECK_EQ(le32(bmp + 2), uint32_t(size));   // the whole file
            CHECK_EQ(bmp[28], 8);
            CHECK_EQ(colours, c.colours);
            CHECK(14 + header + 4 * colours <= size);
            // The size test is repeated in the loop condition, so a table that runs past the
            // resource is reported above but not read. With a 40-byte header and 256 colours the
            // table ends at 14 + 40 + 1024 = 1078.
            for (uint32_t i = 0; i < colours && 14 + header + 4 * colours <= size; ++i) {
                const uint8_t *e = bmp + 14 + header + 4 * i;
                // Entries are stored blue, green, red, reserved; the reserved byte is left out of
                // the comparison.
                uint32_t rgb = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
                uint32_t want = i == 253 ? c.entry253 : stock.colour[i];
                if (rgb != want) std::printf("    build %d entry %u\n", c.file, unsigned(i));
                CHECK_EQ(rgb, want);
            }
        }
        // bmp points into the mapped image, so the module is released after the last read.
        FreeLibrary(image);
    }
}

// The build with a changed prologue: the same file but for the byte at 0x4F768C (the
// stage draw's "sub esp,0x78" becomes "sub esp,0x7C").
TEST_CASE(the_bad_prologue_build_differs_in_one_byte) {
    pe::File bad;
    CHECK(bad.load(game_paths[3]));
    CHECK_EQ(bad.bytes.size(), game_file.bytes.size());
    // The loop below indexes both files by the same position, so it needs equal lengths.
    if (bad.bytes.size() != game_file.bytes.size()) return;
    // where keeps the last position that differs, which is the sole one when differ is 1.
    size_t differ = 0, where = 0;
    for (size_t i = 0; i < bad.bytes.size(); ++i)
        if (bad.bytes[i] != game_file.bytes[i]) ++differ, where = i;
    CHECK_EQ(differ, size_t(1));
    const uint8_t *good = game_file.at_va(0x4F768C, 1), *changed = bad.at_va(0x4F768C, 1);
    CHECK(good && changed);
    if (!good || !changed) return;
    // Turns the pointer into a file offset, tying the one difference found to the virtual address
    // 0x4F768C. That is the sixth byte of the stage draw at 0x4F7687, the operand of its stack
    // reservation.
    CHECK_EQ(size_t(good - game_file.bytes.data()), where);
    CHECK_EQ(*good, 0x78);
    CHECK_EQ(*changed, 0x7C);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::printf("usage: game_map_test GAME.exe PAL255.exe NOMAGENTA.exe BADPROLOGUE.exe\n");
        return 2;
    }
    // The paths have to be in place before run_all, since the palette and prologue tests open
    // files through them.
    for (int i = 0; i < 4; ++i) game_paths[i] = argv[i + 1];
    // A failed load does not end the program: the message gives the reason, and the check of
    // game_file.error in the first test makes the run fail.
    if (!game_file.load(argv[1])) std::printf("cannot read %s: %s\n", argv[1], game_file.error.c_str());
    return harness::run_all();
}
