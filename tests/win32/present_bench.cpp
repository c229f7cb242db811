// Frame presentation benchmark (a program, not a test): in one run, the module's
// presentation of an 800 x 600 stage to the screen through the XCopyBits detour beside a
// plain BitBlt of the same 32-bit DIB section to the same DC and a memcpy of one stage
// plane, measured in turn, and the game's own copy for reference. Frames: one like the
// benchmark scene's (four babies and four toys owned, the rest scenery), by day and at
// night, and the stress case of every pixel owned. Prints the mean and median time of each
// in microseconds, and for the first frame on each processor path this machine has (the
// narrower ones forced) its steps and its ratio to the memory floor: its one pass must read
// 3 bytes a pixel and write 4, 7 memcpys of the plane, then the BitBlt. Judged: at most 1.3
// times the floor on the AVX-512 path, 2.2 times on the AVX2 path, and on the SSE2 path no
// more than before the wider paths. Exits 2 when a target is missed and 1 when a frame was
// not presented (nothing would have been measured).
//
//   cmake --build <win32 tree> --target bench_present
//   wine <win32 tree>/tests/win32/bench_present.exe [frames]
#include <windows.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../bench/win32/bench_clock.h"
#include "entry/entry_state.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/stock_palette.h"
#include "os/kernel_paths.h"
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
#include "render/compose_table.h"
#include "render/visible_core.h"
#include "render/working_surface.h"

namespace {

constexpr int width = 800, height = 600;
constexpr size_t pixels = size_t(width) * height;
// The SSE2 presentation against this floor before the wider paths existed: 2.29 to 2.33
// times on the machine the targets were set on (2.04 to 2.33 while it was shared). The
// SSE2 path must not fall behind it.
constexpr double sse2_floor_limit = 2.35;

uint32_t A(const void *p) { return uint32_t(uintptr_t(p)); }

uint8_t &pixel(Drawport *port, int x, int y) {
    return port->bits[size_t(port->height - 1 - y) * port->row_bytes + x];
}

struct Timing {
    double mean, median;
};

Timing summary(std::vector<double> times) {
    double sum = 0;
    for (double t : times) sum += t;
    std::sort(times.begin(), times.end());
    return {sum / double(times.size()), times[times.size() / 2]};
}

// Runs each of the frames in turn, `frames` times after five that warm the caches up, and
// times every run (GDI flushed within it).
template <size_t n>
std::array<Timing, n> measure_in_turn(int frames,
                                      const std::array<std::function<void()>, n> &work) {
    std::array<std::vector<double>, n> times;
    for (int i = 0; i < frames + 5; ++i)
        for (size_t k = 0; k < n; ++k) {
            const double start = bench_now_us();
            work[k]();
            GdiFlush();
            if (i >= 5) times[k].push_back(bench_now_us() - start);
        }
    std::array<Timing, n> out;
    for (size_t k = 0; k < n; ++k) out[k] = summary(times[k]);
    return out;
}

template <typename Frame> Timing measure(int frames, Frame frame) {
    return measure_in_turn<1>(frames, {std::function<void()>(frame)})[0];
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
    rebuild_columns(0, height - 1);   // as a capture leaves them
}

void load_night_companion() {
    companion = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 0x36E000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    std::memcpy(companion + 0x36B803, companion_marker, sizeof companion_marker);
    const uint32_t night = 1;
    std::memcpy(companion + 0x36D000, &night, 4);
    // The known companion build's night palette: the stock colours darkened, magenta kept.
    palette_t p;
    for (uint32_t i = 0; i < 256; ++i) p[i] = wgpal::stock_colour(i);
    night_palette(&p, &p);
    p[key_index] = key_colour;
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

    // The memory floor of a full-stage presentation: its one pass reads 3 bytes a pixel (the
    // live byte, the recorded index and the owner) and writes 4 (the colour), so 7 memcpys
    // of one stage plane; then the plain BitBlt of the DIB. Both are measured in turn with
    // the presentation, on each processor path (the narrower ones forced).
    const DibCache &dib = present_state.dib;
    uint8_t *copy_from = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, pixels, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    uint8_t *copy_to = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, pixels, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    std::memset(copy_from, 7, pixels);
    RenderState &r = render_state;
    const Transfer whole = {0, 0, 0, 0, width, height};
    palette_t base;
    for (uint32_t i = 0; i < 256; ++i) base[i] = wgpal::stock_colour(i);
    struct PathRun {
        uint32_t path;
        Timing present, blit, copy, pass;
        uint32_t presented;
    };
    const uint32_t widest = kernel_path_supported();
    std::vector<PathRun> paths;
    for (uint32_t path = widest + 1; path-- > 0;) {
        select_kernel_path(path);
        os_reset();
        draw_frame(stage, false);
        wgcall::xcopy_bits(stage, screen, &frame, &frame, 0);   // makes the DIB
        const uint32_t matches = present_state.matches;
        const auto timed = measure_in_turn<3>(frames, {
            std::function<void()>([&] { wgcall::xcopy_bits(stage, screen, &frame, &frame, 0); }),
            std::function<void()>([&] {
                BitBlt(wg::screen_dc(), 0, 0, width, height, dib.cache_mem, 0, 0, SRCCOPY);
            }),
            std::function<void()>([&] { std::memcpy(copy_to, copy_from, pixels); }),
        });
        const uint32_t presented = present_state.matches - matches;
        // The one pass over the pixels (refresh from the live rows, composition into the
        // DIB), on its own.
        const ComposeTable *table = composition_table(base, palette_state.palettes);
        const Timing pass = measure(frames, [&] {
            wg26_refresh_compose(table, r.indices, r.owner, width, height, &whole, stage->bits,
                                 stage->row_bytes, dib.cache_pixels, dib.cache_w, plane_capacity);
        });
        paths.push_back({path, timed[0], timed[1], timed[2], pass, presented});
    }
    select_kernel_path(widest);

    // Each frame presented through the detour on the widest path and, in turn with it, the
    // plain BitBlt of the same DIB section (made by the first presentation) to the same DC.
    struct Run {
        const char *name;
        bool everything, night;
        Timing present, blit;
        uint32_t presented, night_frames;
    };
    Run runs[] = {
        {"benchmark-like frame, day", false, false, {}, {}, 0, 0},
        {"benchmark-like frame, night", false, true, {}, {}, 0, 0},
        {"every pixel owned, day", true, false, {}, {}, 0, 0},
    };
    for (Run &run : runs) {
        if (run.night) load_night_companion();
        else os_reset();
        draw_frame(stage, run.everything);
        wgcall::xcopy_bits(stage, screen, &frame, &frame, 0);   // makes the DIB
        const uint32_t matches = present_state.matches, nights = present_state.night_frames;
        const auto timed = measure_in_turn<2>(frames, {
            std::function<void()>([&] { wgcall::xcopy_bits(stage, screen, &frame, &frame, 0); }),
            std::function<void()>([&] {
                BitBlt(wg::screen_dc(), 0, 0, width, height, dib.cache_mem, 0, 0, SRCCOPY);
            }),
        });
        run.present = timed[0];
        run.blit = timed[1];
        run.presented = present_state.matches - matches;
        run.night_frames = present_state.night_frames - nights;
    }

    std::printf("800 x 600 frame to the screen, %d frames each (microseconds)\n", frames);
    std::printf("  %-44s mean %8.1f  median %8.1f\n", "game's own copy", game_copy.mean,
                game_copy.median);
    bool all_presented = true;
    for (const Run &run : runs) {
        std::printf("  %-44s mean %8.1f  median %8.1f  (%u of %d presented", run.name,
                    run.present.mean, run.present.median, run.presented, frames + 5);
        if (run.night) std::printf(", %u at night", run.night_frames);
        std::printf(")\n  %-44s mean %8.1f  median %8.1f\n", "  plain BitBlt of the DIB, in turn",
                    run.blit.mean, run.blit.median);
        all_presented = all_presented && run.presented == uint32_t(frames + 5) &&
                        (!run.night || run.night_frames == run.presented);
    }
    std::printf("The benchmark-like frame by day on each kernel path, in turn with a plain "
                "BitBlt of the DIB and a memcpy of one stage plane (medians, microseconds):\n");
    for (const PathRun &p : paths) {
        const double floor = 7 * p.copy.median + p.blit.median;
        std::printf("  %-8s presentation %7.1f (%u of %d presented), BitBlt %6.1f, memcpy %5.1f: "
                    "floor %6.1f; the pass alone %6.1f, the rest %5.1f\n",
                    kernel_path_name(p.path), p.present.median, p.presented, frames + 5,
                    p.blit.median, p.copy.median, floor, p.pass.median,
                    p.present.median - p.pass.median - p.blit.median);
        all_presented = all_presented && p.presented == uint32_t(frames + 5);
    }
    DeleteFileA(entry_state.logpath);
    if (!all_presented) {
        std::printf("NOT MEASURED: a frame was not presented (or not at night)\n");
        return 1;
    }
    const Run &day = runs[0];
    std::printf("Full-stage presentation on the %s path: %.2f times a plain BitBlt of the same "
                "DIB, medians\n",
                kernel_path_name(widest), day.present.median / day.blit.median);
    // At most these times the floor, by path. The SSE2 presentation is held to what it
    // measured before the wider paths existed.
    constexpr double limits[kernel_path_count] = {sse2_floor_limit, 2.2, 1.3};
    int missed = 0;
    for (const PathRun &p : paths) {
        const double floor = 7 * p.copy.median + p.blit.median;
        const double ratio = p.present.median / floor;
        const bool met = ratio <= limits[p.path];
        missed += !met;
        std::printf("Full-stage presentation, %s path%s: %.2f times its memory floor (7 bytes a "
                    "pixel at the memcpy rate, plus the plain BitBlt), medians (target: at most "
                    "%.2f): %s\n",
                    kernel_path_name(p.path), p.path == widest ? "" : " (forced)", ratio,
                    limits[p.path], met ? "met" : "missed");
    }
    return missed == 0 ? 0 : 2;
}
