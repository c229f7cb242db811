/*
 * Turns the text of a scene file into a list of checked steps and then carries them out against
 * the world, the stage and the screen. Loading reads the file and hands its text to the parser,
 * which splits it into lines and checks each command line against one table row, whose argument
 * letters decide what is stored in the step. Running walks the finished list and calls the
 * function from that same row, so nothing is drawn until the whole text has parsed. A step keeps
 * its numbers, words and trailing text apart, and the run functions pick them out by position.
 * Parsing stops at the first bad line and running at the first failed step, in both cases with a
 * message that gives the scene name and line number.
 */
#include "scene.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "game.h"
#include "game_calls.h"
#include "garment_map.h"
#include "scene_camera.h"
#include "scene_figures.h"
#include "scene_paint.h"
#include "scene_writers.h"
#include "toys.h"
#include "world.h"
#include "writer_map.h"

namespace wgscene {

// A command of the scene language. `args` lists its arguments, one letter each:
//   n  integer (decimal, or hexadecimal after 0x; may be negative)
//   s  size, 1..8192
//   i  palette index, 0..255
//   k  count, 1..1000000
//   c  colour RRGGBB, six hexadecimal digits, optionally after 0x
//   e  one of the words in `choices` (separated by '|'); its position is the number
//   A  a new actor id, of the kind `declares` names (b baby, t toy, s sprite)
//   a  the id of an actor declared on an earlier line
//   b  the id of a baby declared on an earlier line, or none
//   P  a new drawport name
//   p  the name of a drawport declared on an earlier line, or none
//   w  a name (letters, digits, _ - ., at most 31) that the command itself looks up
//   r  text: the rest of the line
//   N  a baby name: the rest of the line, 1..79 characters, no control characters
//   f  a file name of 1..79 letters, digits, _ - . and +
// A '?' makes the arguments after it optional. Words are kept in `word`, in order.
struct Command {
    const char *name;
    // One more letter is in use, 'o': the id of an actor declared on an earlier line, or none.
    // Since 'r' and 'N' swallow the rest of the line, they must come last.
    const char *args;
    // Quoted in the message when the arguments of a line are wrong, so it has to be kept in step
    // with `args`.
    const char *usage;
    // Returns false with the reason in `error`; run() puts the scene name and line number in
    // front, so the reason itself leaves them out.
    bool (*run)(const Step &step, std::string &error);
    // Must not be null when `args` contains 'e', because check_word builds a std::string from it.
    // The run function depends on the order of the words.
    const char *choices;
    // Zero when the command declares no actor. Drawports are declared through 'P' in `args` and
    // leave this at zero too.
    char declares;
};

// Builds a message in a fixed buffer. vsnprintf cuts the result at 1023 characters, so a long file
// name or argument shortens the message instead of overrunning the buffer.
std::string format(const char *fmt, ...) {
    char buffer[1024];
    va_list list;
    va_start(list, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, list);
    va_end(list);
    return buffer;
}

namespace {

// May be null while there is no stage, so the functions below that dereference it call need_stage
// first.
Drawport *stage() { return wg::world_stage_port(); }

bool need_stage(std::string &error) { return wg::world_stage_port(error) != nullptr; }

bool run_screen(const Step &s, std::string &error) {
    if (wg::screen_create(s.number[0], s.number[1])) {
        // A new screen holds nothing of the world yet, so the whole of it is marked for redrawing.
        wg::world_everything_dirty();
        return true;
    }
    error = "the screen could not be created";
    return false;
}

bool run_stage(const Step &s, std::string &error) {
    // `count` is the number of arguments given, so a value above 2 means that the optional index
    // was there; otherwise the stage starts with index 0.
    if (wg::world_stage(s.number[0], s.number[1], uint8_t(s.count > 2 ? s.number[2] : 0)))
        return true;
    error = "the stage could not be created";
    return false;
}

bool run_fill(const Step &s, std::string &error) {
    if (!need_stage(error)) return false;
    // The command gives a size but the rectangle wants its far edges: "fill 10 20 30 40 5" becomes
    // 10, 20, 40, 60 with index 5.
    WgRect r{s.number[0], s.number[1], s.number[0] + s.number[2], s.number[1] + s.number[3]};
    wg::world_fill(r, uint8_t(s.number[4]));
    return true;
}

bool run_frame(const Step &s, std::string &error) {
    // Without a count a single frame is made.
    return wg::world_frames(s.count > 0 ? s.number[0] : 1, error);
}

bool run_screenshot(const Step &s, std::string &error) {
    if (wg::screen_write_bmp(s.text.c_str())) return true;
    error = format("cannot write %s", s.text.c_str());
    return false;
}

bool run_expect(const Step &s, std::string &error) {
    int x = s.number[0], y = s.number[1];
    // The arguments are plain integers that may be negative or too large, so they are checked here
    // before they index the pixels.
    if (x < 0 || y < 0 || x >= wg::screen_width() || y >= wg::screen_height()) {
        error = format("expect: (%d,%d) is outside the %dx%d screen", x, y, wg::screen_width(),
                       wg::screen_height());
        return false;
    }
    // Screen pixels are 32 bits wide with the colour in the low three bytes; the top byte is
    // masked off so that it cannot spoil the comparison.
    uint32_t have = wg::screen_pixels()[size_t(y) * wg::screen_width() + x] & 0xFFFFFF;
    uint32_t want = uint32_t(s.number[2]);
    if (have == want) return true;
    error = format("expect: screen pixel (%d,%d) is %06X, expected %06X", x, y, unsigned(have),
                   unsigned(want));
    return false;
}

// Expects a stage to exist and x and y to lie inside it; callers check both.
uint8_t stage_index(int x, int y) { return drawport_row(stage(), y)[x]; }

bool run_expectindex(const Step &s, std::string &error) {
    if (!need_stage(error)) return false;
    int x = s.number[0], y = s.number[1];
    if (x < 0 || y < 0 || x >= stage()->width || y >= stage()->height) {
        error = format("expectindex: (%d,%d) is outside the %dx%d stage", x, y, stage()->width,
                       stage()->height);
        return false;
    }
    int have = stage_index(x, y);
    if (have == s.number[2]) return true;
    error = format("expectindex: stage pixel (%d,%d) is %d, expected %d", x, y, have, s.number[2]);
    return false;
}

bool run_expectstage(const Step &, std::string &error) {
    if (!need_stage(error)) return false;
    // Only the area that the screen and the stage share is compared, so they may differ in size.
    int w = std::min(wg::screen_width(), stage()->width);
    int h = std::min(wg::screen_height(), stage()->height);
    const uint32_t *px = wg::screen_pixels();
    long wrong = 0;
    int fx = -1, fy = -1;
    uint32_t fhave = 0, fwant = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t have = px[size_t(y) * wg::screen_width() + x] & 0xFFFFFF;
            // The stage holds palette indexes and the screen holds colours, so the index is first
            // looked up in the palette now in force.
            uint32_t want = wg::live_colour(stage_index(x, y));
            if (have == want) continue;
            // The count goes on to the end, but position and colours are noted only for the first
            // difference, the topmost one and the leftmost in its row.
            if (wrong++ == 0) {
                fx = x, fy = y, fhave = have, fwant = want;
            }
        }
    if (!wrong) return true;
    error = format("expectstage: %ld screen pixels differ from the stage, the first at (%d,%d): "
                   "%06X, the stage's colour %06X", wrong, fx, fy, unsigned(fhave), unsigned(fwant));
    return false;
}

bool run_expectactor(const Step &s, std::string &error) {
    if (!need_stage(error)) return false;
    int x = s.number[0], y = s.number[1];
    if (x < 0 || y < 0 || x >= stage()->width || y >= stage()->height) {
        error = format("expectactor: (%d,%d) is outside the %dx%d stage", x, y, stage()->width,
                       stage()->height);
        return false;
    }
    const uint8_t *map = wg::world_actor_map();
    // Without a map every pixel counts as 0, the number that stands for the scenery.
    int have = map ? map[size_t(y) * stage()->width + x] : 0;
    // "none" asks for scenery and becomes 0. It cannot hide a real actor, because the parser
    // refuses "none" as a new id.
    wg::Actor *want_actor = s.word[0] == "none" ? nullptr : wg::world_actor(s.word[0]);
    int want = want_actor ? wg::actor_number(want_actor) : 0;
    if (have == want) return true;
    error = format("expectactor: stage pixel (%d,%d) was drawn by actor %d, expected %s (%d)", x,
                   y, have, s.word[0].c_str(), want);
    return false;
}

// Writes an uncompressed 8-bit BMP. The caller passes the pixels through one of two pointers,
// depending on whether the first row in memory is the bottom or the top one, and null for the
// other. `stride` is the distance between rows in memory, and `colours` must hold 256 entries of
// four bytes: blue, green, red and one unused.
bool write_bmp8(const char *path, int width, int height, int stride, const uint8_t *bottom_up,
                const uint8_t *top_down, const uint8_t *colours) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives rows of 8.
    uint32_t row = (uint32_t(width) + 3) & ~3u;
    uint32_t image = row * uint32_t(height);
    uint8_t head[54 + 1024] = {'B', 'M'};
    // Stores a number low byte first, as the format demands, whatever the byte order or alignment
    // of the machine.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + i] = uint8_t(v >> (8 * i));
    };
    // The file size counts the 54 header bytes, the 1024 palette bytes and the padded rows. A 5x3
    // picture has 24 bytes of pixels, so 1102 in all.
    put32(2, sizeof head + image);
    // The pixels begin straight after the palette, at byte 1078.
    put32(10, sizeof head);
    put32(14, 40);
    put32(18, uint32_t(width));
    // A positive height tells readers that the rows are stored from the bottom up, which is the
    // order the loop below writes.
    put32(22, uint32_t(height));
    head[26] = 1;
    head[28] = 8;
    put32(34, image);
    put32(46, 256);
    std::memcpy(head + 54, colours, 1024);
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    // The row buffer starts as zeros and the copy covers just `width` bytes, so the padding is
    // written as zeros and not as whatever follows the row in memory.
    std::vector<uint8_t> line(row, 0);
    for (int r = 0; ok && r < height; ++r) {   // file rows from the bottom up
        // With top-down pixels the rows are taken in reverse: for a height of 3, file row 0 comes
        // from memory row 2.
        const uint8_t *src = bottom_up ? bottom_up + size_t(r) * stride
                                       : top_down + size_t(height - 1 - r) * stride;
        std::memcpy(line.data(), src, size_t(width));
        ok = std::fwrite(line.data(), 1, row, f) == row;
    }
    // The file is closed even after a failed write. The result of fclose counts as well, because
    // buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool run_stageshot(const Step &s, std::string &error) {
    if (!need_stage(error)) return false;
    const Drawport *p = stage();
    // The stage's bits are passed as bottom-up with their own row length, and the live palette
    // gives the picture the colours in force now.
    if (write_bmp8(s.text.c_str(), p->width, p->height, p->row_bytes, p->bits, nullptr,
                   wg::live_palette()))
        return true;
    error = format("cannot write %s", s.text.c_str());
    return false;
}

// Writes a map of the stage (one byte per pixel, 0 for the scenery) as an 8-bit BMP.
bool write_map(const Step &s, const uint8_t *map, std::string &error) {
    if (!need_stage(error)) return false;
    std::vector<uint8_t> zeros;
    // When no map is kept, a blank one is written, so the command still gives a picture of the
    // stage's size.
    if (!map) {
        zeros.assign(size_t(stage()->width) * stage()->height, 0);
        map = zeros.data();
    }
    uint8_t colours[1024] = {};
    for (int k = 1; k < 256; ++k) {   // distinct bright colours for 1, 2, ...
        // Entry 0 stays black for the scenery. The remainder keeps each channel within 64..255,
        // clear of black: entry 1 gets blue 161, green 121 and red 215.
        colours[4 * k] = uint8_t(64 + (k * 97) % 192);
        colours[4 * k + 1] = uint8_t(64 + (k * 57) % 192);
        colours[4 * k + 2] = uint8_t(64 + (k * 151) % 192);
    }
    // The map has one byte per pixel without padding and starts at the top row, so its stride is
    // simply the stage's width.
    if (write_bmp8(s.text.c_str(), stage()->width, stage()->height, stage()->width, nullptr, map,
                   colours))
        return true;
    error = format("cannot write %s", s.text.c_str());
    return false;
}

bool run_actormap(const Step &s, std::string &error) {
    return write_map(s, wg::world_actor_map(), error);
}

bool run_garmentmap(const Step &s, std::string &error) {
    return write_map(s, wg::garment_map(), error);
}

// Looks up the actor named by one of the step's words. The result is used without a null check:
// the parser accepts only ids declared on earlier lines, and run() stops if the step that creates
// one fails.
wg::Actor *actor(const Step &s, int word = 0) { return wg::world_actor(s.word[size_t(word)]); }

bool run_baby(const Step &s, std::string &error) {
    // The name is the rest of the line and so sits in `text`, while word 0 is the id.
    if (wg::world_add_baby(s.word[0], s.text, s.number[0], s.number[1])) return true;
    error = "out of memory";
    return false;
}

bool run_toy(const Step &s, std::string &error) {
    return wg::world_add_toy(s.word[0], s.text, s.number[0], s.number[1], error) != nullptr;
}

bool run_sprite(const Step &s, std::string &error) {
    return wg::world_add_prop(s.word[0], s.word[1], s.number[0], s.number[1], error) != nullptr;
}

bool run_move(const Step &s, std::string &) {
    wg::actor_move(actor(s), s.number[0], s.number[1]);
    return true;
}

bool run_velocity(const Step &s, std::string &) {
    wg::actor_velocity(actor(s), s.number[0], s.number[1]);
    return true;
}

bool run_mirror(const Step &s, std::string &) {
    // The number of a choice is its position in the list, and "on" comes first, so 0 means on. The
    // relay and night commands read theirs in the same way.
    wg::actor_mirror(actor(s), s.number[0] == 0);
    return true;
}

bool run_window(const Step &s, std::string &error) {
    // Indexed by the position of the chosen word, so the order must match
    // "tagged|length|plain|none" in the table.
    const wg::NameForm forms[] = {wg::NameForm::tagged, wg::NameForm::length, wg::NameForm::plain,
                                  wg::NameForm::none};
    // The id takes no number slot, so number 0 is the form and number 1 the optional position,
    // which is 8 when left out.
    int position = s.count > 2 ? s.number[1] : 8;
    return wg::actor_window(actor(s), forms[s.number[0]], position, error);
}

bool run_look(const Step &s, std::string &error) {
    // The letter 'a' lets an actor of any kind through the parser, so the kind is checked here.
    if (wg::actor_kind(actor(s)) != wg::ActorKind::baby) {
        error = s.word[0] + " is not a baby";
        return false;
    }
    wg::actor_look(actor(s), s.number[0]);
    return true;
}

bool run_dress(const Step &s, std::string &error) {
    // The name defaults to the file name when the line gives none.
    return wg::actor_dress(actor(s), s.word[1], s.count > 2 ? s.text : s.word[1], error);
}

bool run_nested(const Step &s, std::string &) {
    // Indexed like the forms of run_window: the order must match the choices
    // "off|copy|twice|change|other|photo".
    const wg::Nested modes[] = {wg::Nested::off, wg::Nested::copy, wg::Nested::twice,
                                wg::Nested::change, wg::Nested::other, wg::Nested::photo};
    wg::actor_nested(actor(s), modes[s.number[0]]);
    return true;
}

bool run_via(const Step &s, std::string &) {
    // Null stands for "none"; no drawport can have that name, since the parser refuses it.
    wg::actor_via(actor(s), s.word[1] == "none" ? nullptr : wg::world_drawport(s.word[1]));
    return true;
}

bool run_carry(const Step &s, std::string &error) {
    // The second word is a baby's id, already checked by the parser, or "none", which is passed on
    // as null.
    return wg::actor_carry(actor(s), s.word[1] == "none" ? nullptr : actor(s, 1), error);
}

bool run_drawport(const Step &s, std::string &error) {
    if (wg::world_add_drawport(s.word[0], s.number[0], s.number[1],
                               uint8_t(s.count > 3 ? s.number[2] : 0)))
        return true;
    error = "the drawport could not be created";
    return false;
}

bool run_relay(const Step &s, std::string &) {
    wg::world_relay(s.number[0] == 0);
    return true;
}

bool run_restore(const Step &s, std::string &) {
    wg::world_restore(s.number[0] == 0 ? wg::Restore::stage : wg::Restore::saved);
    return true;
}

bool run_copy(const Step &s, std::string &error) {
    if (!need_stage(error)) return false;
    // The two target coordinates are optional one by one, and a missing one falls back to the
    // source: "copy 10 20 30 40 50" copies to x 50 and y 20.
    int dx = s.count > 4 ? s.number[4] : s.number[0], dy = s.count > 5 ? s.number[5] : s.number[1];
    if (wg::world_copy(s.number[0], s.number[1], s.number[2], s.number[3], dx, dy)) return true;
    error = "the stage could not be copied to the screen";
    return false;
}

bool run_night(const Step &s, std::string &error) {
    if (!wgtoys::set_night(s.number[0] == 0, error)) return false;
    wg::world_everything_dirty();   // every colour may have changed
    return true;
}

bool run_copytime(const Step &s, std::string &error) {
    // The mean is taken over 100 copies unless the line says otherwise.
    int count = s.count > 0 ? s.number[0] : 100;
    double through = 0, own = 0;
    if (!wg::world_copy_time(count, through, own, error)) return false;
    std::printf("Full-stage copy %dx%d to the screen: XCopyBits %.3f ms, game's own copy %.3f ms "
                "(mean of %d)\n", stage()->width, stage()->height, through, own, count);
    // Flushed at once so that the line shows up even when standard output is buffered, as it is
    // for a pipe or a file.
    std::fflush(stdout);
    return true;
}

// The parser stores arguments by kind, not by place, and a run function must count the same way.
// For "paint" the words are the id, ramp or solid, and the palette; the numbers are X, Y, WIDTH,
// HEIGHT, the position of ramp or solid, and INDEX, then up to four optional ones. The arrays in
// Step have to hold the longest rows: ten numbers for "paint" and four words for "candidates". To
// add a command, add a row here, and list its name below if it needs the writer map.
const Command commands[] = {
    {"screen", "ss", "screen WIDTH HEIGHT", run_screen, nullptr, 0},
    {"stage", "ss?i", "stage WIDTH HEIGHT [INDEX]", run_stage, nullptr, 0},
    {"fill", "nnssi", "fill X Y WIDTH HEIGHT INDEX", run_fill, nullptr, 0},
    {"frame", "?k", "frame [COUNT]", run_frame, nullptr, 0},
    {"screenshot", "r", "screenshot FILE", run_screenshot, nullptr, 0},
    {"expect", "nnc", "expect X Y RRGGBB", run_expect, nullptr, 0},
    {"expectindex", "nni", "expectindex X Y INDEX", run_expectindex, nullptr, 0},
    {"expectstage", "", "expectstage", run_expectstage, nullptr, 0},
    {"expectactor", "nno", "expectactor X Y ID|none", run_expectactor, nullptr, 0},
    {"stageshot", "r", "stageshot FILE", run_stageshot, nullptr, 0},
    {"actormap", "r", "actormap FILE", run_actormap, nullptr, 0},
    {"baby", "AnnN", "baby ID X Y NAME", run_baby, nullptr, 'b'},
    {"toy", "Annr", "toy ID X Y FILE", run_toy, nullptr, 't'},
    {"sprite", "Anne", "sprite ID X Y block|star|cloud|lamp", run_sprite, "block|star|cloud|lamp",
     's'},
    {"move", "ann", "move ID X Y", run_move, nullptr, 0},
    {"velocity", "ann", "velocity ID DX DY", run_velocity, nullptr, 0},
    {"mirror", "ae", "mirror ID on|off", run_mirror, "on|off", 0},
    {"window", "ae?n", "window ID tagged|length|plain|none [POSITION]", run_window,
     "tagged|length|plain|none", 0},
    {"look", "ae", "look ID 0|1|2", run_look, "0|1|2", 0},
    {"nested", "ae", "nested ID off|copy|twice|change|other|photo", run_nested,
     "off|copy|twice|change|other|photo", 0},
    {"via", "ap", "via ID DRAWPORT|none", run_via, nullptr, 0},
    {"carry", "ab", "carry ID BABY|none", run_carry, nullptr, 0},
    {"dress", "af?r", "dress ID FILE [NAME]", run_dress, nullptr, 0},
    {"garmentmap", "r", "garmentmap FILE", run_garmentmap, nullptr, 0},
    {"drawport", "Pss?i", "drawport NAME WIDTH HEIGHT [INDEX]", run_drawport, nullptr, 0},
    {"relay", "e", "relay on|off", run_relay, "on|off", 0},
    {"restore", "e", "restore stage|saved", run_restore, "stage|saved", 0},
    {"copy", "nnss?nn", "copy X Y WIDTH HEIGHT [TO-X TO-Y]", run_copy, nullptr, 0},
    {"night", "e", "night on|off", run_night, "on|off", 0},
    {"copytime", "?k", "copytime [COUNT]", run_copytime, nullptr, 0},
    {"photo", "ennss", "photo normal|background X Y WIDTH HEIGHT", run_photo,
     "normal|background", 0},
    {"photoshot", "r", "photoshot FILE", run_photoshot, nullptr, 0},
    {"expectphoto", "nnc", "expectphoto X Y RRGGBB", run_expectphoto, nullptr, 0},
    {"expectphotoformat", "ess?n", "expectphotoformat 8|24 WIDTH HEIGHT [COLOURS]",
     run_expectphotoformat, "8|24", 0},
    {"expectphotoscreen", "", "expectphotoscreen", run_expectphotoscreen, nullptr, 0},
    {"camera", "e", "camera standard|colours16|bits24|changed", run_camera,
     "standard|colours16|bits24|changed", 0},
    {"phototime", "?k", "phototime [COUNT]", run_phototime, nullptr, 0},
    {"candidates", "?aaaa", "candidates [ID ...] (at most 4)", run_candidates, nullptr, 0},
    {"subject", "o", "subject ID|none", run_subject, nullptr, 0},
    {"select", "", "select", run_select, nullptr, 0},
    {"expectsubject", "o", "expectsubject ID|none", run_expectsubject, nullptr, 0},
    {"expectscreen", "r", "expectscreen FILE", run_expectscreen, nullptr, 0},
    {"paint", "onnnneiw?nnnn",
     "paint ID|none X Y WIDTH HEIGHT ramp|solid INDEX PALETTE|none [SOURCE-X [SOURCE-ROW [SIZE [SET]]]]",
     run_paint, "ramp|solid", 0},
    {"paintmode", "e", "paintmode plain|alpha", run_paintmode, "plain|alpha", 0},
    {"expectpaint", "n?n", "expectpaint COUNT [SET]", run_expectpaint, nullptr, 0},
    {"expectpainted", "", "expectpainted", run_expectpainted, nullptr, 0},
    {"texture", "annr", "texture ID DX DY FILE", run_texture, nullptr, 0},
    {"picture", "annr", "picture ID DX DY FILE", run_picture, nullptr, 0},
    {"expecttexture", "aew", "expecttexture ID own|converted PALETTE|stock", run_expecttexture,
     "own|converted", 0},
    {"seat", "anr", "seat ID FRAME FILE|none", run_seat, nullptr, 0},
    {"outline", "ae", "outline ID plain|masked|key0|foreign|offset|wide", run_outline,
     "plain|masked|key0|foreign|offset|wide", 0},
    {"spot", "annssi", "spot ID DX DY WIDTH HEIGHT INDEX", run_spot, nullptr, 0},
    {"expectshown", "nnww", "expectshown X Y INDEX|stage PALETTE|live", run_expectshown, nullptr, 0},
    {"writermap", "r", "writermap FILE", run_writermap, nullptr, 0},
    {"photowritermap", "r", "photowritermap FILE", run_photowritermap, nullptr, 0},
    {"shows", "aw", "shows ID PALETTE|stock", run_shows, nullptr, 0},
    {"dressshows", "nw", "dressshows N PALETTE|stock", run_dressshows, nullptr, 0},
    {"expectwriters", "", "expectwriters", run_expectwriters, nullptr, 0},
    {"expectphotowriters", "", "expectphotowriters", run_expectphotowriters, nullptr, 0},
};

// The commands that need the writer map, which is kept only for the scenes that have one.
const char *const writer_commands[] = {"writermap", "shows", "dressshows", "expectwriters",
                                       "photowritermap", "expectphotowriters"};

// One such step anywhere in the scene is enough to switch the writer map on for the whole run.
bool uses_writers(const Step &step) {
    for (const char *name : writer_commands)
        if (!std::strcmp(step.command->name, name)) return true;
    return false;
}

// The writer map tells 254 actors and 125 dress lines apart.
bool writers_fit(const Scene &scene, std::string &error) {
    int actors = 0, dresses = 0;
    for (const Step &step : scene.steps) {
        // Counts the babies, toys and sprites; drawports have no kind letter and are left out.
        if (step.command->declares) ++actors;
        // Each dress line counts, even when several dress the same actor.
        if (!std::strcmp(step.command->name, "dress")) ++dresses;
    }
    if (actors <= 254 && dresses <= wg::part_last_dress) return true;
    error = format("%s: the writer map tells at most 254 actors and %d dress lines apart; the "
                   "scene has %d and %d", scene.name.c_str(), int(wg::part_last_dress), actors,
                   dresses);
    return false;
}

// Matches the whole name, with case. The pointer leads into the static table, so steps can keep it
// after parsing.
const Command *find(const std::string &name) {
    for (const Command &c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads a whole token as a 32-bit integer and leaves `out` alone on failure. The sign is taken off
// first, so that "-0x10" is read as -16.
bool parse_integer(const std::string &token, int32_t &out) {
    const char *p = token.c_str();
    bool negative = *p == '-';
    if (negative) ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // strtoll would itself skip blanks and accept another sign, so a digit is demanded first. This
    // turns away "--5", "+5" and a bare "0x".
    bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) != 0
                            : (*p >= '0' && *p <= '9');
    if (!digit) return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, base);
    // Anything left after the digits, as in "12a", makes the token invalid, and errno reports a
    // value too large for long long.
    if (*end || errno) return false;
    if (negative) v = -v;
    // Hexadecimal follows the same limits: 0xFFFFFFFF is 4294967295, beyond INT32_MAX, and is
    // refused rather than taken as -1.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

bool parse_colour(const std::string &token, int32_t &out) {
    const char *p = token.c_str();
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    // Exactly six digits must remain, so short forms are refused. FF8000 gives 16744448, and the
    // largest colour still fits a signed 32-bit number.
    if (std::strlen(p) != 6) return false;
    for (int i = 0; i < 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
    out = int32_t(std::strtol(p, nullptr, 16));
    return true;
}

// Checks one argument against its kind; returns an empty string or what is wrong.
std::string check(char kind, const std::string &token, int32_t &value) {
    // Handles the kinds that yield a number. `value` may already be written when the range test
    // fails; parse_line then gives up on the line, so it is not used.
    switch (kind) {
    case 'c':
        return parse_colour(token, value) ? "" : "is not a colour RRGGBB";
    case 'n':
        return parse_integer(token, value) ? "" : "is not a number";
    case 's':
        return parse_integer(token, value) && value >= 1 && value <= 8192 ? ""
                                                                       : "is not a size 1..8192";
    case 'i':
        return parse_integer(token, value) && value >= 0 && value <= 255
                   ? "" : "is not a palette index 0..255";
    case 'k':
        return parse_integer(token, value) && value >= 1 && value <= 1000000
                   ? "" : "is not a count 1..1000000";
    }
    // Reached only when a table row uses a letter that neither this function nor check_word knows.
    return "has an unknown kind";
}

// What the lines read so far declared: actor ids with their kinds, drawport names.
struct Names {
    // The kind letter is kept so that 'b' can insist on a baby.
    std::map<std::string, char> actors;
    // Held apart from the actors, so an actor and a drawport may share a name.
    std::set<std::string> drawports;
};

// "none" passes here; the kinds that declare a name refuse it themselves.
bool is_word(const std::string &token) {
    if (token.empty() || token.size() > 31) return false;
    for (char c : token)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

// Checks a word argument; returns an empty string or what is wrong.
std::string check_word(char kind, const Command &command, const std::string &token,
                       const Names &names, int32_t &value) {
    switch (kind) {
    case 'e': {
        std::string choices = command.choices;
        size_t at = 0;
        // Walks through the words between the bars and counts them. With
        // "tagged|length|plain|none", the token "plain" fails at 0 and 1 and gives 2. Whole words
        // are compared, so "tag" does not match.
        for (int n = 0;; ++n) {
            size_t bar = choices.find('|', at);
            if (choices.substr(at, bar == std::string::npos ? std::string::npos : bar - at) == token) {
                value = n;
                return "";
            }
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        return format("is not one of %s", command.choices);
    }
    case 'A':
    case 'P':
        // "none" is reserved because other commands use it to say that there is no actor or
        // drawport.
        if (!is_word(token) || token == "none")
            return "is not a name (letters, digits, _ - ., at most 31)";
        if (kind == 'A' && names.actors.count(token)) return "is already an actor";
        if (kind == 'P' && names.drawports.count(token)) return "is already a drawport";
        return "";
    case 'a':
    case 'o':
        // The one difference from 'a': "none" is allowed as well.
        if (kind == 'o' && token == "none") return "";
        return names.actors.count(token) ? "" : "is not an actor declared before";
    case 'b': {
        if (token == "none") return "";
        auto found = names.actors.find(token);
        return found != names.actors.end() && found->second == 'b' ? ""
                                                                     : "is not a baby declared before";
    }
    case 'p':
        return token == "none" || names.drawports.count(token) ? ""
                                                               : "is not a drawport declared before";
    case 'f':
        // Only the upper limit needs a test, since tokens are split at blanks and are never empty.
        if (token.size() > 79) return "is not a file name (letters, digits, _ - . +, at most 79)";
        for (char c : token)
            if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("_-.+", c))
                return "is not a file name (letters, digits, _ - . +, at most 79)";
        return "";
    case 'w':
        return is_word(token) ? "" : "is not a name (letters, digits, _ - ., at most 31)";
    }
    return "has an unknown kind";
}

// Tells parse_line which of the two checkers to call. A new letter handled by check_word must be
// added here too, or it goes to check and is reported as unknown.
bool is_word_kind(char kind) { return std::strchr("eAaobPpwf", kind) != nullptr; }

std::string check_name(const std::string &text) {
    if (text.empty() || text.size() > 79) return "is not a name of 1..79 characters";
    // The cast matters where char is signed: bytes from 0x80 up would be negative and look like
    // control characters. The length is likewise counted in bytes.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control character";
    return "";
}

// Parses one line that holds a command; false with a message when it is malformed.
bool parse_line(const std::string &line, int number, Names &names, Step &step,
                std::string &error) {
    std::vector<std::string> tokens;
    // Where each token starts, so that the text arguments can be cut from the line itself with
    // their inner blanks.
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
        starts.push_back(start);
    }
    // Relies on the caller to skip blank lines, or there would be no first token.
    const Command *command = find(tokens[0]);
    if (!command) {
        error = format("unknown command \"%s\"", tokens[0].c_str());
        return false;
    }
    step = Step{};
    step.command = command;
    step.line = number;
    // `arg` counts the arguments used up, while `numbers` and `words` fill their own arrays.
    // "window b1 plain 12" gives the words b1 and plain, the numbers 2 and 12, and a count of 3.
    size_t given = tokens.size() - 1, arg = 0, numbers = 0, words = 0;
    bool optional = false;
    for (const char *k = command->args; *k; ++k) {
        if (*k == '?') {
            optional = true;
            continue;
        }
        if (arg >= given) {
            // Past the '?' the line may end at any argument, and the run function sees from
            // `count` how far it got.
            if (optional) break;
            error = format("missing arguments (use: %s)", command->usage);
            return false;
        }
        if (*k == 'r' || *k == 'N') {   // the rest of the line, inner blanks kept
            // Token 0 is the command, hence the plus one. Comment and trailing blanks are already
            // gone, so a '#' after a blank cannot be part of the text, while "a#b" can.
            step.text = line.substr(starts[arg + 1]);
            std::string problem = *k == 'N' ? check_name(step.text) : "";
            if (!problem.empty()) {
                error = format("argument %d \"%s\" %s (use: %s)", int(arg + 1), step.text.c_str(),
                               problem.c_str(), command->usage);
                return false;
            }
            // Marks all remaining tokens as used, so the check for too many arguments passes;
            // together they count as one.
            arg = given;
            ++step.count;
            break;
        }
        std::string problem;
        const std::string &token = tokens[arg + 1];
        if (is_word_kind(*k)) {
            int32_t value = 0;
            problem = check_word(*k, *command, token, names, value);
            if (problem.empty()) {
                step.word[words++] = token;
                // A choice is stored twice, as its word and as its position, so it takes up a slot
                // in both arrays.
                if (*k == 'e') step.number[numbers++] = value;
            }
        } else {
            // Written straight into the next free slot, which is claimed only if the check
            // succeeds.
            problem = check(*k, token, step.number[numbers]);
            if (problem.empty()) ++numbers;
        }
        if (!problem.empty()) {
            error = format("argument %d \"%s\" %s (use: %s)", int(arg + 1), token.c_str(),
                           problem.c_str(), command->usage);
            return false;
        }
        ++arg;
        ++step.count;
    }
    if (arg < given) {
        error = format("too many arguments (use: %s)", command->usage);
        return false;
    }
    // A name declared by this line (always its first word) counts from the next line on.
    if (command->args[0] == 'A') names.actors[step.word[0]] = command->declares;
    if (command->args[0] == 'P') names.drawports.insert(step.word[0]);
    return true;
}

}  // namespace

// Replaces whatever the scene held. On failure it keeps the steps parsed before the bad line, so
// the caller must not run it.
bool parse(const std::string &name, const std::string &text, Scene &scene, std::string &error) {
    scene.name = name;
    scene.steps.clear();
    Names names;
    size_t at = 0;
    int number = 0;
    // The bound includes the end of the text so that a last line without a newline is read. After
    // a final newline this yields one more empty line, which is skipped.
    while (at <= text.size()) {
        ++number;
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Scene files with Windows line ends are read in binary, so the carriage return is dropped
        // here before it can stick to the last argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A '#' at the start of a line or after a blank begins a comment.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) {
                line.resize(i);
                break;
            }
        while (!line.empty() && is_blank(line.back())) line.pop_back();
        // Blank and comment lines give no step but have been counted, so the line numbers in
        // messages match the file.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Step step;
        std::string problem;
        if (!parse_line(line, number, names, step, problem)) {
            error = format("%s:%d: %s", name.c_str(), number, problem.c_str());
            return false;
        }
        scene.steps.push_back(step);
    }
    return true;
}

bool load(const char *file, Scene &scene, std::string &error) {
    FILE *f = std::fopen(file, "rb");
    if (!f) {
        error = format("%s: cannot read the scene file", file);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    // Reading stops once the text has passed 1 MiB, so a huge file is not pulled into memory
    // whole. A file of exactly 1 MiB is still accepted.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= (1u << 20))
        text.append(buffer, n);
    // Must be asked before fclose, after which the stream may no longer be used.
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = format("%s: cannot read the scene file", file);
        return false;
    }
    if (text.size() > (1u << 20)) {
        error = format("%s: the scene file is larger than 1 MiB", file);
        return false;
    }
    // The number parsers work on C strings, where a zero byte would end a token early and hide
    // what follows it.
    if (text.find('\0') != std::string::npos) {
        error = format("%s: the scene file is not text", file);
        return false;
    }
    return parse(file, text, scene, error);
}

// Settles which maps are kept before the first step runs, so that drawing is recorded from the
// start even when the command that looks at it comes last. A failed step ends the run, and what
// the earlier steps did stays in place.
bool run(const Scene &scene, std::string &error) {
    // The actor map is kept only for scenes that look at it.
    for (const Step &step : scene.steps)
        if (!std::strcmp(step.command->name, "actormap") ||
            !std::strcmp(step.command->name, "expectactor") ||
            !std::strcmp(step.command->name, "expecttexture") ||
            !std::strcmp(step.command->name, "garmentmap"))
            wg::world_track(true);
    bool writers = false;
    for (const Step &step : scene.steps) writers = writers || uses_writers(step);
    // Checked before any step runs, so a scene that is too big fails without having drawn
    // anything.
    if (writers && !writers_fit(scene, error)) return false;
    // Also called with false, so the setting follows this scene and not one run earlier.
    wg::writer_map_keep(writers);
    for (const Step &step : scene.steps) {
        std::string problem;
        if (!step.command->run(step, problem)) {
            error = format("%s:%d: %s", scene.name.c_str(), step.line, problem.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace wgscene
