// The release archive end to end under Wine. The archive is unpacked over a fresh copy of
// the game folder without the module (kit_unpack); here a player follows the guide with the
// archive's own palette tool, in the game folder: two palettes made (one from the game's
// palette, one from an editor's palette file) and assigned to a stock baby's save, a
// garment and a toy; a scene with the archive's module then shows every pixel of the baby,
// its garment and the toy in the new palettes, checked against the colours the bitmaps
// hold; unassign gives every file back byte for byte. Each refusal (a palette that exists,
// a locked save, a missing bitmap, a bad name, a palette file cut short) leaves every file
// of the folder as it was, and a save the tool edited reads in the module with its header
// and every other byte as before.
// Arguments: the unpacked game folder and a work folder.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "scene_shots.h"
#include "test_files.h"
#include "version.h"

namespace {

std::string game, work;

struct Ran {
    DWORD code;
    std::string output;
};

// The palette tool of the archive, run in the game folder as the guide says.
Ran palette(const std::string &arguments) {
    const std::string output = work + "\\tool_output.txt";
    const DWORD code = run_program("\"" + game + "\\Chromaweavers\\Chromaweavers-palette.exe\" " + arguments, game, output);
    return {code, read_file(output)};
}

bool exists(const std::string &relative) {
    return GetFileAttributesW(long_path(game + "\\" + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string bytes_of(const std::string &relative) { return read_file(game + "\\" + relative); }

// Every file below a folder with its bytes.
void snapshot_into(const std::string &folder, const std::string &prefix, std::map<std::string, std::string> &files) {
    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) snapshot_into(folder + "\\" + name, prefix + name + "\\", files);
        else files[prefix + name] = read_file(folder + "\\" + name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> files;
    snapshot_into(game, "", files);
    return files;
}

const std::string ocean_block = "\r\n[Palette]\r\nOcean\r\n";
const std::string berry_block = "\r\n[Palette]\r\nBerry\r\n";

// A scene of the stock baby Daisy Mae in her vest and the toy Rattle moving over the
// scenery; actor 1 is the baby, 2 the toy, and the vest is dress line 1.
const char scene[] =
    "screen 640 480\n"
    "stage 640 480 147\n"
    "fill 0 360 640 120 64\n"
    "baby daisy 200 150 Daisy Mae\n"
    "dress daisy Vest.clo\n"
    "toy rattle 380 320 Rattle.toy\n"
    "velocity daisy 3 1\n"
    "velocity rattle -2 -1\n";
const int shot_frames[] = {1, 30, 90};
constexpr int shots = 3;

struct Shown {
    long wrong = 0, body = 0, garment = 0, toy = 0;
};

// Every screen pixel of a shot against the colour the module must give it: the baby's
// palette (Ocean) on its body, the vest's (Berry) where the vest drew, the toy's (Ocean) on
// the toy, for indices 10..245; the game's colours everywhere else.
void check_shot(int shot, const std::vector<uint32_t> &ocean, const std::vector<uint32_t> &berry, Shown &shown) {
    Image screen, stage, writers;
    const std::string n = game + "\\shot" + std::to_string(shot);
    const bool read = read_bmp(n + "_screen.bmp", screen) && read_bmp(n + "_stage.bmp", stage) &&
                      read_bmp(n + "_writers.bmp", writers);
    CHECK(read);
    if (!read || screen.pixels.size() != stage.pixels.size()) return;
    const std::vector<uint32_t> &live = stage.colours;
    for (size_t p = 0; p < stage.pixels.size(); ++p) {
        const uint32_t index = stage.pixels[p], actor = writer_actor(writers.pixels[p]),
                       dress = writer_dress(writers.pixels[p]);
        uint32_t want = live[index];
        const bool free_index = index >= 10 && index <= 245;
        if (free_index && actor == 1 && dress == 1) {
            want = berry[index];
            shown.garment += want != live[index];
        } else if (free_index && actor == 1 && dress == 0) {
            want = ocean[index];
            shown.body += want != live[index];
        } else if (free_index && actor == 2) {
            want = ocean[index];
            shown.toy += want != live[index];
        }
        if (screen.pixels[p] == want) continue;
        if (shown.wrong++ < 5)
            std::printf("    shot %d (%d,%d): actor %u, garment %u, index %u: %06X on the screen, %06X expected\n",
                        shot, int(p % size_t(stage.width)), int(p / size_t(stage.width)), actor, dress, index,
                        screen.pixels[p], want);
    }
}

TEST_CASE(the_archive_lays_the_module_the_tools_and_the_guides_over_the_game_folder) {
    for (const char *file : {"Resource\\Toyz\\Chromaweavers.toy", "Chromaweavers\\Chromaweavers-palette.exe",
                             "Chromaweavers\\Chromaweavers-check.exe", "Chromaweavers\\players.md",
                             "Chromaweavers\\modders.md", "Chromaweavers\\LICENSE.txt", "Chromaweavers\\demo.png",
                             "Chromaweavers\\palette_preview.png", "Chromaweavers\\check_sunflower.png"}) {
        if (!exists(file)) std::printf("    missing: %s\n", file);
        CHECK(exists(file));
    }
    CHECK(bytes_of("Chromaweavers\\LICENSE.txt").rfind("MIT License", 0) == 0);
    // The two sample palettes are palettes the module reads, each its own.
    const std::vector<uint32_t> seafoam = palette_of(game, "Seafoam"), ember = palette_of(game, "Ember");
    CHECK_EQ(seafoam.size(), size_t(256));
    CHECK_EQ(ember.size(), size_t(256));
    CHECK(seafoam != ember);
    const Ran version = palette("--version");
    CHECK_EQ(version.code, 0u);
    CHECK_STR(version.output, std::string("Chromaweavers-palette ") + CW_VERSION + "\r\n");
    CHECK_EQ(palette("--help").code, 0u);
    CHECK_EQ(palette("paint Ocean").code, 2u);
}

TEST_CASE(a_stock_baby_its_garment_and_a_toy_show_the_new_palettes_until_they_are_taken_away) {
    const std::string daisy = bytes_of("Adopted Wigglings\\Daisy.baby");
    const std::string vest = bytes_of("Resource\\Clothes\\Vest.clo");
    CHECK(daisy.find("[Palette]") == std::string::npos);
    CHECK(vest.find("[Palette]") == std::string::npos);
    CHECK(!exists("Resource\\Palettes\\Rattle.toy.palette.txt"));
    // An editor's palette: deep reds to pinks at 10..245.
    std::string gpl = "GIMP Palette\nName: Berry\nColumns: 16\n#\n";
    for (int i = 0; i < 256; ++i) gpl += std::to_string(96 + i * 159 / 255) + " 16 " + std::to_string(40 + i / 2) + "\n";
    CHECK(write_file(game + "\\berry.gpl", gpl));

    // The commands of the player's guide.
    const char *steps[] = {
        "make Ocean --hue 180",
        "make Berry --from berry.gpl",
        "assign \"Adopted Wigglings\\Daisy.baby\" Ocean",
        "assign Resource\\Clothes\\Vest.clo Berry",
        "assign Resource\\Toyz\\Rattle.toy Ocean",
    };
    for (const char *step : steps) {
        const Ran r = palette(step);
        if (r.code != 0) std::printf("    %s: %s", step, r.output.c_str());
        CHECK_EQ(r.code, 0u);
    }
    CHECK_STR(bytes_of("Adopted Wigglings\\Daisy.baby"), daisy + ocean_block);
    CHECK_STR(bytes_of("Resource\\Clothes\\Vest.clo"), vest + berry_block);
    CHECK_STR(bytes_of("Resource\\Palettes\\Rattle.toy.palette.txt"), "[Palette]\r\nOcean\r\n");
    CHECK_STR(bytes_of("Adopted Wigglings\\Daisy.baby.bak"), daisy);

    std::string text = scene;
    for (int i = 0; i < shots; ++i) text += "frame " + std::to_string(shot_frames[i]) + "\n" + shot_lines(i + 1);
    CHECK(write_file(game + "\\scenes\\kit.scene", text));
    const DWORD code = run_game(game, "scenes\\kit.scene");
    CHECK_EQ(code, 0u);
    if (code != 0) std::printf("%s", bytes_of("game_output.txt").c_str());
    const std::vector<uint32_t> ocean = palette_of(game, "Ocean"), berry = palette_of(game, "Berry");
    CHECK_EQ(ocean.size(), size_t(256));
    CHECK_EQ(berry.size(), size_t(256));
    if (ocean.size() == 256 && berry.size() == 256) {
        Shown shown;
        for (int shot = 1; shot <= shots; ++shot) check_shot(shot, ocean, berry, shown);
        CHECK_EQ(shown.wrong, 0L);
        // The check means something only where the new colours show.
        std::printf("    pixels in their new palettes: baby %ld, garment %ld, toy %ld\n", shown.body, shown.garment,
                    shown.toy);
        CHECK(shown.body >= 500);
        CHECK(shown.garment >= 500);
        CHECK(shown.toy >= 500);
    }
    const std::string log = bytes_of("Chromaweavers.log");
    const std::string trace = bytes_of("Chromaweavers_startup.txt");
    CHECK(log.find("\r\nBaby: Daisy Mae [save word 260] => Ocean\r\n") != std::string::npos);
    CHECK(trace.find("Custom garment: Vest.clo => Berry\r\n") != std::string::npos);
    CHECK(trace.find("Rattle.toy => Ocean\r\n") != std::string::npos);

    for (const char *step : {"unassign \"Adopted Wigglings\\Daisy.baby\"", "unassign Resource\\Clothes\\Vest.clo",
                             "unassign Resource\\Toyz\\Rattle.toy"}) {
        const Ran r = palette(step);
        if (r.code != 0) std::printf("    %s: %s", step, r.output.c_str());
        CHECK_EQ(r.code, 0u);
    }
    CHECK_STR(bytes_of("Adopted Wigglings\\Daisy.baby"), daisy);
    CHECK_STR(bytes_of("Resource\\Clothes\\Vest.clo"), vest);
    CHECK(!exists("Resource\\Palettes\\Rattle.toy.palette.txt"));
}

TEST_CASE(a_save_the_tool_edits_keeps_its_header_and_every_other_byte) {
    const std::string bella = bytes_of("Adopted Wigglings\\Bella.baby");
    const std::string rose = "\r\n[Palette]\r\nRose\r\n";
    const size_t at = bella.find(rose);
    CHECK(at != std::string::npos);
    if (at == std::string::npos) return;
    const Ran r = palette("assign \"Adopted Wigglings\\Bella.baby\" Ocean");
    CHECK_EQ(r.code, 0u);
    // Only the palette's name changed: the header, the body and the section around it stay.
    CHECK_STR(bytes_of("Adopted Wigglings\\Bella.baby"), bella.substr(0, at) + ocean_block + bella.substr(at + rose.size()));
    CHECK_EQ(run_game(game, "scenes\\empty.scene"), 0u);
    const std::string log = bytes_of("Chromaweavers.log");
    CHECK(log.find("\r\nBaby: Bella [save word 257] => Ocean\r\n") != std::string::npos);
    CHECK(bytes_of("Chromaweavers_startup.txt").find("Save header rejected") == std::string::npos);
}

TEST_CASE(each_refusal_leaves_every_file_as_it_was) {
    std::string cut = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 120; ++i) cut += "200 40 " + std::to_string(i) + "\r\n";
    cut += "200 4";
    CHECK(write_file(game + "\\cut.pal", cut));
    const struct {
        const char *arguments;
        DWORD code;
        const char *reason;
    } refusals[] = {
        {"make Ocean --hue 90", 1, "--force"},
        {"make Ocean --force --from cut.pal", 1, "cut short"},
        {"assign \"Adopted Wigglings\\Daisy.baby\" Nowhere", 1, "Nowhere.bmp does not exist"},
        {"make ..\\Ocean --hue 90", 1, "'.' is not one of them"},
        {"assign \"Adopted Wigglings\\Daisy.baby\" ..\\..\\Rose", 1, "'.' is not one of them"},
        {"make Ocean --range 0-255", 2, "10-245"},
    };
    const std::map<std::string, std::string> before = snapshot();
    for (const auto &k : refusals) {
        const Ran r = palette(k.arguments);
        CHECK_EQ(r.code, k.code);
        if (r.output.find(k.reason) == std::string::npos) std::printf("    %s: %s", k.arguments, r.output.c_str());
        CHECK(r.output.find(k.reason) != std::string::npos);
        CHECK(snapshot() == before);
    }
    // A save the game (or another program) has open.
    const HANDLE held = CreateFileA((game + "\\Adopted Wigglings\\Daisy.baby").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    const Ran locked = palette("assign \"Adopted Wigglings\\Daisy.baby\" Ocean");
    CloseHandle(held);
    CHECK_EQ(locked.code, 1u);
    CHECK(locked.output.find("in use by another program") != std::string::npos);
    CHECK(snapshot() == before);
    // Once it is closed, the same command goes through.
    CHECK_EQ(palette("assign \"Adopted Wigglings\\Daisy.baby\" Ocean").code, 0u);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::printf("usage: kit_test GAME-FOLDER WORK-FOLDER\n");
        return 2;
    }
    game = argv[1];
    work = argv[2];
    for (char &c : game)
        if (c == '/') c = '\\';
    if (!make_folders(work)) {
        std::printf("cannot create %s\n", work.c_str());
        return 2;
    }
    return harness::run_all();
}
