// The clothing group in process, under Wine, against the stand-in game's code at its fixed
// addresses: the installation rewrites the eight call sites (or, when one of them leads
// elsewhere or a write fails, leaves all of them as they were), the companion's circle
// handler is chained when it is the known build, and the handlers, reached through the
// game's own call sites, mark what garment primitives of the game's figures draw. Garment
// names, files and palettes are resolved against files written into a work folder.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "clothing/clothing_hooks.h"
#include "clothing/clothing_scope.h"
#include "clothing/clothing_state.h"
#include "clothing/garment_palette.h"
#include "clothing/plus_circle.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/game_map.h"
#include "game/garments.h"
#include "game/world.h"
#include "harness.h"
#include "installed_game.h"
#include "os/os_layer.h"
#include "patching_game.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "patching/clothing_sites.h"
#include "patching/detour_bytes.h"
#include "patching/page_checks.h"
#include "patching/patch_state.h"
#include "patching/render_install.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"
#include "test_files.h"

namespace {

std::string work, trace_file;
uint8_t rose = 0, lagoon = 0;   // palette ids of the test's two palettes
// The companion's builds with the circle handler: the supported one, and one with other bytes.
const char companion_circle[] = CW_COMPANION_CIRCLE;
const char companion_other[] = CW_COMPANION_CIRCLE_OTHER;

using game::addr;
using game::call_destination;
using game::code;
using game::write_call;

// ---------------------------------------------------------------------------------------
// The call sites

struct Site {
    uint32_t site, routine, handler;
};
const Site sites[cloth_site_count] = {
    {0x48D9C3, 0x48B33A, addr(reinterpret_cast<const void *>(&cloth_texture))},
    {0x48D9EB, 0x4A5B8B, addr(cloth_circle)},
    {0x48DA50, 0x48B894, addr(reinterpret_cast<const void *>(&cloth_paint))},
    {0x48BD02, 0x4906FB, addr(reinterpret_cast<const void *>(&cloth_line))},
    {0x48BD50, 0x4906FB, addr(reinterpret_cast<const void *>(&cloth_line))},
    {0x48BD89, 0x4906FB, addr(reinterpret_cast<const void *>(&cloth_line))},
    {0x48BDC2, 0x4906FB, addr(reinterpret_cast<const void *>(&cloth_line))},
    {0x48BECA, 0x4902CE, addr(reinterpret_cast<const void *>(&cloth_polygon))},
};

// The game's own calls at every site, and the group not installed.
void game_calls() {
    for (const Site &s : sites) write_call(s.site, s.routine);
    patch_state.clothes_ready = 0;
    patch_state.cloth_conflict_site = patch_state.cloth_conflict_target = 0;
}

bool all_lead_to_their_routines() {
    for (const Site &s : sites)
        if (call_destination(s.site) != s.routine) return false;
    return true;
}

bool all_lead_to_their_handlers() {
    for (const Site &s : sites)
        if (call_destination(s.site) != s.handler) return false;
    return true;
}

// The group as the installation leaves it for the drawing cases.
void reinstall() {
    game_calls();
    install_clothing_sites();
    CHECK_EQ(patch_state.clothes_ready, 1u);
}

TEST_CASE(the_installation_rewrites_the_eight_clothing_call_sites) {
    CHECK(all_lead_to_their_handlers());
    CHECK_EQ(patch_state.clothes_ready, 1u);
    CHECK_EQ(clothing_state.plus_circle, 0u);
    CHECK(read_file(trace_file).find("Shared filmstrip and pixel copy entry hooks installed\r\n"
                                     "Native clothing call sites installed\r\n") !=
          std::string::npos);
    // What was found is kept for a rollback: the game's calls.
    for (uint32_t k = 0; k < cloth_site_count; ++k)
        CHECK_EQ(branch_destination(cloth_patches[k].saved, sites[k].site), sites[k].routine);
}

TEST_CASE(a_call_site_that_leads_elsewhere_leaves_every_site_as_it_was) {
    const struct {
        const char *name;
        uint32_t row;
        uint32_t destination;    // 0: the site holds no call
        bool unreadable;
        uint32_t target;         // conflict target traced
    } cases[] = {
        {"another module's routine at row 3", 3, 0x12345678, false, 0x12345678},
        {"the wrong game routine at row 7", 7, 0x4906FB, false, 0x4906FB},
        {"no call at row 0", 0, 0, false, 0},
        {"row 1 elsewhere without the companion", 1, 0x30000000 + plus_circle_offset, false,
         0x30000000 + plus_circle_offset},
        {"an unreadable page from row 3 on", 3, 0x4906FB, true, 0},   // rows 3..7 share it
    };
    for (const auto &c : cases) {
        const int failures = harness::current_failures;
        game_calls();
        const uint8_t nops[branch_size] = {op_nop, op_nop, op_nop, op_nop, op_nop};
        if (c.destination) write_call(sites[c.row].site, c.destination);
        else game::poke(sites[c.row].site, nops, branch_size);
        uint8_t before[cloth_site_count][branch_size];
        for (uint32_t k = 0; k < cloth_site_count; ++k) std::memcpy(before[k], code(sites[k].site), branch_size);
        DWORD previous = 0;
        void *page = reinterpret_cast<void *>(uintptr_t(sites[c.row].site) & ~uintptr_t(0xFFF));
        if (c.unreadable) VirtualProtect(page, 0x1000, PAGE_NOACCESS, &previous);
        install_clothing_sites();
        if (c.unreadable) VirtualProtect(page, 0x1000, previous, &previous);
        bool unchanged = true;
        for (uint32_t k = 0; k < cloth_site_count; ++k)
            unchanged = unchanged && std::memcmp(before[k], code(sites[k].site), branch_size) == 0;
        CHECK(unchanged);
        CHECK_EQ(patch_state.clothes_ready, 0u);
        CHECK_EQ(clothing_state.plus_circle, 0u);
        CHECK_EQ(patch_state.cloth_conflict_site, sites[c.row].site);
        CHECK_EQ(patch_state.cloth_conflict_target, c.target);
        char lines[256];
        std::snprintf(lines, sizeof lines,
                      "Clothing call sites unavailable; baseline renderer retained\r\n"
                      "Clothing conflict site: 0x%08X\r\nClothing conflict target: 0x%08X\r\n",
                      sites[c.row].site, c.target);
        CHECK_STR(traced_by(trace_clothing_sites), lines);
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.name);
    }
    reinstall();
}

// The OS layer refuses one call-site write: its protection change or its flush; with
// `writable_once`, a refused flush also refuses every later protection change.
int writes_allowed = 0;
bool writable_once = false, flush_refused = false;
BOOL WINAPI counted_flush(HANDLE process, LPCVOID at, SIZE_T size) {
    if (writes_allowed-- == 0) {
        flush_refused = true;
        return FALSE;
    }
    return FlushInstructionCache(process, at, size);
}
BOOL WINAPI counted_protect(LPVOID at, SIZE_T size, DWORD protect, PDWORD previous) {
    if (protect == PAGE_EXECUTE_READWRITE && writable_once) {
        if (flush_refused) return FALSE;
    } else if (protect == PAGE_EXECUTE_READWRITE && writes_allowed-- == 0) {
        return FALSE;
    }
    return VirtualProtect(at, size, protect, previous);
}

TEST_CASE(a_failed_write_puts_the_game_calls_back_at_rows_zero_to_k) {
    for (int flush = 0; flush < 2; ++flush)
        for (int k : {0, 3, 7}) {
            const int failures = harness::current_failures;
            game_calls();
            writes_allowed = k;
            if (flush) os.flush_instruction_cache = counted_flush;
            else os.virtual_protect = counted_protect;
            install_clothing_sites();
            os_reset();
            CHECK(all_lead_to_their_routines());
            CHECK_EQ(patch_state.clothes_ready, 0u);
            CHECK_EQ(patch_state.cloth_conflict_site, 0u);
            if (harness::current_failures != failures) std::printf("    %s fails at row %d\n", flush ? "flush" : "protection", k);
        }
    CHECK_STR(traced_by(trace_clothing_sites), "Clothing call sites unavailable; baseline renderer retained\r\n");
    // The first row's flush is refused and no protection change is granted after it: its
    // own call goes back within the same change.
    game_calls();
    writes_allowed = 0;
    writable_once = true;
    flush_refused = false;
    os.flush_instruction_cache = counted_flush;
    os.virtual_protect = counted_protect;
    install_clothing_sites();
    os_reset();
    writable_once = false;
    CHECK(all_lead_to_their_routines());
    CHECK_EQ(patch_state.clothes_ready, 0u);
    reinstall();
}

TEST_CASE(the_companion_circle_handler_is_chained_only_when_it_is_the_known_build) {
    game_calls();
    HMODULE plus = LoadLibraryA(companion_circle);
    CHECK(plus != nullptr);
    if (!plus) return;
    const uint32_t handler = addr(plus) + plus_circle_offset;
    CHECK_EQ(call_destination(0x48D9EB), handler);   // the companion took the site when loaded
    install_clothing_sites();
    CHECK(all_lead_to_their_handlers());
    CHECK_EQ(patch_state.clothes_ready, 1u);
    CHECK_EQ(clothing_state.plus_circle, handler + plus_circle_inner);
    CHECK_EQ(branch_destination(cloth_patches[1].saved, 0x48D9EB), handler);
    CHECK_STR(traced_by(trace_clothing_sites), "Native clothing call sites installed\r\nVerified Wigglings+ "
                             "clothing circle handler chained (native frame preserved)\r\n");
    // A circle through the game's site reaches the companion's handler through ours, with
    // the frame of the game routine that called it: the handler draws only then.
    Drawport *port = wg::drawport_create(32, 32, 147);
    DrawBlock block{};
    block.box = {4, 4, 13, 13};
    block.index = 60;
    const uint32_t calls = clothing_state.plus_circle_calls;
    CHECK_EQ(wgcall::site_circle(port, &block), 1);
    CHECK_EQ(clothing_state.plus_circle_calls, calls + 1);
    CHECK_EQ(port->bits[size_t(32 - 1 - 8) * port->row_bytes + 8], 60);
    wg::drawport_destroy(port);

    // The handler at another offset of the same module is a conflict.
    game_calls();
    write_call(0x48D9EB, handler + 1);
    install_clothing_sites();
    CHECK_EQ(patch_state.clothes_ready, 0u);
    CHECK_EQ(patch_state.cloth_conflict_target, handler + 1);
    FreeLibrary(plus);

    // So is a companion whose handler has other bytes.
    game_calls();
    HMODULE other = LoadLibraryA(companion_other);
    CHECK(other != nullptr);
    install_clothing_sites();
    CHECK_EQ(patch_state.clothes_ready, 0u);
    CHECK_EQ(clothing_state.plus_circle, 0u);
    CHECK_EQ(patch_state.cloth_conflict_site, 0x48D9EBu);
    CHECK_EQ(patch_state.cloth_conflict_target, addr(other) + plus_circle_offset);
    if (other) FreeLibrary(other);
    reinstall();
}

// ---------------------------------------------------------------------------------------
// Garment files and palettes

void write_garment(const char *name, const std::string &text) {
    CHECK(write_file(work + "\\Resource\\Clothes\\" + name, text));
}

GarmentEntry *entry_named(const char *name) {
    for (uint32_t i = 0; i < clothing_state.garment_count; ++i)
        if (std::strcmp(clothing_state.garment_cache[i].name, name) == 0)
            return &clothing_state.garment_cache[i];
    return nullptr;
}

uint8_t kind_of(const std::string &name) {
    char bytes[64] = {};
    std::memcpy(bytes, name.data(), name.size() < 64 ? name.size() : 64);
    return garment_kind(bytes);
}

TEST_CASE(garment_names_resolve_once_to_a_kind) {
    write_garment("Veil.clo", "flat 10\r\ncolour 90 47\r\n[Palette]\r\nLagoon\r\n");
    write_garment("Plain.clo", "flat 10\r\ncolour 90 47\r\n");
    const ClothingState &c = clothing_state;
    const uint32_t reads = c.garment_reads, custom = c.garment_custom, count = c.garment_count;
    const uint8_t veil = kind_of("Veil");
    CHECK(veil >= 2);
    CHECK(palette_state.palettes[veil - 1] == palette_state.palettes[lagoon]);
    // The same garment in other forms: one entry, no further read.
    CHECK_EQ(kind_of("VEIL.CLO"), veil);
    CHECK_EQ(kind_of("some\\folder/veil"), veil);
    CHECK_EQ(c.garment_count, count + 1);
    CHECK_EQ(c.garment_reads, reads + 1);
    CHECK_EQ(c.garment_custom, custom + 1);
    CHECK(entry_named("Veil.clo") != nullptr);
    // Without a palette section: read once, stock.
    CHECK_EQ(kind_of("Plain"), 1);
    CHECK_EQ(kind_of("plain.clo"), 1);
    CHECK_EQ(c.garment_reads, reads + 2);
    // Refused names make no entry.
    const uint32_t bad = c.garment_bad_name;
    CHECK_EQ(kind_of(std::string(64, 'v')), 1);
    CHECK_EQ(kind_of("Veil."), 1);
    CHECK_EQ(c.garment_bad_name, bad + 2);
    CHECK_EQ(c.garment_count, count + 2);
}

// The game keeps a garment's name in its ANSI code page, while the game folder's path is
// UTF-8: each part is converted from its own encoding.
TEST_CASE(a_garment_named_in_the_ansi_code_page_is_read_below_a_folder_of_any_name) {
    const std::string folder = work + "\\Gr\xC3\xBCn";   // "Grün"
    for (const char *part : {"", "\\Resource", "\\Resource\\Clothes", "\\Resource\\Palettes"})
        CHECK(make_folder(folder + part));
    CHECK(write_file(folder + "\\Resource\\Palettes\\Lagoon.bmp", fixture_writer::palette_bitmap(0x10B0B8)));
    CHECK(write_file(folder + "\\Resource\\Clothes\\Caf\xC3\xA9.clo",
                     "flat 10\r\ncolour 90 47\r\n[Palette]\r\nLagoon\r\n"));
    char ansi[16] = {};
    WideCharToMultiByte(CP_ACP, 0, L"Caf\u00E9", -1, ansi, sizeof ansi, nullptr, nullptr);
    CHECK_STR(ansi, "Caf\xE9");   // the game's single-byte code page
    char root[path_capacity];
    std::strcpy(root, entry_state.root);
    std::strcpy(entry_state.root, (folder + "\\").c_str());
    const uint32_t fails = clothing_state.garment_file_fail;
    const uint8_t kind = kind_of(ansi);
    std::strcpy(entry_state.root, root);
    CHECK(kind >= 2);
    CHECK_EQ(clothing_state.garment_file_fail, fails);
    if (kind >= 2) CHECK(palette_state.palettes[kind - 1] == palette_state.palettes[lagoon]);
}

TEST_CASE(a_garment_name_goes_into_the_trace_in_its_printable_form) {
    // A UTF-8 name with a C1 control (U+0085, a line break to some readers), and a name in
    // the game's ANSI code page, which the trace gives in UTF-8 (in code page 1252 the bytes
    // E9 and FF are e acute and y diaeresis).
    const std::string before = read_file(trace_file);
    CHECK_EQ(kind_of("Hat\xC2\x85Lid"), 1);
    CHECK_EQ(kind_of("Caf\xE9 Lid\xFF"), 1);
    const std::string added = read_file(trace_file).substr(before == "<missing>" ? 0 : before.size());
    CHECK(added.find("Garment file not read: Hat??Lid.clo\r\n") != std::string::npos);
    CHECK(added.find("\xC2\x85") == std::string::npos);
    const std::string cafe = GetACP() == 1252 ? "Caf\xC3\xA9 Lid\xC3\xBF" : ansi_as_utf8("Caf\xE9 Lid\xFF");
    CHECK(added.find("Garment file not read: " + cafe + ".clo\r\n") != std::string::npos);
}

LPVOID WINAPI no_memory(LPVOID, SIZE_T, DWORD, DWORD) { return nullptr; }

TEST_CASE(garments_whose_palette_cannot_be_had_stay_stock_for_good) {
    const ClothingState &c = clothing_state;
    write_garment("Full.clo", "flat 10\r\ncolour 90 47\r\n[Palette]\r\nLagoon\r\n");
    write_garment("Alloc.clo", "flat 10\r\ncolour 90 47\r\n[Palette]\r\nLagoon\r\n");
    write_garment("Far.clo", "flat 10\r\ncolour 90 47\r\n[Palette]\r\nLagoon\r\n");
    // The palette table is full.
    const uint32_t used = palette_state.palette_count;
    palette_state.palette_count = palette_slots;
    const uint32_t fails = c.garment_palette_fail;
    CHECK_EQ(kind_of("Full"), 1);
    palette_state.palette_count = used;
    CHECK_EQ(kind_of("Full"), 1);   // never retried
    CHECK_EQ(c.garment_palette_fail, fails + 1);
    CHECK(read_file(trace_file).find("Garment palette failed: Full.clo => Lagoon\r\n") !=
          std::string::npos);
    // The file buffer cannot be allocated.
    const uint32_t rejects = c.garment_rejects, reads = c.garment_reads;
    os.virtual_alloc = no_memory;
    CHECK_EQ(kind_of("Alloc"), 1);
    os_reset();
    CHECK_EQ(kind_of("Alloc"), 1);
    CHECK_EQ(c.garment_rejects, rejects + 1);
    CHECK_EQ(c.garment_reads, reads);
    CHECK(entry_state.filebuf == nullptr);
    // The path does not fit.
    char root[path_capacity];
    std::strcpy(root, entry_state.root);
    std::string deep = root;
    while (deep.size() < 720) deep += "deeper\\";
    std::strcpy(entry_state.root, deep.c_str());
    CHECK_EQ(kind_of("Far"), 1);
    std::strcpy(entry_state.root, root);
    CHECK_EQ(kind_of("Far"), 1);
    CHECK_EQ(c.garment_rejects, rejects + 2);
}

// ---------------------------------------------------------------------------------------
// The handlers, inside a captured baby draw opened here as the baby draw hook opens it.

Drawport *stage() { return wg::world_stage_port(); }

BabySprite *new_baby(const char *id, int x, int y) {
    wg::Actor *a = wg::world_add_baby(id, "Bella", x, y);
    return static_cast<BabySprite *>(wg::actor_sprite(a));
}

void dress(BabySprite *baby, const char *file) {
    std::string error;
    CHECK(wg::garment_dress(baby, file, file, error));
    if (!error.empty()) std::printf("    %s\n", error.c_str());
}

void open_scope(BabySprite *baby, uint8_t scope_id) {
    RenderState &s = render_state;
    s.in_draw = 1;
    s.scope_sprite = addr(baby);
    s.scope_baby = addr(baby);
    s.scope_id = scope_id;
    PortLayout layout;
    CHECK(wg14_bind_live_indexed_xdrawport(addr(stage()), &layout));
    open_cloth_scope(layout);
    clothing_state.cloth_active = 0;
}

void close_scope() {
    render_state.in_draw = 0;
    render_state.scope_baby = render_state.scope_sprite = 0;
    render_state.scope_id = 0;
    clothing_state.cloth_frame = 0;
    clothing_state.cloth_touched = clothing_state.cloth_active = 0;
}

// A new stage with the baby at (100, 100); Hat.clo adds ball 11 (kind Lagoon) at (32, 40).
void fresh_world() {
    wg::world_reset();
    CHECK(wg::world_stage(640, 480, 147));
}

uint8_t mask_at(int x, int y) { return render_state.cloth_mask[size_t(y) * 640 + x]; }
uint8_t value_at(int x, int y) { return render_state.cloth_value[size_t(y) * 640 + x]; }

void texture(BabySprite *b, uint32_t ball) {
    wgcall::site_ball_texture(b->figure, &b->figure->blocks[ball], 0, 0, ball);
}
void circle(BabySprite *b, uint32_t ball, Drawport *into = nullptr) {
    wgcall::site_circle(into ? into : stage(), &b->figure->blocks[ball]);
}
void ball(BabySprite *b, uint32_t n, Drawport *into = nullptr) {
    texture(b, n);
    circle(b, n, into);
}

TEST_CASE(a_circle_takes_the_kind_its_texture_call_prepared) {
    write_garment("Hat.clo", "addball\r\nball 32 40 6\r\ncolour 200 201\r\n[Palette]\r\nLagoon\r\n");
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Hat.clo");
    open_scope(b, rose);
    const ClothingState &c = clothing_state;
    const uint32_t circles = c.cloth_circles;
    const uint64_t compares = c.prim_compares, rows = c.prim_rows, pixels = c.prim_pixels;
    ball(b, 11);
    const uint8_t hat = kind_of("Hat.clo");
    CHECK(hat >= 2 && palette_state.palettes[hat - 1] == palette_state.palettes[lagoon]);
    CHECK_EQ(c.cloth_circles, circles + 1);
    CHECK_EQ(c.cloth_touched, 1);
    CHECK_EQ(mask_at(132, 140), hat);
    CHECK_EQ(value_at(132, 140), 200);
    // The clothing rows are those of the capture: the ball's box grown by 8.
    CHECK_EQ(c.cloth_first, 140 - 6 - 8);
    CHECK_EQ(c.cloth_last, 140 + 6 + 8);
    // A second circle of the same block, and a circle of a block the texture call did not
    // prepare, are not captured.
    circle(b, 11);
    texture(b, 11);
    circle(b, 10);
    CHECK_EQ(c.cloth_circles, circles + 1);
    // One comparison, of the 29 x 29 capture rectangle, for the benchmarks' floor.
    CHECK_EQ(c.prim_compares, compares + 1);
    CHECK_EQ(c.prim_rows, rows + 29);
    CHECK_EQ(c.prim_pixels, pixels + 29 * 29);
    close_scope();
}

TEST_CASE(a_line_or_polygon_takes_the_kind_of_its_endpoints) {
    write_garment("Sleeves.clo", "flat 1 2\r\ncolour 100 57\r\n[Palette]\r\nLagoon\r\n");
    write_garment("Gloves.clo", "flat 5 6\r\ncolour 110 67\r\n[Palette]\r\nRose\r\n");
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Sleeves.clo");
    dress(b, "Gloves.clo");
    open_scope(b, rose);
    Figure *f = b->figure;
    const uint32_t pose = addr(b->pose), position = addr(f->position);
    // Arms: shoulders (19, 42) and (45, 42) of one garment, hands (8, 60) and (56, 60) of
    // another: a stock garment line, grown by the larger ball size + 12 (6 + 12).
    f->data->lines[4] = f->data->lines[0];   // 1 - 5
    GameRect box;
    CHECK_EQ(endpoints(addr(f), pose, 4, position, 0, &box), 1);
    CHECK(box.left == 108 - 18 && box.top == 142 - 18 && box.right == 120 + 18 && box.bottom == 161 + 18);
    // A ball size of 200 grows the box by 128 at most.
    b->pose->ball_size[5] = 200;
    CHECK_EQ(endpoints(addr(f), pose, 4, position, 0, &box), 1);
    CHECK_EQ(box.left, 108 - 128);
    b->pose->ball_size[5] = 6;
    // Both shoulders: the garment's own kind.
    f->data->lines[5] = LineRecord{1, 2, 0, {}};
    const uint8_t sleeves = kind_of("Sleeves.clo");
    CHECK_EQ(endpoints(addr(f), pose, 5, position, 0, &box), int32_t(sleeves));
    // The torso joins the shoulders to the hips (body balls): mixed, a body primitive,
    // grown by 8.
    const uint32_t mixed = clothing_state.cloth_mixed;
    CHECK_EQ(endpoints(addr(f), pose, 0, position, 1, &box), 0);
    CHECK_EQ(clothing_state.cloth_mixed, mixed + 1);
    CHECK(box.left == 119 - 8 && box.top == 142 - 8 && box.right == 146 + 8 && box.bottom == 169 + 8);
    // Out of range or unreadable: left alone.
    CHECK_EQ(endpoints(addr(f), pose, 1200, position, 0, &box), -1);
    f->data->lines[6] = LineRecord{1, 645, 0, {}};
    CHECK_EQ(endpoints(addr(f), pose, 6, position, 0, &box), -1);
    CHECK_EQ(endpoints(addr(f), 0, 5, position, 0, &box), -1);
    f->position[0] = 40000;
    CHECK_EQ(endpoints(addr(f), pose, 5, position, 0, &box), -1);
    f->position[0] = 100;
    close_scope();
}

TEST_CASE(marks_follow_the_last_primitive_that_changed_a_pixel) {
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Hat.clo");
    const uint8_t hat = kind_of("Hat.clo");
    FigureData *d = b->figure->data;
    BallPosition *at = b->pose->positions;
    const ClothingState &c = clothing_state;
    open_scope(b, rose);
    // A body ball away from the hat's marks opens no capture and counts nothing.
    const uint32_t body = c.cloth_body;
    ball(b, 0);   // before any garment: nothing to take back
    ball(b, 11);
    ball(b, 5);   // a hand, at (8, 60): no mark near it
    CHECK_EQ(c.cloth_body, body);
    // The neck drawn over the hat: its pixels are marked as the body's.
    at[9].x = 32;
    at[9].y = 40;
    d->ball_index[9] = 150;
    ball(b, 9);
    CHECK_EQ(c.cloth_body, body + 1);
    CHECK_EQ(mask_at(132, 140), 0);
    CHECK_EQ(value_at(132, 140), 150);
    // The hat again, then a garment ball drawn in the key index over it: its mark is cleared.
    ball(b, 11);
    CHECK_EQ(mask_at(132, 140), hat);
    d->ball_index[11] = 253;
    b->pose->ball_size[11] = 3;
    ball(b, 11);
    CHECK_EQ(mask_at(132, 140), 0);
    CHECK_EQ(value_at(132, 140), 253);
    CHECK_EQ(mask_at(132, 145), hat);   // outside the small ball
    close_scope();
}

TEST_CASE(a_body_ball_takes_back_the_marks_of_the_first_and_last_marked_rows_of_its_area) {
    // The hat's disc covers stage rows 134..146 around column 132. A small neck ball drawn
    // over its bottom row (disc rows 144..152) and one over its top row (rows 129..135):
    // each captures 8 rows more on either side, and the hat's marks there begin or end in a
    // row that the neck draws.
    const struct {
        int16_t y;
        int16_t size;
        int row;   // the hat's last or first row, drawn over
    } necks[] = {{48, 4, 146}, {32, 3, 134}};
    for (const auto &n : necks) {
        fresh_world();
        BabySprite *b = new_baby("b", 100, 100);
        dress(b, "Hat.clo");
        const uint8_t hat = kind_of("Hat.clo");
        open_scope(b, rose);
        ball(b, 11);
        CHECK_EQ(mask_at(132, n.row), hat);
        b->pose->positions[9].x = 32;
        b->pose->positions[9].y = n.y;
        b->pose->ball_size[9] = n.size;
        b->figure->data->ball_index[9] = 150;
        const uint32_t body = clothing_state.cloth_body;
        ball(b, 9);
        CHECK_EQ(clothing_state.cloth_body, body + 1);
        CHECK_EQ(mask_at(132, n.row), 0);
        CHECK_EQ(value_at(132, n.row), 150);
        CHECK_EQ(mask_at(132, 140), hat);   // the hat's middle, which the neck leaves alone
        close_scope();
    }
}

TEST_CASE(primitives_that_cannot_be_captured_are_left_alone) {
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Hat.clo");
    const ClothingState &c = clothing_state;
    open_scope(b, rose);
    // Wider than 512 pixels after clipping: at stage column 400, 601 wide, 548 inside.
    b->pose->ball_size[11] = 300;
    b->pose->positions[11].x = 300;
    const uint32_t skips = c.cloth_skips;
    ball(b, 11);
    CHECK_EQ(c.cloth_skips, skips + 1);
    CHECK_EQ(c.cloth_touched, 0);
    b->pose->ball_size[11] = 6;
    b->pose->positions[11].x = 32;
    // Into a drawport that is neither the stage nor a scratch drawport of the figure.
    Drawport *other = wg::drawport_create(640, 480, 147);
    const uint32_t misses = c.cloth_port_miss;
    ball(b, 11, other);
    CHECK_EQ(c.cloth_port_miss, misses + 1);
    CHECK_EQ(c.cloth_touched, 0);
    wg::drawport_destroy(other);
    // Into the figure's scratch drawport: marked at the stage pixel it corresponds to.
    Drawport *scratch = b->figure->scratch[1];
    scratch->origin_x = -100;
    scratch->origin_y = -100;
    const uint32_t scratch_count = c.cloth_scratch;
    ball(b, 11, scratch);
    CHECK_EQ(c.cloth_scratch, scratch_count + 1);
    CHECK_EQ(mask_at(132, 140), kind_of("Hat.clo"));
    close_scope();

    // A figure whose ball counts cannot be right: every primitive of the draw left alone.
    open_scope(b, rose);
    b->figure->data->body_balls = 0;
    const uint32_t fails = c.cloth_flag_fail, circles = c.cloth_circles;
    ball(b, 11);
    wgcall::site_paint(b->figure, stage(), 11, &b->figure->blocks[11], 0, 0);
    wgcall::site_line(0, b->figure, stage(), 0, b->pose, 0, b->figure->position);
    CHECK(c.cloth_flag_fail >= fails + 3);
    CHECK_EQ(c.cloth_circles, circles);
    CHECK_EQ(c.cloth_touched, 0);
    b->figure->data->body_balls = 11;
    close_scope();
}

TEST_CASE(records_the_walk_refuses_leave_their_balls_in_stock_colours) {
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Hat.clo");
    AddBallRecord &hat = b->figure->data->garment_list->addball[0];
    const ClothingState &c = clothing_state;
    // An AddBall record whose run of balls ends past the figure's extra balls.
    hat.ball_count = 2;
    const uint32_t ranges = c.garment_bad_range;
    open_scope(b, rose);
    ball(b, 11);
    CHECK_EQ(c.garment_bad_range, ranges + 1);
    CHECK_EQ(mask_at(132, 140), kind_stock);   // a garment ball no record claimed
    close_scope();
    // A record of another class.
    hat.ball_count = 1;
    hat.method_table = wgmap::flat_record_class;
    const uint32_t records = c.garment_bad_record;
    b->figure->data->ball_index[11] = 201;   // so that the ball changes the pixels again
    open_scope(b, rose);
    ball(b, 11);
    CHECK_EQ(c.garment_bad_record, records + 1);
    CHECK_EQ(mask_at(132, 140), kind_stock);
    close_scope();
    hat.method_table = wgmap::addball_record_class;
    b->figure->data->ball_index[11] = 202;
    open_scope(b, rose);
    ball(b, 11);
    CHECK_EQ(mask_at(132, 140), kind_of("Hat.clo"));
    close_scope();
}

DWORD WINAPI circle_elsewhere(void *baby) {
    ball(static_cast<BabySprite *>(baby), 11);
    return 0;
}

TEST_CASE(outside_a_baby_capture_or_thread_the_handlers_only_draw) {
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Hat.clo");
    const ClothingState &c = clothing_state;
    const uint32_t circles = c.cloth_circles;
    ball(b, 11);   // no scope
    CHECK_EQ(stage()->bits[size_t(480 - 1 - 140) * stage()->row_bytes + 132], 200);
    open_scope(b, rose);
    HANDLE thread = CreateThread(nullptr, 0, circle_elsewhere, b, 0, nullptr);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CHECK_EQ(c.cloth_circles, circles);
    CHECK_EQ(c.cloth_touched, 0);
    close_scope();
}

// A paint pass that draws another ball from inside its own routine.
void *game_paint = nullptr;
BabySprite *nested_baby = nullptr;
void __cdecl paint_with_inner_circle(Figure *f, Drawport *p, uint32_t n, DrawBlock *block,
                                     uint32_t v1, uint32_t v2) {
    reinterpret_cast<void(__cdecl *)(Figure *, Drawport *, uint32_t, DrawBlock *, uint32_t, uint32_t)>(
        game_paint)(f, p, n, block, v1, v2);
    if (nested_baby) ball(nested_baby, 11);
}

TEST_CASE(a_primitive_drawn_inside_another_is_captured_with_it) {
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Hat.clo");
    b->figure->data->ball_paint[11] = 1;
    game_paint = wg::slot(WG_SLOT_PAINT_PASS);
    wg::slot(WG_SLOT_PAINT_PASS) = reinterpret_cast<void *>(&paint_with_inner_circle);
    open_scope(b, rose);
    texture(b, 11);
    nested_baby = b;
    // Paint pass of the hat ball (kind of the hat); the circle inside it counts but does
    // not open a capture of its own.
    b->figure->data->ball_index[11] = 30;
    const uint32_t circles = clothing_state.cloth_circles, paints = clothing_state.cloth_paints;
    wgcall::site_paint(b->figure, stage(), 11, &b->figure->blocks[11], 0, 0);
    nested_baby = nullptr;
    wg::slot(WG_SLOT_PAINT_PASS) = game_paint;
    CHECK_EQ(clothing_state.cloth_paints, paints + 1);
    CHECK_EQ(clothing_state.cloth_circles, circles + 1);
    CHECK_EQ(clothing_state.prim_busy, 0);
    CHECK_EQ(mask_at(132, 140), kind_of("Hat.clo"));
    CHECK_EQ(value_at(132, 140), 30);
    close_scope();
}

// A circle routine after which a page of the drawport's rows goes away (freed or protected
// by another thread, say), inside a hook call whose page checks already passed them.
void *game_circle = nullptr;
uint8_t *lost_page = nullptr;
int __cdecl circle_losing_a_page(Drawport *port, DrawBlock *block) {
    const int result = reinterpret_cast<int(__cdecl *)(Drawport *, DrawBlock *)>(game_circle)(port, block);
    DWORD previous = 0;
    VirtualProtect(lost_page, 0x1000, PAGE_NOACCESS, &previous);
    return result;
}

// Marks of cloth_mask that lie outside the rectangle the next clear empties.
long marks_out_of_reach() {
    const GameRect &d = clothing_state.mask_dirty;
    long outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            outside += mask_at(x, y) != 0 && !(x >= d.left && x < d.right && y >= d.top && y < d.bottom);
    return outside;
}

TEST_CASE(marks_left_by_a_comparison_that_faults_part_way_are_cleared_later) {
    fresh_world();
    BabySprite *b = new_baby("b", 100, 100);
    dress(b, "Hat.clo");
    const ClothingState &c = clothing_state;
    b->figure->data->ball_index[11] = 203;
    b->pose->ball_size[11] = 40;   // stage rows 100..180, captured from row 92 on
    // The page of stage row 150: the rows above it are compared first, then the fault.
    Drawport *port = stage();
    const uintptr_t row = uintptr_t(port->bits + size_t(480 - 1 - 150) * port->row_bytes);
    lost_page = reinterpret_cast<uint8_t *>(row & ~uintptr_t(0xFFF));
    game_circle = wg::slot(WG_SLOT_CIRCLE);
    wg::slot(WG_SLOT_CIRCLE) = reinterpret_cast<void *>(&circle_losing_a_page);
    open_scope(b, rose);
    const uint32_t skips = c.cloth_skips;
    {
        const PageCheckScope hook_call;
        ball(b, 11);
    }
    wg::slot(WG_SLOT_CIRCLE) = game_circle;
    DWORD previous = 0;
    VirtualProtect(lost_page, 0x1000, PAGE_READWRITE, &previous);
    CHECK_EQ(c.cloth_skips, skips + 1);
    CHECK_EQ(mask_at(132, 110), kind_of("Hat.clo"));   // compared before the fault
    CHECK_EQ(marks_out_of_reach(), 0L);
    close_scope();
    // The next draw's first primitive clears them: only its own marks are left.
    b->pose->ball_size[11] = 6;
    b->figure->data->ball_index[11] = 204;
    open_scope(b, rose);
    ball(b, 11);
    CHECK_EQ(mask_at(132, 110), 0);
    CHECK_EQ(mask_at(132, 140), kind_of("Hat.clo"));
    CHECK_EQ(marks_out_of_reach(), 0L);
    close_scope();
}

// ---------------------------------------------------------------------------------------
// Through the draw hooks: a baby drawn by the game's own stage draw.

uint8_t owner_at(int x, int y) { return render_state.owner[size_t(y) * render_state.layout.width + x]; }

TEST_CASE(a_dressed_baby_drawn_by_the_stage_draw_gives_its_garments_their_palettes) {
    write_garment("Belt.clo", "flat 0\r\ncolour 124 82\r\n");
    fresh_world();
    wg::Actor *bella = wg::world_add_baby("bella", "Bella", 100, 100);
    wg::Actor *daisy = wg::world_add_baby("daisy", "Daisy", 300, 100);
    std::string error;
    CHECK(wg::actor_dress(bella, "Hat.clo", "Hat.clo", error));
    CHECK(wg::actor_dress(bella, "Belt.clo", "Belt.clo", error));
    CHECK(wg::actor_dress(daisy, "Hat.clo", "Hat.clo", error));
    const uint32_t pixels = clothing_state.garment_pixels;
    CHECK(wg::world_frames(1, error));
    const uint8_t hat_palette = uint8_t(kind_of("Hat.clo") - 1);
    CHECK_EQ(owner_at(132, 140), hat_palette);   // Bella's hat
    CHECK_EQ(owner_at(132, 160), 0);             // her belt: stock colours
    CHECK_EQ(owner_at(132, 118), rose);          // her face
    CHECK_EQ(owner_at(332, 140), hat_palette);   // the stock baby's hat
    CHECK_EQ(owner_at(332, 118), 0);             // its face
    CHECK(clothing_state.garment_pixels > pixels);
    CHECK(spans_hold_owners());
    // Frames later, after moving over each other, still so.
    wg::actor_velocity(daisy, -10, 0);
    CHECK(wg::world_frames(20, error));
    CHECK(spans_hold_owners());
    wg::world_reset();
}

// Last: it fills the garment cache (with entries as first sights leave them, without the
// files a first sight would look for).
TEST_CASE(names_beyond_the_garment_cache_stay_stock_every_time) {
    ClothingState &c = clothing_state;
    const uint8_t veil = kind_of("Veil");
    kind_of("Filler");   // one first sight, as the rest would be
    for (uint32_t n = 0; c.garment_count < garment_capacity; ++n) {
        GarmentEntry &e = c.garment_cache[c.garment_count++];
        std::snprintf(e.name, sizeof e.name, "Filler%u.clo", n);
        e.kind = 1;
    }
    CHECK_EQ(kind_of("Filler7"), 1);
    const uint32_t rejects = c.garment_rejects;
    CHECK_EQ(kind_of("One too many"), 1);
    CHECK_EQ(kind_of("One too many"), 1);
    CHECK_EQ(c.garment_rejects, rejects + 2);
    CHECK_EQ(c.garment_count, garment_capacity);
    CHECK_EQ(kind_of("Veil"), veil);   // names already known still resolve
}

int setup() {
    work = start_game_in_folder("cw_clothing_", 320, 240);
    if (work.empty()) return 0;
    trace_file = work + "\\trace.txt";
    for (const auto &[name, colour] : {std::pair<const char *, uint32_t>{"Rose", 0xE8306A},
                                       {"Lagoon", 0x10B0B8}})
        CHECK(write_file(work + "\\Resource\\Palettes\\" + name + ".bmp",
                         fixture_writer::palette_bitmap(colour)));
    wg::garment_folder(work + "\\Resource\\Clothes\\");
    if (!install_module(work)) return 0;
    rose = add_palette("Rose");
    lagoon = add_palette("Lagoon");
    add_registry("Bella", rose);
    return rose != 0 && lagoon != 0;
}

}  // namespace

int main() {
    if (!setup()) return 1;
    const int result = harness::run_all();
    remove_tree(work);
    return result;
}
