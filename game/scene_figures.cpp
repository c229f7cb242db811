/*
 * Runs the scene commands that seat an actor, set its outline mode, attach a filled rectangle to
 * it and check the colour of a screen pixel. The first three look the actor up by id and pass the
 * settings on to the actor code. A spot outlives its step: run_spot stores it in a list, and
 * draw_spot gets it back through the pointer in the attachment. The check derives the wanted
 * colour from a palette index and compares it with the screen.
 */
#include "scene_figures.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "game.h"
#include "game_calls.h"
#include "world.h"

namespace wgscene {
namespace {

// A rectangle an actor's drawing fills, as the game's fill routine fills it.
struct Spot {
    int width, height;
    uint8_t index;
};
// A deque, because push_back leaves earlier elements where they are; in a vector, growth would
// move them and break the pointers handed to actors. Entries are never removed.
std::deque<Spot> spots;   // kept for as long as the actors that draw them

// Matches the attachment's callback form; self is the Spot that run_spot stored.
void draw_spot(const void *self, Drawport *port, int x, int y) {
    const Spot &s = *static_cast<const Spot *>(self);
    const WgRect r{x, y, x + s.width, y + s.height};
    wgcall::fill_rect(port, &r, s.index);
}

bool is_number(const std::string &word, int &value) {
    char *end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // An empty word needs its own test, since strtol also stops at its end. "12x" and "256" are
    // refused, and value is then left alone.
    if (word.empty() || *end != '\0' || v < 0 || v > 255) return false;
    value = int(v);
    return true;
}

}  // namespace

// seat ID FRAME FILE|none
bool run_seat(const Step &s, std::string &error) {
    if (s.number[0] < 0) {
        error = "the frame is not 0 or more";
        return false;
    }
    return wg::actor_seat(wg::world_actor(s.word[0]), s.text == "none" ? "" : s.text, s.number[0],
                          error);
}

// outline ID plain|masked|key0|foreign|offset|wide
bool run_outline(const Step &s, std::string &error) {
    // Indexed by the choice number, so the order must be that of the command's choices.
    const wg::Outline modes[] = {wg::Outline::plain,   wg::Outline::masked, wg::Outline::key0,
                                 wg::Outline::foreign, wg::Outline::offset, wg::Outline::wide};
    return wg::actor_outline(wg::world_actor(s.word[0]), modes[s.number[0]], error);
}

// spot ID DX DY WIDTH HEIGHT INDEX
bool run_spot(const Step &s, std::string &) {
    // Stored first, so that the attachment can point at the lasting copy rather than at a
    // temporary.
    spots.push_back(Spot{s.number[2], s.number[3], uint8_t(s.number[4])});
    wg::actor_attach(wg::world_actor(s.word[0]),
                     wg::Attachment{s.number[0], s.number[1], s.number[2], s.number[3], draw_spot,
                                    &spots.back()});
    return true;
}

// expectshown X Y INDEX|stage PALETTE|live
bool run_expectshown(const Step &s, std::string &error) {
    const int x = s.number[0], y = s.number[1];
    const Drawport *stage = wg::world_stage_port();
    // The pixel is read from both the stage and the screen, so it must lie inside both.
    if (!stage || x < 0 || y < 0 || x >= wg::screen_width() || y >= wg::screen_height() ||
        x >= stage->width || y >= stage->height) {
        error = "expectshown: the pixel is outside the stage or the screen";
        return false;
    }
    int index = 0;
    const uint8_t shown = drawport_row(stage, y)[x];
    // With "stage" the index comes from the stage itself, which tests only the step from index to
    // colour; a number also fixes which index is meant.
    if (s.word[0] == "stage") {
        index = shown;
    } else if (!is_number(s.word[0], index)) {
        error = "expectshown: \"" + s.word[0] + "\" is not an index 0..255 or stage";
        return false;
    }
    uint32_t want = wg::live_colour(uint32_t(index));
    // A named palette replaces the live colour. The index is within 0..255 here, so it fits the
    // table.
    if (s.word[1] != "live") {
        uint32_t colours[256];
        if (!wg::palette_bitmap(s.word[1], colours, error)) return false;
        want = colours[index];
    }
    const uint32_t have = wg::screen_pixels()[size_t(y) * wg::screen_width() + x] & 0xFFFFFF;
    if (have == want) return true;
    char text[200];
    // A long palette name is cut off at the buffer's end.
    std::snprintf(text, sizeof text,
                  "expectshown: screen pixel (%d,%d) is %06X, index %d in %s is %06X (the stage "
                  "holds %d)",
                  x, y, unsigned(have), index, s.word[1].c_str(), unsigned(want), shown);
    error = text;
    return false;
}

}  // namespace wgscene
