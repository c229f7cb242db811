// Frame presentation benchmark (a program, not a test): in one run, the game's own copy of
// an 800 x 600 stage to the screen against the module's presentation of the same frame
// through the XCopyBits detour: a frame like the demo scene's (four babies and four toys
// owned, the rest scenery), and the stress case of every pixel owned, by day and at night.
// Prints the mean and median time of each in microseconds, then the median of each step
// of a presentation of the demo-like frame.
//
//   cmake --build <win32 tree> --target bench_present
//   wine <win32 tree>/tests/win32/bench_present.exe [frames]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "entry/entry_state.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/stock_palette.h"
#include "os/os_layer.h"
#include "palettes/palette_table.h"
#include "patching/guarded_read_win32.h"
#include "patching/native_detour_win32.h"
#include "patching/patch_state.h"
#include "present/present.h"
#include "present/present_state.h"
#include "present/relay_core.h"
#include "render/native_actor_capture.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/visible_core.h"

namespace {

constexpr int width = 800, height = 600;

uint32_t A(const void *p) { return uint32_t(uintptr_t(p)); }

uint8_t &pixel(Drawport *port, int x, int y) {
    return port->bits[size_t(port->height - 1 - y) * port->row_bytes + x];
}

double now_us() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1e6 / double(frequency.QuadPart);
}

struct Timing {
    double mean, median;
};

template <typename Frame> Timing measure(int frames, Frame frame) {
    std::vector<double> times;
    for (int i = 0; i < frames + 5; ++i) {
        const double start = now_us();
        frame();
        GdiFlush();
        const double took = now_us() - start;
        if (i >= 5) times.push_back(took);   // the first frames warm the caches up
    }
    double sum = 0;
    for (double t : times) sum += t;
    std::sort(times.begin(), times.end());
    return {sum / double(times.size()), times[times.size() / 2]};
}

uint8_t *companion = nullptr;
HMODULE WINAPI companion_lookup(LPCSTR) { return reinterpret_cast<HMODULE>(companion); }

// The stage as the draws leave it: scenery, then babies (ellipses, palettes 1..4) and toys
// (squares, palettes 5 and 6 for two of them, none for the others) drawn and owned.
void draw_frame(Drawport *stage, bool own_everything) {
    RenderState &r = render_state;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixel(stage, x, y) = uint8_t(10 + (x / 3 + y) % 200);
    std::vector<uint8_t> owner(size_t(width) * height, 0);
    struct Baby { int cx, cy, rx, ry; uint8_t id; };
    const Baby babies[] = {{150, 200, 60, 90, 1}, {330, 380, 60, 90, 2}, {520, 220, 60, 90, 3},
                           {680, 420, 60, 90, 4}};
    for (const Baby &b : babies)
        for (int y = b.cy - b.ry; y <= b.cy + b.ry; ++y)
            for (int x = b.cx - b.rx; x <= b.cx + b.rx; ++x) {
                const double u = double(x - b.cx) / b.rx, v = double(y - b.cy) / b.ry;
                if (u * u + v * v > 1.0) continue;
                pixel(stage, x, y) = uint8_t(20 + (x * 3 + y * 5) % 220);
                owner[size_t(y) * width + x] = b.id;
            }
    struct Toy { int x, y; uint8_t id; };
    const Toy toys[] = {{60, 480, 5}, {240, 60, 6}, {430, 500, 0}, {700, 60, 0}};
    for (const Toy &t : toys)
        for (int y = t.y; y < t.y + 64; ++y)
            for (int x = t.x; x < t.x + 64; ++x) {
                pixel(stage, x, y) = uint8_t(30 + (x + y) % 180);
                owner[size_t(y) * width + x] = t.id;
            }
    if (own_everything)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!owner[size_t(y) * width + x]) owner[size_t(y) * width + x] = uint8_t(1 + x / 200);
    PortLayout layout;
    view(A(stage), &layout, r.indices);
    r.layout = layout;
    r.stage_port = A(stage);
    std::memcpy(r.owner, owner.data(), owner.size());
    uint32_t claimed = 0;
    for (uint8_t o : owner) claimed += o != 0;
    r.claimed = claimed;
    r.actor_rows = RowRange{0, height - 1};
}

void load_night_companion() {
    companion = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 0x36E000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    std::memcpy(companion + 0x36B803, companion_marker, sizeof companion_marker);
    const uint32_t night = 1;
    std::memcpy(companion + 0x36D000, &night, 4);
    palette_t p;
    for (uint32_t i = 0; i < 256; ++i) p[i] = wgpal::stock_colour(i);
    night_palette(&p, &p);
    std::memcpy(companion + 0x36D100, p.data(), sizeof p);
    os.get_module_handle = companion_lookup;
    present_state.companion_absent = 0;   // the loader would have reported the load
}

}  // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    // The status report that the first presentations write goes to the temporary folder.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::snprintf(entry_state.logpath, sizeof entry_state.logpath, "%scw_bench_present.log", temp);
    wg::install_dispatch();
    for (uint32_t i = 0; i < 256; ++i) wg::set_live_colour(i, wgpal::stock_colour(i));
    static GameObject game{};
    game.display_depth = 32;
    wg::game_object() = &game;
    if (!wg::screen_create(width, height) || !alloc_buffers()) {
        std::printf("set-up failed\n");
        return 1;
    }
    for (uint32_t id = 1; id <= 6; ++id)
        for (uint32_t i = 0; i < 256; ++i)
            palette_state.palettes[id][i] =
                ((i * (3 + id)) & 0xFF) << 16 | ((255 - i) & 0xFF) << 8 | ((i ^ (id * 37)) & 0xFF);
    palette_state.palette_count = 6;

    Drawport *stage = wg::drawport_create(width, height, 0);
    draw_frame(stage, false);
    const WgRect frame = {0, 0, width, height};
    Drawport *screen = wg::screen_drawport();

    // The game's own copy, before anything is patched.
    const Timing game_copy =
        measure(frames, [&] { wgcall::xcopy_bits(stage, screen, &frame, &frame, 0); });

    entry_state.thread_id = GetCurrentThreadId();
    static DetourRecord record = {};
    if (!wg15_setup_detour(&record, 2, reinterpret_cast<const void *>(&copy)) ||
        !wg15_install_detour(&record)) {
        std::printf("the detour could not be installed\n");
        return 1;
    }
    orig_copy = reinterpret_cast<CopyFn>(record.trampoline);
    patch_state.active = 1;

    struct Run {
        const char *name;
        bool everything, night;
        Timing t;
        uint32_t presented;
    };
    Run runs[] = {
        {"module, demo-like frame, day", false, false, {}, 0},
        {"module, demo-like frame, night", false, true, {}, 0},
        {"module, every pixel owned, day", true, false, {}, 0},
    };
    for (Run &run : runs) {
        if (run.night) load_night_companion();
        else os_reset();
        draw_frame(stage, run.everything);
        const uint32_t before = present_state.matches;
        run.t = measure(frames, [&] { wgcall::xcopy_bits(stage, screen, &frame, &frame, 0); });
        run.presented = present_state.matches - before;
    }
    const uint32_t night_frames = present_state.night_frames;

    // The steps of one presentation of the demo-like frame, each on its own.
    os_reset();
    draw_frame(stage, false);
    RenderState &r = render_state;
    const Transfer whole = {0, 0, 0, 0, width, height};
    palette_t base;
    for (uint32_t i = 0; i < 256; ++i) base[i] = wgpal::stock_colour(i);
    const DibCache &dib = present_state.dib;
    const Timing t_read = measure(frames, [&] { safe(A(stage->bits), r.raw, stage->alloc_size); });
    const Timing t_refresh = measure(frames, [&] {
        refresh_transfer(r.indices, r.owner, width, r.raw, stage->row_bytes, &whole);
    });
    const Timing t_compose = measure(frames, [&] {
        for (int k = 0; k < height; ++k) {
            const Transfer row = {0, k, 0, k, width, 1};
            wg26_compose_multi(r.indices, r.owner, width, height, &row, &base,
                               palette_state.palettes, 6, nullptr,
                               dib.cache_pixels + size_t(k) * size_t(dib.cache_w), plane_capacity);
        }
    });
    const Timing t_blit = measure(frames, [&] {
        BitBlt(wg::screen_dc(), 0, 0, width, height, dib.cache_mem, 0, 0, SRCCOPY);
    });

    std::printf("800 x 600 frame to the screen, %d frames each (microseconds)\n", frames);
    std::printf("  %-36s mean %8.1f  median %8.1f\n", "game's own copy", game_copy.mean,
                game_copy.median);
    for (const Run &run : runs)
        std::printf("  %-36s mean %8.1f  median %8.1f  (%u of %d presented)\n", run.name,
                    run.t.mean, run.t.median, run.presented, frames + 5);
    std::printf("  night frames: %u\n", night_frames);
    std::printf("steps of the demo-like frame (median): read %.1f, refresh %.1f, compose %.1f, "
                "BitBlt %.1f\n",
                t_read.median, t_refresh.median, t_compose.median, t_blit.median);
    const bool within = runs[0].t.median <= game_copy.median && runs[1].t.median <= game_copy.median;
    std::printf("demo-like frame %s the game's own copy\n",
                within ? "presented within the time of" : "presented SLOWER than");
    DeleteFileA(entry_state.logpath);
    return 0;
}
