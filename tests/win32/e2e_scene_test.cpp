// End to end: the stand-in game loads the built module from its toy folder and runs scenes
// in which two babies with palettes of their own, a baby without one, a toy with a palette,
// a toy without one and a sprite of the game move over each other, the scenery and the toys
// for many frames. After chosen frames the scene writes the screen, the stage indices and
// the game's writer map (which actor wrote each stage pixel last, whether or not its index
// changed); every screen pixel must
// then have exactly the colour the module promises: the owner's palette entry for an index
// 10..245 drawn by a baby or toy with a palette, the game's colour of the index otherwise.
// Arguments: the built game folder, the folder of the game's variants, the folder of the
// companion's builds, and a work folder.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "scene_shots.h"
#include "test_files.h"

namespace {

std::string game_folder, variants_folder, companion_folder, work_root;

// The module's night version of a custom colour.
uint32_t night_version(uint32_t c) {
    const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return ((r * 116 + 128) >> 8) << 16 | ((g * 117 + 128) >> 8) << 8 | ((b * 130 + 128) >> 8);
}

// ---------------------------------------------------------------------------------------

// The actors of every scene, in creation order (actor numbers 1..6), with the palette the
// module gives each (empty: none).
struct Cast {
    const char *line;
    const char *palette;
};
const Cast cast[] = {
    {"sprite cloud 100 40 cloud", ""},
    {"toy duck 300 400 Duck.toy", "Orchid"},
    {"toy kite 100 200 Kite.toy", ""},
    {"baby bella 40 300 Bella", "Rose"},
    {"baby fern 520 310 fern", "Mint"},
    {"baby daisy 280 150 Daisy Mae", ""},
};
constexpr int cast_size = sizeof cast / sizeof cast[0];

const char scenery[] =
    "screen 640 480\n"
    "stage 640 480 147\n"
    "fill 0 360 640 120 64\n"
    "fill 80 300 120 60 98\n"
    "fill 420 330 60 40 250\n";   // a system colour in the scenery

const char motion[] =
    "velocity cloud 1 0\n"
    "velocity duck -3 0\n"
    "velocity kite 2 1\n"
    "velocity bella 4 1\n"
    "velocity fern -4 0\n"
    "velocity daisy 1 3\n";

enum class Colours { day, night, night_refused, unpatched };

struct SceneCase {
    const char *name;
    const char *setup;            // scene lines after the cast, before the motion
    std::vector<int> frames;      // a shot after each of these frame counts
    const char *after;            // scene lines after the last shot, then one more shot
    Colours colours;              // what the last shot shows
    const char *companion;        // companion build in the game folder ("": the released one)
    const char *variant;          // game build ("": the released one)
    const char *worked;           // a report counter that must not be 0 ("": none)
};

std::string scene_text(const SceneCase &c, int *shots) {
    std::string s = scenery;
    for (const Cast &actor : cast) s += std::string(actor.line) + "\n";
    s += c.setup;
    s += motion;
    *shots = 0;
    for (int frames : c.frames) {
        s += "frame " + std::to_string(frames) + "\n";
        s += shot_lines(++*shots);
    }
    if (*c.after) {
        s += c.after;
        s += shot_lines(++*shots);
    }
    return s;
}

struct ShotResult {
    long wrong = 0;
    long custom[cast_size + 1] = {};   // pixels shown in a custom colour, by actor
};

// Every screen pixel against the colour the module must give it.
ShotResult check_shot(const std::string &folder, int shot, Colours colours,
                      const std::vector<uint32_t> (&palettes)[cast_size + 1]) {
    ShotResult result;
    Image screen, stage, writers;
    const std::string n = folder + "\\shot" + std::to_string(shot);
    const bool read = read_bmp(n + "_screen.bmp", screen) && read_bmp(n + "_stage.bmp", stage) &&
                      read_bmp(n + "_writers.bmp", writers);
    CHECK(read);
    if (!read) return result;
    CHECK(screen.width == stage.width && screen.height == stage.height &&
          writers.width == stage.width && writers.height == stage.height);
    if (screen.width != stage.width || screen.height != stage.height) return result;
    const std::vector<uint32_t> &live = stage.colours;   // the game's colours at that moment
    for (int y = 0; y < stage.height; ++y)
        for (int x = 0; x < stage.width; ++x) {
            const size_t p = size_t(y) * stage.width + x;
            const uint32_t index = stage.pixels[p], actor = writer_actor(writers.pixels[p]);
            uint32_t want = live[index];
            const bool custom = colours != Colours::unpatched && actor >= 1 && actor <= cast_size &&
                                !palettes[actor].empty() && index >= 10 && index <= 245;
            if (custom) {
                want = palettes[actor][index];
                if (colours == Colours::night) want = night_version(want);
                if (want != live[index]) ++result.custom[actor];
            }
            if (screen.pixels[p] == want) continue;
            if (result.wrong++ < 5)
                std::printf("    shot %d (%d,%d): actor %u, index %u: %06X on the screen, %06X "
                            "expected\n", shot, x, y, actor, index, screen.pixels[p], want);
        }
    return result;
}

int serial = 0;

void run_case(const SceneCase &c) {
    const std::string folder = work_root + "\\" + std::to_string(++serial) + "_" + c.name;
    CHECK(copy_game_folder(game_folder, folder));
    if (*c.companion)
        CHECK(CopyFileA((companion_folder + "\\" + c.companion + "\\Wigglings+.toy").c_str(),
                        (folder + "\\Resource\\Toyz\\Wigglings+.toy").c_str(), FALSE));
    if (*c.variant)
        CHECK(CopyFileA((variants_folder + "\\" + c.variant + "\\Wigglings.exe").c_str(),
                        (folder + "\\Wigglings.exe").c_str(), FALSE));
    int shots = 0;
    CHECK(write_file(folder + "\\scenes\\e2e.scene", scene_text(c, &shots)));
    const DWORD code = run_game(folder, "scenes\\e2e.scene");
    CHECK_EQ(code, 0u);
    if (code != 0) std::printf("%s", read_file(folder + "\\game_output.txt").c_str());

    std::vector<uint32_t> palettes[cast_size + 1];
    for (int a = 0; a < cast_size; ++a)
        if (*cast[a].palette) {
            palettes[a + 1] = palette_of(folder, cast[a].palette);
            CHECK_EQ(palettes[a + 1].size(), size_t(256));
        }
    if (*c.worked) {
        const uint32_t n = log_counter(folder, c.worked);
        if (n == 0 || n == 0xFFFFFFFFu) std::printf("    %s%u\n", c.worked, n);
        CHECK(n != 0 && n != 0xFFFFFFFFu);
    }
    for (int shot = 1; shot <= shots; ++shot) {
        const bool last = shot == shots && *c.after;
        const Colours colours = last ? c.colours : c.colours == Colours::unpatched ? c.colours : Colours::day;
        const ShotResult r = check_shot(folder, shot, colours, palettes);
        CHECK_EQ(r.wrong, 0L);
        // The check means something only where custom colours show.
        for (int a = 1; a <= cast_size; ++a) {
            const bool shows = colours != Colours::unpatched && !palettes[a].empty();
            if (shows && r.custom[a] < 100)
                std::printf("    shot %d: only %ld pixels of actor %d in custom colours\n", shot,
                            r.custom[a], a);
            CHECK(!shows || r.custom[a] >= 100);
        }
    }
}

const SceneCase day_cases[] = {
    {"stage_restore", "", {1, 40, 200}, "", Colours::day, "", "", "Background verified rows: "},
    {"saved_restore", "restore saved\n", {1, 40, 200}, "", Colours::day, "", "",
     "Background verified rows: "},
    {"relay", "relay on\n", {1, 40, 200}, "", Colours::day, "", "", "Verified relay copies: "},
};

TEST_CASE(custom_babies_and_toys_show_their_palettes_while_they_move) {
    for (const SceneCase &c : day_cases) {
        const int failures = harness::current_failures;
        run_case(c);
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.name);
    }
    const std::string folder = work_root + "\\1_stage_restore";
    const std::string trace = read_file(folder + "\\Chromaweavers_startup.txt");
    CHECK(trace.find("Stock palette ready; adopted save index built\r\nRender buffers allocated\r\n"
                     "Native outline ownership call sites installed\r\n"
                     "Shared filmstrip and pixel copy entry hooks installed\r\n"
                     "Native clothing call sites installed\r\n"
                     "Native photo selection count fix installed\r\n"
                     "Camera sprite call wrapper installed\r\n"
                     "Native photo hooks installed (direct RGB camera return)\r\n"
                     "Indexed custom texture hook installed\r\nRender hooks installed\r\n") != std::string::npos);
    CHECK(log_counter(folder, "Toy captures: ") >= 1);
    CHECK(log_counter(folder, "Exact live name matches: ") >= 1);
}

// 30 frames by day, then 320 by night: the 2000th stage draw (six actors a frame) rewrites
// the report while it is night.
const char night_frames[] = "night on\nframe 320\n";
const SceneCase night_cases[] = {
    {"night", "", {30}, night_frames, Colours::night, "", "", ""},
    {"night_unknown_palette", "", {30}, night_frames, Colours::night_refused, "unknown-palette", "",
     ""},
    {"night_wrong_marker", "", {30}, night_frames, Colours::night_refused, "wrong-marker", "", ""},
};

TEST_CASE(at_night_owned_pixels_take_the_night_versions_of_their_palettes) {
    for (const SceneCase &c : night_cases) {
        const int failures = harness::current_failures;
        run_case(c);
        const std::string folder = work_root + "\\" + std::to_string(serial) + "_" + c.name;
        const uint32_t night = log_counter(folder, "Wigglings+ nighttime frames: ");
        const uint32_t unknown = log_counter(folder, "Wigglings+ unknown-state fallback frames: ");
        if (c.colours == Colours::night) CHECK(night >= 1 && night != 0xFFFFFFFFu);
        else CHECK(night == 0 && unknown >= 1 && unknown != 0xFFFFFFFFu);
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.name);
    }
}

const SceneCase unpatched_case = {"bad_prologue", "", {1, 40}, "", Colours::unpatched, "",
                                  "badprologue", ""};

TEST_CASE(a_build_with_one_changed_prologue_byte_runs_unpatched) {
    run_case(unpatched_case);
    const std::string folder = work_root + "\\" + std::to_string(serial) + "_bad_prologue";
    CHECK_STR(log_status(folder), "Native entry signatures differ; no hooks installed");
    const std::string trace = read_file(folder + "\\Chromaweavers_startup.txt");
    CHECK(trace.find("Executable base: 0x00400000\r\nEntry address: 0x004F7687\r\n"
                     "Expected / actual bytes: 55 8B EC 83 EC 78  / 55 8B EC 83 EC 7C \r\n"
                     "Entry address: 0x005887A0\r\n") != std::string::npos);
    CHECK(trace.find("Render buffers allocated") == std::string::npos);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::printf("usage: e2e_scene_test GAME-FOLDER VARIANTS-FOLDER COMPANION-FOLDER WORK-FOLDER\n");
        return 2;
    }
    game_folder = argv[1];
    variants_folder = argv[2];
    companion_folder = argv[3];
    work_root = argv[4];
    if (!make_folders(work_root)) {
        std::printf("cannot create %s\n", work_root.c_str());
        return 2;
    }
    return harness::run_all();
}
