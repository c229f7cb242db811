/*
 * Turns garment text files into records, balls and colours on a baby's figure. garment_dress
 * parses the whole file before it touches the figure, then finds or makes the figure's wardrobe
 * and adds a flat or an AddBall record to it. Each success tags the garment's balls with the next
 * dress number, which the drawing code reads back through garment_tag to credit pixels. Wardrobes
 * are keyed by figure address and own the memory the figure's garment list points to, so
 * garment_forget must run while the figure is still alive.
 */
#include "garments.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "game_map.h"
#include "toys.h"

namespace wg {
namespace {

constexpr int body_ball_limit = 11;      // balls of a baby's own body
constexpr int most_added_balls = 64;     // per AddBall garment
// 0 and 255 are left out because garment_tag returns them for body balls and for shared ones.
constexpr uint8_t first_dress = 1, last_dress = 254;

// The position is relative to the figure's own, which is added when the ball is drawn.
struct AddedBall {
    int x, y, radius;
    bool over;
    uint8_t paint;   // 0 none, 1 shade, 3 button
};

struct Garment {
    bool flat = false;
    std::vector<uint32_t> balls;        // flat: covered body balls
    std::vector<AddedBall> added;       // AddBall: its own balls
    // Colour 0 means that no colour statement was read, as the parser accepts only 10..245.
    uint8_t colour = 0, shade = 0;
};

// What one figure wears, in the game memory its garment list points into.
struct Wardrobe {
    // These blocks come from calloc and have no destructor behind them: erasing a wardrobe without
    // garment_forget would leak them. They are never resized, so pointers into them stay good
    // while the figure is dressed.
    GarmentList *list = nullptr;
    FlatRecord *flat = nullptr;             // garment_max_records each
    AddBallRecord *addball = nullptr;
    GarmentObject *objects = nullptr;       // one per record
    BallListEntry *entries = nullptr;       // body_ball_limit per flat record
    std::vector<Garment> worn;              // flat garments, in the order worn
    uint8_t tags[figure_max_balls] = {};
};

std::map<const Figure *, Wardrobe> wardrobes;
std::string folder_override;
// Shared by all figures, so two babies dressed in the same file still get different numbers.
uint8_t next_dress = first_dress;

// The clothes folder of the game executable, with room for a garment's name.
std::string clothes_folder() {
    // The file name is appended directly, so an override must end with a path separator.
    if (!folder_override.empty()) return folder_override;
    return wgtoys::game_subfolder("Resource\\Clothes\\", 80);
}

bool read_text(const std::string &file, std::string &text) {
    // Binary mode leaves carriage returns in the text; the parser drops them as white space when
    // it splits words.
    FILE *f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    text.clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return true;
}

bool number(const std::string &token, int lo, int hi, int &out) {
    char *end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    // An empty token needs its own test, since strtol stops at its terminator just as after a
    // valid number. "7x" fails because x is left over, and out is written only on success.
    if (token.empty() || *end != '\0' || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

bool colour_index(const std::string &token, uint8_t &out) {
    int v;
    // Windows keeps the first and last ten palette entries for its static colours, which leaves
    // 10..245.
    if (!number(token, 10, 245, v)) return false;
    out = uint8_t(v);
    return true;
}

// Expects at least one word in t. The failing returns use the comma operator: the message is
// stored in error first, then false is returned.
bool parse_statement(const std::vector<std::string> &t, Garment &g, bool &kind_seen,
                     std::string &error) {
    const std::string &w = t[0];
    if (w == "flat" || w == "addball") {
        if (kind_seen) return error = "a garment is either flat or addball, once", false;
        kind_seen = true;
        g.flat = w == "flat";
        for (size_t i = 1; i < t.size(); ++i) {
            int ball;
            // An addball line with any further word enters this loop and fails on its first pass.
            if (!g.flat || !number(t[i], 0, body_ball_limit - 1, ball))
                return error = "flat takes body balls 0.." + std::to_string(body_ball_limit - 1) +
                               ", addball nothing", false;
            g.balls.push_back(uint32_t(ball));
        }
        if (g.flat && g.balls.empty()) return error = "flat needs the balls it covers", false;
        return true;
    }
    if (w == "ball") {
        AddedBall b{0, 0, 0, false, 0};
        // The word count is tested before t[1] to t[3] are read, so a short line fails without
        // indexing past the end.
        if (!kind_seen || g.flat || t.size() < 4 || !number(t[1], 0, baby_box_width - 1, b.x) ||
            !number(t[2], 0, baby_box_height - 1, b.y) || !number(t[3], 1, 24, b.radius))
            return error = "ball X Y RADIUS [over] [shade|button] follows addball", false;
        // The words may come in any order. Of several patterns the last one wins, and button
        // includes the shading, because paint_pass shades for every pattern but 0.
        for (size_t i = 4; i < t.size(); ++i) {
            if (t[i] == "over") b.over = true;
            else if (t[i] == "shade") b.paint = 1;
            else if (t[i] == "button") b.paint = 3;
            else return error = "unknown ball word " + t[i], false;
        }
        if (int(g.added.size()) == most_added_balls) return error = "too many balls", false;
        g.added.push_back(b);
        return true;
    }
    if (w == "colour") {
        if (t.size() != 3 || !colour_index(t[1], g.colour) || !colour_index(t[2], g.shade))
            return error = "colour INDEX SHADE, each 10..245", false;
        return true;
    }
    return error = "unknown statement " + w, false;
}

bool parse_garment(const std::string &text, Garment &g, std::string &error) {
    std::istringstream lines(text);
    std::string line;
    bool kind_seen = false, skip_next = false;
    int number_of_line = 0;
    while (std::getline(lines, line)) {
        ++number_of_line;
        // Tested before comments and blank lines are dropped, so the line right after "[Palette]"
        // is skipped whatever it holds. It is still counted, which keeps the line numbers in
        // messages true to the file.
        if (skip_next) {
            skip_next = false;
            continue;
        }
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string word; words >> word;) t.push_back(word);
        if (t.empty()) continue;
        if (lstrcmpiA(t[0].c_str(), "[Palette]") == 0) {
            skip_next = true;
            continue;
        }
        if (!parse_statement(t, g, kind_seen, error)) {
            error = "line " + std::to_string(number_of_line) + ": " + error;
            return false;
        }
    }
    // These checks wait for the end of the text because colour may stand before or after the kind.
    // An empty file is refused here.
    if (!kind_seen) return error = "neither flat nor addball", false;
    if (g.colour == 0) return error = "no colour", false;
    if (!g.flat && g.added.empty()) return error = "addball without balls", false;
    return true;
}

Wardrobe *wardrobe_of(Figure *f) {
    Wardrobe &w = wardrobes[f];
    // A set list means that all five blocks exist, as a partial allocation is undone below.
    if (w.list) return &w;
    w.list = static_cast<GarmentList *>(std::calloc(1, sizeof(GarmentList)));
    w.flat = static_cast<FlatRecord *>(std::calloc(garment_max_records, sizeof(FlatRecord)));
    w.addball = static_cast<AddBallRecord *>(std::calloc(garment_max_records, sizeof(AddBallRecord)));
    // Flat and AddBall records draw their objects from this one array, hence twice the room.
    w.objects = static_cast<GarmentObject *>(std::calloc(2 * garment_max_records, sizeof(GarmentObject)));
    w.entries = static_cast<BallListEntry *>(
        std::calloc(garment_max_records * body_ball_limit, sizeof(BallListEntry)));
    if (!w.list || !w.flat || !w.addball || !w.objects || !w.entries) {
        // This frees whatever was allocated and erases the entry, so w must not be used
        // afterwards.
        garment_forget(f);
        return nullptr;
    }
    w.list->flat = w.flat;
    w.list->addball = w.addball;
    f->data->garment_list = w.list;
    return &w;
}

// The record's name and its garment object, which leads back to the figure.
GarmentObject *record_head(Wardrobe &w, Figure *f, char *name, const std::string &record_name) {
    // The sum of both counts is the next free object, so this must run before the caller raises
    // its count. A name that is too long is cut to fit.
    GarmentObject *object = &w.objects[w.list->flat_count + w.list->addball_count];
    object->figure = f;
    std::snprintf(name, garment_name_size, "%s", record_name.c_str());
    return object;
}

void tag(Wardrobe &w, uint32_t ball, uint8_t dress) {
    // Once two garments claim a ball it stays shared: dress 1 and then 2 give 255, and a third
    // changes nothing.
    w.tags[ball] = w.tags[ball] == 0 ? dress : garment_shared;
}

bool wear_flat(Wardrobe &w, Figure *f, const Garment &g, const std::string &record_name,
               uint8_t dress) {
    if (w.list->flat_count >= uint32_t(garment_max_records)) return false;
    FlatRecord &r = w.flat[w.list->flat_count];
    r.garment = record_head(w, f, r.name, record_name);
    r.method_table = wgmap::flat_record_class;
    // Each record has a fixed slice of body_ball_limit entries; record 2 starts at entry 22.
    r.balls = &w.entries[w.list->flat_count * body_ball_limit];
    r.ball_count = uint32_t(g.balls.size());
    for (size_t i = 0; i < g.balls.size(); ++i) {
        r.balls[i].ball = g.balls[i];
        w.list->garment_ball[g.balls[i]] = 1;
        tag(w, g.balls[i], dress);
    }
    ++w.list->flat_count;
    // Added before the restyle, which colours from this list. Later garments are applied last and
    // win on balls they share with earlier ones.
    w.worn.push_back(g);
    garment_restyle(f);
    return true;
}

bool wear_addball(Wardrobe &w, BabySprite *baby, const Garment &g,
                  const std::string &record_name, uint8_t dress) {
    Figure *f = baby->figure;
    FigureData *data = f->data;
    // New balls go after the body balls and those added before. With 11 body balls and 5 extra
    // ones, first is 16, while the record's first_ball is 5 because it leaves the body balls out.
    const uint32_t first = data->body_balls + data->extra_balls;
    // Both limits are checked before anything is written, so a refused garment leaves the figure
    // unchanged.
    if (w.list->addball_count >= uint32_t(garment_max_records) ||
        first + g.added.size() > uint32_t(figure_max_balls))
        return false;
    AddBallRecord &r = w.addball[w.list->addball_count];
    r.garment = record_head(w, f, r.name, record_name);
    r.method_table = wgmap::addball_record_class;
    r.first_ball = data->extra_balls;
    r.ball_count = uint32_t(g.added.size());
    for (size_t i = 0; i < g.added.size(); ++i) {
        const AddedBall &b = g.added[i];
        const uint32_t ball = first + uint32_t(i);
        // The overlay kind puts the ball into the second pass of baby_draw, over the finished
        // figure.
        data->ball_kind[ball] = b.over ? ball_kind_overlay : ball_kind_garment;
        data->ball_index[ball] = g.colour;
        data->ball_shade[ball] = g.shade;
        data->ball_paint[ball] = b.paint;
        baby->pose->positions[ball].x = int16_t(b.x);
        baby->pose->positions[ball].y = int16_t(b.y);
        baby->pose->ball_size[ball] = int16_t(b.radius);
        tag(w, ball, dress);
    }
    // Raised after the balls are filled in; drawing covers body_balls + extra_balls, so this makes
    // them visible.
    data->extra_balls += uint32_t(g.added.size());
    ++w.list->addball_count;
    return true;
}

bool covered(const Garment &g, uint32_t ball) {
    for (uint32_t b : g.balls)
        if (b == ball) return true;
    return false;
}

}  // namespace

void garment_folder(const std::string &folder) { folder_override = folder; }

bool garment_dress(BabySprite *baby, const std::string &file, const std::string &record_name,
                   std::string &error) {
    std::string text;
    Garment g;
    if (!read_text(clothes_folder() + file, text)) return error = "cannot read the garment " + file, false;
    if (!parse_garment(text, g, error)) return error = file + ": " + error, false;
    // Past 254 the counter rests at 255 and this test refuses every garment, so it never wraps
    // round to 0.
    if (next_dress > last_dress) return error = "too many garments in one scene", false;
    Wardrobe *w = wardrobe_of(baby->figure);
    if (!w) return error = "out of memory", false;
    const bool worn = g.flat ? wear_flat(*w, baby->figure, g, record_name, next_dress)
                             : wear_addball(*w, baby, g, record_name, next_dress);
    if (!worn) return error = "the baby has no room for " + file, false;
    // Advanced only on success, so a refused garment uses up no number.
    ++next_dress;
    return true;
}

void garment_restyle(Figure *f) {
    const auto found = wardrobes.find(f);
    if (found == wardrobes.end()) return;
    FigureData *data = f->data;
    for (const Garment &g : found->second.worn) {
        for (uint32_t b : g.balls) {
            data->ball_index[b] = g.colour;
            data->ball_shade[b] = g.shade;
        }
        // A limb changes colour only if one garment covers both its ends. With balls 2 and 3
        // covered, a line from 2 to 3 is recoloured and one from 3 to 4 is not; the body polygon
        // needs all four corners.
        for (uint32_t i = 0; i < data->line_count; ++i)
            if (covered(g, data->lines[i].from) && covered(g, data->lines[i].to))
                data->lines[i].index = g.colour;
        for (uint32_t i = 0; i < data->polygon_count; ++i) {
            bool all = true;
            for (uint32_t corner : data->polygons[i].corner) all = all && covered(g, corner);
            if (all) data->polygons[i].index = g.colour;
        }
    }
}

void garment_forget(Figure *f) {
    const auto found = wardrobes.find(f);
    if (found == wardrobes.end()) return;
    Wardrobe &w = found->second;
    // The figure lets go of the list before it is freed. wardrobe_of also comes here after a
    // failed allocation, where some pointers may be null, which free accepts.
    if (f->data && f->data->garment_list == w.list) f->data->garment_list = nullptr;
    std::free(w.list);
    std::free(w.flat);
    std::free(w.addball);
    std::free(w.objects);
    std::free(w.entries);
    wardrobes.erase(found);
    // Numbering restarts only when no figure has a wardrobe left, so a number still in use is not
    // given out twice.
    if (wardrobes.empty()) next_dress = first_dress;
}

uint8_t garment_tag(const Figure *f, uint32_t ball) {
    const auto found = wardrobes.find(f);
    // An undressed figure or a ball number out of range counts as body.
    if (found == wardrobes.end() || ball >= uint32_t(figure_max_balls)) return 0;
    return found->second.tags[ball];
}

uint8_t garment_tag(const Figure *f, const uint32_t *balls, int n) {
    uint8_t common = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t t = garment_tag(f, balls[i]);
        if (t == 0) return 0;
        // Tags 2, 2 give 2; tags 2, 3, 2 give 255, since a shared result never matches a single
        // dress number again. With n of 0 the result is 0.
        common = i == 0 || t == common ? t : garment_shared;
    }
    return common;
}

}  // namespace wg
