// The palette bridge and the texture import under Wine, with the module installed against
// the stand-in game's code, each beside its baseline in the same run:
// - a 256 x 256 bridge paint with a palette (the whole call, from inside a stage draw, over
//   its own earlier paint so that it reads the stage, the owners and the underlay) against
//   a plain 8-bit remap loop over the same pixels;
// - a 256 x 256 texture loaded through the game's texture path, its colour table the last of
//   21 custom palettes (so the indices are written back), against the game's own conversion
//   of the same picture.
// The two sides alternate run by run; the medians are compared with the targets: the paint
// at least 0.3 times the remap loop's rate, the texture load at most 1.5 times the game's
// conversion. Exits 2 when a target is missed.
// Run: wine bench_bridge_texture.exe   (built in the win32 tree; not a test)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bmp_writer.h"
#include "bench_clock.h"
#include "bridge/bridge.h"
#include "bridge/pawlets_core.h"
#include "game/game_calls.h"
#include "game/game_slots.h"
#include "game/stock_palette.h"
#include "installed_game.h"
#include "palettes/palette_table.h"

namespace {

constexpr int runs = 301;
constexpr int32_t side = 256;
constexpr double paint_target = 0.3;     // paint rate / remap rate, at least
constexpr double texture_target = 1.5;   // texture load / game's conversion, at most

uint32_t seed = 7;
uint32_t next() { return seed = seed * 1103515245u + 12345u, seed >> 8; }
uint32_t addr(const void *p) { return uint32_t(uintptr_t(p)); }

// The stage draw slot runs the paint and times it alone.
PaintRequest *asked = nullptr;
double paint_us = 0;
int32_t painted = 0;

void __cdecl stage_slot(uint32_t, uint32_t, Drawport *port, uint32_t) {
    const double start = bench_now_us();
    painted = PaintVuzidovevPaletteV1(addr(port), asked);
    paint_us = bench_now_us() - start;
}

uint32_t holder[16] = {0x6C0000};
uint8_t stage_object[64];

__attribute__((noinline)) void remap_loop(uint8_t *top_row, int32_t step, const uint8_t *source,
                                          const uint8_t *map) {
    for (int32_t y = 0; y < side; ++y) {
        const uint8_t *from = source + size_t(side - 1 - y) * 768;
        uint8_t *to = top_row + ptrdiff_t(y) * step;
        for (int32_t x = 0; x < side; ++x) to[x] = map[from[x]];
    }
}

using ConvertFn = void(__cdecl *)(uint8_t *destination, MemObject *memory);

}  // namespace

int main() {
    const std::string work = start_game_in_folder("cw_bench_bridge_", 640, 480);
    if (work.empty()) return 1;
    wg::slot(WG_SLOT_STAGE_DRAW) = reinterpret_cast<void *>(&stage_slot);
    const wgpal::Palette stock = wgpal::stock_palette();
    for (uint32_t i = 0; i < 256; ++i) palette_state.stock[i] = stock.colour[i];
    if (!install_module(work)) return 1;

    // Bridge paint: a source of non-zero indices, painted at (100, 100) of a 640 x 480 stage.
    std::vector<uint8_t> source(768 * 768);
    for (uint8_t &b : source) b = uint8_t(1 + next() % 255);
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x030507u + 0x204060u) & 0xFFFFFF;
    uint8_t map[256];
    for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(255 - i);
    Drawport *stage = wg::drawport_create(640, 480, 147);
    Drawport *plain = wg::drawport_create(640, 480, 147);
    PaintRequest request{44, 100, 100, 100 + side, 100 + side, 0, side - 1, addr(source.data()),
                         addr(map), addr(colours), 0};
    asked = &request;
    auto draw = [&] {
        wgcall::at<wgcall::StageDrawFn>(wgmap::stage_draw)(stage_object, holder, stage, 0);
    };
    draw();   // makes the palette set, the surface and the underlay
    if (painted != side * side) {
        std::printf("the bridge painted %d pixels, not %d\n", int(painted), side * side);
        return 1;
    }
    uint8_t *plain_top = drawport_row(plain, 100) + 100;
    std::vector<double> paint_times, remap_times;
    for (int i = 0; i < runs; ++i) {
        draw();
        paint_times.push_back(paint_us);
        const double start = bench_now_us();
        remap_loop(plain_top, -plain->row_bytes, source.data(), map);
        remap_times.push_back(bench_now_us() - start);
    }

    // Texture load: 20 custom palettes, then the one the picture's colour table equals.
    palette_state.palette_count = 21;
    for (uint32_t id = 1; id <= 21; ++id)
        for (uint32_t i = 0; i < 256; ++i)
            palette_state.palettes[id][i] = (i * 0x010203u + id * 0x0F0E0Du) & 0xFFFFFF;
    bmp_writer::Options shape;
    shape.width = side;
    shape.height = side;
    const std::vector<uint8_t> file = bmp_writer::make_bmp(palette_state.palettes[21].data(), 256, shape);
    std::vector<uint8_t> dib(file.begin() + 14, file.end());   // the picture without its file header
    for (size_t k = 1064; k < dib.size(); ++k) dib[k] = uint8_t(next());
    std::vector<uint8_t> converted(side * side);
    MemObject memory{0, dib.data(), uint32_t(dib.size()), 0};
    PictureLoad load{converted.data(), uint32_t(converted.size()), 0};
    const ConvertFn game_conversion = wgcall::at<ConvertFn>(wgmap::convert);
    std::vector<double> hooked_times, game_times;
    for (int i = 0; i < runs; ++i) {
        double start = bench_now_us();
        wgcall::at<wgcall::PictureLoadFn>(wg_texture_load)(&memory, &load);
        hooked_times.push_back(bench_now_us() - start);
        start = bench_now_us();
        game_conversion(converted.data(), &memory);
        game_times.push_back(bench_now_us() - start);
    }
    if (load.conversions != runs) {
        std::printf("the texture path converted %d times, not %d\n", load.conversions, runs);
        return 1;
    }

    const double paint = bench_median(paint_times), remap = bench_median(remap_times);
    const double hooked = bench_median(hooked_times), game = bench_median(game_times);
    const double paint_ratio = remap / paint, texture_ratio = hooked / game;
    const double mpix = double(side) * side;
    std::printf("256 x 256 pixels, medians of %d alternating runs\n", runs);
    std::printf("bridge paint with a palette   %8.1f us  %7.1f Mpixel/s\n", paint, mpix / paint);
    std::printf("plain 8-bit remap loop        %8.1f us  %7.1f Mpixel/s\n", remap, mpix / remap);
    std::printf("  paint rate / remap rate     %8.2f   (target at least %.1f): %s\n", paint_ratio,
                paint_target, paint_ratio >= paint_target ? "met" : "MISSED");
    std::printf("texture load, module's hook   %8.1f us\n", hooked);
    std::printf("game's own conversion         %8.1f us\n", game);
    std::printf("  hook's added time           %8.1f us\n", hooked - game);
    std::printf("  load / conversion           %8.2f   (target at most %.1f): %s\n", texture_ratio,
                texture_target, texture_ratio <= texture_target ? "met" : "MISSED");
    remove_tree(work);
    return paint_ratio >= paint_target && texture_ratio <= texture_target ? 0 : 2;
}
