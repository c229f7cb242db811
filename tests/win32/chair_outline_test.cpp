// The high-chair and outline groups in process, under Wine, against the stand-in game's code
// at its fixed addresses: the installation detours the filmstrip routine and both copy loops
// all or none and rewrites the four outline call sites all or none; the copy hooks record
// what a tracked copy wrote (plain, keyed, mirrored, refused, outside its drawport) or take
// owners away on the stage; the caller test knows "High Chair.toy" by its file name; nested
// filmstrip calls each see their own drawport; the report keeps sixteen call sites; the
// planes are made on first need through the OS layer; the outline reads and records; and a
// seated, clothed, outlined baby walking about keeps the column spans true.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "chair/chair_core.h"
#include "chair/chair_hooks.h"
#include "chair/chair_passes.h"
#include "chair/chair_state.h"
#include "clothing/clothing_state.h"
#include "entry/entry_state.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/game_map.h"
#include "game/garments.h"
#include "game/toys.h"
#include "game/world.h"
#include "harness.h"
#include "installed_game.h"
#include "os/os_layer.h"
#include "outline/outline_core.h"
#include "outline/outline_hooks.h"
#include "outline/outline_state.h"
#include "patching_game.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "patching/chair_detours.h"
#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"
#include "patching/native_detour_win32.h"
#include "patching/outline_sites.h"
#include "patching/patch_state.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"
#include "test_files.h"

namespace {

std::string work, trace_file;
const char high_chair[] = CW_HIGH_CHAIR;   // the built HighChair.toy

using game::addr;
using game::call_destination;
using game::code;

// ---------------------------------------------------------------------------------------
// The high-chair detours

struct ChairEntry {
    uint32_t entry;
    const uint8_t *prologue;
    uint32_t length;
    uint32_t handler;
};
const ChairEntry chair_entries[3] = {
    {key_copy_entry, chair_sig, sizeof chair_sig, addr(reinterpret_cast<const void *>(&chair_key))},
    {plain_copy_entry, chair_sig, sizeof chair_sig, addr(reinterpret_cast<const void *>(&chair_plain))},
    {film_entry, film_sig, sizeof film_sig, addr(reinterpret_cast<const void *>(&chair_film))},
};

bool entry_intact(const ChairEntry &e) { return std::memcmp(code(e.entry), e.prologue, e.length) == 0; }

// The game's own prologues back, and no record in use.
void remove_chair_detours() {
    for (DetourRecord &r : chair_hooks) {
        if (r.installed) CHECK(wg15_remove_detour(&r));
        r = {};
    }
    patch_state.chair_installed = 0;
}

void reinstall_chair_detours() {
    remove_chair_detours();
    install_chair_detours();
    CHECK_EQ(patch_state.chair_installed, 1u);
}

// The OS layer refuses the n-th trampoline block (1-based).
int exec_allocs = 0, refuse_exec = 0;
LPVOID WINAPI counted_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if (protect == PAGE_EXECUTE_READWRITE && ++exec_allocs == refuse_exec) return nullptr;
    return VirtualAlloc(at, size, type, protect);
}

TEST_CASE(the_installation_detours_the_filmstrip_routine_and_both_copy_loops) {
    CHECK_EQ(patch_state.chair_installed, 1u);
    for (uint32_t k = 0; k < 3; ++k) {
        CHECK(jump_matches(code(chair_entries[k].entry), chair_entries[k].entry,
                           chair_entries[k].handler));
        CHECK(chair_hooks[k].trampoline != nullptr &&
              std::memcmp(chair_hooks[k].trampoline, chair_entries[k].prologue,
                          chair_entries[k].length) == 0);
    }
    CHECK(reinterpret_cast<uint8_t *>(orig_keycopy) == chair_hooks[0].trampoline);
    CHECK(reinterpret_cast<uint8_t *>(orig_plaincopy) == chair_hooks[1].trampoline);
    CHECK(reinterpret_cast<uint8_t *>(orig_film) == chair_hooks[2].trampoline);
    CHECK(read_file(trace_file).find("Native outline ownership call sites installed\r\n"
                                     "Shared filmstrip and pixel copy entry hooks installed\r\n") !=
          std::string::npos);
}

TEST_CASE(a_refused_detour_leaves_all_three_routines_as_they_were) {
    // The trampoline of the first, second or third detour cannot be made: those installed
    // before it are removed.
    for (int refused = 1; refused <= 3; ++refused) {
        const int failures = harness::current_failures;
        remove_chair_detours();
        exec_allocs = 0;
        refuse_exec = refused;
        os.virtual_alloc = counted_alloc;
        CHECK_STR(traced_by([] {
                      install_chair_detours();
                      trace_chair_detours();
                  }),
                  "Shared foreground hooks unavailable\r\n");
        os_reset();
        CHECK_EQ(patch_state.chair_installed, 0u);
        CHECK_EQ(exec_allocs, refused);
        for (const ChairEntry &e : chair_entries) CHECK(entry_intact(e));
        for (const DetourRecord &r : chair_hooks) CHECK_EQ(uint32_t(r.installed), 0u);
        if (harness::current_failures != failures) std::printf("    refused: %d\n", refused);
    }
    // A changed prologue byte in any of the three: nothing is set up or written.
    for (const ChairEntry &e : chair_entries) {
        remove_chair_detours();
        DWORD previous = 0;
        VirtualProtect(code(e.entry), 16, PAGE_EXECUTE_READWRITE, &previous);
        ++code(e.entry)[e.length - 1];
        exec_allocs = 0;
        refuse_exec = 0;
        os.virtual_alloc = counted_alloc;
        install_chair_detours();
        os_reset();
        --code(e.entry)[e.length - 1];
        VirtualProtect(code(e.entry), 16, previous, &previous);
        CHECK_EQ(patch_state.chair_installed, 0u);
        CHECK_EQ(exec_allocs, 0);
        for (const ChairEntry &other : chair_entries) CHECK(entry_intact(other));
    }
    reinstall_chair_detours();
}

// ---------------------------------------------------------------------------------------
// The outline call sites

struct OutlineSite {
    uint32_t site, routine, handler;
};
const OutlineSite outline_rows[outline_site_count] = {
    {0x48C22A, 0x478F62, addr(reinterpret_cast<const void *>(&outline_copy))},
    {0x48C271, 0x4794D4, addr(reinterpret_cast<const void *>(&outline_masked))},
    {0x48C319, 0x478F62, addr(reinterpret_cast<const void *>(&outline_copy))},
    {0x48C398, 0x4794D4, addr(reinterpret_cast<const void *>(&outline_masked))},
};

void outline_game_calls() {
    for (const OutlineSite &r : outline_rows) CHECK(game::write_call(r.site, r.routine));
    patch_state.outline_installed = 0;
}

bool outline_sites_lead(bool to_handlers) {
    for (const OutlineSite &r : outline_rows)
        if (call_destination(r.site) != (to_handlers ? r.handler : r.routine)) return false;
    return true;
}

int flushes_allowed = 0;
BOOL WINAPI counted_flush(HANDLE process, LPCVOID at, SIZE_T size) {
    if (flushes_allowed-- == 0) return FALSE;
    return FlushInstructionCache(process, at, size);
}

TEST_CASE(the_four_outline_call_sites_are_rewritten_all_or_none) {
    CHECK_EQ(patch_state.outline_installed, 1u);
    CHECK(outline_sites_lead(true));
    for (uint32_t k = 0; k < outline_site_count; ++k)
        CHECK_EQ(branch_destination(outline_patches[k].saved, outline_rows[k].site),
                 outline_rows[k].routine);
    // A row that leads to the other composite, or to another module: nothing is written.
    const struct {
        uint32_t row, destination;
    } elsewhere[] = {{0, 0x4794D4}, {3, 0x478F62}, {2, 0x12345678}};
    for (const auto &c : elsewhere) {
        outline_game_calls();
        CHECK(game::write_call(outline_rows[c.row].site, c.destination));
        CHECK_STR(traced_by(install_outline_sites),
                  "Outline ownership call sites unavailable; previous renderer retained\r\n");
        CHECK_EQ(patch_state.outline_installed, 0u);
        for (uint32_t k = 0; k < outline_site_count; ++k)
            CHECK_EQ(call_destination(outline_rows[k].site),
                     k == c.row ? c.destination : outline_rows[k].routine);
    }
    // The write of row k fails: the game's calls go back at rows 0..k.
    for (int k = 0; k < int(outline_site_count); ++k) {
        outline_game_calls();
        flushes_allowed = k;
        os.flush_instruction_cache = counted_flush;
        install_outline_sites();
        os_reset();
        CHECK_EQ(patch_state.outline_installed, 0u);
        CHECK(outline_sites_lead(false));
    }
    outline_game_calls();
    CHECK_STR(traced_by(install_outline_sites), "Native outline ownership call sites installed\r\n");
    CHECK(outline_sites_lead(true));
}

// ---------------------------------------------------------------------------------------
// The copy hooks, under a filmstrip call whose game routine this test replaces.

uint8_t source_bytes[3 * 8200];
struct Copy {
    int32_t key;        // -1: the plain loop
    int32_t w, h, direction;
    uint32_t destination;
    int32_t source_skip, destination_skip;
};
Copy copy_now;

void __cdecl film_copies(void *, int32_t, Drawport *, uint32_t, uint32_t, uint32_t, uint32_t) {
    const Copy &c = copy_now;
    const uint8_t *from = source_bytes + (c.direction < 0 ? c.w - 1 : 0);
    uint8_t *to = reinterpret_cast<uint8_t *>(uintptr_t(c.destination));
    if (c.key < 0)
        wgcall::plain_copy(from, to, c.w, c.h, c.source_skip, c.destination_skip, c.direction);
    else
        wgcall::key_copy(from, to, uint32_t(c.key), c.w, c.h, c.source_skip, c.destination_skip,
                         c.direction);
}

// Pixel (x, y) of a drawport, y counted from the top.
uint8_t *pixel(Drawport *p, int x, int y) {
    return p->bits + size_t(p->height - 1 - y) * size_t(p->row_bytes) + size_t(x);
}

// A baby capture into `port` as the baby draw hook opens one, for the copies of a filmstrip.
void open_baby_capture(Drawport *port) {
    RenderState &s = render_state;
    s.in_draw = 1;
    s.nested_busy = 1;
    s.scope_baby = 0x1234;
    s.draw_port = addr(port);
    PortLayout layout;
    CHECK(wg14_bind_live_indexed_xdrawport(addr(port), &layout));
    open_chair_scope(layout);
    open_outline_scope(layout);
}

void close_baby_capture() {
    close_chair_scope();
    render_state.in_draw = render_state.nested_busy = 0;
    render_state.scope_baby = 0;
}

void filmstrip(Drawport *port) {
    static FilmSprite sprite;
    wgcall::filmstrip(&sprite, 0, port, 0, 0, 253, 0);
}

struct CopyCase {
    const char *name;
    int32_t key, w, h, direction;
    uint32_t mapped;    // pixels recorded in the chair planes
    uint32_t rejects;   // copies or rows refused
};

TEST_CASE(a_tracked_copy_records_what_it_wrote) {
    void *game_film = wg::slot(WG_SLOT_FILMSTRIP);
    wg::slot(WG_SLOT_FILMSTRIP) = reinterpret_cast<void *>(&film_copies);
    for (size_t i = 0; i < sizeof source_bytes; ++i)   // one key byte in every 8 of a row
        source_bytes[i] = uint8_t(i % 8200 % 8 == 3 ? 253 : 40 + i % 50);
    const CopyCase cases[] = {
        {"plain, 8 x 2", -1, 8, 2, 1, 16, 0},
        {"keyed over the key index: its key bytes record nothing", 253, 8, 2, 1, 14, 0},
        {"plain, mirrored", -1, 8, 1, -1, 8, 0},
        {"keyed, mirrored", 253, 8, 1, -1, 7, 0},
        {"8193 wide", -1, 8193, 1, 1, 0, 1},
        {"direction 2", -1, 8, 1, 2, 0, 1},
        {"no rows", -1, 8, 0, 1, 0, 1},
    };
    // The widest drawport: the 8193-byte row the game's loop writes spills into the next.
    Drawport *port = wg::drawport_create(8192, 4, 253);
    for (const CopyCase &c : cases) {
        const int failures = harness::current_failures;
        std::memset(port->bits, 253, size_t(port->row_bytes) * port->height);
        // From drawport row 1 up the bitmap, as the game's filmstrip copies: a second row
        // lands on row 0. Source rows lie 8200 bytes apart.
        copy_now = Copy{c.key, c.w, c.h, c.direction, addr(pixel(port, 4, 1)),
                        8200 - c.direction * c.w, port->row_bytes - c.w};
        const ChairState before = chair_state;
        open_baby_capture(port);
        filmstrip(port);
        const ChairState after = chair_state;
        CHECK_EQ(after.chair_copy_calls, before.chair_copy_calls + 1);
        CHECK_EQ(after.chair_mapped - before.chair_mapped, c.mapped);
        CHECK_EQ(after.chair_reject - before.chair_reject, c.rejects);
        if (c.mapped != 0) {
            // Row 1 of the drawport: the first row copied. Its bytes as the copy wrote them,
            // marked 1 (not the high chair).
            const uint8_t *mask = after.chair_mask + 8192, *value = after.chair_value + 8192;
            for (int j = 0; j < c.w; ++j) {
                const uint8_t s = source_bytes[c.direction < 0 ? c.w - 1 - j : j];
                const bool written = c.key < 0 || s != c.key;
                CHECK_EQ(mask[4 + j], written ? 1 : 0);
                if (written) CHECK_EQ(value[4 + j], s);
            }
            CHECK_EQ(after.chair_first, c.h > 1 ? 0 : 1);
            CHECK_EQ(after.chair_last, 1);
        }
        close_baby_capture();
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.name);
    }
    // Into a scratch drawport of the figure being drawn, whose drawport coordinates start
    // at stage pixel (10, 2): recorded at the stage pixel it corresponds to.
    Figure *figure = static_cast<Figure *>(std::calloc(1, sizeof(Figure)));
    Drawport *scratch = wg::drawport_create(16, 8, 253);
    figure->scratch[1] = scratch;
    scratch->origin_x = -10;
    scratch->origin_y = -2;
    clothing_state.cloth_figure = addr(figure);
    copy_now = Copy{-1, 4, 1, 1, addr(pixel(scratch, 3, 5)), 0, 0};
    const ChairState before_scratch = chair_state;
    Drawport *stage = wg::drawport_create(64, 32, 147);
    open_baby_capture(stage);
    filmstrip(scratch);
    CHECK_EQ(chair_state.chair_scratch, before_scratch.chair_scratch + 1);
    CHECK_EQ(chair_state.chair_mapped, before_scratch.chair_mapped + 4);
    for (int j = 0; j < 4; ++j) CHECK_EQ(chair_state.chair_mask[size_t(5 + 2) * 64 + 3 + 10 + j], 1);
    close_baby_capture();
    clothing_state.cloth_figure = 0;
    wg::drawport_destroy(stage);
    wg::drawport_destroy(scratch);
    std::free(figure);
    // A copy whose rows leave the drawport: each such row is refused.
    std::vector<uint8_t> elsewhere(64, 253);
    copy_now = Copy{-1, 8, 3, 1, addr(elsewhere.data()), 8200 - 8, 8};
    const uint32_t rejects = chair_state.chair_reject;
    open_baby_capture(port);
    filmstrip(port);
    close_baby_capture();
    CHECK_EQ(chair_state.chair_reject, rejects + 3);
    wg::drawport_destroy(port);
    wg::slot(WG_SLOT_FILMSTRIP) = game_film;
}

TEST_CASE(outside_a_baby_draw_copies_take_owners_away_only_on_a_stage_that_holds_some) {
    void *game_film = wg::slot(WG_SLOT_FILMSTRIP);
    wg::slot(WG_SLOT_FILMSTRIP) = reinterpret_cast<void *>(&film_copies);
    RenderState &s = render_state;
    fresh_render_state();
    Drawport *port = wg::drawport_create(32, 8, 0);
    PortLayout layout;
    CHECK(wg14_bind_live_indexed_xdrawport(addr(port), &layout));
    s.layout = layout;
    s.stage_port = addr(port);
    for (size_t i = 0; i < sizeof source_bytes; ++i) source_bytes[i] = uint8_t(40 + i % 5);
    // Plain 8 x 2 at (2, 5) and (2, 4): the row 5 pixels under it are owned, row 4 not.
    copy_now = Copy{-1, 8, 2, 1, addr(pixel(port, 2, 5)), 8200 - 8, port->row_bytes - 8};
    const ChairState before = chair_state;
    filmstrip(port);   // nothing owned: not looked at
    CHECK_EQ(chair_state.chair_copy_calls, before.chair_copy_calls);
    for (int x = 0; x < 32; ++x) s.owner[5 * 32 + x] = 3;
    s.claimed = 32;
    s.actor_rows = RowRange{5, 5};
    s.columns[5] = ColumnSpan{0, 32};
    filmstrip(port);
    CHECK_EQ(chair_state.chair_copy_calls, before.chair_copy_calls + 1);
    CHECK_EQ(chair_state.chair_cleared, before.chair_cleared + 8);
    CHECK_EQ(chair_state.chair_opaque, before.chair_opaque + 8);   // row 4 owns nothing
    CHECK_EQ(chair_state.chair_outside, before.chair_outside + 1);
    CHECK_EQ(s.claimed, 24u);
    for (int x = 0; x < 32; ++x) {
        CHECK_EQ(s.owner[5 * 32 + x], x >= 2 && x < 10 ? 0 : 3);
        if (x >= 2 && x < 10) CHECK_EQ(s.indices[5 * 32 + x], source_bytes[x - 2]);
    }
    // Inside a stage draw the same copy counts as no outside copy; into another drawport
    // than the stage it is not looked at.
    s.in_draw = 1;
    filmstrip(port);
    s.in_draw = 0;
    CHECK_EQ(chair_state.chair_outside, before.chair_outside + 1);
    Drawport *other = wg::drawport_create(32, 8, 0);
    copy_now.destination = addr(pixel(other, 2, 5));
    const uint32_t calls = chair_state.chair_copy_calls;
    filmstrip(other);
    CHECK_EQ(chair_state.chair_copy_calls, calls);
    wg::drawport_destroy(other);
    wg::drawport_destroy(port);
    fresh_render_state();
    wg::slot(WG_SLOT_FILMSTRIP) = game_film;
}

// Nested filmstrip calls: the inner one tracks its own drawport, the outer one's comes back.
uint32_t seen_inner = 0, seen_outer_after = 0;
Drawport *inner_port = nullptr;
int film_depth = 0;
void __cdecl film_nested(void *, int32_t, Drawport *, uint32_t, uint32_t, uint32_t, uint32_t) {
    if (film_depth++ == 0) {
        filmstrip(inner_port);
        seen_outer_after = chair_state.chair_port;
    } else {
        seen_inner = chair_state.chair_port;
    }
}

TEST_CASE(nested_filmstrip_calls_each_track_their_own_drawport) {
    void *game_film = wg::slot(WG_SLOT_FILMSTRIP);
    wg::slot(WG_SLOT_FILMSTRIP) = reinterpret_cast<void *>(&film_nested);
    Drawport *outer = wg::drawport_create(16, 16, 0);
    inner_port = wg::drawport_create(16, 16, 0);
    film_depth = 0;
    const uint32_t calls = chair_state.chair_calls;
    open_baby_capture(outer);
    filmstrip(outer);
    close_baby_capture();
    CHECK_EQ(seen_inner, addr(inner_port));
    CHECK_EQ(seen_outer_after, addr(outer));
    CHECK_EQ(chair_state.chair_port, 0u);
    CHECK_EQ(chair_state.chair_calls, calls + 2);
    wg::drawport_destroy(outer);
    wg::drawport_destroy(inner_port);
    wg::slot(WG_SLOT_FILMSTRIP) = game_film;
}

void __cdecl film_nothing(void *, int32_t, Drawport *, uint32_t, uint32_t, uint32_t, uint32_t) {}

// Scoped filmstrip calls from N + 1 different places (each function's own call).
template <int N> __attribute__((noinline)) void film_from(Drawport *port) {
    static FilmSprite sprite;
    wgcall::at<wgcall::FilmstripFn>(wgmap::filmstrip)(&sprite, 0, port, 0, 0, 253, 0);
    if constexpr (N > 0) film_from<N - 1>(port);
}

TEST_CASE(the_report_keeps_sixteen_scoped_call_sites) {
    void *game_film = wg::slot(WG_SLOT_FILMSTRIP);
    wg::slot(WG_SLOT_FILMSTRIP) = reinterpret_cast<void *>(&film_nothing);
    ChairState &c = chair_state;
    c.film_site_count = 0;
    Drawport *port = wg::drawport_create(16, 16, 0);
    open_baby_capture(port);
    film_from<17>(port);   // 18 places
    filmstrip(port);
    filmstrip(port);        // one place twice more
    close_baby_capture();
    CHECK_EQ(c.film_site_count, 16u);
    uint32_t total = 0;
    for (uint32_t i = 0; i < c.film_site_count; ++i) {
        total += c.film_sites[i].count;
        for (uint32_t j = 0; j < i; ++j) CHECK(c.film_sites[i].return_address != c.film_sites[j].return_address);
    }
    CHECK_EQ(total, 16u);
    // The game's own call site is tracked outside any baby draw too.
    const uint32_t calls = c.chair_calls;
    static FilmSprite sprite;
    wgcall::site_filmstrip(&sprite, 0, port, 0, 0, 253, 0);
    CHECK_EQ(c.chair_calls, calls + 1);
    bool listed = false;
    for (uint32_t i = 0; i < c.film_site_count; ++i) listed |= c.film_sites[i].return_address == game_film_site;
    CHECK(!listed);   // the list was full
    c.film_site_count = 0;
    wgcall::site_filmstrip(&sprite, 0, port, 0, 0, 253, 0);
    CHECK_EQ(c.film_site_count, 1u);
    CHECK_EQ(c.film_sites[0].return_address, game_film_site);
    wg::drawport_destroy(port);
    wg::slot(WG_SLOT_FILMSTRIP) = game_film;
}

int module_lookups = 0;
BOOL WINAPI counted_lookup(DWORD flags, LPCSTR name, HMODULE *module) {
    ++module_lookups;
    return GetModuleHandleExA(flags, name, module);
}

TEST_CASE(the_high_chair_is_known_by_its_file_name) {
    struct Named {
        const char *file;
        int chair;
    } names[] = {{"High Chair.toy", 1}, {"HIGH CHAIR.TOY", 1}, {"High Chair.toy.old", 0},
                 {"Low Chair.toy", 0}};
    int serial = 0;
    for (const Named &n : names) {
        const std::string folder = work + "\\named" + std::to_string(++serial);
        CHECK(make_folder(folder));
        CHECK(copy_file(high_chair, folder + "\\" + n.file));
        HMODULE toy = LoadLibraryA((folder + "\\" + n.file).c_str());
        CHECK(toy != nullptr);
        if (!toy) continue;
        const uint32_t inside = addr(toy) + 0x1000;
        module_lookups = 0;
        os.get_module_handle_ex = counted_lookup;
        CHECK_EQ(is_high_chair_caller(inside), n.chair);
        CHECK_EQ(is_high_chair_caller(inside), n.chair);   // remembered
        os_reset();
        CHECK_EQ(module_lookups, 1);
        // Its sprite drawn inside a baby draw: its copies are marked as the tray's only when
        // the module's name is the high chair's.
        using GetSprite = int(__cdecl *)();
        FilmSprite *sprite = reinterpret_cast<FilmSprite *>(uintptr_t(
            reinterpret_cast<GetSprite>(reinterpret_cast<void *>(GetProcAddress(toy, "GetSprite")))()));
        Drawport *port = wg::drawport_create(64, 96, 147);
        open_baby_capture(port);
        wgcall::sprite_draw(sprite, 0, 0, port, 0);
        CHECK_EQ(chair_state.chair_mask[60 * 64 + 10], n.chair ? 3 : 1);   // on the tray
        CHECK_EQ(chair_state.chair_value[60 * 64 + 10], 130);
        close_baby_capture();
        wg::drawport_destroy(port);
        CHECK(FreeLibrary(toy));
        is_high_chair_caller(0);   // forget the unloaded module's address
    }
    CHECK_EQ(is_high_chair_caller(0), 0);
    CHECK_EQ(is_high_chair_caller(addr(reinterpret_cast<const void *>(&chair_film))), 0);
}

// The OS layer refuses the chair planes' allocation.
LPVOID WINAPI no_planes(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if (size == chair_planes_size) return nullptr;
    return VirtualAlloc(at, size, type, protect);
}

TEST_CASE(the_chair_planes_are_made_on_first_need_and_a_refusal_is_retried) {
    void *game_film = wg::slot(WG_SLOT_FILMSTRIP);
    wg::slot(WG_SLOT_FILMSTRIP) = reinterpret_cast<void *>(&film_copies);
    ChairState &c = chair_state;
    if (c.chair_mask) VirtualFree(c.chair_mask, 0, MEM_RELEASE);
    c.chair_mask = c.chair_value = nullptr;
    Drawport *port = wg::drawport_create(32, 8, 0);
    copy_now = Copy{-1, 8, 1, 1, addr(pixel(port, 2, 5)), 0, 0};
    const ChairState before = c;
    os.virtual_alloc = no_planes;
    open_baby_capture(port);
    filmstrip(port);
    close_baby_capture();
    os_reset();
    CHECK_EQ(c.chair_alloc_fail, before.chair_alloc_fail + 1);
    CHECK_EQ(c.chair_reject, before.chair_reject + 1);
    CHECK_EQ(c.chair_mapped, before.chair_mapped);
    CHECK(c.chair_mask == nullptr);
    open_baby_capture(port);
    filmstrip(port);
    close_baby_capture();
    CHECK(c.chair_mask != nullptr && c.chair_value == c.chair_mask + plane_capacity);
    CHECK_EQ(c.chair_mapped, before.chair_mapped + 8);
    CHECK_EQ(c.chair_alloc_fail, before.chair_alloc_fail + 1);
    wg::drawport_destroy(port);
    wg::slot(WG_SLOT_FILMSTRIP) = game_film;
}

// ---------------------------------------------------------------------------------------
// The outline handlers

TEST_CASE(outline_read_copies_a_rectangle_top_down_inside_its_drawport) {
    Drawport *port = wg::drawport_create(20, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) *pixel(port, x, y) = uint8_t(10 * y + x);
    PortLayout layout;
    CHECK(wg14_bind_live_indexed_xdrawport(addr(port), &layout));
    const struct {
        int32_t x, y, w, h;
        int ok;
    } rects[] = {{0, 0, 20, 8, 1}, {3, 2, 5, 4, 1}, {19, 7, 1, 1, 1}, {-1, 0, 4, 4, 0},
                 {0, -1, 4, 4, 0}, {0, 0, 0, 4, 0}, {0, 0, 4, 0, 0}, {17, 0, 4, 4, 0},
                 {0, 5, 4, 4, 0}, {0, 0, 513, 1, 0}};
    for (const auto &r : rects) {
        std::vector<uint8_t> out(size_t(520) * 8, 0xEE);
        CHECK_EQ(outline_read(layout, r.x, r.y, r.w, r.h, out.data()), r.ok);
        if (!r.ok) continue;
        for (int i = 0; i < r.h; ++i)
            for (int j = 0; j < r.w; ++j) CHECK_EQ(out[size_t(i) * r.w + j], uint8_t(10 * (r.y + i) + r.x + j));
    }
    wg::drawport_destroy(port);
}

LPVOID WINAPI no_marks(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if (size == 2 * outline_mark_capacity) return nullptr;
    return VirtualAlloc(at, size, type, protect);
}

TEST_CASE(outline_composites_are_recorded_only_inside_a_baby_capture) {
    wg::world_reset();
    CHECK(wg::world_stage(200, 160, 147));
    wg::Actor *a = wg::world_add_baby("b", "Bella", 40, 40);
    Figure *f = static_cast<BabySprite *>(wg::actor_sprite(a))->figure;
    Drawport *stage = wg::world_stage_port();
    const WgRect box{40, 40, 104, 136};
    Drawport *scratch = f->scratch[0];
    scratch->origin_x = -40;
    scratch->origin_y = -40;
    OutlineState &o = outline_state;
    const OutlineState before = o;
    wgcall::site_composite(0, scratch, stage, &box, &box, 253);   // outside any capture
    CHECK_EQ(o.outline_calls, before.outline_calls);
    // Inside one, a refused allocation of the mark planes is a reject.
    if (o.outline_mask) VirtualFree(o.outline_mask, 0, MEM_RELEASE);
    o.outline_mask = o.outline_values = nullptr;
    open_baby_capture(stage);
    clothing_state.cloth_figure = addr(f);
    o.outline_ready = o.outline_invalid = 0;
    os.virtual_alloc = no_marks;
    wgcall::site_composite(0, scratch, stage, &box, &box, 253);
    os_reset();
    CHECK_EQ(o.outline_rejects, before.outline_rejects + 1);
    CHECK_EQ(o.outline_invalid, 1);
    o.outline_invalid = 0;
    wgcall::site_composite(0, scratch, stage, &box, &box, 253);
    CHECK_EQ(o.outline_verified, before.outline_verified + 1);
    CHECK_EQ(o.outline_ready, 1);
    CHECK(o.outline_mask != nullptr && o.outline_values == o.outline_mask + outline_mark_capacity);
    CHECK_EQ(o.outline_rect.dst_x, 40);
    CHECK_EQ(o.outline_rect.dst_y, 40);
    CHECK_EQ(o.outline_rect.width, 64);
    CHECK_EQ(o.outline_rect.height, 96);
    // A composite into another drawport than the draw's is not looked at.
    Drawport *other = wg::drawport_create(200, 160, 147);
    wgcall::site_composite(0, scratch, other, &box, &box, 253);
    CHECK_EQ(o.outline_calls, before.outline_calls + 2);
    wg::drawport_destroy(other);
    clothing_state.cloth_figure = 0;
    close_baby_capture();
    wg::world_reset();
}

// ---------------------------------------------------------------------------------------
// A seated, clothed, outlined baby drawn by the game's stage draw, walking over another.

TEST_CASE(a_seated_baby_walking_about_keeps_the_column_spans_true) {
    CHECK(write_file(work + "\\Resource\\Clothes\\Beads.clo",
                     "addball\nball 20 59 3 over\nball 28 59 3 over\nball 50 59 5 over\n"
                     "colour 172 129\n[Palette]\nRose\n"));
    CHECK(write_file(work + "\\Resource\\Clothes\\Stock.clo", "addball\nball 40 62 4 over\ncolour 60 61\n"));
    fresh_render_state();
    wg::world_reset();
    CHECK(wg::world_stage(320, 240, 147));
    wg::Actor *other = wg::world_add_baby("other", "Bella", 200, 60);
    wg::Actor *bella = wg::world_add_baby("bella", "Bella", 40, 40);
    std::string error;
    CHECK(wg::actor_dress(bella, "Beads.clo", "Beads.clo", error));
    CHECK(wg::actor_dress(bella, "Stock.clo", "Stock.clo", error));
    CHECK(wg::actor_seat(bella, "High Chair.toy", 0, error));
    CHECK(wg::actor_outline(bella, wg::Outline::masked, error));
    wg::actor_velocity(bella, 7, 1);
    wg::actor_velocity(other, -5, 2);
    // The first baby capture after a scoped filmstrip call is reported, once: the other
    // baby, drawn first, sits in nothing. (Without a screen in this frame no presentation
    // rewrites the report after it.)
    chair_state.chair_calls = 0;
    chair_state.chair_log_written = 0;
    const ChairState before = chair_state;
    Drawport *screen = wg::screen_drawport();
    wg::screen_drawport() = nullptr;
    CHECK(wg::world_frames(1, error));
    wg::screen_drawport() = screen;
    CHECK_STR(status_line(read_file(entry_state.logpath)), "First high chair baby capture completed");
    CHECK(spans_hold_owners());
    CHECK(wg::actor_seat(other, "High Chair.toy", 0, error));
    for (int frame = 0; frame < 30; ++frame) {
        CHECK(wg::world_frames(1, error));
        CHECK(spans_hold_owners());
    }
    CHECK_EQ(chair_state.chair_log_written, 1);
    CHECK(chair_state.chair_garment_restored > before.chair_garment_restored);
    CHECK(chair_state.stock_tray_count > before.stock_tray_count);
    CHECK(chair_state.chair_final_cleared > before.chair_final_cleared);
    wg::world_reset();
}

int setup() {
    work = start_game_in_folder("cw_chair_", 320, 240);
    if (work.empty()) return 0;
    trace_file = work + "\\trace.txt";
    CHECK(write_file(work + "\\Resource\\Palettes\\Rose.bmp", fixture_writer::palette_bitmap(0xE8306A)));
    CHECK(copy_file(high_chair, work + "\\Resource\\Toyz\\High Chair.toy"));
    wg::garment_folder(work + "\\Resource\\Clothes\\");
    if (wgtoys::load_folder(work + "\\Resource\\Toyz\\") != 1 || !install_module(work)) return 0;
    const uint8_t rose = add_palette("Rose");
    add_registry("Bella", rose);
    return rose != 0;
}

}  // namespace

int main() {
    if (!setup()) return 1;
    const int result = harness::run_all();
    remove_tree(work);
    return result;
}
