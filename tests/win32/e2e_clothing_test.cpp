// End to end with garments: the stand-in game loads the built module from its toy folder and
// runs scenes in which two babies with palettes of their own and a baby without one, dressed
// in garments with palettes of their own and in the game's colours, move over each other, a
// toy and the scenery for many frames. After chosen frames the scene writes the screen, the
// stage and the game's writer map: which actor wrote each stage pixel last, whether or not
// its index changed, and which garment (by the number of the dress line that put it on). Every screen pixel must then
// have exactly the colour the module promises for an index 10..245: a custom garment's
// palette entry where that garment drew it, the game's colour where a stock garment (or two
// garments at once) drew it, else the palette of the actor that drew it, if any; other
// indices keep the game's colours. When the clothing call sites cannot be installed, every
// garment pixel shows its baby's palette instead.
// Arguments: the built game folder, the folder of the companion's builds, the folder of the
// other mods, and a work folder.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "scene_shots.h"
#include "test_files.h"

namespace {

std::string game_folder, companion_folder, mods_folder, work_root;

// The actors of every scene, in creation order (actor numbers 1..5), with their palettes.
struct Cast {
    const char *line;
    const char *palette;
};
const Cast cast[] = {
    {"sprite cloud 100 40 cloud", ""},
    {"toy duck 300 400 Duck.toy", "Orchid"},
    {"baby bella 40 300 Bella", "Rose"},
    {"baby fern 520 310 fern", "Mint"},
    {"baby daisy 280 150 Daisy Mae", ""},
};
constexpr int cast_size = sizeof cast / sizeof cast[0];

const char scenery[] =
    "screen 640 480\n"
    "stage 640 480 147\n"
    "fill 0 360 640 120 64\n"
    "fill 80 300 120 60 98\n";

const char motion[] =
    "velocity cloud 1 0\n"
    "velocity duck -3 0\n"
    "velocity bella 4 1\n"
    "velocity fern -4 0\n"
    "velocity daisy 1 3\n";

// Garment files of these scenes, beside the game folder's samples (Sunhat.clo and
// Overalls.clo with palettes, Vest.clo without).
const std::string long_base(63, 'h');   // a 63-character name: with ".clo", 67
struct GarmentFile {
    std::string name, text;
};
const std::vector<GarmentFile> garment_files = {
    {"Cuffs.clo", "flat 5 6\r\ncolour 210 167\r\n[Palette]\r\nRose\r\n"},
    {"NoSection.clo", "addball\r\nball 32 66 6\r\ncolour 60 23\r\n"},
    {"Clashing.clo", "flat 0\r\ncolour 90 47\r\n[Palette]\r\nRose\r\n[Palette]\r\nMint\r\n"},
    {"Nowhere.clo", "flat 1 2\r\ncolour 100 57\r\n[Palette]\r\nNowhere\r\n"},
    {long_base + ".clo", "addball\r\nball 32 20 7 over\r\ncolour 150 107\r\n[Palette]\r\nCobalt\r\n"},
};

// A dress line and the palette its garment shows ("": the game's colours).
struct Dress {
    std::string line;
    std::string palette;
};

// Bella wears a custom and a stock garment; Fern and the stock baby Daisy wear the same
// custom garment, Fern's named with a directory, without extension and in other letter case
// (Fern is drawn first, so hers is the form the garment cache keeps); Fern's cuffs join her
// hands to her body (mixed limbs).
const std::vector<Dress> wardrobe = {
    {"dress bella Sunhat.clo", "Sunflower"},
    {"dress bella Vest.clo", ""},
    {"dress daisy Overalls.clo", "Lagoon"},
    {"dress fern Overalls.clo Clothes\\overalls", "Lagoon"},
    {"dress fern Cuffs.clo CUFFS", "Rose"},
};

// Names and files that do not give a palette, a 63-character name that does, a stock baby in
// stock garments only, and two garments over the same balls.
const std::vector<Dress> names = {
    {"dress daisy NoSection.clo", ""},
    {"dress bella NoSection.clo nosection", ""},
    {"dress fern " + long_base + ".clo " + long_base, "Cobalt"},
    {"dress daisy Cuffs.clo " + std::string(64, 'h'), ""},
    {"dress bella Cuffs.clo Missing", ""},
    {"dress fern Clashing.clo", ""},
    {"dress daisy Nowhere.clo", ""},
    {"dress bella Cuffs.clo", ""},   // over the same balls as "Missing": both stock
};

struct SceneCase {
    const char *name;
    const std::vector<Dress> *dresses;
    const char *setup;        // scene lines after the dress lines, before the motion
    const char *companion;    // companion build in the game folder ("": the released one)
    const char *mod;          // another mod in the toy folder ("": none)
    bool clothing;            // the clothing call sites are installed
};

const int shot_frames[] = {1, 40, 200};
constexpr int shots = 3;

std::string scene_text(const SceneCase &c) {
    std::string s = scenery;
    for (const Cast &actor : cast) s += std::string(actor.line) + "\n";
    for (const Dress &d : *c.dresses) s += d.line + "\n";
    s += c.setup;
    s += motion;
    for (int i = 0; i < shots; ++i)
        s += "frame " + std::to_string(shot_frames[i]) + "\n" + shot_lines(i + 1);
    return s;
}


struct Shown {
    long wrong = 0;
    long by_dress[256] = {};     // garment pixels shown in a garment's palette
    long stock_garment = 0;      // stock-garment pixels of a custom baby shown in stock colours
    long baby_coloured = 0;      // garment pixels shown in their baby's palette
};

// Every screen pixel of one shot against the colour the module must give it.
void check_shot(const std::string &folder, int shot, const SceneCase &c,
                const std::vector<uint32_t> (&actors)[cast_size + 1],
                const std::vector<std::vector<uint32_t>> &dresses, Shown &shown) {
    Image screen, stage, writers;
    const std::string n = folder + "\\shot" + std::to_string(shot);
    const bool read = read_bmp(n + "_screen.bmp", screen) && read_bmp(n + "_stage.bmp", stage) &&
                      read_bmp(n + "_writers.bmp", writers);
    CHECK(read);
    if (!read || screen.width != stage.width || screen.height != stage.height) {
        CHECK(false);
        return;
    }
    const std::vector<uint32_t> &live = stage.colours;
    for (size_t p = 0; p < stage.pixels.size(); ++p) {
        const uint32_t index = stage.pixels[p], actor = writer_actor(writers.pixels[p]);
        const uint32_t dress = writer_dress(writers.pixels[p]);
        uint32_t want = live[index];
        if (index >= 10 && index <= 245 && actor >= 1 && actor <= cast_size) {
            const std::vector<uint32_t> &own = actors[actor];
            const bool garment =
                dress != 0 && (dress == shared_garments || dress <= dresses.size());
            const std::vector<uint32_t> *custom =
                garment && dress != shared_garments && !dresses[dress - 1].empty()
                    ? &dresses[dress - 1] : nullptr;
            if (c.clothing && garment) {
                if (custom) want = (*custom)[index];
                if (custom && want != live[index]) ++shown.by_dress[dress];
                if (!custom && !own.empty() && own[index] != live[index]) ++shown.stock_garment;
            } else if (!own.empty()) {
                want = own[index];
                if (garment && want != live[index]) ++shown.baby_coloured;
            }
        }
        if (screen.pixels[p] == want) continue;
        if (shown.wrong++ < 5)
            std::printf("    shot %d (%d,%d): actor %u, garment %u, index %u: %06X on the screen, "
                        "%06X expected\n", shot, int(p % size_t(stage.width)),
                        int(p / size_t(stage.width)), actor, dress, index, screen.pixels[p], want);
    }
}

int serial = 0;

std::string run_case(const SceneCase &c) {
    const std::string folder = work_root + "\\" + std::to_string(++serial) + "_" + c.name;
    CHECK(copy_game_folder(game_folder, folder));
    for (const GarmentFile &g : garment_files)
        CHECK(write_file(folder + "\\Resource\\Clothes\\" + g.name, g.text));
    if (*c.companion)
        CHECK(CopyFileA((companion_folder + "\\" + c.companion + "\\Wigglings+.toy").c_str(),
                        (folder + "\\Resource\\Toyz\\Wigglings+.toy").c_str(), FALSE));
    if (*c.mod)
        CHECK(CopyFileA((mods_folder + "\\" + c.mod).c_str(),
                        (folder + "\\Resource\\Toyz\\" + c.mod).c_str(), FALSE));
    CHECK(write_file(folder + "\\scenes\\e2e.scene", scene_text(c)));
    const DWORD code = run_game(folder, "scenes\\e2e.scene");
    CHECK_EQ(code, 0u);
    if (code != 0) std::printf("%s", read_file(folder + "\\game_output.txt").c_str());

    std::vector<uint32_t> actors[cast_size + 1];
    for (int a = 0; a < cast_size; ++a)
        if (*cast[a].palette) actors[a + 1] = palette_of(folder, cast[a].palette);
    std::vector<std::vector<uint32_t>> dresses;
    for (const Dress &d : *c.dresses) {
        dresses.push_back(d.palette.empty() ? std::vector<uint32_t>() : palette_of(folder, d.palette));
        CHECK(d.palette.empty() || dresses.back().size() == 256);
    }
    Shown shown;
    for (int shot = 1; shot <= shots; ++shot) check_shot(folder, shot, c, actors, dresses, shown);
    CHECK_EQ(shown.wrong, 0L);
    // The check means something only where garments show.
    for (size_t d = 0; d < c.dresses->size(); ++d) {
        const bool custom = c.clothing && !(*c.dresses)[d].palette.empty();
        if (custom && shown.by_dress[d + 1] < 100)
            std::printf("    %s: only %ld pixels in its palette\n", (*c.dresses)[d].line.c_str(),
                        shown.by_dress[d + 1]);
        CHECK(!custom || shown.by_dress[d + 1] >= 100);
    }
    if (c.clothing) CHECK(shown.stock_garment >= 50);
    else CHECK(shown.baby_coloured >= 100);
    return folder;
}

bool positive(const std::string &folder, const char *label) {
    const uint32_t n = log_counter(folder, label);
    if (n == 0 || n == 0xFFFFFFFFu) std::printf("    %s%u\n", label, n);
    return n != 0 && n != 0xFFFFFFFFu;
}

const SceneCase moving[] = {
    {"stage_restore", &wardrobe, "", "", "", true},
    {"saved_restore", &wardrobe, "restore saved\n", "", "", true},
    {"relay", &wardrobe, "relay on\n", "", "", true},
};

TEST_CASE(garments_show_their_palettes_while_the_babies_move) {
    std::string first;
    for (const SceneCase &c : moving) {
        const int failures = harness::current_failures;
        const std::string folder = run_case(c);
        if (first.empty()) first = folder;
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.name);
    }
    const std::string trace = read_file(first + "\\Chromaweavers_startup.txt");
    CHECK(trace.find("Render buffers allocated\r\nNative outline ownership call sites installed\r\n"
                     "Shared filmstrip and pixel copy entry hooks installed\r\n"
                     "Native clothing call sites installed\r\n"
                     "Native photo selection count fix installed\r\n"
                     "Camera sprite call wrapper installed\r\n"
                     "Native photo hooks installed (direct RGB camera return)\r\n"
                     "Indexed custom texture hook installed\r\nRender hooks installed\r\n") !=
          std::string::npos);
    CHECK(trace.find("Custom garment: Sunhat.clo => Sunflower\r\n") != std::string::npos);
    CHECK(trace.find("Custom garment: overalls.clo => Lagoon\r\n") != std::string::npos);
    CHECK(trace.find("Custom garment: CUFFS.clo => Rose\r\n") != std::string::npos);
    // Three names of one garment file resolve to one entry, read once.
    const std::string log = read_file(first + "\\Chromaweavers.log");
    CHECK_EQ(occurrences(log, "\r\nGarment: "), size_t(4));
    CHECK(log.find("\r\nGarment: overalls.clo => custom\r\n") != std::string::npos);
    CHECK(log.find("\r\nGarment: Vest.clo => stock or unresolved\r\n") != std::string::npos);
    CHECK_EQ(log_counter(first, "Garment files read: "), 4u);
    CHECK_EQ(log_counter(first, "Garment palettes loaded: "), 3u);
    CHECK_EQ(log_counter(first, "Clothing hooks installed: "), 1u);
    for (const char *label : {"Flat records: ", "AddBall records: ", "Garment ball matches: ",
                              "Custom garment pixels: ", "Clothing changed pixels: ",
                              "Clothing pixels excluded: ", "Clothing circles: ",
                              "Clothing paint passes: ", "Clothing lines: ", "Body overlap checks: ",
                              "Mixed endpoints: ", "Verified scratch primitive ports: "})
        CHECK(positive(first, label));
    CHECK_EQ(log_counter(first, "Garment lookup rejects: "), 0u);
    CHECK_EQ(log_counter(first, "Clothing port mismatches: "), 0u);
}

TEST_CASE(garment_names_files_and_palettes_that_give_no_palette) {
    const SceneCase c = {"names", &names, "", "", "", true};
    const std::string folder = run_case(c);
    const std::string trace = read_file(folder + "\\Chromaweavers_startup.txt");
    CHECK(trace.find("Garment file not read: Missing.clo\r\n") != std::string::npos);
    CHECK(trace.find("Garment palette failed: Nowhere.clo => Nowhere\r\n") != std::string::npos);
    CHECK(trace.find("Custom garment: " + long_base + ".clo => Cobalt\r\n") != std::string::npos);
    const std::string log = read_file(folder + "\\Chromaweavers.log");
    // NoSection (under two names), the long name, Missing, Clashing, Nowhere, Cuffs: six
    // entries; the 64-character name makes none.
    CHECK_EQ(occurrences(log, "\r\nGarment: "), size_t(6));
    CHECK(log.find("\r\nGarment: nosection.clo => stock or unresolved\r\n") != std::string::npos);
    CHECK(log.find("\r\nGarment: " + long_base + ".clo => custom\r\n") != std::string::npos);
    CHECK_EQ(log_counter(folder, "Garment files read: "), 5u);   // not Missing, not NoSection again
    CHECK_EQ(log_counter(folder, "Garment file failures: "), 1u);
    CHECK_EQ(log_counter(folder, "Garment palette failures: "), 2u);
    CHECK(positive(folder, "Garment invalid names: "));
    CHECK(positive(folder, "Garment conflicts: "));
    CHECK(positive(folder, "Stock primitive skips: "));
}

TEST_CASE(the_companion_circle_handler_is_chained_when_it_is_the_known_one) {
    const SceneCase c = {"companion_circle", &wardrobe, "", "circle", "", true};
    const std::string folder = run_case(c);
    const std::string trace = read_file(folder + "\\Chromaweavers_startup.txt");
    CHECK(trace.find("Native clothing call sites installed\r\nVerified Wigglings+ clothing circle "
                     "handler chained (native frame preserved)\r\n"
                     "Native photo selection count fix installed\r\n") != std::string::npos);
    CHECK(positive(folder, "Wigglings+ chained clothing circles: "));
    CHECK_EQ(log_counter(folder, "Clothing hooks installed: "), 1u);
}

// The clothing group is skipped whole when a call site leads elsewhere; the rest installs
// and the garments show their babies' palettes.
TEST_CASE(a_clothing_call_site_taken_by_another_module_leaves_the_baseline) {
    const struct {
        SceneCase scene;
        const char *site;
    } conflicts[] = {
        {{"companion_other_bytes", &wardrobe, "", "circle-other", "", false}, "0x0048D9EB"},
        {{"line_mod", &wardrobe, "", "", "Stitches.toy", false}, "0x0048BD02"},
    };
    for (const auto &k : conflicts) {
        const int failures = harness::current_failures;
        const std::string folder = run_case(k.scene);
        const std::string trace = read_file(folder + "\\Chromaweavers_startup.txt");
        const std::string lines = "Clothing call sites unavailable; baseline renderer retained\r\n"
                                  "Clothing conflict site: " + std::string(k.site) +
                                  "\r\nClothing conflict target: 0x";
        const size_t at = trace.find(lines);
        CHECK(at != std::string::npos);
        // The foreign destination: the companion's handler, or the mod's routine outside
        // the game.
        const std::string target = at == std::string::npos ? "" : trace.substr(at + lines.size(), 8);
        const uint32_t address = uint32_t(std::strtoul(target.c_str(), nullptr, 16));
        if (k.scene.companion[0]) CHECK_STR(target, "3037202D");
        else CHECK(address != 0x4906FBu && (address < 0x400000u || address >= 0x800000u));
        CHECK(trace.find("\r\nRender hooks installed\r\n") != std::string::npos);
        CHECK_EQ(log_counter(folder, "Clothing hooks installed: "), 0u);
        CHECK_EQ(log_counter(folder, "Custom garment pixels: "), 0u);
        CHECK(positive(folder, "Toy captures: "));
        if (harness::current_failures != failures) std::printf("    case: %s\n", k.scene.name);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::printf("usage: e2e_clothing_test GAME-FOLDER COMPANION-FOLDER MODS-FOLDER WORK-FOLDER\n");
        return 2;
    }
    game_folder = argv[1];
    companion_folder = argv[2];
    mods_folder = argv[3];
    work_root = argv[4];
    if (!make_folders(work_root)) {
        std::printf("cannot create %s\n", work_root.c_str());
        return 2;
    }
    return harness::run_all();
}
