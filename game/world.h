// The game's world: the stage and its scenery, the actors on it (babies, toys and the
// game's own props) and the frame loop that draws them and brings the screen up to date.
//
// A frame: actors move; the background is restored under every actor that moved, through
// XCopyBits from one of the two background call sites; the stage draw (0x4F7687) is called
// once per actor; the rectangles that changed are copied to the screen drawport, directly
// or through the relay drawport.
#pragma once
#include <cstdint>
#include <string>

#include "figure_layers.h"
#include "game_types.h"

namespace wg {

enum class ActorKind { baby, toy, prop };

// Name window forms of a baby (what the game keeps at +0x3B51 of the baby object).
enum class NameForm {
    tagged,       // 0x01 at offset 7, then "NAME 0001" and a NUL from offset 8
    length,       // a length byte, then the name from the position, no terminator after it
    plain,        // the name from the position, then a NUL
    none,         // no name at all
};

// What an actor's draw does besides drawing itself: screen copies from inside the stage draw.
enum class Nested {
    off,
    copy,         // one copy of the actor's rectangle to the screen
    twice,        // a copy of its upper half, then of the whole rectangle
    change,       // one copy, then one pixel of the copied source changes
    other,        // one copy whose source is the scenery, not the drawport being drawn
    photo,        // a photo of the actor's rectangle (the camera called inside a stage draw)
};

enum class Restore { stage, saved };

struct Actor;

// Stage: creates (or replaces) the stage drawport and its scenery, both filled with index.
bool world_stage(int width, int height, uint8_t fill);
Drawport *world_stage_port();
// The same, or null with a message saying how to make one.
Drawport *world_stage_port(std::string &error);
Drawport *world_backdrop();
Drawport *world_relay_port();       // 0 until the relay is first used
Stage *world_stage_object();

// Fills a rectangle of the scenery and of the stage through the game's fill routine.
void world_fill(const WgRect &rect, uint8_t index);

// The whole stage must reach the screen with the next frame (a new screen, new scenery).
void world_everything_dirty();

// Actors. Ids are unique; creation order is the drawing order and gives the actor number
// (1, 2, ...) used in the actor map.
Actor *world_add_baby(const std::string &id, const std::string &name, int x, int y);
Actor *world_add_toy(const std::string &id, const std::string &file, int x, int y,
                     std::string &error);
Actor *world_add_prop(const std::string &id, const std::string &cls, int x, int y,
                      std::string &error);
Actor *world_actor(const std::string &id);
int world_actor_count();
Actor *world_actor_at(int i);
void *actor_sprite(const Actor *a);
// The number of the actor whose sprite (baby or filmstrip sprite) that is; 0 for none.
int world_actor_number(const void *sprite);
// Whether a stage draw is in progress.
bool world_in_stage_draw();
ActorKind actor_kind(const Actor *a);
int actor_number(const Actor *a);
WgRect actor_rect(const Actor *a);  // where the actor is drawn at its current position
bool actor_carried(const Actor *a); // drawn within another actor's draw
void actor_position(const Actor *a, int &x, int &y);

void actor_move(Actor *a, int x, int y);
void actor_velocity(Actor *a, int dx, int dy);
void actor_mirror(Actor *a, bool mirrored);
bool actor_window(Actor *a, NameForm form, int position, std::string &error);
void actor_look(Actor *a, int look);
// Dresses the baby in the garment file `file` of "Resource\Clothes\" (garments.h), whose
// record carries `record_name`.
bool actor_dress(Actor *a, const std::string &file, const std::string &record_name,
                 std::string &error);
// Seats the baby in frame `frame` of the sprite of the loaded toy module `file` (a high
// chair, say): the sprite is drawn at the baby's position during the baby's own draw,
// between its figure and the balls worn over the figure. An empty file: it stands again.
bool actor_seat(Actor *a, const std::string &file, int frame, std::string &error);
// How the baby's figure layers are laid on (figure_layers.h).
bool actor_outline(Actor *a, Outline mode, std::string &error);
void actor_nested(Actor *a, Nested mode);
void actor_via(Actor *a, Drawport *port);     // 0: drawn straight into the stage
bool actor_carry(Actor *a, Actor *baby, std::string &error);   // baby 0: none

// Something an actor draws as part of its own drawing, after itself (a texture it holds):
// for a baby inside BabySprite::Draw, for a toy or prop inside its stage draw. Its box, at
// (dx, dy) from the actor's position, is part of the actor's rectangle.
struct Attachment {
    int dx, dy, width, height;
    void (*draw)(const void *self, Drawport *port, int x, int y);
    const void *self;
};
void actor_attach(Actor *a, const Attachment &attachment);

// Work done once, at the end of the actor's next stage draw, with that draw's drawport (a
// paint through the companion's bridge). The actor counts as moved in that frame, and
// `area` of the stage reaches the screen with it. False with a message for an actor that is
// carried (it has no stage draw of its own).
bool actor_after_draw(Actor *a, void (*run)(void *context, Drawport *port), void *context,
                      const WgRect &area, std::string &error);

void world_relay(bool on);
void world_restore(Restore mode);

// Named offscreen drawports.
Drawport *world_add_drawport(const std::string &name, int width, int height, uint8_t fill);
Drawport *world_drawport(const std::string &name);

// Runs frames of the game loop; false with a message when the stage is missing.
bool world_frames(int count, std::string &error);
int world_frames_run();
double world_mean_frame_ms();

// Copies a rectangle of the stage to the screen through XCopyBits, outside any draw.
int world_copy(int sx, int sy, int w, int h, int dx, int dy);

// Times count full-stage copies to the screen through XCopyBits, and count of the game's
// own copy routine called directly; mean milliseconds per copy.
bool world_copy_time(int count, double &through_ms, double &own_ms, std::string &error);

// Actor map: for every stage pixel the number of the actor whose drawing changed it last,
// 0 where the scenery shows (a background restore or a fill puts it back). Kept only while
// tracking is on, which costs two copies of the stage per actor and frame.
void world_track(bool on);
bool world_tracking();
const uint8_t *world_actor_map();   // top-down, stage width per row; 0 when not tracking

// Forgets the world (stage, actors, drawports) and its statistics.
void world_reset();

// Bodies of the stage draw, of the seat drawn within a baby's drawing and of the end of a
// baby's own drawing (routines.cpp).
void world_stage_draw(Stage *stage, void *sprite, Drawport *port, uint32_t v);
void world_baby_seated(BabySprite *baby, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4);
void world_baby_drawn(BabySprite *baby, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4);
// End of a filmstrip frame: in a photo, a toy or prop draws the baby it carries and the
// pictures it holds within its own draw.
void world_film_drawn(FilmSprite *sprite, Drawport *port);

}  // namespace wg
