#include "scene_writers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "game.h"
#include "scene_camera.h"
#include "stock_palette.h"
#include "toys.h"
#include "world.h"
#include "writer_map.h"

namespace wgscene {
namespace {

using wg::Writer;

// What an actor's own drawing, a garment or a paint should show: the colours of a palette
// bitmap, or the game's own.
struct Shown {
    bool stock = true;
    uint32_t colours[256] = {};
};

std::map<int, Shown> actor_shows;          // by actor number; undeclared: stock
std::map<int, Shown> dress_shows;          // by dress line; undeclared: stock
std::map<std::string, Shown> paint_shows;  // by palette name, read when first needed

uint32_t le16(const uint8_t *p) { return p[0] | p[1] << 8; }

// The colour table of the palette bitmap "Resource\Palettes\" + name + ".bmp": an
// uncompressed 8-bit BMP whose colours used are 0 (256) or n; entries past a table of fewer
// than 256 are the game's stock colours.
bool read_palette(const std::string &name, Shown &out, std::string &error) {
    const std::string file = "Resource\\Palettes\\" + name + ".bmp";
    std::vector<uint8_t> bmp;
    if (!wg::read_whole_file(file, bmp)) {
        error = "cannot read " + file;
        return false;
    }
    const bool sized = bmp.size() >= 54;
    const uint32_t header = sized ? wg::le32(&bmp[14]) : 0;
    const uint32_t used = sized ? wg::le32(&bmp[46]) : 0;
    const uint32_t count = used ? used : 256;
    if (!sized || bmp[0] != 'B' || bmp[1] != 'M' || header < 40 || le16(&bmp[28]) != 8 ||
        wg::le32(&bmp[30]) != 0 || count > 256 || 14 + uint64_t(header) + 4 * count > bmp.size()) {
        error = file + " is not an uncompressed 8-bit palette bitmap";
        return false;
    }
    out.stock = false;
    for (uint32_t i = 0; i < 256; ++i)
        out.colours[i] = i < count ? wg::bgr_colour(&bmp[14 + header + 4 * i]) : wgpal::stock_colour(i);
    return true;
}

bool declared(const std::string &palette, Shown &out, std::string &error) {
    out = Shown{};
    return palette == "stock" || read_palette(palette, out, error);
}

// The night version of a custom colour, as the companion's night darkens the game's.
uint32_t night_version(uint32_t c) {
    const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return ((r * 116 + 128) >> 8) << 16 | ((g * 117 + 128) >> 8) << 8 | ((b * 130 + 128) >> 8);
}

// ------------------------------------------------------------------------------------------
// The rules. A pixel holds index `index`, written last by `writer`; the first rule that holds
// for it says where its colour comes from.

struct Seen {
    uint8_t index;
    Writer writer;
    bool baby;            // the writer is a baby
    bool left_to_game;    // a photo the module does not compose
    bool between_tray;    // an outline pixel over the tray between two tray-coloured garment
                          // pixels of one garment (tray_between)
};

enum class Source {
    game,         // the game's colour of the index: the live palette, or the photo's own
    game_under,   // the game's colour of the index the seat wrote under the pixel
    paint,        // the paint's palette at its source byte (without one: as `game`)
    dress,        // the palette declared for the garment's dress line (dressshows)
    actor,        // the palette declared for the actor (shows)
};

struct Rule {
    const char *name;
    bool (*holds)(const Seen &);
    Source source;
    bool dims_at_night;   // a declared palette shows its night version at night (10..245)
};

bool reserved(uint8_t index) { return index < 10 || index > 245; }
bool painted(const Writer &w) { return w.actor == wg::writer_paint; }
bool garment(const Writer &w) { return w.part >= 1 && w.part <= wg::part_shared; }
bool dress_line(const Writer &w) { return w.part >= 1 && w.part <= wg::part_last_dress; }

const Rule rules[] = {
    // A photo made during a stage draw, a background photo, or one the camera made as other
    // than the game's 8-bit DIB of 256 colours (or changed after making it): the module
    // leaves such photos to the game (deliberate), so each pixel has the DIB's own colour.
    {"photo left to the game", [](const Seen &s) { return s.left_to_game; }, Source::game, false},
    // Indices 0..9 and 246..255, the key 253 among them, always show the game's colours.
    {"reserved index", [](const Seen &s) { return reserved(s.index); }, Source::game, false},
    {"scenery", [](const Seen &s) { return s.writer.actor == wg::writer_scenery; }, Source::game,
     false},
    // A paint through the bridge shows the colours it handed over (at night their night
    // version, as every custom palette).
    {"paint", [](const Seen &s) { return painted(s.writer); }, Source::paint, true},
    // The sprite a baby sits in shows the game's colours.
    {"seat", [](const Seen &s) { return s.writer.part == wg::part_seat; }, Source::game, false},
    // A baby drawn into another drawport and laid onto the stage from there keeps the game's
    // colours, its garments over its seat included: the module attributes only babies drawn
    // into the stage draw's own drawport (deliberate).
    {"baby through a via drawport",
     [](const Seen &s) { return s.baby && (s.writer.flags & wg::writer_via); }, Source::game, false},
    // A garment drawn in the same baby draw over a pixel of the high chair the baby sits in:
    // the module shows the chair's tray over a garment that the game draws over it
    // (deliberate; over any other seat the garment keeps its palette).
    {"tray under a garment",
     [](const Seen &s) {
         return (s.writer.flags & wg::writer_over_seat) && (s.writer.flags & wg::writer_high_chair) &&
                garment(s.writer);
     },
     Source::game_under, false},
    // A dark pixel of the figure's outline over the high chair's tray that lay, when its baby
    // draw ended, between two pixels (left and right, or above and below) of one garment with
    // a palette of its own covering the tray: the module shows the tray there too
    // (deliberate).
    {"outline between tray garments", [](const Seen &s) { return s.between_tray; },
     Source::game_under, false},
    // Two garments at once show the game's colours.
    {"two garments", [](const Seen &s) { return s.writer.part == wg::part_shared; }, Source::game,
     false},
    {"garment", [](const Seen &s) { return dress_line(s.writer); }, Source::dress, true},
    // Everything else the actor drew: its palette (stock: the game's colours).
    {"actor", [](const Seen &) { return true; }, Source::actor, true},
};

const Shown *paint_palette(uint32_t paint, std::string &error) {
    static const Shown stock;
    const std::string &name = wg::writer_paint_palette(paint);
    if (name == "none") return &stock;
    auto found = paint_shows.find(name);
    if (found != paint_shows.end()) return &found->second;
    Shown read;
    if (!read_palette(name, read, error)) return nullptr;
    return &paint_shows.emplace(name, read).first->second;
}

// The colour the rules give a pixel; `game` is the game's colour of each index. False with a
// message when a paint's palette cannot be read.
bool judge(const Seen &s, const uint32_t *game, bool night, uint32_t &colour, std::string &error) {
    const Rule *rule = rules;
    while (!rule->holds(s)) ++rule;
    const Shown *shown = nullptr;
    uint8_t at = s.index;
    switch (rule->source) {
    case Source::game:
        break;
    case Source::game_under:
        at = s.writer.under;
        break;
    case Source::paint:
        shown = paint_palette(s.writer.draw, error);
        if (!shown) return false;
        at = s.writer.part;
        break;
    case Source::dress: {
        auto found = dress_shows.find(s.writer.part);
        if (found != dress_shows.end()) shown = &found->second;
        break;
    }
    case Source::actor: {
        auto found = actor_shows.find(s.writer.actor);
        if (found != actor_shows.end()) shown = &found->second;
        break;
    }
    }
    if (!shown || shown->stock) {
        colour = game[rule->source == Source::paint ? s.index : at];
        return true;
    }
    colour = shown->colours[at] & 0xFFFFFF;
    if (night && rule->dims_at_night && !reserved(s.index)) colour = night_version(colour);
    return true;
}

// ------------------------------------------------------------------------------------------

// What a check compares: pixels (top-down), their writers and the colours shown.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<Writer> writers;
    std::vector<uint32_t> shown;
    const uint32_t *game = nullptr;
    bool night = false, left_to_game = false;
};

// An outline pixel that lay between two garment pixels over the tray when its baby draw
// ended, of a garment with a palette of its own.
bool tray_between(const Picture &p, int x, int y) {
    const Writer &w = p.writers[size_t(y) * size_t(p.width) + size_t(x)];
    if (painted(w) || w.witness == 0) return false;
    const auto found = dress_shows.find(w.witness);
    return found != dress_shows.end() && !found->second.stock;
}

bool compare(const char *command, const Picture &p, std::string &error) {
    bool baby[256] = {};
    for (int i = 0; i < wg::world_actor_count() && i < 254; ++i)
        baby[i + 1] = wg::actor_kind(wg::world_actor_at(i)) == wg::ActorKind::baby;
    long wrong = 0;
    std::string first;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const size_t at = size_t(y) * size_t(p.width) + size_t(x);
            const Writer &w = p.writers[at];
            const Seen seen{p.indices[at], w, w.actor != wg::writer_paint && baby[w.actor],
                            p.left_to_game, tray_between(p, x, y)};
            uint32_t want = 0;
            if (!judge(seen, p.game, p.night, want, error)) {
                error = std::string(command) + ": " + error;
                return false;
            }
            const uint32_t have = p.shown[at] & 0xFFFFFF;
            if (have == want || wrong++ >= 8) continue;
            std::string over = (w.flags & wg::writer_over_seat) && !painted(w)
                                   ? format("/over %u", unsigned(w.under)) : "";
            first += format("%s(%d,%d) index %u writer %u/%u%s expected %06X, shown %06X",
                            first.empty() ? "" : "; ", x, y, unsigned(seen.index),
                            unsigned(w.actor), unsigned(w.part), over.c_str(), unsigned(want),
                            unsigned(have));
        }
    if (wrong == 0) return true;
    error = format("%s: %ld pixels differ from their writers' colours: %s", command, wrong,
                   first.c_str());
    return false;
}

// A writer map as a 24-bit BMP: red the actor, green the part with the over-seat flag in bit
// 7 (a paint's source byte), blue the seat's index under the pixel.
bool write_writers(const char *path, int width, int height, const Writer *writers) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Writer &w = writers[i];
        const bool over = (w.flags & wg::writer_over_seat) && !painted(w);
        const uint32_t part = painted(w) ? w.part : uint32_t((w.part & 0x7F) | (over ? 0x80 : 0));
        pixels[i] = uint32_t(w.actor) << 16 | part << 8 | (over ? w.under : 0u);
    }
    return wg::write_rgb_bmp(path, width, height, pixels.data());
}

}  // namespace

bool run_writermap(const Step &s, std::string &error) {
    const Drawport *stage = wg::world_stage_port(error);
    if (!stage) return false;
    const Writer *writers = wg::writer_plane(stage);
    if (writers && write_writers(s.text.c_str(), stage->width, stage->height, writers)) return true;
    error = format("cannot write %s", s.text.c_str());
    return false;
}

bool run_photowritermap(const Step &s, std::string &error) {
    const wg::WriterPhoto &photo = wg::writer_photo();
    if (!photo.valid) {
        error = "photowritermap: there is no photo (use: photo normal|background X Y WIDTH HEIGHT)";
        return false;
    }
    if (write_writers(s.text.c_str(), photo.width, photo.height, photo.writers.data())) return true;
    error = format("cannot write %s", s.text.c_str());
    return false;
}

bool run_shows(const Step &s, std::string &error) {
    Shown shown;
    if (!declared(s.word[1], shown, error)) return false;
    actor_shows[wg::actor_number(wg::world_actor(s.word[0]))] = shown;
    return true;
}

bool run_dressshows(const Step &s, std::string &error) {
    if (s.number[0] < 1 || s.number[0] > wg::part_last_dress) {
        error = format("dressshows: %d is not a dress line 1..%d", int(s.number[0]),
                       int(wg::part_last_dress));
        return false;
    }
    Shown shown;
    if (!declared(s.word[0], shown, error)) return false;
    dress_shows[s.number[0]] = shown;
    return true;
}

bool run_expectwriters(const Step &, std::string &error) {
    const Drawport *stage = wg::world_stage_port(error);
    if (!stage) return false;
    const Writer *writers = wg::writer_plane(stage);
    if (!writers) {
        error = "expectwriters: no writer map is kept";
        return false;
    }
    uint32_t live[256];
    for (uint32_t i = 0; i < 256; ++i) live[i] = wg::live_colour(i);
    Picture p;
    p.width = std::min(stage->width, wg::screen_width());
    p.height = std::min(stage->height, wg::screen_height());
    p.game = live;
    p.night = wgtoys::night_state();
    const uint32_t *screen = wg::screen_pixels();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            p.indices.push_back(drawport_row(stage, y)[x]);
            p.writers.push_back(writers[size_t(y) * size_t(stage->width) + size_t(x)]);
            p.shown.push_back(screen[size_t(y) * size_t(wg::screen_width()) + size_t(x)]);
        }
    return compare("expectwriters", p, error);
}

bool run_expectphotowriters(const Step &, std::string &error) {
    const wg::WriterPhoto &photo = wg::writer_photo();
    if (!photo.valid) {
        error = "expectphotowriters: there is no photo (use: photo normal|background X Y WIDTH HEIGHT)";
        return false;
    }
    Picture p;
    if (!photo_colours("expectphotowriters", p.width, p.height, p.shown, error)) return false;
    if (p.width != photo.width || p.height != photo.height) {
        error = format("expectphotowriters: the photo is %dx%d, its writer map %dx%d", p.width,
                       p.height, photo.width, photo.height);
        return false;
    }
    p.indices = photo.indices;
    p.writers = photo.writers;
    p.game = photo.colours;
    p.night = photo.night;
    p.left_to_game = photo.nested || photo.background || photo.game_format;
    return compare("expectphotowriters", p, error);
}

}  // namespace wgscene
