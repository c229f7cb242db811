// What clothing adds to a frame, in process under Wine or Windows: the stand-in game's world
// with four babies moving over each other on an 800 x 600 stage, drawn by the game's own
// routines, first without the module's hooks, then with them; each with the babies
// unclothed and dressed in two garments each (one with a palette of its own). Every frame is
// timed; the medians and the 20th percentiles are printed, with what the module adds to a
// frame in each scene and the ratio of the two, so that load from other processes shows as
// a gap between percentile and median rather than as a slower frame.
// It ends with the floor of the captures that clothing must make in a clothed frame: the
// module counts the captures and their rows, and what each must do is timed in the same run
// with the module's own routines (a capture's copy before its routine and its comparison
// after it, each a guarded call; for one drawn into a scratch drawport the read of the
// figure's scratch drawports and a bind; for a circle or paint pass the read of its box); the
// floor is printed with the ratio it alone would give.
// Run: wine bench_clothing.exe   (built in the win32 tree; not a test)
//      wine bench_clothing.exe clothed|unclothed   only that scene, with the hooks (to
//      profile what the module does in it)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "bench_clock.h"
#include "clothing/clothing_hooks.h"
#include "clothing/clothing_state.h"
#include "game/game.h"
#include "game/garments.h"
#include "game/world.h"
#include "installed_game.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "patching/guarded_read_win32.h"
#include "patching/page_checks.h"
#include "render/win32_native_port_bridge.h"

namespace {

constexpr int frames = 600;
constexpr int rounds = 3;

std::string work;

struct Baby {
    const char *id, *name;
    int x, y, dx, dy;
    const char *garments[2];
};
const Baby babies[] = {
    {"bella", "Bella", 100, 300, 3, 1, {"Sunhat.clo", "Vest.clo"}},
    {"bob", "Bob", 240, 180, -2, 3, {"Overalls.clo", "Vest.clo"}},
    {"fern", "fern", 380, 320, -3, -2, {"Sunhat.clo", "Overalls.clo"}},
    {"daisy", "Daisy Mae", 520, 260, 2, -1, {"Overalls.clo", "Vest.clo"}},
};

bool write(const std::string &relative, const std::string &text) {
    return write_file(work + "\\" + relative, text);
}

// The world of one scene; its per-frame times in microseconds.
std::vector<double> run(bool clothed) {
    std::string error;
    wg::world_reset();
    wg::world_stage(800, 600, 147);
    wg::world_fill({0, 440, 800, 600}, 64);
    wg::world_add_prop("cloud", "cloud", 120, 60, error);
    wg::world_add_prop("block", "block", 560, 400, error);
    for (const Baby &b : babies) {
        wg::Actor *a = wg::world_add_baby(b.id, b.name, b.x, b.y);
        wg::actor_velocity(a, b.dx, b.dy);
        for (const char *g : b.garments)
            if (clothed && !wg::actor_dress(a, g, g, error)) std::printf("%s\n", error.c_str());
    }
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        const double t0 = bench_now_us();
        wg::world_frames(1, error);
        times.push_back(bench_now_us() - t0);
    }
    return times;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

struct Measure {
    std::vector<double> plain, clothed;
};

void measure(Measure &m) {
    for (int r = 0; r < rounds; ++r) {
        for (double t : run(false)) m.plain.push_back(t);
        for (double t : run(true)) m.clothed.push_back(t);
    }
}

// The time of one call of `work`, in nanoseconds: the median of a few runs of many calls.
template <typename Work> double per_call_ns(int calls, Work work) {
    std::vector<double> runs;
    for (int r = 0; r < 7; ++r) {
        const double t0 = bench_now_us();
        for (int i = 0; i < calls; ++i) work();
        runs.push_back((bench_now_us() - t0) * 1000.0 / calls);
    }
    return bench_median(runs);
}

// What the clothing captures of a clothed frame must cost, from the module's counts over
// the clothed frames measured and the rates of the work each capture must do, measured with
// the module's own routines on a capture of the frame's mean size: a circle drawn in the
// middle of a rectangle its margin makes wider on every side.
struct CaptureFloor {
    double captures, rows, pixels, binds, boxes;     // per frame
    double read_ns, compare_ns, bind_ns, field_ns;   // a capture's copy and comparison, a bind,
                                                     // a guarded read of a few bytes
    int width, height;
    double us() const {
        return (captures * (read_ns + compare_ns) + binds * (bind_ns + field_ns) +
                boxes * field_ns) / 1000.0;
    }
};

struct Compare {
    const uint8_t *before, *top;
    int32_t stride, width, height;
    uint8_t *mask, *value;
};

int compare_kernel(void *context) {
    const Compare &c = *static_cast<const Compare *>(context);
    mark_delta_stepped(c.before, c.top, -c.stride, c.width, c.height, c.mask, c.value, 800, 100,
                       100, 3);
    return 1;
}

CaptureFloor capture_floor(const ClothingState &before, int clothed_frames) {
    const ClothingState &c = clothing_state;
    CaptureFloor f{};
    const double n = clothed_frames;
    f.captures = double(c.prim_compares - before.prim_compares) / n;
    f.rows = double(c.prim_rows - before.prim_rows) / n;
    f.pixels = double(c.prim_pixels - before.prim_pixels) / n;
    f.binds = double(c.cloth_scratch - before.cloth_scratch) / n;
    f.boxes = double(c.cloth_circles - before.cloth_circles + c.cloth_paints -
                     before.cloth_paints) / n;
    f.width = std::clamp(f.rows > 0 ? int(f.pixels / f.rows + 0.5) : 1, 1, baby_box_width);
    f.height = std::clamp(f.captures > 0 ? int(f.rows / f.captures + 0.5) : 1, 1, baby_box_height);

    // A drawport like a figure's scratch drawport, inside one hook call's page checks.
    Drawport *port = wg::drawport_create(baby_box_width, baby_box_height, 253);
    const uint32_t address = uint32_t(uintptr_t(port));
    const PageCheckScope hook_call;
    PortLayout layout{};
    volatile int sink = 0;
    if (!wg14_bind_live_indexed_xdrawport(address, &layout))
        std::printf("the drawport does not bind\n");
    f.bind_ns = per_call_ns(20000, [&] {
        sink = sink + wg14_bind_live_indexed_xdrawport(address, &layout);
    });
    uint8_t box[16];
    f.field_ns = per_call_ns(20000, [&] { sink = sink + safe(address + 0x20, box, sizeof box); });

    const ClothingState kept = clothing_state;
    clothing_state.prim_port = layout;
    const PrimitiveArea area{0, 0, f.width, f.height, 100, 100};
    std::vector<uint8_t> copy(size_t(f.width) * size_t(f.height));
    f.read_ns = per_call_ns(2000, [&] { sink = sink + prim_read(address, &area, copy.data()); });
    // The circle, then the comparison of the rectangle with the copy made before it.
    const int r = std::max(1, (std::min(f.width, f.height) - 16) / 2);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int dx = x - f.width / 2, dy = y - f.height / 2;
            if (dx * dx + dy * dy <= r * r)
                port->bits[size_t(port->height - 1 - y) * size_t(port->row_bytes) + size_t(x)] = 40;
        }
    std::vector<uint8_t> mask(800 * 600), value(800 * 600);
    Compare job{copy.data(), port->bits + size_t(port->height - 1) * size_t(port->row_bytes),
                port->row_bytes, f.width, f.height, mask.data(), value.data()};
    const uint32_t rows_at = uint32_t(uintptr_t(port->bits)) +
                             uint32_t(port->height - f.height) * uint32_t(port->row_bytes);
    const uint32_t rows_bytes = uint32_t(f.height) * uint32_t(port->row_bytes);
    f.compare_ns = per_call_ns(2000, [&] {
        sink = sink + safe_call(rows_at, rows_bytes, nullptr, compare_kernel, &job);
    });
    clothing_state = kept;
    wg::drawport_destroy(port);
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    work = start_game_in_folder("cw_bench_clothing_", 800, 600);
    if (work.empty()) return 1;
    for (const char *f : {"\\Resource", "\\Resource\\Palettes", "\\Resource\\Clothes"})
        CreateDirectoryA((work + f).c_str(), nullptr);
    const struct {
        const char *name;
        uint32_t colour;
    } palettes[] = {{"Rose", 0xE8306A}, {"Lagoon", 0x10B0B8}, {"Sunflower", 0xF0D020}, {"Mint", 0x40E080}};
    for (const auto &p : palettes) {
        const std::vector<uint8_t> bmp = fixture_writer::palette_bitmap(p.colour);
        write(std::string("Resource\\Palettes\\") + p.name + ".bmp", std::string(bmp.begin(), bmp.end()));
    }
    write("Resource\\Clothes\\Sunhat.clo", "addball\r\nball 32 9 9 over\r\nball 20 14 4 over shade\r\n"
          "ball 44 14 4 over shade\r\nball 26 11 3 over button\r\ncolour 172 129\r\n[Palette]\r\nSunflower\r\n");
    write("Resource\\Clothes\\Overalls.clo", "flat 3 4 7 8\r\ncolour 46 22\r\n[Palette]\r\nLagoon\r\n");
    write("Resource\\Clothes\\Vest.clo", "flat 0 1 2\r\ncolour 236 230\r\n");
    wg::garment_folder(work + "\\Resource\\Clothes\\");

    Measure without, with;
    if (only.empty()) measure(without);
    if (!install_module(work)) return 1;
    for (const auto &[name, palette] : {std::pair<const char *, const char *>{"Bella", "Rose"},
                                        {"Bob", "Lagoon"}, {"fern", "Mint"}}) {
        RegistryEntry &e = identity_state.registry[identity_state.registry_count++];
        std::strcpy(e.name, name);
        e.palette_id = add_palette(palette);
    }
    if (!only.empty()) {
        for (int r = 0; r < rounds; ++r) run(only == "clothed");
        return 0;
    }
    const ClothingState counted = clothing_state;
    measure(with);
    const CaptureFloor floor = capture_floor(counted, rounds * frames);
    remove_tree(work);

    std::printf("Per frame (us), 20th percentile / median, %d frames each:\n", rounds * frames);
    const double p_plain = percentile(with.plain, 0.2) - percentile(without.plain, 0.2);
    const double p_clothed = percentile(with.clothed, 0.2) - percentile(without.clothed, 0.2);
    const double m_plain = percentile(with.plain, 0.5) - percentile(without.plain, 0.5);
    const double m_clothed = percentile(with.clothed, 0.5) - percentile(without.clothed, 0.5);
    std::printf("  unclothed: without %.1f / %.1f, with %.1f / %.1f, added %.1f / %.1f\n",
                percentile(without.plain, 0.2), percentile(without.plain, 0.5),
                percentile(with.plain, 0.2), percentile(with.plain, 0.5), p_plain, m_plain);
    std::printf("  clothed:   without %.1f / %.1f, with %.1f / %.1f, added %.1f / %.1f\n",
                percentile(without.clothed, 0.2), percentile(without.clothed, 0.5),
                percentile(with.clothed, 0.2), percentile(with.clothed, 0.5), p_clothed, m_clothed);
    std::printf("  clothed added / unclothed added: %.2f / %.2f\n", p_clothed / p_plain,
                m_clothed / m_plain);
    std::printf("Floor of a clothed frame's captures: %.1f captures (%.1f rows, %.1f pixels, "
                "%d x %d on average), %.1f into scratch drawports, %.1f boxes read\n",
                floor.captures, floor.rows, floor.pixels, floor.width, floor.height, floor.binds,
                floor.boxes);
    std::printf("  a capture's copy %.1f ns and comparison %.1f ns (%.2f ns a row), a bind %.1f "
                "ns, a guarded read %.1f ns\n",
                floor.read_ns, floor.compare_ns,
                (floor.read_ns + floor.compare_ns) / std::max(floor.height, 1), floor.bind_ns,
                floor.field_ns);
    std::printf("  floor %.1f us a frame; clothing adds %.1f us at the median; the floor alone "
                "gives clothed added / unclothed added %.2f\n",
                floor.us(), m_clothed - m_plain, (m_plain + floor.us()) / m_plain);
    return 0;
}
