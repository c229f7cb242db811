// The palette bridge and the texture import in process, under Wine, against the stand-in
// game's code at its fixed addresses with the module installed: paints are asked for from
// inside the game's stage draw (its slot is the test's), and pictures are loaded through
// the game's texture path. Each case reads the planes, the palette table, the counters
// and the screen directly.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../tools/bmp_writer.h"
#include "bridge/bridge.h"
#include "bridge/bridge_state.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/game_slots.h"
#include "game/stock_palette.h"
#include "harness.h"
#include "installed_game.h"
#include "patching_game.h"
#include "os/os_layer.h"
#include "palettes/palette_table.h"
#include "patching/patch_state.h"
#include "patching/render_install.h"
#include "present/present.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/stage_draw_hook.h"
#include "test_files.h"
#include "texture/texture_import.h"
#include "texture/texture_index_core.h"
#include "texture/texture_state.h"

namespace {

using game::addr;

std::string work;

// ---------------------------------------------------------------------------------------
// The game's stage draw runs the current job with its drawport.

std::function<void(Drawport *)> job;

void __cdecl stage_slot(uint32_t, uint32_t, Drawport *port, uint32_t) {
    if (job) job(port);
}

uint32_t holder[16] = {0x6C0000};   // a sprite of the game's own (its class in the game image)
uint8_t stage_object[64];

void draw(Drawport *port, std::function<void(Drawport *)> work_in_draw) {
    job = std::move(work_in_draw);
    wgcall::at<wgcall::StageDrawFn>(wgmap::stage_draw)(stage_object, holder, port, 0);
    job = nullptr;
}

// Source images, 768 bytes a row, the bottom row first.
std::vector<uint8_t> image(uint8_t (*pixel)(int32_t column, int32_t row)) {
    std::vector<uint8_t> b(768 * 768);
    for (int32_t r = 0; r < 768; ++r)
        for (int32_t c = 0; c < 768; ++c) b[size_t(r) * 768 + c] = pixel(c, r);
    return b;
}
const std::vector<uint8_t> ramp = image([](int32_t c, int32_t r) { return uint8_t(c + 16 * r); });
const std::vector<uint8_t> fives = image([](int32_t, int32_t) { return uint8_t(5); });

// Palette id `id`, the last handed out, holds `colours`.
void custom_palette(uint32_t id, const std::vector<uint32_t> &colours) {
    palette_state.palette_count = id;
    for (uint32_t i = 0; i < 256; ++i) palette_state.palettes[id][i] = colours[i];
}

std::vector<uint32_t> palette_of(uint32_t seed) {
    std::vector<uint32_t> p(256);
    for (uint32_t i = 0; i < 256; ++i) p[i] = (0x102030u * seed + i * 0x010307u) & 0xFFFFFF;
    return p;
}
uint8_t remap[256];

PaintRequest request(const GameRect &r, const uint8_t *pixels, const uint32_t *palette) {
    return PaintRequest{44, r.left, r.top, r.right, r.bottom, 0, r.bottom - r.top - 1,
                        addr(pixels), addr(remap), addr(palette), 0};
}

int32_t paint(uint32_t drawport, PaintRequest &r) { return PaintVuzidovevPaletteV1(drawport, &r); }

// Paints from inside a stage draw of `port`; returns the bridge's answer.
int32_t paint_in_draw(Drawport *port, PaintRequest &r) {
    int32_t painted = -1;
    draw(port, [&](Drawport *p) { painted = paint(addr(p), r); });
    return painted;
}

uint8_t live_index(const Drawport *p, int x, int y) {
    return p->bits[size_t(p->height - 1 - y) * p->row_bytes + x];
}

// ---------------------------------------------------------------------------------------
// Per-case state.

constexpr int stage_w = 96, stage_h = 64;
constexpr uint8_t sky = 147;
Drawport *stage = nullptr;
Drawport *second = nullptr;

struct OsFaults {
    int refuse_alloc;      // refuse allocations of this size
    int frees;
    int refuse_protect;
    int refuse_flush;
    int protects_granted;  // with refuse_after: protection changes granted before refusals
    int refuse_after;
};
OsFaults faults;

LPVOID WINAPI test_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if (faults.refuse_alloc != 0 && size == SIZE_T(faults.refuse_alloc)) return nullptr;
    return VirtualAlloc(at, size, type, protect);
}
BOOL WINAPI test_free(LPVOID at, SIZE_T size, DWORD type) {
    ++faults.frees;
    return VirtualFree(at, size, type);
}
BOOL WINAPI test_protect(LPVOID at, SIZE_T size, DWORD protect, PDWORD old) {
    if (faults.refuse_protect) return FALSE;
    if (faults.refuse_after && protect == PAGE_EXECUTE_READWRITE && faults.protects_granted-- <= 0)
        return FALSE;
    return VirtualProtect(at, size, protect, old);
}
BOOL WINAPI test_flush(HANDLE process, LPCVOID at, SIZE_T size) {
    if (faults.refuse_flush) return FALSE;
    return FlushInstructionCache(process, at, size);
}

void fresh() {
    fresh_render_state();
    for (Underlay &u : bridge_state.pawlets_underlays)
        if (u.buffer) VirtualFree(u.buffer, 0, MEM_RELEASE);
    bridge_state = {};
    texture_state = {};
    palette_state.palette_count = 0;
    composition_stale();   // palette slots are handed out again from 1, with other colours
    const wgpal::Palette stock = wgpal::stock_palette();
    for (uint32_t i = 0; i < 256; ++i) palette_state.stock[i] = stock.colour[i];
    faults = {};
    wg::drawport_destroy(stage);
    wg::drawport_destroy(second);
    stage = wg::drawport_create(stage_w, stage_h, sky);
    second = wg::drawport_create(stage_w, stage_h, sky);
    patch_state.active = 1;
}

std::vector<uint8_t> bits_of(const Drawport *p) {
    return std::vector<uint8_t>(p->bits, p->bits + size_t(p->row_bytes) * p->height);
}

// A region of `readable` bytes followed by an inaccessible page.
uint8_t *edge_of_readable(uint32_t readable) {
    static uint8_t *region = nullptr;
    if (!region) {
        region = static_cast<uint8_t *>(
            VirtualAlloc(nullptr, 0x20000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(region + 0x10000, 0x1000, PAGE_NOACCESS, &old);
    }
    return region + 0x10000 - readable;
}

// ---------------------------------------------------------------------------------------
// Palette bridge.

struct OtherThread {
    Drawport *port;
    PaintRequest *request;
    int32_t result;
};

DWORD WINAPI paint_on_other_thread(LPVOID context) {
    OtherThread &k = *static_cast<OtherThread *>(context);
    k.result = PaintVuzidovevPaletteV1(addr(k.port), k.request);
    return 0;
}

TEST_CASE(paints_are_refused_outside_a_stage_draw_on_the_game_thread) {
    fresh();
    const std::vector<uint32_t> colours = palette_of(1);
    PaintRequest r = request({10, 10, 20, 20}, ramp.data(), colours.data());
    const std::vector<uint8_t> before = bits_of(stage);
    CHECK_EQ(paint(addr(stage), r), 0);   // outside any draw
    int32_t other_port = -1, other_thread = -1, inactive = -1;
    draw(stage, [&](Drawport *) { other_port = paint(addr(second), r); });
    draw(stage, [&](Drawport *p) {
        OtherThread call{p, &r, -1};
        HANDLE t = CreateThread(nullptr, 0, paint_on_other_thread, &call, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        other_thread = call.result;
    });
    patch_state.active = 0;
    draw(stage, [&](Drawport *p) { inactive = paint(addr(p), r); });
    patch_state.active = 1;
    CHECK_EQ(other_port, 0);
    CHECK_EQ(other_thread, 0);
    CHECK_EQ(inactive, 0);
    CHECK(bits_of(stage) == before);
    CHECK_EQ(palette_state.palette_count, 0u);
    CHECK_EQ(r.palette_set, 0u);
    // Without a palette a paint needs owned pixels on the stage surface.
    PaintRequest plain = request({10, 10, 20, 20}, ramp.data(), nullptr);
    CHECK_EQ(paint_in_draw(stage, plain), 0);
    CHECK_EQ(paint_in_draw(stage, r), 100 - 1);   // one source 0
    CHECK_EQ(paint_in_draw(second, plain), 0);    // not the stage surface
    CHECK_EQ(paint_in_draw(stage, plain), 99);
    CHECK_EQ(PaletteBridgeVersion(), 0x0023000Bu);
}

TEST_CASE(unreadable_requests_images_and_palettes_are_refused_without_a_fault) {
    fresh();
    const std::vector<uint32_t> colours = palette_of(2);
    const PaintRequest good = request({10, 10, 30, 20}, ramp.data(), colours.data());
    const std::vector<uint8_t> before = bits_of(stage);
    struct Case {
        const char *what;
        uint32_t readable;   // request bytes readable before an inaccessible page; 0: all
        void (*change)(PaintRequest &);
    };
    static uint8_t *hidden = edge_of_readable(0);   // the inaccessible page itself
    const Case cases[] = {
        {"request on an inaccessible page", 0xFFFFFFFFu, [](PaintRequest &) {}},
        {"request cut after 40 bytes", 40, [](PaintRequest &) {}},
        {"image rows reach an inaccessible page", 0,
         [](PaintRequest &r) { r.pixels = addr(hidden) - 5 * 768; }},
        {"palette unreadable", 0, [](PaintRequest &r) { r.palette = addr(hidden); }},
        {"palette cut after 1020 bytes", 0, [](PaintRequest &r) { r.palette = addr(hidden) - 1020; }},
    };
    for (const Case &c : cases) {
        PaintRequest r = good;
        c.change(r);
        PaintRequest *at = &r;
        if (c.readable == 0xFFFFFFFFu) {
            at = reinterpret_cast<PaintRequest *>(hidden);
        } else if (c.readable != 0) {
            at = reinterpret_cast<PaintRequest *>(edge_of_readable(c.readable));
            std::memcpy(at, &r, c.readable);
        }
        int32_t painted = -1;
        draw(stage, [&](Drawport *p) { painted = paint(addr(p), *at); });
        CHECK_EQ(painted, 0);
        CHECK(bits_of(stage) == before);
        CHECK_EQ(palette_state.palette_count, 0u);
        CHECK_EQ(render_state.claimed, 0u);
        if (harness::current_failures) std::printf("    case: %s\n", c.what);
    }
    // An unreadable index map, with owned pixels on the stage.
    PaintRequest owned = good;
    CHECK_EQ(paint_in_draw(stage, owned), 199);
    const std::vector<uint8_t> painted = bits_of(stage);
    PaintRequest plain = request({10, 10, 30, 20}, ramp.data(), nullptr);
    plain.remap = addr(edge_of_readable(200));
    CHECK_EQ(paint_in_draw(stage, plain), 0);
    CHECK(bits_of(stage) == painted);
    // A request that cannot be written back: refused; the set it needed stays made.
    const std::vector<uint32_t> other = palette_of(3);
    static uint8_t *read_only = nullptr;
    if (!read_only) {
        read_only = static_cast<uint8_t *>(VirtualAlloc(nullptr, 0x1000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        PaintRequest fixed = request({40, 10, 50, 20}, fives.data(), other.data());
        std::memcpy(read_only, &fixed, sizeof fixed);
        DWORD old = 0;
        VirtualProtect(read_only, 0x1000, PAGE_READONLY, &old);
    }
    int32_t result = -1;
    draw(stage, [&](Drawport *p) { result = PaintVuzidovevPaletteV1(addr(p), read_only); });
    CHECK_EQ(result, 0);
    CHECK_EQ(palette_state.palette_count, 8u);
    CHECK_EQ(live_index(stage, 45, 15), sky);
}

TEST_CASE(palette_sets_take_four_ids_while_the_table_has_room) {
    fresh();
    const std::vector<uint32_t> colours = palette_of(4);
    palette_state.palette_count = 77;
    PaintRequest r = request({0, 0, 8, 8}, fives.data(), colours.data());
    CHECK_EQ(paint_in_draw(stage, r), 0);   // 77 + 4 > 80
    CHECK_EQ(palette_state.palette_count, 77u);
    CHECK_EQ(bridge_state.pawlets_count, 0u);
    palette_state.palette_count = 76;
    CHECK_EQ(paint_in_draw(stage, r), 64);
    CHECK_EQ(r.palette_set, 77u);
    CHECK_EQ(palette_state.palette_count, 80u);
    CHECK_EQ(bridge_state.pawlets_count, 1u);
    CHECK_EQ(uint32_t(bridge_state.pawlets_ids[0]), 77u);
    for (uint32_t id = 75; id <= 80; ++id)
        CHECK_EQ(uint32_t(bridge_state.pawlets_palette_owner[id]), id >= 77 ? 1u : 0u);
    // Source index 5 at position 15 of the second palette, with its owner id.
    CHECK_EQ(palette_state.palettes[78][15], colours[5]);
    CHECK_EQ(uint32_t(render_state.owner[3 * stage_w + 3]), 78u);
    CHECK_EQ(uint32_t(live_index(stage, 3, 3)), 15u);
    // An id asked for must be a set's first id.
    PaintRequest asked = request({0, 0, 8, 8}, fives.data(), palette_of(9).data());
    asked.palette_set = 78;
    CHECK_EQ(paint_in_draw(stage, asked), 0);
    asked.palette_set = 77;
    CHECK_EQ(paint_in_draw(stage, asked), 64);
    CHECK_EQ(palette_state.palette_count, 80u);
}

TEST_CASE(a_paint_starts_a_stage_surface_and_keeps_the_last_one_in_the_spare) {
    fresh();
    os.virtual_alloc = test_alloc;
    os.virtual_free = test_free;
    const std::vector<uint32_t> colours = palette_of(5);
    PaintRequest a = request({10, 20, 30, 24}, ramp.data(), colours.data());
    CHECK_EQ(paint_in_draw(stage, a), 80 - 1);
    RenderState &s = render_state;
    CHECK_EQ(s.stage_port, addr(stage));
    CHECK_EQ(s.claimed, 79u);
    CHECK_EQ(s.actor_rows.first, 20);
    CHECK_EQ(s.actor_rows.last, 23);
    CHECK_EQ(s.nested_seen, 1);
    const uint8_t *plane_a = s.owner;
    const Underlay *u = bridge_state.pawlets_underlays;
    CHECK(u[0].plane == plane_a);
    CHECK_EQ(u[0].capacity, uint32_t(stage_w * stage_h));
    // Another drawport: a surface of its own, the stage's moves to the spare, and the second
    // underlay belongs to the other owner plane.
    PaintRequest b = request({0, 0, 8, 8}, ramp.data(), colours.data());
    CHECK_EQ(paint_in_draw(second, b), 63);
    CHECK_EQ(s.stage_port, addr(second));
    CHECK_EQ(s.spare_port, addr(stage));
    CHECK_EQ(s.surface_preserved, 1u);
    CHECK_EQ(s.spare_claimed, 79u);
    CHECK_EQ(s.claimed, 63u);
    CHECK_EQ(s.actor_rows.first, 0);
    CHECK_EQ(s.actor_rows.last, 7);
    CHECK(s.owner != plane_a);
    CHECK(u[1].plane == s.owner);
    // Back on the stage: its surface is selected again, with the first underlay.
    const uint8_t *first_buffer = u[0].buffer;
    CHECK_EQ(paint_in_draw(stage, a), 79);
    CHECK_EQ(s.stage_port, addr(stage));
    CHECK(s.owner == plane_a && u[0].buffer == first_buffer);
    CHECK_EQ(s.claimed, 79u);
    CHECK_EQ(uint32_t(live_index(stage, 12, 21)), 34u);   // ramp source 34 over the sky
    CHECK_EQ(faults.frees, 0);
    // A larger drawport on the second owner plane grows its underlay; the old one goes.
    Drawport *large = wg::drawport_create(128, 96, sky);
    PaintRequest c = request({100, 80, 110, 90}, fives.data(), colours.data());
    CHECK_EQ(paint_in_draw(large, c), 100);
    CHECK(u[1].plane == s.owner && s.owner != plane_a);
    CHECK_EQ(u[1].capacity, 128u * 96u);
    CHECK_EQ(faults.frees, 1);
    // When the larger underlay cannot be had, the paint is refused and paints nothing.
    Drawport *larger = wg::drawport_create(160, 100, sky);
    faults.refuse_alloc = 160 * 100;
    PaintRequest d = request({0, 0, 10, 10}, fives.data(), colours.data());
    CHECK_EQ(paint_in_draw(larger, d), 0);
    CHECK_EQ(uint32_t(live_index(larger, 5, 5)), uint32_t(sky));
    CHECK_EQ(u[1].capacity, 128u * 96u);
    os_reset();
    wg::drawport_destroy(large);
    wg::drawport_destroy(larger);
}

// A sprite that the camera draws and that paints through the bridge as it draws, as a
// companion's toy may: its method table's draw entry (+0x84) paints `camera_paint`.
struct PaintingSprite {
    uint32_t methods;
};
uint32_t painting_methods[0x84 / 4 + 1];
PaintRequest *camera_paint = nullptr;
int32_t camera_painted = -1;
int __thiscall painting_draw(PaintingSprite *, uint32_t, uint32_t, Drawport *port, uint32_t) {
    camera_painted = paint(addr(port), *camera_paint);
    return 1;
}

TEST_CASE(a_paint_in_a_camera_call_leaves_no_underlay_tied_to_the_cameras_planes) {
    fresh();
    const std::vector<uint32_t> colours = palette_of(5);
    PaintRequest a = request({10, 20, 30, 24}, ramp.data(), colours.data());
    CHECK_EQ(paint_in_draw(stage, a), 79);
    const Underlay *u = bridge_state.pawlets_underlays;
    CHECK(u[0].plane == render_state.owner);
    // The camera draws the sprite into its own drawport, over private planes of its own.
    painting_methods[0x84 / 4] = addr(reinterpret_cast<const void *>(&painting_draw));
    PaintingSprite sprite{addr(painting_methods)};
    Drawport *lens = wg::drawport_create(stage_w, stage_h, sky);
    Camera camera{};
    camera.port = lens;
    camera.shot_count = 1;
    camera.shots[0] = CameraShot{&sprite, 0, 1, lens, 0};
    PaintRequest in_photo = request({0, 0, 8, 8}, ramp.data(), colours.data());
    camera_paint = &in_photo;
    const WgRect whole{0, 0, stage_w, stage_h};
    const uint8_t normal = 0;
    using CameraDrawFn = HGLOBAL(__thiscall *)(Camera *, uint32_t, const WgRect *, const uint8_t *);
    HGLOBAL photo = wgcall::at<CameraDrawFn>(wgmap::camera_draw)(&camera, 0, &whole, &normal);
    CHECK(photo != nullptr);
    CHECK_EQ(camera_painted, 63);
    if (photo) GlobalFree(photo);
    for (const Underlay *k = u; k != u + 2; ++k) CHECK(k->plane == nullptr || k->plane == u[0].plane);
    // Another drawport afterwards: the stage's surface goes to the spare and the new one
    // paints with the second underlay.
    PaintRequest b = request({0, 0, 8, 8}, ramp.data(), colours.data());
    CHECK_EQ(paint_in_draw(second, b), 63);
    CHECK_EQ(render_state.stage_port, addr(second));
    CHECK(u[1].plane == render_state.owner);
    CHECK_EQ(paint_in_draw(stage, a), 79);
    wg::drawport_destroy(lens);
}

// What a paint shows on the screen, from the bridge's rules alone: the caller's colour of
// the last non-zero source byte at each pixel, or the index map's stock colour; the sky
// elsewhere.
struct Shown {
    std::vector<uint32_t> colour = std::vector<uint32_t>(stage_w * stage_h, wgpal::stock_colour(sky));
};

// Random paints, with and without a palette, over one another in several draws; then the
// whole stage is presented. The owner planes must account for every owned pixel inside
// the row range and the column spans, so that the screen is the same with the spans taken
// away (presentation then reads every column), and it must show what the paints asked for.
TEST_CASE(paints_keep_the_column_spans_true_for_presentation) {
    std::mt19937 rng(2024);
    const std::vector<uint32_t> palettes[3] = {palette_of(6), palette_of(7), palette_of(8)};
    const GameRect whole{0, 0, stage_w, stage_h};
    Drawport *screen = wg::screen_drawport();
    for (int round = 0; round < 12; ++round) {
        fresh();
        Shown want;
        bool owned = false;
        for (int n = 0; n < 10; ++n) {
            const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 20);
            const int32_t x = int32_t(rng() % uint32_t(stage_w - w + 1));
            const int32_t y = int32_t(rng() % uint32_t(stage_h - h + 1));
            const int kind = int(rng() % 4);   // 3: the index map
            const std::vector<uint8_t> &src = rng() % 2 ? ramp : fives;
            PaintRequest r = request({x, y, x + w, y + h}, src.data(),
                                     kind < 3 ? palettes[kind].data() : nullptr);
            r.source_x = int32_t(rng() % uint32_t(768 - w + 1));
            r.source_row = h - 1 + int32_t(rng() % uint32_t(768 - h + 1));
            const int32_t painted = paint_in_draw(stage, r);
            if (kind == 3 && !owned) {
                CHECK_EQ(painted, 0);
                continue;
            }
            CHECK(painted > 0 || src.data() == ramp.data());
            owned = owned || kind < 3;
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < w; ++i) {
                    const uint8_t b = src[size_t(r.source_row - j) * 768 + size_t(r.source_x + i)];
                    if (b == 0) continue;
                    want.colour[size_t(y + j) * stage_w + x + i] =
                        kind < 3 ? palettes[kind][b] : wgpal::stock_colour(remap[b]);
                }
        }
        const RenderState &s = render_state;
        uint32_t counted = 0;
        for (int32_t y = 0; y < stage_h; ++y)
            for (int32_t x = 0; x < stage_w; ++x)
                if (s.owner[y * stage_w + x]) {
                    ++counted;
                    CHECK(y >= s.actor_rows.first && y <= s.actor_rows.last);
                    CHECK(x >= s.columns[y].begin && x < s.columns[y].end);
                }
        CHECK_EQ(s.claimed, counted);
        std::vector<uint32_t> shots[2];
        for (int spans = 1; spans >= 0; --spans) {
            ColumnSpan *columns = render_state.columns;
            if (!spans) render_state.columns = nullptr;
            native_present(addr(stage), addr(screen), addr(&whole), addr(&whole));
            render_state.columns = columns;
            std::vector<uint32_t> &shot = shots[spans];
            for (int32_t y = 0; y < stage_h; ++y)
                for (int32_t x = 0; x < stage_w; ++x)
                    shot.push_back(wg::screen_pixels()[size_t(y) * wg::screen_width() + x] & 0xFFFFFF);
        }
        CHECK(shots[1] == shots[0]);
        long wrong = 0;
        for (size_t i = 0; i < shots[1].size(); ++i) wrong += shots[1][i] != want.colour[i];
        CHECK_EQ(wrong, 0L);
        if (harness::current_failures) {
            std::printf("    round %d\n", round);
            break;
        }
    }
}

// A page inside the drawport's pixels that goes away while the bridge paints: the paint is
// refused and the stage surface forgotten, never a fault in the game.
SIZE_T WINAPI query_reports_readable(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    const SIZE_T got = VirtualQuery(at, info, size);
    info->State = MEM_COMMIT;
    info->Protect = PAGE_READWRITE;
    return got;
}

TEST_CASE(a_drawport_that_goes_away_under_a_paint_is_forgotten) {
    fresh();
    Drawport *big = wg::drawport_create(256, 64, sky);
    const std::vector<uint32_t> colours = palette_of(9);
    PaintRequest first = request({0, 0, 16, 16}, fives.data(), colours.data());
    CHECK_EQ(paint_in_draw(big, first), 256);
    const uint32_t resets = render_state.port_resets;
    // The page of rows 16..31 from the top (the bitmap is bottom-up) becomes inaccessible.
    uint8_t *page = reinterpret_cast<uint8_t *>((uintptr_t(big->bits) + 0x1FFF) & ~uintptr_t(0xFFF));
    DWORD old = 0;
    int32_t painted = -1;
    draw(big, [&](Drawport *p) {
        VirtualProtect(page, 0x1000, PAGE_NOACCESS, &old);
        os.virtual_query = query_reports_readable;
        PaintRequest r = request({0, 0, 256, 64}, fives.data(), colours.data());
        painted = paint(addr(p), r);
        os_reset();
        VirtualProtect(page, 0x1000, PAGE_READWRITE, &old);
    });
    CHECK_EQ(painted, 0);
    CHECK_EQ(render_state.port_resets, resets + 1);
    CHECK_EQ(render_state.stage_port, 0u);
    wg::drawport_destroy(big);
}

// ---------------------------------------------------------------------------------------
// Texture import.

constexpr uint8_t conversion_call[] = {0xE8, 0xF9, 0x04, 0x00, 0x00};

using game::code;
using game::poke;

bool call_leads_to_texture_convert() {
    uint8_t want[5] = {0xE8};
    const uint32_t displacement = addr(reinterpret_cast<const void *>(&texture_convert)) - (0x4ACE96 + 5);
    std::memcpy(want + 1, &displacement, 4);
    return std::memcmp(code(0x4ACE96), want, 5) == 0;
}

TEST_CASE(texture_install_checks_the_path_bytes_and_the_conversion_digest) {
    CHECK_EQ(patch_state.texture_hook, 1u);   // installed with the render hooks
    CHECK(call_leads_to_texture_convert());
    const uint32_t changed[] = {0x4ACE96 + 1, 0x4ACB0C + 4, 0x4FABF2 + 2, 0x4120A0 + 7,
                                0x47E897 + 3, 0x47E916, 0x4AD394 + 3, 0x4AD394 + 806};
    for (uint32_t at : changed) {
        CHECK(poke(0x4ACE96, conversion_call, 5));
        const uint8_t was = *code(at), other = uint8_t(was ^ 0x01);
        CHECK(poke(at, &other, 1));
        uint8_t site[5];
        std::memcpy(site, code(0x4ACE96), 5);
        CHECK_EQ(texture_install(), 0);
        CHECK(std::memcmp(code(0x4ACE96), site, 5) == 0);   // left as it was
        CHECK(poke(at, &was, 1));
        if (harness::current_failures) std::printf("    changed byte at 0x%08X\n", unsigned(at));
    }
    CHECK(poke(0x4ACE96, conversion_call, 5));
    CHECK_EQ(texture_install(), 1);
    CHECK(call_leads_to_texture_convert());
}

TEST_CASE(a_failed_rewrite_leaves_the_games_conversion_call) {
    CHECK(poke(0x4ACE96, conversion_call, 5));
    os.virtual_protect = test_protect;
    os.flush_instruction_cache = test_flush;
    faults = {};
    faults.refuse_protect = 1;
    CHECK_EQ(texture_install(), 0);
    CHECK(std::memcmp(code(0x4ACE96), conversion_call, 5) == 0);
    faults.refuse_protect = 0;
    faults.refuse_flush = 1;   // written, but not confirmed: the old call is written back
    CHECK_EQ(texture_install(), 0);
    CHECK(std::memcmp(code(0x4ACE96), conversion_call, 5) == 0);
    faults.refuse_after = 1;   // ... in the same protection change, no second one granted
    faults.protects_granted = 1;
    CHECK_EQ(texture_install(), 0);
    CHECK(std::memcmp(code(0x4ACE96), conversion_call, 5) == 0);
    os_reset();
    CHECK_EQ(texture_install(), 1);
}

// A picture of the texture path: 16 x 4 pixels with every index 0..63, its colour table
// `colours` (entry i 0x00RRGGBB), padding none.
std::vector<uint8_t> picture(const std::vector<uint32_t> &colours) {
    bmp_writer::Options o;
    o.width = 16;
    o.height = 4;
    const std::vector<uint8_t> file = bmp_writer::make_bmp(colours.data(), 256, o);
    std::vector<uint8_t> dib(file.begin() + 14, file.end());   // without the file header
    for (uint32_t k = 0; k < 64; ++k) dib[1064 + k] = uint8_t(k);
    return dib;
}

struct Load {
    std::vector<uint8_t> dib;
    MemObject memory;
    std::vector<uint8_t> converted = std::vector<uint8_t>(64, 0xCD);
};

void load(Load &l, const uint8_t *routine) {
    l.memory = MemObject{0, l.dib.data(), uint32_t(l.dib.size()), 0};
    PictureLoad pl{l.converted.data(), uint32_t(l.converted.size()), 0};
    wgcall::at<wgcall::PictureLoadFn>(routine)(&l.memory, &pl);
}

DWORD WINAPI texture_load_on_other_thread(LPVOID context) {
    load(*static_cast<Load *>(context), wg_texture_load);
    return 0;
}

TEST_CASE(textures_whose_table_is_a_custom_palette_keep_their_own_indices) {
    fresh();
    const std::vector<uint32_t> custom = palette_of(11);
    custom_palette(3, custom);
    Load l{picture(custom)};
    load(l, wg_texture_load);
    CHECK_EQ(texture_state.texture_calls, 1u);
    CHECK_EQ(texture_state.texture_matches, 1u);
    CHECK_EQ(texture_state.texture_last_id, 3u);
    CHECK_EQ(texture_state.texture_pixels, 54u);
    for (uint32_t k = 0; k < 64; ++k)
        if (k >= 10) CHECK_EQ(uint32_t(l.converted[k]), k);
    CHECK_EQ(l.memory.locks, 0);   // released after the module looked
    // The plain picture load reaches the same conversion: the game's result, no count.
    Load plain{picture(custom)};
    load(plain, wg_plain_picture_load);
    CHECK_EQ(texture_state.texture_calls, 1u);
    CHECK(l.converted != plain.converted);
    for (uint32_t k = 0; k < 10; ++k)   // indices 0..9 keep the game's conversion
        CHECK_EQ(uint32_t(l.converted[k]), uint32_t(plain.converted[k]));
    // Off the main thread, or with the module inactive, only the game converts.
    Load elsewhere{picture(custom)};
    HANDLE thread = CreateThread(nullptr, 0, texture_load_on_other_thread, &elsewhere, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK(elsewhere.converted == plain.converted);
    CHECK_EQ(texture_state.texture_calls, 1u);
    patch_state.active = 0;
    Load inactive{picture(custom)};
    load(inactive, wg_texture_load);
    patch_state.active = 1;
    CHECK(inactive.converted == plain.converted);
    CHECK_EQ(texture_state.texture_calls, 1u);
}

// Frames as the game's would stand on the stack: the caller's frame returns into the
// picture load, its caller's into the texture load.
TEST_CASE(the_frame_walk_tells_the_texture_path_from_other_conversions) {
    fresh();
    const std::vector<uint32_t> custom = palette_of(12);
    custom_palette(1, custom);
    Load l{picture(custom)};
    l.memory = MemObject{0, l.dib.data(), uint32_t(l.dib.size()), 0};
    uint32_t outer[2] = {0x1234, 0x4FABF7};
    uint32_t inner[2] = {addr(outer), 0x4ACB11};
    struct Case { const char *what; uint32_t inner0, inner1, outer1; uint32_t frame; uint32_t calls; };
    const Case cases[] = {
        {"the texture path", addr(outer), 0x4ACB11, 0x4FABF7, addr(inner), 1},
        {"another picture load", addr(outer), 0x4ACB11, 0x4ACC15, addr(inner), 0},
        {"another conversion caller", addr(outer), 0x4ACB12, 0x4FABF7, addr(inner), 0},
        {"no saved frame pointer", 0, 0x4ACB11, 0x4FABF7, addr(inner), 0},
        {"an unreadable frame", addr(outer), 0x4ACB11, 0x4FABF7, addr(edge_of_readable(4)), 0},
        {"no frame", addr(outer), 0x4ACB11, 0x4FABF7, 0, 0},
    };
    for (const Case &c : cases) {
        texture_state = {};
        inner[0] = c.inner0;
        inner[1] = c.inner1;
        outer[1] = c.outer1;
        texture_restore(addr(l.converted.data()), addr(&l.memory), c.frame);
        CHECK_EQ(texture_state.texture_calls, c.calls);
        CHECK_EQ(texture_state.texture_matches, c.calls);
        CHECK_EQ(l.memory.locks, 0);
        if (harness::current_failures) std::printf("    case: %s\n", c.what);
    }
}

// The memory object's own methods, made to misreport.
uint32_t reported_size = 0;
uint8_t *reported_data = nullptr;
int unlocks = 0;
uint32_t __cdecl size_slot(MemObject *) { return reported_size; }
uint8_t *__cdecl lock_slot(MemObject *, uint32_t, uint32_t) { return reported_data; }
void __cdecl unlock_slot(MemObject *) { ++unlocks; }

TEST_CASE(pictures_that_cannot_be_taken_as_they_are_count_as_rejects) {
    fresh();
    const std::vector<uint32_t> custom = palette_of(13);
    custom_palette(1, custom);
    std::vector<uint8_t> dib = picture(custom);
    void *const saved[3] = {wg::slot(WG_SLOT_MEM_SIZE), wg::slot(WG_SLOT_MEM_LOCK),
                            wg::slot(WG_SLOT_MEM_UNLOCK)};
    wg::slot(WG_SLOT_MEM_SIZE) = reinterpret_cast<void *>(&size_slot);
    wg::slot(WG_SLOT_MEM_LOCK) = reinterpret_cast<void *>(&lock_slot);
    wg::slot(WG_SLOT_MEM_UNLOCK) = reinterpret_cast<void *>(&unlock_slot);
    // The conversion itself takes none of these: each case is the module's alone.
    void *const convert = wg::slot(WG_SLOT_CONVERT);
    wg::slot(WG_SLOT_CONVERT) = reinterpret_cast<void *>(+[](uint8_t *, MemObject *) {});
    static uint8_t *read_only = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 0x1000, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY));
    struct Case {
        const char *what;
        uint32_t size;
        uint8_t *data;
        uint8_t *destination;
        uint32_t rejects, matches, unlocks;
    };
    std::vector<uint8_t> converted(64, 0);
    std::vector<uint8_t> garbage(2000, 0xEE);
    const Case cases[] = {
        {"size below 1064", 1063, dib.data(), converted.data(), 1, 0, 0},
        {"size above the limit", 0x4000000 + 1065, dib.data(), converted.data(), 1, 0, 0},
        {"no data", uint32_t(dib.size()), nullptr, converted.data(), 1, 0, 0},
        {"data that is no picture", 2000, garbage.data(), converted.data(), 1, 0, 1},
        {"data shorter than its header", uint32_t(dib.size()), edge_of_readable(1000), converted.data(), 1, 0, 1},
        {"a picture into an unwritable destination", uint32_t(dib.size()), dib.data(), read_only, 0, 1, 1},
        {"a picture", uint32_t(dib.size()), dib.data(), converted.data(), 0, 1, 1},
    };
    for (const Case &c : cases) {
        texture_state = {};
        reported_size = c.size;
        reported_data = c.data;
        unlocks = 0;
        PictureLoad pl{c.destination, 64, 0};
        MemObject m{0, nullptr, 0, 0};
        wgcall::at<wgcall::PictureLoadFn>(wg_texture_load)(&m, &pl);
        CHECK_EQ(texture_state.texture_calls, 1u);
        CHECK_EQ(texture_state.texture_rejects, c.rejects);
        CHECK_EQ(texture_state.texture_matches, c.matches);
        CHECK_EQ(unlocks, int(c.unlocks));
        if (harness::current_failures) std::printf("    case: %s\n", c.what);
    }
    CHECK_EQ(uint32_t(converted[30]), 30u);
    CHECK_EQ(uint32_t(read_only[30]), 0u);
    wg::slot(WG_SLOT_MEM_SIZE) = saved[0];
    wg::slot(WG_SLOT_MEM_LOCK) = saved[1];
    wg::slot(WG_SLOT_MEM_UNLOCK) = saved[2];
    wg::slot(WG_SLOT_CONVERT) = convert;
}

}  // namespace

int main() {
    work = start_game_in_folder("cw_bridge_", 320, 240);
    if (work.empty()) return 1;
    wg::slot(WG_SLOT_STAGE_DRAW) = reinterpret_cast<void *>(&stage_slot);
    for (uint32_t i = 0; i < 256; ++i) remap[i] = uint8_t(255 - i);
    if (!install_module(work)) return 1;
    const int result = harness::run_all();
    remove_tree(work);
    return result;
}
