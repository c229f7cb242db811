// The camera in process, under Wine, against the stand-in game's code at its fixed
// addresses: the camera group's installation with every failure made to happen (through a
// changed game byte or the OS layer), the subject selection loop before and after its
// replacement, and camera calls of the game's world with babies that have palettes of their
// own, where the gate, the arguments, the allocations and the global memory calls fail.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "game/camera.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/world.h"
#include "harness.h"
#include "installed_game.h"
#include "os/os_layer.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "patching/camera_group.h"
#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"
#include "patching/native_detour_win32.h"
#include "patching/patch_state.h"
#include "patching/render_install.h"
#include "patching_game.h"
#include "photo/camera_hook.h"
#include "photo/photo_core.h"
#include "photo/photo_publish.h"
#include "photo/photo_state.h"
#include "present/present_state.h"
#include "render/render_state.h"
#include "render/working_surface.h"
#include "test_files.h"

namespace {

// Set once in setup and removed by main at the end; the trace and log paths below are read back by
// the tests as the record of what the module did.
std::string work;
std::string trace_file;
std::string log_file;

using game::addr;
using game::block_bitmap;
using game::block_entry;
using game::block_selection;
using game::block_sprite;
using game::camera_code;
using game::code;
using game::poke;

// fresh_world deletes the log, so in the photo tests this reads the status left by the camera
// calls made since then.
std::string log_status() { return status_line(read_file(log_file)); }

// The camera group undone: its detour removed and every block as the game had it.
void undo_camera_group() {
    // The removal takes the hook record as its input, so it has to run before the record and
    // orig_photo_draw are cleared. When the hook is not installed, this step is skipped and only
    // the code blocks and flags are put back.
    if (photo_draw_hook.installed) CHECK(wg15_remove_detour(&photo_draw_hook));
    photo_draw_hook = {};
    orig_photo_draw = nullptr;
    CHECK(game::restore_camera_code());
    patch_state.photo_installed = patch_state.photo_selection_hook = patch_state.photo_toy_hook = 0;
}

// The OS layer as the group's tests see it: one service refused for one address.
struct Refusal {
    // An address of 0 switches the refusal off, so a value-initialised Refusal lets every service
    // through. Each refusal looks at one address only, which lets one write of the group fail
    // while its other writes succeed.
    uint32_t flush_at;      // FlushInstructionCache of this address fails (0: none)
    int flush_times;        // how many times
    uint32_t protect_at;    // VirtualProtect of this address fails
    bool exec_alloc;        // trampoline allocations fail
    int protect_allowed;    // ... after this many changes of it succeeded
};
// The fakes have the signatures of Windows functions and take no context argument, so the active
// refusal and its two counters live here. run_group sets them before each run.
Refusal refusal;
int flushes_refused = 0;
int protects_allowed = 0;

BOOL WINAPI refusing_flush(HANDLE process, LPCVOID at, SIZE_T size) {
    // The counter moves only for the chosen address. With flush_times 1 the first flush there
    // fails and a second one succeeds, so a flush done after putting the old bytes back is let
    // through.
    if (refusal.flush_at != 0 && addr(at) == refusal.flush_at && flushes_refused < refusal.flush_times) {
        ++flushes_refused;
        return FALSE;
    }
    return FlushInstructionCache(process, at, size);
}

BOOL WINAPI refusing_protect(LPVOID at, SIZE_T size, DWORD protect, PDWORD previous) {
    // The short-circuit keeps the countdown for the chosen address alone. With protect_allowed 0
    // the first change is refused; with 1 the first passes (1 <= 0 is false, leaving 0) and the
    // second is refused.
    if (refusal.protect_at != 0 && addr(at) == refusal.protect_at && protects_allowed-- <= 0)
        return FALSE;
    return VirtualProtect(at, size, protect, previous);
}

LPVOID WINAPI refusing_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    // The protection value tells a trampoline allocation from the others, so only executable pages
    // are refused and ordinary buffers are still granted.
    if (refusal.exec_alloc && protect == PAGE_EXECUTE_READWRITE) return nullptr;
    return VirtualAlloc(at, size, type, protect);
}

// Runs the group over the game's code as it stands, with `r` refused.
std::string run_group(const Refusal &r) {
    // The refusal and counters are set before the fakes go in, and the fakes go in before startup
    // and the install, so a run starts with full counts whatever the previous case used up.
    refusal = r;
    flushes_refused = 0;
    protects_allowed = r.protect_allowed;
    os.flush_instruction_cache = refusing_flush;
    os.virtual_protect = refusing_protect;
    os.virtual_alloc = refusing_alloc;
    startup("", 1);
    install_camera_group();
    // The real services come back before the trace is read and before the caller undoes the group,
    // so that clean-up is not refused as well.
    os_reset();
    refusal = {};
    return read_file(trace_file);
}

#define SELECTION_FIXED "Native photo selection count fix installed\r\n"
#define SELECTION_KEPT "Native photo selection bytes differ; original retained\r\n"
#define SPRITE_WRAPPED "Camera sprite call wrapper installed\r\n"
#define SPRITE_KEPT "Camera sprite call differs; toy photo capture unavailable\r\n"
#define PHOTO_HOOKS "Native photo hooks installed (direct RGB camera return)\r\n"
#define NO_PHOTO_HOOKS "Native photo hooks unavailable\r\n"
// Adjacent literals join into one string, so the comparison also fixes the order of the reports:
// selection loop, sprite call, then the hooks as a whole.
const char group_installed[] = SELECTION_FIXED SPRITE_WRAPPED PHOTO_HOOKS;

TEST_CASE(the_camera_group_installs_the_detour_the_dib_call_and_both_byte_patches) {
    undo_camera_group();
    // Confirms that the undo really gave the game's bytes back; otherwise the install below could
    // seem to work on a block that was still patched.
    CHECK(std::memcmp(code(photo_selection_site), photo_selection_original.data(),
                      photo_selection_size) == 0);
    CHECK(std::memcmp(code(camera_sprite_site), camera_sprite_original.data(), camera_sprite_size) == 0);
    CHECK_STR(run_group({}), group_installed);
    CHECK_EQ(patch_state.photo_installed, 1u);
    CHECK_EQ(patch_state.photo_selection_hook, 1u);
    CHECK_EQ(patch_state.photo_toy_hook, 1u);
    CHECK(jump_matches(code(photo_draw_entry), photo_draw_entry, addr(reinterpret_cast<const void *>(&photo_draw))));
    // The replacement reaches the game's own routine through this pointer, so it must be the
    // trampoline and not the entry, which now jumps back to photo_draw.
    CHECK(reinterpret_cast<uint8_t *>(orig_photo_draw) == photo_draw_hook.trampoline);
    // Opcode and destination are checked apart: a call to the wrong place and a right distance
    // behind another opcode would both be wrong.
    CHECK_EQ(int(code(0x4F67D6)[0]), int(op_call));
    CHECK_EQ(branch_destination(code(0x4F67D6), 0x4F67D6), addr(reinterpret_cast<const void *>(&photo_make)));
    CHECK_EQ(int(code(camera_sprite_site)[0]), int(op_call));
    CHECK_EQ(branch_destination(code(camera_sprite_site), camera_sprite_site),
             addr(reinterpret_cast<const void *>(&photo_sprite)));
    // The site is six bytes and a near call takes five, so the sixth must be a one-byte nop; a
    // leftover byte there would be executed as the start of the next instruction.
    CHECK_EQ(int(code(camera_sprite_site)[5]), int(op_nop));
    CHECK(std::memcmp(code(photo_selection_site), photo_selection_fixed.data(), photo_selection_size) == 0);
    // The ten changed bytes, and nothing else.
    int changed = 0;
    for (uint32_t i = 0; i < photo_selection_size; ++i)
        changed += photo_selection_fixed[i] != photo_selection_original[i];
    CHECK_EQ(changed, 10);
}

struct GroupCase {
    const char *what;
    // Null when the case needs no change to the code. A plain function pointer accepts only
    // lambdas without captures, which is why what they use has static or namespace storage.
    void (*change)();            // a change to the game's code before the group runs
    Refusal refusal;
    const char *trace;
    uint32_t installed, selection, toy;
    // Indices into camera_code, compared with a copy taken after `change` ran, so a foreign byte
    // put there by the case has to survive too.
    std::vector<int> unchanged;  // blocks that must hold their bytes from before the group
};

const uint8_t foreign_call[5] = {0xE8, 0x00, 0x10, 0x00, 0x00};
const uint8_t other_prologue[6] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x18};

TEST_CASE(every_failure_of_the_camera_group_leaves_its_bytes_as_they_were) {
    // Static because the lambda that writes it cannot capture and still convert to the function
    // pointer in GroupCase.
    static uint8_t changed_sprite[6];
    std::memcpy(changed_sprite, camera_sprite_original.data(), 6);
    changed_sprite[2] = 0x88;
    // In the first five cases the entry detour or the DIB call fails, and then nothing at all may
    // stay patched, the two byte patches included. In the rest one byte patch fails alone: its
    // block is kept, its flag stays 0 and the other parts still install. In the refusals, {site,
    // 1, site, false, 1} means one failed flush at the site, one granted protection change there,
    // and every later one refused.
    const GroupCase cases[] = {
        {"DIB call redirected by another module", [] { poke(photo_make_site, foreign_call, 5); }, {},
         NO_PHOTO_HOOKS, 0, 0, 0, {block_entry, block_sprite, block_bitmap, block_selection}},
        {"camera prologue differs", [] { poke(photo_draw_entry, other_prologue, 6); }, {},
         NO_PHOTO_HOOKS, 0, 0, 0, {block_entry, block_sprite, block_bitmap, block_selection}},
        {"trampoline refused", nullptr, {0, 0, 0, true}, NO_PHOTO_HOOKS, 0, 0, 0,
         {block_entry, block_sprite, block_bitmap, block_selection}},
        {"DIB call write not flushed", nullptr, {0x4F67D6, 1, 0, false}, NO_PHOTO_HOOKS, 0, 0, 0,
         {block_entry, block_sprite, block_bitmap, block_selection}},
        {"DIB call not writable", nullptr, {0, 0, 0x4F67D6, false}, NO_PHOTO_HOOKS, 0, 0, 0,
         {block_entry, block_sprite, block_bitmap, block_selection}},
        {"selection bytes differ",
         [] {
             // Adding one gives a different byte for any value, since 255 wraps to 0. One changed
             // byte inside the block is enough for the whole patch to be declined.
             const uint8_t b = uint8_t(photo_selection_original[40] + 1);
             poke(photo_selection_site + 40, &b, 1);
         },
         {}, SELECTION_KEPT SPRITE_WRAPPED PHOTO_HOOKS, 1, 0, 1, {block_selection}},
        {"selection not flushed", nullptr, {photo_selection_site, 1, 0, false},
         SELECTION_KEPT SPRITE_WRAPPED PHOTO_HOOKS, 1, 0, 1, {block_selection}},
        {"selection not writable", nullptr, {0, 0, photo_selection_site, false},
         SELECTION_KEPT SPRITE_WRAPPED PHOTO_HOOKS, 1, 0, 1, {block_selection}},
        // The flush fails and no later protection change is granted: the original bytes
        // must go back while the block is still writable.
        {"selection not flushed, then not writable", nullptr,
         {photo_selection_site, 1, photo_selection_site, false, 1},
         SELECTION_KEPT SPRITE_WRAPPED PHOTO_HOOKS, 1, 0, 1, {block_selection}},
        {"sprite call differs", [] { poke(camera_sprite_site, changed_sprite, 6); }, {},
         SELECTION_FIXED SPRITE_KEPT PHOTO_HOOKS, 1, 1, 0, {block_sprite}},
        {"sprite call not flushed", nullptr, {camera_sprite_site, 1, 0, false},
         SELECTION_FIXED SPRITE_KEPT PHOTO_HOOKS, 1, 1, 0, {block_sprite}},
        {"sprite call not writable", nullptr, {0, 0, camera_sprite_site, false},
         SELECTION_FIXED SPRITE_KEPT PHOTO_HOOKS, 1, 1, 0, {block_sprite}},
        {"sprite call not flushed, then not writable", nullptr,
         {camera_sprite_site, 1, camera_sprite_site, false, 1},
         SELECTION_FIXED SPRITE_KEPT PHOTO_HOOKS, 1, 1, 0, {block_sprite}},
    };
    for (const GroupCase &c : cases) {
        const int failures = harness::current_failures;
        // Each case leaves its own mix of patches behind, so the group is undone first; only then
        // does the change meet the game's original bytes.
        undo_camera_group();
        if (c.change) c.change();
        // Copied after the change and before the group runs. For a redirected call the expected
        // bytes are therefore the other module's, not the game's.
        std::vector<uint8_t> before[4];
        for (int b = 0; b < 4; ++b)
            before[b].assign(code(camera_code[b].address),
                             code(camera_code[b].address) + camera_code[b].length);
        CHECK_STR(run_group(c.refusal), c.trace);
        CHECK_EQ(patch_state.photo_installed, c.installed);
        CHECK_EQ(patch_state.photo_selection_hook, c.selection);
        CHECK_EQ(patch_state.photo_toy_hook, c.toy);
        // The hook record and the published flag must agree, or a later undo would skip a detour
        // that is still in place.
        CHECK_EQ(uint32_t(photo_draw_hook.installed), c.installed);
        for (int b : c.unchanged)
            CHECK(std::memcmp(code(camera_code[b].address), before[b].data(), camera_code[b].length) == 0);
        // The checks do not know which row they belong to; comparing the failure count prints the
        // row's name only when it added a failure.
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.what);
    }
    // The last case leaves the group partly installed. Later tests take photos through these
    // hooks, so a complete installation is left behind for them.
    undo_camera_group();
    CHECK_STR(run_group({}), group_installed);
}

// ---------------------------------------------------------------------------------------
// The subject selection loop, run through Camera::SelectNext with its frame filled from a
// camera object: subjects are the numbers 11, 12, ...; candidates index them.

struct SelectCase {
    const char *what;
    // Indices into the subject table, not subjects: candidate 2 stands for subject 13.
    std::vector<int32_t> candidates;
    int32_t subjects;        // subject count
    uint32_t current;
    uint32_t original;       // the subject the game's loop leaves
    uint32_t fixed;          // the subject the corrected loop leaves
};

// Puts the current subject in the game object, calls the game's routine at its fixed address and
// reads the same field back, so the result is whatever the loop left there. The code at
// photo_selection_site decides which version of the loop runs.
uint32_t select_once(const SelectCase &c) {
    static uint32_t table[8] = {11, 12, 13, 14, 15, 16, 17, 18};
    // Value-initialised, so the slots behind a short candidate list hold 0 and index the first
    // subject, 11. That makes a loop that reads too many slots give a predictable answer instead
    // of a random one.
    Camera camera{};
    camera.candidate_count = int32_t(c.candidates.size());
    for (size_t i = 0; i < c.candidates.size(); ++i) camera.candidates[i] = c.candidates[i];
    camera.subjects = table;
    camera.subject_count = c.subjects;
    wg::game_object()->current_subject = c.current;
    wgcall::at<wgcall::SelectNextFn>(wgmap::select_next)(&camera);
    return wg::game_object()->current_subject;
}

TEST_CASE(the_corrected_selection_loop_counts_candidates_and_keeps_the_subject_without_one) {
    // With candidates {1, 3} the subjects on offer are 12 and 14. From 14 the corrected loop wraps
    // to 12, while the original, going by the four subjects, leaves 11, which is not a candidate.
    // The first three rows have equal counts and must give the same result in both versions.
    const SelectCase cases[] = {
        {"counts agree: the next candidate", {0, 2, 3}, 3, 13, 14, 14},
        {"counts agree: wraps to the first", {0, 2, 3}, 3, 14, 11, 11},
        {"counts agree: subject not a candidate", {1, 2}, 2, 16, 12, 12},
        {"fewer candidates than subjects", {2}, 4, 11, 11, 13},
        {"two candidates, four subjects", {1, 3}, 4, 14, 11, 12},
        {"no candidate, subject kept", {}, 3, 13, 11, 13},
        {"no candidate and no subject", {}, 0, 15, 11, 15},
    };
    // The block is saved as it stands and put back at the end, so this test does not depend on
    // whether the patch was installed and does not change it for the tests that follow.
    const std::vector<uint8_t> installed(code(photo_selection_site),
                                         code(photo_selection_site) + photo_selection_size);
    for (const SelectCase &c : cases) {
        const int failures = harness::current_failures;
        poke(photo_selection_site, photo_selection_original.data(), photo_selection_size);
        CHECK_EQ(select_once(c), c.original);
        poke(photo_selection_site, photo_selection_fixed.data(), photo_selection_size);
        CHECK_EQ(select_once(c), c.fixed);
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.what);
    }
    poke(photo_selection_site, installed.data(), photo_selection_size);
}

// ---------------------------------------------------------------------------------------
// Camera calls of the game's world: Bella (palette 1) and Daisy (no palette) on a stage.

constexpr int stage_w = 160, stage_h = 120;
const WgRect whole = {0, 0, stage_w, stage_h};
// 64 wide (74 - 10) and 96 high (106 - 10), the size the photo tests expect. Bella is placed at
// its left top corner, so photo coordinates are also her own.
const WgRect bella_box = {10, 10, 74, 106};

// The multiplication binds before the exclusive or. Index 217 gives 0xDAB48B, then 0x80B48B, which
// fits the three bytes of a photo pixel and can be compared with one directly.
uint32_t custom_colour(uint32_t index) { return 0x010203u * index ^ 0x5A0000u; }

// A fresh world and module state, two frames drawn: Bella's pixels own the stage surface.
void fresh_world() {
    wg::camera_reset();
    wg::world_reset();
    reset();   // the drawports are gone; so is whatever the surfaces described
    render_state.spare_port = 0;
    identity_state = {};
    // The name ties Bella to palette 1, whose entries are filled below. Daisy gets no registry
    // entry, so her pixels have no palette of their own.
    add_registry("Bella", 1);
    palette_state.palette_count = 1;
    for (uint32_t c = 0; c < 256; ++c) palette_state.palettes[1][c] = custom_colour(c);
    photo_state = {};
    present_state = {};
    // Fakes left by an earlier test would otherwise also act on the stage, babies and frames made
    // below. For the same reason a test must inject its own after calling fresh_world.
    os_reset();
    CHECK(wg::world_stage(stage_w, stage_h, 147));
    CHECK(wg::world_add_baby("bella", "Bella", bella_box.left, bella_box.top) != nullptr);
    CHECK(wg::world_add_baby("daisy", "Daisy", 90, 20) != nullptr);
    std::string error;
    CHECK(wg::world_frames(2, error));
    // Without claimed pixels a photo would have nothing to recolour, and the later colour checks
    // would fail for a reason unrelated to the camera.
    CHECK(render_state.claimed > 0);
    // Removed after the frames are drawn, so the status a test reads comes from its own camera
    // calls and not from the setup.
    DeleteFileA(log_file.c_str());
}

struct PhotoInfo {
    int bits = 0, width = 0, height = 0;
    SIZE_T size = 0;
    uint32_t pixel = 0;   // the colour of photo pixel (32, 18) of a photo at Bella's box
};

// Reads size, depth and one pixel from a packed DIB. A null handle or a failed lock gives all
// zeros, which no expected photo matches.
PhotoInfo info_of(HGLOBAL photo) {
    PhotoInfo info;
    // Calls Windows directly and not through the os table, so a lock refused to the module by a
    // fake does not blind the test that inspects the result.
    const uint8_t *dib = photo ? static_cast<const uint8_t *>(GlobalLock(photo)) : nullptr;
    if (!dib) return info;
    BITMAPINFOHEADER head;
    std::memcpy(&head, dib, sizeof head);
    info.bits = head.biBitCount;
    info.width = head.biWidth;
    info.height = head.biHeight;
    info.size = GlobalSize(photo);
    // Keeps the sample inside the image; a smaller photo leaves the pixel at 0.
    if (info.width > 32 && info.height > 18) {
        const int x = 32, y = 18;
        if (info.bits == 24) {
            // Rows are stored bottom-up after the 40-byte header. For a 64 by 96 photo, row 18 is
            // stored row 96 - 1 - 18 = 77, so the pixel starts at 40 + 77 * 192 + 96 = 14920.
            const uint8_t *p = dib + 40 + size_t(info.height - 1 - y) * photo_row24(uint32_t(info.width)) + 3 * x;
            info.pixel = p[0] | p[1] << 8 | p[2] << 16;
        } else if (info.bits == 8) {
            // An 8-bit DIB has 256 four-byte colours between header and pixels, hence 40 + 1024 =
            // 1064. The byte found is an index and is looked up in that table, whose blue, green,
            // red order matches the 24-bit branch, so both depths give comparable values.
            const uint8_t t = dib[1064 + size_t(info.height - 1 - y) * photo_row8(uint32_t(info.width)) + x];
            info.pixel = (dib[40 + 4 * t] | dib[41 + 4 * t] << 8 | dib[42 + 4 * t] << 16);
        }
    }
    GlobalUnlock(photo);
    return info;
}

// The skin index at Bella's (32, 18): her pixel in a photo of her box.
constexpr uint32_t skin = 217;

// Takes the photo through the game's camera and inspects the handle the world keeps as its last
// photo, so what is checked is what the game was given back.
PhotoInfo photo_of_bella() {
    std::string error;
    CHECK(wg::camera_photo(false, bella_box, error));
    return info_of(wg::camera_last_photo());
}

TEST_CASE(a_camera_call_returns_the_24_bit_photo_in_the_owners_colours) {
    fresh_world();
    const PhotoInfo info = photo_of_bella();
    CHECK_EQ(info.bits, 24);
    CHECK_EQ(info.width, 64);
    CHECK_EQ(info.height, 96);
    // 64 pixels of three bytes are 192, already a multiple of four, so rows have no padding. A
    // 24-bit DIB has no colour table, so the pixels follow the header at once.
    CHECK_EQ(info.size, SIZE_T(40 + 192 * 96));
    CHECK_EQ(info.pixel, custom_colour(skin));
    CHECK_EQ(photo_state.photo_calls, 1u);
    CHECK_EQ(photo_state.photo_make_calls, 1u);
    CHECK_EQ(photo_state.photo_captures, 1u);
    CHECK_EQ(photo_state.photo_published, 1u);
    // The gate and both work buffers must be given back at the end of the call; a gate left taken
    // would turn the next camera call away.
    CHECK_EQ(photo_state.photo_gate, 0);
    CHECK(photo_state.photo_original == nullptr && photo_state.photo_rgb == nullptr);
    CHECK_STR(log_status(), "Native camera returned custom 24-bit RGB");
}

// Everything the camera call takes over is given back exactly, planes untouched.
TEST_CASE(the_render_state_is_exactly_as_before_after_a_camera_call) {
    fresh_world();
    // Bella drawn into a second drawport as well: the stage's surface goes to the spare.
    Drawport *second = wg::drawport_create(stage_w, stage_h, 147);
    wgcall::stage_draw(wg::world_stage_object(), wg::actor_sprite(wg::world_actor("bella")),
                       second, 1);
    // Confirms the setup: with the stage surface in the spare slot, both the current and the spare
    // surface are in use when the photo is taken, so a loss in either one shows.
    CHECK_EQ(render_state.spare_port, addr(wg::world_stage_port()));
    CHECK_EQ(render_state.stage_port, addr(second));
    render_state.relay_port = 0x1234;   // as a relay copy would have left it
    render_state.relay_claimed = 77;
    // This copies the pointers but not the planes behind them, so the contents are copied
    // separately below. Equal pointers alone would not reveal planes that were overwritten.
    const RenderState before = render_state;
    const std::vector<uint8_t> spare_owner(render_state.spare_owner,
                                           render_state.spare_owner + size_t(stage_w) * stage_h);
    const size_t pixels = size_t(render_state.layout.width) * size_t(render_state.layout.height);
    const std::vector<uint8_t> owner(render_state.owner, render_state.owner + pixels);
    const std::vector<uint8_t> indices(render_state.indices, render_state.indices + pixels);
    const std::vector<ColumnSpan> columns(render_state.columns, render_state.columns + render_state.layout.height);
    CHECK_EQ(photo_of_bella().bits, 24);
    const RenderState &after = render_state;
    CHECK(after.indices == before.indices && after.owner == before.owner &&
          after.columns == before.columns);
    CHECK(std::memcmp(&after.layout, &before.layout, sizeof before.layout) == 0);
    CHECK_EQ(after.stage_port, before.stage_port);
    CHECK_EQ(after.claimed, before.claimed);
    CHECK_EQ(after.actor_rows.first, before.actor_rows.first);
    CHECK_EQ(after.actor_rows.last, before.actor_rows.last);
    CHECK_EQ(after.draw_port, before.draw_port);
    CHECK_EQ(after.relay_port, 0x1234u);
    CHECK_EQ(after.relay_claimed, 77u);
    CHECK_EQ(after.scope_sprite, before.scope_sprite);
    CHECK_EQ(after.scope_baby, before.scope_baby);
    CHECK_EQ(uint32_t(after.scope_id), uint32_t(before.scope_id));
    CHECK_EQ(after.nested_seen, before.nested_seen);
    CHECK_EQ(after.direct_seen, before.direct_seen);
    // These two are compared with 0 and not with the earlier value: no draw and no photo may still
    // be marked as running once the call has returned.
    CHECK_EQ(after.in_draw, 0);
    CHECK_EQ(after.photo_in_progress, 0);
    CHECK_EQ(after.spare_port, before.spare_port);
    CHECK_EQ(after.spare_claimed, before.spare_claimed);
    CHECK(std::memcmp(&after.spare_layout, &before.spare_layout, sizeof before.spare_layout) == 0);
    CHECK(after.spare_indices == before.spare_indices && after.spare_owner == before.spare_owner);
    CHECK(std::memcmp(render_state.spare_owner, spare_owner.data(), spare_owner.size()) == 0);
    CHECK_EQ(render_state.surface_preserved, before.surface_preserved);
    CHECK(std::memcmp(render_state.owner, owner.data(), pixels) == 0);
    CHECK(std::memcmp(render_state.indices, indices.data(), pixels) == 0);
    CHECK(std::memcmp(render_state.columns, columns.data(), columns.size() * sizeof(ColumnSpan)) == 0);
    CHECK_EQ(present_state.pending.src_port, 0u);
    render_state.relay_port = 0;
    render_state.relay_claimed = 0;
    // The render state still names the second drawport as its stage port, as checked above, so it
    // is reset before that drawport is destroyed.
    reset();
    wg::drawport_destroy(second);
}

// OS layer fakes for the photo path: each refuses one thing and records what was freed.
struct PhotoFaults {
    bool planes;             // the 0x10E0000-byte private planes
    uint32_t buffer_size;    // page allocations of this size (the module's copy of the DIB)
    bool global_alloc;
    // Told apart by the handles recorded in `allocated`, so the game's own DIB can still be locked
    // while the new block cannot.
    bool lock_new;           // GlobalLock of the block the module allocated
    bool lock_any;           // every GlobalLock
    int free_fails;          // the first n GlobalFree calls fail
};
PhotoFaults faults;
std::vector<HGLOBAL> allocated, freed;
int camera_allocs = 0;

LPVOID WINAPI photo_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if (size == camera_planes_size && render_state.in_draw == 0) ++camera_allocs;
    // The size is what identifies an allocation here. A buffer_size of 0 switches that refusal
    // off, so ordinary page allocations go through.
    if ((faults.planes && size == camera_planes_size) ||
        (faults.buffer_size != 0 && size == faults.buffer_size))
        return nullptr;
    return VirtualAlloc(at, size, type, protect);
}
HGLOBAL WINAPI photo_global_alloc(UINT flags, SIZE_T size) {
    // A refused request returns before it is recorded, so `allocated` lists only what was really
    // asked of Windows.
    if (faults.global_alloc) return nullptr;
    HGLOBAL h = GlobalAlloc(flags, size);
    allocated.push_back(h);
    return h;
}
LPVOID WINAPI photo_global_lock(HGLOBAL h) {
    if (faults.lock_any) return nullptr;
    for (HGLOBAL a : allocated)
        if (faults.lock_new && a == h) return nullptr;
    return GlobalLock(h);
}
HGLOBAL WINAPI photo_global_free(HGLOBAL h) {
    // Recorded before the refusal, so a failed attempt to free is in the list too; the test relies
    // on this to see the order of both attempts.
    freed.push_back(h);
    if (faults.free_fails > 0) {
        --faults.free_fails;
        // GlobalFree reports failure by returning the handle itself and success by returning null,
        // so this is what a real failure looks like to the module.
        return h;
    }
    return GlobalFree(h);
}

void inject(const PhotoFaults &f) {
    faults = f;
    allocated.clear();
    freed.clear();
    camera_allocs = 0;
    os.virtual_alloc = photo_alloc;
    os.global_alloc = photo_global_alloc;
    os.global_lock = photo_global_lock;
    os.global_free = photo_global_free;
}

struct FaultCase {
    const char *what;
    PhotoFaults faults;
    const char *status;
    // A member pointer lets each row name the counter for its own failure; the loop reads it from
    // photo_state.
    uint32_t PhotoState::*counter;   // must be 1
};

TEST_CASE(every_failure_on_the_photo_path_returns_the_games_own_dib) {
    // 1064 + 64 * 96 = 7208 is the size of the game's 8-bit DIB for Bella's box: header and
    // colours, then one byte per pixel with no row padding. Only a page allocation of exactly that
    // size is refused in the second row.
    const FaultCase cases[] = {
        {"private planes refused", {true, 0, false, false, false, 0}, "Camera ownership allocation failed",
         &PhotoState::photo_copy_reject},
        {"copy of the DIB refused", {false, 1064 + 64 * 96, false, false, false, 0},
         "Native camera returned original image", &PhotoState::photo_copy_reject},
        {"game's DIB cannot be locked", {false, 0, false, false, true, 0},
         "Native camera returned original image", &PhotoState::photo_header_reject},
        {"new block refused", {false, 0, true, false, false, 0}, "Native camera returned original image",
         &PhotoState::photo_publish_alloc_fail},
        {"new block cannot be locked", {false, 0, false, true, false, 0},
         "Native camera returned original image", &PhotoState::photo_publish_alloc_fail},
        {"game's block cannot be freed", {false, 0, false, false, false, 1},
         "Native camera returned original image", &PhotoState::photo_publish_free_fail},
    };
    for (const FaultCase &c : cases) {
        const int failures = harness::current_failures;
        fresh_world();
        // After fresh_world, which resets the os table; the other way round, the fakes would be
        // gone before the photo is taken.
        inject(c.faults);
        const PhotoInfo info = photo_of_bella();
        // Copied at once, so later calls cannot add to what the camera call itself allocated and
        // freed.
        const std::vector<HGLOBAL> made = allocated, gone = freed;
        os_reset();
        HGLOBAL returned = wg::camera_last_photo();
        CHECK_EQ(info.bits, 8);
        // The 8-bit photo carries the game's live colours, not Bella's palette, which shows that
        // the original image came back unaltered.
        CHECK_EQ(info.pixel, wg::live_colour(skin));
        CHECK_EQ(photo_state.*c.counter, 1u);
        CHECK_EQ(photo_state.photo_published, 0u);
        CHECK_EQ(photo_state.photo_gate, 0);
        CHECK_STR(log_status(), c.status);
        // The game's block is never freed while it is returned; a new block never outlives
        // the call.
        for (HGLOBAL h : made) CHECK(h != returned && GlobalSize(h) == 0);
        // With one free refused, the module first tries to free the game's block, keeps and
        // returns it when that fails, and then frees the new block it had made. Two attempts in
        // that order are expected; in the other cases the returned block must not be in the list
        // at all.
        if (c.faults.free_fails) {
            CHECK_EQ(gone.size(), size_t(2));
            if (gone.size() == 2) {
                CHECK(gone[0] == returned);
                CHECK(made.size() == 1 && gone[1] == made[0]);
            }
        } else {
            for (HGLOBAL h : gone) CHECK(h != returned);
        }
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.what);
    }
}

// A camera call for which the gate is already taken goes to the game untouched, and the
// gate stays with its holder.
TEST_CASE(a_camera_call_while_the_gate_is_taken_counts_lock_busy) {
    fresh_world();
    // Stands in for another holder of the gate. The call is still counted in photo_calls, but its
    // DIB call is not counted as the camera's, and the gate must still be 1 afterwards because
    // this call did not take it.
    photo_state.photo_gate = 1;
    const PhotoInfo info = photo_of_bella();
    CHECK_EQ(info.bits, 8);
    CHECK_EQ(photo_state.photo_lock_busy, 1u);
    CHECK_EQ(photo_state.photo_calls, 1u);
    CHECK_EQ(photo_state.photo_gate, 1);
    CHECK_EQ(photo_state.photo_make_calls, 0u);
    photo_state.photo_gate = 0;
    // With the gate free again the next call gives the custom photo, so the busy call left nothing
    // behind that blocks later ones.
    CHECK_EQ(photo_of_bella().bits, 24);
}

// Unreadable arguments: no background flag, a camera without a drawport.
TEST_CASE(unreadable_camera_arguments_are_rejected) {
    fresh_world();
    Camera empty{};
    const WgRect rect = bella_box;
    const uint8_t flag = 0;
    using CameraDrawFn = HGLOBAL(__thiscall *)(Camera *, uint32_t, const WgRect *, const uint8_t *);
    // The address is the game's camera entry, where the detour sits, so the bad arguments pass
    // through the hook just as a call from the game would.
    const CameraDrawFn draw_camera = wgcall::at<CameraDrawFn>(wgmap::camera_draw);
    CHECK(draw_camera(&empty, 0, &rect, nullptr) == nullptr);
    CHECK(draw_camera(&empty, 0, &rect, &flag) == nullptr);   // its drawport is 0
    CHECK_EQ(photo_state.photo_rejects, 2u);
    CHECK_EQ(photo_state.photo_calls, 2u);
    CHECK_EQ(photo_state.photo_gate, 0);
    CHECK_STR(log_status(), "Camera arguments rejected; original photo retained");
}

DWORD WINAPI photo_on_other_thread(LPVOID) {
    std::string error;
    // The outcome travels back as the exit code, so the checks themselves stay on the test's own
    // thread.
    return wg::camera_photo(false, bella_box, error) ? 1 : 0;
}

TEST_CASE(a_camera_call_on_another_thread_goes_straight_to_the_game) {
    fresh_world();
    HANDLE thread = CreateThread(nullptr, 0, photo_on_other_thread, nullptr, 0, nullptr);
    CHECK(thread != nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD ok = 0;
    GetExitCodeThread(thread, &ok);
    CloseHandle(thread);
    CHECK_EQ(ok, 1u);
    CHECK_EQ(info_of(wg::camera_last_photo()).bits, 8);
    // Unlike the call that finds the gate taken, one from another thread is not even counted: it
    // is passed on before any photo state changes.
    CHECK_EQ(photo_state.photo_calls, 0u);
    CHECK_EQ(photo_state.photo_make_calls, 0u);
}

// Keeps the order of the releases, which the test below compares with the two buffers of the first
// composition.
std::vector<const void *> released;
BOOL WINAPI recording_free(LPVOID at, SIZE_T size, DWORD type) {
    released.push_back(at);
    return VirtualFree(at, size, type);
}

// A second DIB made in the same camera call replaces the first composition: the first one's
// buffers are released, and only the DIB the game returns can be published.
TEST_CASE(a_second_dib_in_one_camera_call_releases_the_first_composition) {
    fresh_world();
    render_state.photo_in_progress = 1;   // as inside the camera routine
    Drawport *port = reinterpret_cast<Drawport *>(uintptr_t(render_state.stage_port));
    HGLOBAL first = reinterpret_cast<HGLOBAL>(uintptr_t(photo_make(addr(port), addr(&bella_box))));
    // Saved now because the second call replaces both pointers, after which the first pair could
    // no longer be recognised in the list.
    const void *first_buffers[2] = {photo_state.photo_original, photo_state.photo_rgb};
    CHECK(photo_state.photo_handle == addr(first));
    released.clear();
    // Installed after the first DIB is made, so the list starts with what the second call
    // releases.
    os.virtual_free = recording_free;
    HGLOBAL second = reinterpret_cast<HGLOBAL>(uintptr_t(photo_make(addr(port), addr(&bella_box))));
    os_reset();
    render_state.photo_in_progress = 0;
    CHECK(photo_state.photo_handle == addr(second));
    // At least two, since the second call may release other pages as well; the first two must be
    // the old pair, the copied original before the RGB buffer.
    CHECK(released.size() >= 2 && released[0] == first_buffers[0] && released[1] == first_buffers[1]);
    // A handle other than the one composed from comes back unchanged and is counted, and the
    // waiting composition stays usable, as the publish of the second DIB shows.
    CHECK_EQ(photo_publish(addr(first)), addr(first));   // not the DIB composed from
    CHECK_EQ(photo_state.photo_publish_mismatch, 1u);
    const uint32_t published = photo_publish(addr(second));
    CHECK(published != addr(second) && published != 0);
    CHECK_EQ(info_of(reinterpret_cast<HGLOBAL>(uintptr_t(published))).bits, 24);
    photo_clear();
    // The first DIB was never published, so it still belongs to the test. The second is not freed
    // here because publishing replaced it with the new block.
    GlobalFree(first);
    GlobalFree(reinterpret_cast<HGLOBAL>(uintptr_t(published)));
}

// The DIB call on a drawport other than the camera surface's is a miss; outside a camera
// call nothing is counted.
TEST_CASE(the_dib_call_counts_only_inside_a_camera_call) {
    fresh_world();
    Drawport *stage = wg::world_stage_port();
    HGLOBAL outside = reinterpret_cast<HGLOBAL>(uintptr_t(photo_make(addr(stage), addr(&bella_box))));
    CHECK(outside != nullptr);
    CHECK_EQ(photo_state.photo_make_calls, 0u);
    render_state.photo_in_progress = 1;
    // A drawport that the render state does not know. The game's DIB must still be made and
    // returned, but no composition may be tied to it, so photo_handle stays 0.
    Drawport *other = wg::drawport_create(32, 32, 5);
    HGLOBAL missed = reinterpret_cast<HGLOBAL>(uintptr_t(photo_make(addr(other), addr(&bella_box))));
    render_state.photo_in_progress = 0;
    CHECK_EQ(photo_state.photo_make_calls, 1u);
    CHECK_EQ(photo_state.photo_make_misses, 1u);
    CHECK_EQ(photo_state.photo_handle, 0u);
    CHECK(missed != nullptr);
    // These DIBs came straight from the DIB call and were not handed to the world, so the test
    // frees them itself.
    GlobalFree(outside);
    GlobalFree(missed);
    wg::drawport_destroy(other);
}

int setup() {
    work = start_game_in_folder("cw_photo_", 320, 240);
    if (work.empty()) return 0;
    // Read only after the start has succeeded, because the log path belongs to the state of the
    // started game.
    log_file = entry_state.logpath;
    trace_file = work + "\\trace.txt";
    // Must come before install_module: the bytes kept here are what restore_camera_code writes
    // back, and after the install they would already hold the patches.
    game::keep_camera_code();
    return install_module(work);
}

}  // namespace

int main() {
    // Without the game and the installed module the fixed addresses hold nothing to test, so no
    // test is run and the exit code reports the failure.
    if (!setup()) return 1;
    const int result = harness::run_all();
    // Camera first and then world, the same order fresh_world uses; the folder goes last, once the
    // tests no longer read the log and trace inside it.
    wg::camera_reset();
    wg::world_reset();
    remove_tree(work);
    return result;
}
