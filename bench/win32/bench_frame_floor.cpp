// The floor of the frame benchmark (a program, not a test). It runs a scene in process with
// the module installed as the game would have it, and reports:
// - what the module's passes read and write in the scene's frames, by their own byte
//   counters, and how often the system was asked about pages (VirtualQuery);
// - a memcpy of one stage plane, measured in the same run: the floor of a frame is the
//   module's bytes at that memcpy's rate (bytes copied per second);
// - the composition of the rectangles that one frame presents, one call per rectangle as
//   presentation makes it (refresh included) with its table and planes, beside the
//   composition benchmark of scripts/bench.sh (its 800 x 600 stage, a quarter owned by four
//   palettes, one call), per pixel, measured in turn; the scenes copy each rectangle to the
//   same place on the screen, which is how the rectangles are taken from the blits.
// Copies outside frames (copytime) are run but not counted. Camera calls (phototime) are
// counted apart, for the floor of a camera call beyond the game's own call: the fresh pages
// the module writes in a call (its own count: the camera's private planes, the copy of the
// game's photo, the 24-bit photo and the block handed back) at the cost of a first touch of
// a fresh page measured in the same run, plus the bytes its passes read and write in the
// call (snapshots, captures, copies, composition, comparison) at the memcpy rate.
// scripts/photo_bench.sh adds it to the game's own call. Run it from a game folder without
// Chromaweavers.toy, since the module is this program:
//   wine bench_frame_floor.exe scenes/bench.scene
// scripts/frame_bench.sh reads its "Label: value" lines.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_stage.h"
#include "bench_clock.h"
#include "bench_game.h"
#include "entry/entry.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/toys.h"
#include "game/world.h"
#include "os/kernel_paths.h"
#include "os/os_layer.h"
#include "patching/patch_state.h"
#include "photo/photo_state.h"
#include "present/present_state.h"
#include "render/compose_table.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"

namespace {

constexpr int timing_runs = 200;
constexpr int touch_runs = 25;
constexpr size_t page = 0x1000;

// The module's byte counters, all passes.
struct Moved {
    uint64_t snapshot, capture, reverify, present, restore, relay, digest;
    uint64_t total() const {
        return snapshot + capture + reverify + present + restore + relay + digest;
    }
};

Moved moved_now() {
    const RenderState &r = render_state;
    const PresentState &p = present_state;
    return {r.snapshot_bytes, r.capture_bytes, p.reverify_bytes, p.present_bytes,
            p.restore_bytes,  p.relay_bytes,   p.digest_bytes};
}

Moved operator-(const Moved &a, const Moved &b) {
    return {a.snapshot - b.snapshot, a.capture - b.capture, a.reverify - b.reverify,
            a.present - b.present,   a.restore - b.restore, a.relay - b.relay,
            a.digest - b.digest};
}

Moved &operator+=(Moved &a, const Moved &b) {
    a.snapshot += b.snapshot;
    a.capture += b.capture;
    a.reverify += b.reverify;
    a.present += b.present;
    a.restore += b.restore;
    a.relay += b.relay;
    a.digest += b.digest;
    return a;
}

// The system services the module calls, counted or recorded.
decltype(OsLayer::virtual_query) real_query = nullptr;
decltype(OsLayer::bit_blt) real_blit = nullptr;
uint64_t queries = 0;
bool recording = false;
std::vector<Transfer> blitted;

SIZE_T WINAPI counting_query(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    ++queries;
    return real_query(at, info, size);
}

BOOL WINAPI recording_blit(HDC dc, int x, int y, int w, int h, HDC from, int sx, int sy,
                           DWORD rop) {
    if (recording) blitted.push_back(Transfer{x, y, x, y, w, h});
    return real_blit(dc, x, y, w, h, from, sx, sy, rop);
}

double per_mb(uint64_t bytes, int frames) { return double(bytes) / frames / 1e6; }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_frame_floor.exe SCENE-FILE\n");
        return 2;
    }
    wgscene::Scene scene;
    const std::string problem = bench_game_start(argv[1], scene);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 3;
    }
    std::string error;
    if (!patch_state.active) {
        std::fprintf(stderr, "the module did not install its hooks\n");
        return 1;
    }
    real_query = os.virtual_query;
    real_blit = os.bit_blt;
    os.virtual_query = counting_query;
    os.bit_blt = recording_blit;

    // Each step on its own; the counters move in the steps that run frames.
    Moved moved{};
    uint64_t frame_queries = 0;
    int frames = 0;
    uint64_t camera_calls = 0, camera_pages = 0, camera_bytes = 0;
    for (const wgscene::Step &step : scene.steps) {
        wgscene::Scene one{scene.name, {step}};
        const int frames_before = wg::world_frames_run();
        const Moved before = moved_now();
        const uint64_t queries_before = queries;
        const PhotoState photo_before = photo_state;
        if (!wgscene::run(one, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (photo_state.photo_calls != photo_before.photo_calls) {
            camera_calls += photo_state.photo_calls - photo_before.photo_calls;
            camera_pages += photo_state.photo_fresh_pages - photo_before.photo_fresh_pages;
            camera_bytes += (moved_now() - before).total() + photo_state.photo_bytes -
                            photo_before.photo_bytes;
            continue;
        }
        if (wg::world_frames_run() == frames_before) continue;
        frames += wg::world_frames_run() - frames_before;
        moved += moved_now() - before;
        frame_queries += queries - queries_before;
    }
    if (frames == 0 || render_state.stage_port == 0) {
        std::fprintf(stderr, "the scene ran no frame with a captured stage\n");
        return 1;
    }

    // One more frame, for the rectangles it presents, from the planes that describe them.
    recording = true;
    if (!wg::world_frames(1, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    recording = false;
    RenderState &r = render_state;
    const bool relayed = r.relay_port != 0 && r.relay_claimed != 0;
    const uint32_t source = relayed ? r.relay_port : r.stage_port;
    uint8_t *indices = relayed ? r.relay_indices : r.indices;
    uint8_t *owner = relayed ? r.relay_owner : r.owner;
    PortLayout live;
    if (blitted.empty() || !wg14_bind_live_indexed_xdrawport(source, &live)) {
        std::fprintf(stderr, "the last frame presented nothing\n");
        return 1;
    }
    const int32_t w = live.width, h = live.height;
    std::vector<uint32_t> output(size_t(w) * size_t(h));
    const ComposeTable *table = &present_state.compose.table;
    const auto compose = [&](const Transfer &t) {
        const uint8_t *rows = reinterpret_cast<const uint8_t *>(uintptr_t(
            live.bits + uint32_t(h - t.src_y - t.height) * uint32_t(live.stride)));
        wg26_refresh_compose(table, indices, owner, w, h, &t, rows, live.stride,
                             output.data() + size_t(t.dst_y) * w + t.dst_x, w,
                             uint32_t(output.size() - size_t(t.dst_y) * w - t.dst_x));
    };
    uint64_t frame_pixels = 0;
    for (const Transfer &t : blitted) frame_pixels += uint64_t(t.width) * uint64_t(t.height);
    // The composition benchmark's stage and table.
    const FourPaletteStage bench;
    std::unique_ptr<ComposeTable> bench_table(new ComposeTable);
    bench.fill(bench_table.get());
    std::vector<uint32_t> bench_output(pixels);
    const Transfer bench_whole{0, 0, 0, 0, ::width, ::height};

    // The memcpy and the two compositions, in turn, on each processor path (the widest is
    // the judged one; the narrower ones are forced).
    std::vector<uint8_t> from(size_t(w) * h, 1), to(size_t(w) * h);
    const uint32_t widest = kernel_path_supported();
    struct PathTimes {
        uint32_t path;
        double copy, framed, composed;
    };
    std::vector<PathTimes> paths;
    for (uint32_t path = widest + 1; path-- > 0;) {
        select_kernel_path(path);
        std::vector<double> copy_us, frame_us, whole_us;
        for (int i = 0; i < timing_runs + 5; ++i) {
            double start = bench_now_us();
            std::memcpy(to.data(), from.data(), to.size());
            const double copied = bench_now_us() - start;
            start = bench_now_us();
            for (const Transfer &t : blitted) compose(t);
            const double framed = bench_now_us() - start;
            start = bench_now_us();
            wg26_compose_table(bench_table.get(), bench.indices.data(), bench.owner.data(),
                               ::width, ::height, &bench_whole, bench_output.data(), ::width,
                               uint32_t(pixels));
            const double composed = bench_now_us() - start;
            if (i < 5) continue;   // the caches warm up
            copy_us.push_back(copied);
            frame_us.push_back(framed);
            whole_us.push_back(composed);
        }
        paths.push_back({path, bench_median(copy_us), bench_median(frame_us),
                         bench_median(whole_us)});
    }
    select_kernel_path(widest);
    const double copy = paths[0].copy;
    const double rate = double(to.size()) / copy;   // bytes per microsecond
    const double floor_ms = double(moved.total()) / frames / rate / 1000.0;

    std::printf("Scene: %s\n", argv[1]);
    std::printf("Frames: %d\n", frames);
    std::printf("Module MB per frame: snapshots %.3f, captures %.3f, re-verification %.3f, "
                "presentation %.3f, restores %.3f, relay %.3f, digests %.3f, total %.3f\n",
                per_mb(moved.snapshot, frames), per_mb(moved.capture, frames),
                per_mb(moved.reverify, frames), per_mb(moved.present, frames),
                per_mb(moved.restore, frames), per_mb(moved.relay, frames),
                per_mb(moved.digest, frames), per_mb(moved.total(), frames));
    std::printf("Page checks per frame: %.1f\n", double(frame_queries) / frames);
    std::printf("Memcpy of one stage plane (%d x %d): %.1f us, %.1f GB/s\n", w, h, copy,
                rate / 1000.0);
    std::printf("Floor per frame: %.3f ms\n", floor_ms);
    for (const PathTimes &p : paths) {
        const double frame_ns = p.framed * 1000.0 / double(frame_pixels);
        const double bench_ns = p.composed * 1000.0 / double(pixels);
        if (p.path == widest)
            std::printf("Composition per pixel: %.3f ns over the %zu rectangles of one frame "
                        "(%llu pixels), %.3f ns in the composition benchmark: %.2f times "
                        "(%s path)\n",
                        frame_ns, blitted.size(), static_cast<unsigned long long>(frame_pixels),
                        bench_ns, frame_ns / bench_ns, kernel_path_name(p.path));
        else
            std::printf("  %s path (forced): composition per pixel %.3f ns over the frame's "
                        "rectangles, %.3f ns in the composition benchmark: %.2f times\n",
                        kernel_path_name(p.path), frame_ns, bench_ns, frame_ns / bench_ns);
    }
    if (camera_calls == 0) return 0;

    // The first touch of fresh pages: a new block of a camera call's pages, each page written
    // once, timed; the block is made and released outside the time.
    const uint64_t pages_per_call = camera_pages / camera_calls;
    const double bytes_per_call = double(camera_bytes) / double(camera_calls);
    const size_t touched = pages_per_call > 0 ? size_t(pages_per_call) : 1;
    std::vector<double> touch_us;
    for (int i = 0; i < touch_runs; ++i) {
        auto *block = static_cast<volatile uint8_t *>(
            VirtualAlloc(nullptr, touched * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (block == nullptr) {
            std::fprintf(stderr, "no block of %zu pages\n", touched);
            return 1;
        }
        const double start = bench_now_us();
        for (size_t k = 0; k < touched; ++k) block[k * page] = 1;
        touch_us.push_back(bench_now_us() - start);
        VirtualFree(const_cast<uint8_t *>(block), 0, MEM_RELEASE);
    }
    const double touch = bench_median(touch_us) / double(touched);
    const double camera_floor_ms =
        (double(pages_per_call) * touch + bytes_per_call / rate) / 1000.0;
    std::printf("Camera calls: %llu; per call the module writes %llu fresh pages and its passes "
                "move %.3f MB\n",
                static_cast<unsigned long long>(camera_calls),
                static_cast<unsigned long long>(pages_per_call), bytes_per_call / 1e6);
    std::printf("First touch of a fresh page: %.3f us (median of %d blocks of %zu pages)\n",
                touch, touch_runs, touched);
    std::printf("Camera floor beyond the game's own call: %.3f ms (pages %.3f ms, bytes at the "
                "memcpy rate %.3f ms)\n",
                camera_floor_ms, double(pages_per_call) * touch / 1000.0,
                bytes_per_call / rate / 1000.0);
    return 0;
}
