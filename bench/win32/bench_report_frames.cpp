// Frames in which the module rewrites its status report against the frames in which it does
// not (a program, not a test). It runs a scene in process with the module installed as the
// game would have it (GetLoadInfo, so with its writer thread), its frame lines one frame at a
// time, takes the game's own measure of every frame (the time the game adds to its total,
// from which it prints its mean frame time), and counts a frame as a report frame when the
// module handed a report over in it. It prints how many frames of each kind ran, the median and the 99.9th percentile of
// each, and the ratio of the medians with its target (at most 1.1); it exits 2 when the
// target is missed. Run it from a game folder without Chromaweavers.toy, since the module is
// this program (scripts/frame_bench.sh does, on game/scenes/bench_reports.scene):
//   wine bench_report_frames.exe scenes/bench_reports.scene
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_game.h"
#include "entry/entry.h"
#include "entry/file_writer.h"
#include "entry/trace_log.h"
#include "entry/writer_state.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/toys.h"
#include "game/world.h"
#include "patching/patch_state.h"

namespace {

constexpr double target = 1.1;

std::vector<double> plain_ms, report_ms;
uint32_t reports_before = 0;
int frames_seen = 0;
double first_ms = 0;   // the first frame, which also does the one-time work of first sights

// The game's total frame time so far, in ms.
double frames_total_ms() { return wg::world_mean_frame_ms() * wg::world_frames_run(); }

// One frame of the game, its time classified.
bool one_frame(std::string &error) {
    const double before = frames_total_ms();
    if (!wg::world_frames(1, error)) return false;
    const double ms = frames_total_ms() - before;
    const uint32_t reports = writer_state.reports;
    (reports != reports_before ? report_ms : plain_ms).push_back(ms);
    reports_before = reports;
    if (frames_seen++ == 0) first_ms = ms;
    return true;
}

// Runs the scene's steps in order, each frame line one frame at a time.
bool run_scene(const wgscene::Scene &scene, std::string &error) {
    wgscene::Scene frame_line;
    if (!wgscene::parse("frame", "frame 1\n", frame_line, error)) return false;
    const auto *frame_command = frame_line.steps[0].command;
    for (const wgscene::Step &step : scene.steps) {
        if (step.command == frame_command) {
            const int count = step.count > 0 ? step.number[0] : 1;
            for (int i = 0; i < count; ++i)
                if (!one_frame(error)) return false;
            continue;
        }
        if (!wgscene::run(wgscene::Scene{scene.name, {step}}, error)) return false;
    }
    return true;
}

// The value below which a share `part` of the sorted times lies.
double percentile(std::vector<double> v, double part) {
    std::sort(v.begin(), v.end());
    const size_t at = size_t(std::ceil(part * double(v.size())));
    return v[at == 0 ? 0 : at - 1];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_report_frames.exe SCENE-FILE\n");
        return 3;
    }
    wgscene::Scene scene;
    const std::string problem = bench_game_start(argv[1], scene);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 3;
    }
    std::string error;
    if (!patch_state.active || !writer_state.running) {
        std::fprintf(stderr, "the module did not install its hooks and its writer\n");
        return 1;
    }
    reports_before = writer_state.reports;
    if (!run_scene(scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    files_settle();
    const uint32_t scene_reports = writer_state.reports, scene_written = writer_state.reports_written;
    // What one report costs the game's thread: its formatting and its hand-over.
    std::vector<double> report_us;
    for (int i = 0; i < 201; ++i) {
        const double start = bench_now_us();
        flushlog("Benchmark report");
        report_us.push_back(bench_now_us() - start);
    }
    if (plain_ms.empty() || report_ms.empty()) {
        std::fprintf(stderr, "the scene needs frames with and without a report\n");
        return 1;
    }
    const double plain = percentile(plain_ms, 0.5), reported = percentile(report_ms, 0.5);
    std::printf("Scene: %s\n", argv[1]);
    std::printf("Frames without a report: %zu, median %.3f ms, 99.9th percentile %.3f ms\n",
                plain_ms.size(), plain, percentile(plain_ms, 0.999));
    std::printf("Frames with a report: %zu, median %.3f ms, 99.9th percentile %.3f ms\n",
                report_ms.size(), reported, percentile(report_ms, 0.999));
    std::printf("The first frame (first sights of toys and garments, planes made): %.3f ms\n",
                first_ms);
    std::printf("Reports handed over in the scene: %u, written: %u\n", scene_reports,
                scene_written);
    std::printf("One report on the game's thread (formatting and hand-over): %.1f us, median of %zu\n",
                bench_median(report_us), report_us.size());
    const bool met = reported <= target * plain;
    std::printf("Frames with a report / frames without, medians: %.3f (target: at most %.1f): %s\n",
                reported / plain, target, met ? "met" : "missed");
    return met ? 0 : 2;
}
