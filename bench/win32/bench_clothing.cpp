// What clothing adds to a frame, in process under Wine or Windows: the stand-in game's world
// with four babies moving over each other on an 800 x 600 stage, drawn by the game's own
// routines, first without the module's hooks, then with them; each with the babies
// unclothed and dressed in two garments each (one with a palette of its own). Every frame is
// timed; the medians and the 20th percentiles are printed, with what the module adds to a
// frame in each scene and the ratio of the two, so that load from other processes shows as
// a gap between percentile and median rather than as a slower frame.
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
#include "game/game.h"
#include "game/garments.h"
#include "game/world.h"
#include "installed_game.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"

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
    measure(with);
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
    return 0;
}
