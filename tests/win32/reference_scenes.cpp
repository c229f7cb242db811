#include "reference_scenes.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// splitmix64: the same numbers on every platform and compiler, unlike the standard
// distributions.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 1 ? 0 : int(next() % uint64_t(n)); }
    int range(int low, int high) { return low + below(high - low + 1); }   // inclusive
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t n> const T &pick(const T (&items)[n]) { return items[below(int(n))]; }
};

// What the sample folder gives each name, toy and garment (samples/samples.txt and the toy
// fixtures), written down here rather than asked of the module.
struct BabyName {
    const char *name;      // as the scene gives it
    const char *palette;   // the palette its save gives it, or "stock"
};
constexpr BabyName baby_names[] = {
    {"Bella", "Rose"},     {"BELLA", "Rose"},    {"bella", "Rose"},
    {"fern", "Mint"},      {"Fern", "Mint"},     {"Daisy Mae", "stock"},
    {"Bob", "stock"},      // Bob.baby and Bobby the Second.baby share the name
    {"eDDIE", "stock"},    // its palette bitmap Midnight does not exist
    {"Quinn", "stock"},    // no save
};

struct ToyFile {
    const char *file;
    const char *palette;
    int width, height;
};
constexpr ToyFile toy_files[] = {
    {"Duck.toy", "Orchid", 40, 32},   {"Top.toy", "Mint", 32, 32},
    {"Ball.toy", "Tangerine", 36, 36}, {"Blocks.toy", "Cobalt", 32, 32},
    {"Drum.toy", "Orchid", 44, 30},   {"Kite.toy", "stock", 36, 36},
    {"Boat.toy", "stock", 44, 30},    {"Rattle.toy", "stock", 44, 30},
};

struct Prop {
    const char *kind;
    int width, height;
};
constexpr Prop props[] = {{"block", 24, 24}, {"star", 21, 21}, {"cloud", 48, 24}, {"lamp", 16, 40}};

struct Garment {
    const char *file;
    const char *palette;
};
// Bib.clo is the check's own (reference_files): balls worn over the figure across the rows of
// the high chair's tray.
constexpr Garment garments[] = {
    {"Sunhat.clo", "Sunflower"}, {"Overalls.clo", "Lagoon"}, {"Vest.clo", "stock"},
    {"Bib.clo", "Cobalt"},
};

constexpr int baby_width = 64, baby_height = 96;

enum class Kind { baby, toy, prop };

struct Actor {
    Kind kind;
    std::string id;
    int width, height;
    bool carried = false;   // drawn by a toy or prop that carries it
    bool carries = false;   // a toy or prop carrying a baby
};

struct Writer {
    std::string text;
    void line(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

void Writer::line(const char *format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
    text += '\n';
}

struct Scene {
    Random random;
    Writer out;
    int width = 0, height = 0;
    std::vector<Actor> actors;
    int dress_lines = 0;
    bool night = false;
    bool relay = false;
    bool painted = false;   // a paint ran: screens are checked after a copy of the stage

    std::vector<int> of_kind(Kind kind, bool free_only) const {
        std::vector<int> found;
        for (size_t i = 0; i < actors.size(); ++i)
            if (actors[i].kind == kind && !(free_only && actors[i].carried)) found.push_back(int(i));
        return found;
    }

    int x_for(int w) { return random.range(-w / 3, width - (2 * w) / 3); }
    int y_for(int h) { return random.range(-h / 3, height - (2 * h) / 3); }

    void stage();
    void babies();
    void toys();
    void props_();
    void dressing();
    void carrying();
    void drawports();
    void motion();
    void checkpoint();
    void photo();
    void change();
};

void Scene::stage() {
    width = random.range(160, 720);
    height = random.range(140, 560);
    if (random.chance(30)) {
        // A screen smaller or larger than the stage.
        out.line("screen %d %d", random.range(width / 2, width + 80), random.range(height / 2, height + 80));
    }
    out.line("stage %d %d %d", width, height, random.range(10, 245));
    const int fills = random.range(0, 4);
    for (int i = 0; i < fills; ++i)
        out.line("fill %d %d %d %d %d", random.range(-20, width - 20), random.range(-20, height - 20),
                 random.range(4, width / 2), random.range(4, height / 2), random.range(0, 255));
    if (random.chance(30)) out.line("restore saved");
    if (random.chance(25)) {
        out.line("relay on");
        relay = true;
    }
}

void Scene::babies() {
    const int count = random.range(0, 4);
    for (int i = 0; i < count; ++i) {
        const BabyName &b = random.pick(baby_names);
        Actor a{Kind::baby, "b" + std::to_string(i + 1), baby_width, baby_height};
        out.line("baby %s %d %d %s", a.id.c_str(), x_for(a.width), y_for(a.height), b.name);
        // A name window the module reads: tagged (the default), or the name alone at the
        // place of the tagged one; with none the baby is unknown and keeps the game's colours.
        const int window = random.below(8);
        const char *palette = b.palette;
        if (window == 0) out.line("window %s plain", a.id.c_str());
        if (window == 1) out.line("window %s length", a.id.c_str());
        if (window == 2) {
            out.line("window %s none", a.id.c_str());
            palette = "stock";
        }
        out.line("shows %s %s", a.id.c_str(), palette);
        if (random.chance(40)) out.line("look %s %d", a.id.c_str(), random.range(0, 2));
        if (random.chance(50)) out.line("outline %s %s", a.id.c_str(), random.chance(50) ? "masked" : "plain");
        if (random.chance(25)) out.line("seat %s %d High Chair.toy", a.id.c_str(), random.range(0, 1));
        actors.push_back(a);
    }
    // Now and then a second baby of the same registry entry right beside the first.
    if (count > 0 && random.chance(25)) {
        Actor a{Kind::baby, "twin", baby_width, baby_height};
        const BabyName &b = baby_names[random.below(3)];   // a spelling of Bella
        out.line("baby twin %d %d %s", x_for(a.width), y_for(a.height), b.name);
        out.line("shows twin %s", b.palette);
        actors.push_back(a);
    }
}

void Scene::toys() {
    const int count = random.range(0, 4);
    for (int i = 0; i < count; ++i) {
        const ToyFile &t = random.pick(toy_files);
        Actor a{Kind::toy, "t" + std::to_string(i + 1), t.width, t.height};
        out.line("toy %s %d %d %s", a.id.c_str(), x_for(a.width), y_for(a.height), t.file);
        out.line("shows %s %s", a.id.c_str(), t.palette);
        if (random.chance(20)) out.line("mirror %s on", a.id.c_str());
        actors.push_back(a);
    }
}

void Scene::props_() {
    const int count = random.range(0, 3);
    for (int i = 0; i < count; ++i) {
        const Prop &p = random.pick(props);
        Actor a{Kind::prop, "p" + std::to_string(i + 1), p.width, p.height};
        out.line("sprite %s %d %d %s", a.id.c_str(), x_for(a.width), y_for(a.height), p.kind);
        if (random.chance(20)) out.line("mirror %s on", a.id.c_str());
        actors.push_back(a);
    }
}

void Scene::dressing() {
    for (int i : of_kind(Kind::baby, false)) {
        const int count = random.range(0, 2);
        for (int k = 0; k < count; ++k) {
            const Garment &g = random.pick(garments);
            out.line("dress %s %s", actors[size_t(i)].id.c_str(), g.file);
            out.line("dressshows %d %s", ++dress_lines, g.palette);
        }
    }
}

void Scene::carrying() {
    // A toy or prop carries a baby that has no stage draw of its own.
    std::vector<int> carriers = of_kind(Kind::toy, false);
    for (int i : of_kind(Kind::prop, false)) carriers.push_back(i);
    std::vector<int> babies = of_kind(Kind::baby, true);
    if (carriers.empty() || babies.empty() || !random.chance(35)) return;
    const int carrier = carriers[size_t(random.below(int(carriers.size())))];
    const int baby = babies[size_t(random.below(int(babies.size())))];
    out.line("carry %s %s", actors[size_t(carrier)].id.c_str(), actors[size_t(baby)].id.c_str());
    actors[size_t(baby)].carried = true;
    actors[size_t(carrier)].carries = true;
}

void Scene::drawports() {
    // Actors drawn into a drawport of their own and laid onto the stage.
    if (!random.chance(25) || actors.empty()) return;
    out.line("drawport dp %d %d", random.range(96, 160), random.range(96, 160));
    const int count = random.range(1, 2);
    for (int k = 0; k < count; ++k) {
        // Not an actor that carries a baby: the module cannot tell the baby's pixels from
        // its carrier's in the drawport laid onto the stage, and shows both in the game's
        // colours.
        const Actor &a = actors[size_t(random.below(int(actors.size())))];
        if (!a.carried && !a.carries) out.line("via %s dp", a.id.c_str());
    }
}

void Scene::motion() {
    for (const Actor &a : actors) {
        if (a.carried || !random.chance(55)) continue;
        out.line("velocity %s %d %d", a.id.c_str(), random.range(-5, 5), random.range(-4, 4));
    }
}

void Scene::checkpoint() {
    // A paint over an actor that then draws itself again in place leaves the screen behind
    // the stage (the game copies to the screen only what moved): such scenes check the
    // stage's colours after copying all of it.
    if (!painted) out.line("expectwriters");
    if (painted || random.chance(50)) {
        // The whole stage once more, outside any draw: what was not presented since must
        // show the same colours.
        out.line("copy 0 0 %d %d", width, height);
        out.line("expectwriters");
    }
}

void Scene::photo() {
    const int w = random.range(16, width), h = random.range(16, height);
    int x = random.range(0, width - w), y = random.range(0, height - h);
    if (random.chance(25)) {   // a rectangle running past the stage's edge
        x += random.range(1, w / 2);
        y += random.range(0, h / 2);
    }
    out.line("photo normal %d %d %d %d", x, y, w, h);
    out.line("expectphotowriters");
}

void Scene::change() {
    const int what = random.below(11);
    if (actors.empty() || what < 2) {
        night = !night;
        out.line("night %s", night ? "on" : "off");
        return;
    }
    const Actor &a = actors[size_t(random.below(int(actors.size())))];
    switch (what) {
    case 2:
        if (!a.carried) out.line("move %s %d %d", a.id.c_str(), x_for(a.width), y_for(a.height));
        break;
    case 3:
        if (!a.carried) out.line("velocity %s 0 0", a.id.c_str());
        break;
    case 4:
        if (a.kind == Kind::baby) out.line("look %s %d", a.id.c_str(), random.range(0, 2));
        break;
    case 5:
        if (a.kind != Kind::baby) out.line("mirror %s %s", a.id.c_str(), random.chance(50) ? "on" : "off");
        break;
    case 6:
        if (!a.carried) {
            // Not `change` in a baby: a pixel a baby's drawing changes inside its outline
            // composite's rectangle, where the composite drew nothing, is not the baby's for
            // the module (as spots and textures there are not).
            const char *modes[] = {"off", "copy", "twice", "other", "change"};
            out.line("nested %s %s", a.id.c_str(), modes[random.below(a.kind == Kind::baby ? 4 : 5)]);
        }
        break;
    case 7:
        relay = !relay;
        out.line("relay %s", relay ? "on" : "off");
        break;
    case 8:
        if (!a.carried) out.line("velocity %s %d %d", a.id.c_str(), random.range(-5, 5), random.range(-4, 4));
        break;
    case 9: {
        // The companion paints through the palette bridge at the end of an actor's next
        // stage draw, in colours of its own or through the index map only.
        const char *palettes[] = {"Sunflower", "Cobalt", "Dusk", "none"};
        const int w = random.range(8, width / 2), h = random.range(8, height / 2);
        if (a.carried) break;
        out.line("paint %s %d %d %d %d %s %d %s", a.id.c_str(), random.range(-8, width - 8),
                 random.range(-8, height - 8), w, h, random.chance(50) ? "ramp" : "solid",
                 random.range(0, 255), palettes[random.below(4)]);
        painted = true;
        break;
    }
    case 10:
        out.line("restore %s", random.chance(50) ? "saved" : "stage");
        break;
    default:
        break;
    }
}

}  // namespace

const ReferenceFile reference_files[] = {
    {"Resource\\Clothes\\Bib.clo",
     "# A bib worn over the figure, across the rows of the high chair's tray.\r\n"
     "addball\r\nball 32 58 7 over\r\nball 22 60 4 over shade\r\nball 42 60 4 over\r\n"
     "colour 100 64\r\n[Palette]\r\nCobalt\r\n"},
};
const int reference_file_count = int(sizeof reference_files / sizeof reference_files[0]);

std::string reference_scene(uint32_t seed) {
    Scene s{Random{0x5EED0000ull + seed}, {}};
    s.out.line("# reference scene, seed %u", seed);
    s.stage();
    s.babies();
    s.toys();
    s.props_();
    s.dressing();
    s.carrying();
    s.drawports();
    s.motion();
    s.out.line("frame");
    s.checkpoint();
    const int phases = s.random.range(2, 5);
    for (int p = 0; p < phases; ++p) {
        const int changes = s.random.range(0, 3);
        for (int c = 0; c < changes; ++c) s.change();
        s.out.line("frame %d", s.random.range(1, 12));
        s.checkpoint();
        if (s.random.chance(40)) s.photo();
    }
    return s.out.text;
}
