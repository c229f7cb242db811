/*
 * Keeps a scene of babies, toys and props on one stage and draws it frame by frame to the screen.
 * world_stage must have made the stage before world_frames can run; each frame moves the actors,
 * puts the background back, gives every uncarried actor one stage draw and copies the changed
 * rectangles to the screen. Those draws leave through the wgcall routines and come back in the
 * bodies at the end, which find the actor by its sprite address and add its seat, its attachments
 * and what it carries. All of it shares the single `world` object, which world_reset frees and
 * empties.
 */
#include "world.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera.h"
#include "figure_layers.h"
#include "game.h"
#include "game_calls.h"
#include "garment_map.h"
#include "garments.h"
#include "toys.h"
#include "writer_map.h"

namespace wg {

// One thing in the scene. Babies have `baby` set, toys and props have `film`, and `sprite` repeats
// that address as the key for by_sprite. The actor owns its sprite, seat and save, which
// world_reset frees; `via` is only borrowed.
struct Actor {
    std::string id;
    std::string name;            // baby name, toy file or prop class
    int number = 0;              // 1, 2, ... in creation order
    ActorKind kind = ActorKind::prop;
    void *sprite = nullptr;
    BabySprite *baby = nullptr;
    FilmSprite *film = nullptr;
    int x = 0, y = 0, vx = 0, vy = 0;
    WgRect drawn{};              // where it was drawn last, with what it carries
    int drawn_x = 0, drawn_y = 0;   // its own position then
    bool drawn_valid = false;
    bool restyled = false;       // drawn differently at the same place: redrawn as if moved
    WgRect next{};               // where it is drawn in the current frame
    Nested nested = Nested::off;
    Drawport *via = nullptr;
    Actor *carry = nullptr;      // a baby drawn within this actor's draw
    Actor *carried_by = nullptr;
    Drawport *save = nullptr;    // the stage under the actor, saved before it was drawn
    std::vector<Attachment> attachments;
    FilmSprite *seat = nullptr;  // what a baby sits in, drawn during its own draw
    bool high_chair = false;     // the seat is the game's own "High Chair.toy"
    struct AfterDraw {
        void (*run)(void *context, Drawport *port);
        void *context;
        WgRect area;
    };
    std::vector<AfterDraw> after;   // done at the end of the next stage draw
};

namespace {

// ------------------------------------------------------------------------------------------
// Babies: eleven balls, four limbs and the body polygon, in a box of 64 x 96 pixels whose
// top-left corner is the baby's position.

constexpr int baby_width = 64, baby_height = 96;

// The values index the colour and shade arrays of Look, so their order must match the columns in
// looks.
enum Role { skin, shirt, pants, shoes };
struct BallDef { int x, y, r; Role role; uint8_t paint; };   // paint: 1 shade, 2 face, 3 button
// A ball's place in this list is its number, which line_defs and torso refer to: 0 is the belly, 1
// and 2 the shoulders, 10 the head. Positions are centres relative to the box, and centre plus
// radius stays inside it: a foot reaches 88 + 7 = 95 of 96 rows.
const BallDef ball_defs[] = {
    {32, 56, 12, shirt, 3},                        // belly
    {19, 42, 6, shirt, 1}, {45, 42, 6, shirt, 1},  // shoulders
    {24, 68, 7, pants, 1}, {40, 68, 7, pants, 1},  // hips
    {8, 60, 6, skin, 1},   {56, 60, 6, skin, 1},   // hands
    {21, 88, 7, shoes, 1}, {43, 88, 7, shoes, 1},  // feet
    {32, 34, 5, skin, 0},                          // neck
    {32, 18, 16, skin, 2},                         // head
};
constexpr int ball_count = sizeof ball_defs / sizeof ball_defs[0];
struct LineDef { uint32_t from, to; Role role; };
// Arms run from shoulder to hand and legs from hip to foot: {1, 5} joins (19, 42) to (8, 60).
const LineDef line_defs[] = {{1, 5, skin}, {2, 6, skin}, {3, 7, pants}, {4, 8, pants}};
// The corners go round the outline: left shoulder, right shoulder, right hip, left hip as seen in
// the picture. In the order 1, 2, 3, 4 two sides would cross.
const uint32_t torso[4] = {1, 2, 4, 3};

// Colours of the three looks, all in 10..245: per role the colour and its shade, then hair.
struct Look { uint8_t colour[4], shade[4], hair; };
const Look looks[3] = {
    {{217, 63, 19, 124}, {174, 20, 12, 82}, 88},
    {{210, 197, 56, 11}, {167, 118, 13, 10}, 221},
    {{174, 36, 230, 240}, {131, 23, 228, 236}, 10},
};

// Sprites hold the addresses of these tables, so the tables have static storage and outlast
// world_reset.
uint32_t baby_methods[sprite_method_count];
uint32_t prop_methods[sprite_method_count];
uint32_t stage_methods[4];
uint32_t figure_methods[4];

int __thiscall no_method(void *) { return 0; }

const Filmstrip *prop_film(int cls);
constexpr int lamp_class = 3;   // drawn from the game's own filmstrip call site

// The draw method of the game's props: one frame of the sprite's filmstrip.
int __thiscall prop_draw(FilmSprite *self, uint32_t, uint32_t, Drawport *port, uint32_t) {
    // world_add_prop always sets `film`, so it is read without a test. The lamp is recognised by
    // address, which works because prop_film returns the same static Filmstrip on each call.
    const uint32_t key = self->film->key;
    if (self->film == prop_film(lamp_class))
        wgcall::site_filmstrip(self, self->frame, port, uint32_t(self->x), uint32_t(self->y), key,
                               self->flags);
    else
        wgcall::filmstrip(self, self->frame, port, uint32_t(self->x), uint32_t(self->y), key,
                          self->flags);
    return 1;
}

void fill_methods() {
    // The first entry doubles as the "already filled" mark, since a filled one holds a function's
    // address and is not 0. Repeated calls therefore cost nothing, and each function that needs
    // the tables can call this first.
    if (baby_methods[0]) return;
    uint32_t none = uint32_t(uintptr_t(reinterpret_cast<void *>(no_method)));
    for (uint32_t &m : baby_methods) m = none;
    for (uint32_t &m : prop_methods) m = none;
    for (uint32_t &m : stage_methods) m = none;
    for (uint32_t &m : figure_methods) m = none;
    // sprite_draw_entry is a byte offset and the entries are four bytes wide, hence the division.
    // These two lines must follow the loops, which would overwrite them.
    baby_methods[sprite_draw_entry / 4] = wgmap::baby_draw;
    prop_methods[sprite_draw_entry / 4] = uint32_t(uintptr_t(reinterpret_cast<void *>(prop_draw)));
}

uint32_t table_address(const uint32_t *t) { return uint32_t(uintptr_t(t)); }

void set_window(BabySprite *baby, NameForm form, int position, const std::string &name) {
    uint8_t *w = baby->name_window;
    // Bytes outside the name read 0xA5, so nothing of an earlier name is left and no stray zero
    // appears to end one.
    std::memset(w, 0xA5, baby_window_size);
    size_t n = name.size();
    switch (form) {
    case NameForm::tagged: {
        char field[baby_window_size];
        // A baby "Bo" with number 3 gives "Bo 0003": 0x01 goes to byte 7, the text to bytes 8 to
        // 14 and its zero to byte 15. Numbers wrap at 10000, which keeps them to four digits.
        int len = std::snprintf(field, sizeof field, "%s %04d", name.c_str(), baby->number % 10000);
        w[7] = 0x01;
        std::memcpy(w + 8, field, size_t(len) + 1);
        break;
    }
    case NameForm::length:
        // The length stands in the byte before the name and no zero follows the name, so position
        // must be at least 1.
        w[position - 1] = uint8_t(n);
        std::memcpy(w + position, name.data(), n);
        break;
    case NameForm::plain:
        std::memcpy(w + position, name.data(), n);
        w[position + n] = 0;
        break;
    case NameForm::none:
        break;
    }
}

// ------------------------------------------------------------------------------------------
// The game's props, each a filmstrip made at first use.

struct PropClass {
    const char *name;
    int width, height;
    bool opaque;
    Filmstrip film;
    std::vector<uint8_t> pixels;
};

// The index is the class number that prop_pixel switches on, and lamp_class is 3, so a new prop
// belongs at the end. The sizes given here are built into the shapes in prop_pixel as well and
// must change together with them.
PropClass prop_classes[] = {
    {"block", 24, 24, true, {}, {}},
    {"star", 21, 21, false, {}, {}},
    {"cloud", 48, 24, false, {}, {}},
    {"lamp", 16, 40, false, {}, {}},
};

// Pixel (x, y) of a prop, y = 0 the top row.
uint8_t prop_pixel(int cls, int x, int y) {
    switch (cls) {
    case 0:   // a two-colour chequered block with a grey border
        if (x == 0 || y == 0 || x == 23 || y == 23) return 248;
        // Squares of 4 x 4 pixels: (5, 2) gives 1 + 0, odd, so 98, and (5, 6) gives 1 + 1, even,
        // so 55.
        return ((x / 4 + y / 4) & 1) ? 98 : 55;
    case 1: {   // a five-pointed star with a white centre
        double dx = x - 10, dy = y - 10;
        double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
        // The edge radius swings between 5 and 10 with the angle. The absolute cosine of 2.5 a
        // repeats every 72 degrees, which makes five points, and the cube narrows them. A radius
        // of 10 around the centre (10, 10) just fills the 21 pixels.
        double edge = 5 + 5 * std::pow(std::fabs(std::cos(2.5 * a + 1.5708 * 0.5)), 3);
        if (r <= 1.5) return 255;
        // 253 is the key colour that prop_film gives the strip, so pixels beyond the edge are
        // transparent.
        return r <= edge ? 214 : 253;
    }
    case lamp_class:   // a lamp: a yellow shade on a grey post with a foot
        // The shade widens downwards: the half-width is 3 in row 0 and 3 + 11 / 3 = 6 in row 11.
        if (y < 12) return std::abs(x - 8) <= 3 + y / 3 ? 214 : 253;
        if (y < 36) return x >= 7 && x <= 8 ? 240 : 253;
        return x >= 2 && x <= 13 ? 236 : 253;
    case 2: {   // three discs of light grey with a white rim on top
        const int cx[3] = {12, 24, 36}, cy[3] = {14, 10, 14}, cr[3] = {9, 10, 9};
        // The first disc that covers the pixel decides, so the rim of a later disc is hidden where
        // an earlier one lies over it. With radius 10 the rim is where dy is -10 or -9.
        for (int i = 0; i < 3; ++i) {
            int dx = x - cx[i], dy = y - cy[i];
            if (dx * dx + dy * dy <= cr[i] * cr[i])
                return (dy < -cr[i] + 2) ? 255 : 245;
        }
        return 253;
    }
    }
    return 253;
}

const Filmstrip *prop_film(int cls) {
    PropClass &p = prop_classes[cls];
    // Built once and kept even through world_reset, so the returned address stays good for the
    // whole run.
    if (p.pixels.empty()) {
        // Rows are rounded up to a multiple of four bytes: a star 21 wide takes 24, and the three
        // spare bytes keep the key colour.
        int stride = (p.width + 3) & ~3;
        p.pixels.assign(size_t(stride) * p.height, 253);
        // Rows are stored bottom-up, so picture row 0 of the 21-row star lands in stored row 20.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.pixels[size_t(p.height - 1 - y) * stride + x] = prop_pixel(cls, x, y);
        // The strip points into `pixels`, which must not be resized from here on.
        p.film = {p.width, p.height, 1, stride, 253, p.pixels.data()};
    }
    return &p.film;
}

// ------------------------------------------------------------------------------------------
// The world.

struct World {
    Stage stage{};
    Drawport *port = nullptr;
    Drawport *backdrop = nullptr;
    Drawport *relay = nullptr;
    bool relay_on = false;
    Restore restore = Restore::stage;
    // Makes the next frame send the whole stage to the screen, not just the rectangles that
    // changed.
    bool everything = true;
    std::vector<Actor *> actors;
    std::vector<std::pair<std::string, Drawport *>> drawports;
    Actor *current = nullptr;     // the actor whose stage draw runs
    // Counts babies alone and numbers them; an actor's own number counts actors of all kinds.
    int babies = 0;
    int frames = 0;
    double seconds = 0;
    bool tracking = false;
    // actor_map has one byte per stage pixel, row by row without padding: the low byte of the
    // number of the actor that last changed it, 0 for scenery. `before` is the stage as
    // track_begin saw it.
    std::vector<uint8_t> actor_map, before;
};
World world;

// Seconds from an arbitrary start, so only the difference of two calls means something.
double now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return double(c.QuadPart) / double(f.QuadPart);
}

bool empty(const WgRect &r) { return r.right <= r.left || r.bottom <= r.top; }

WgRect unite(const WgRect &a, const WgRect &b) {
    // An empty rectangle adds nothing; taken as a point it would stretch the result towards its
    // corner.
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

bool touch(const WgRect &a, const WgRect &b) {
    // The comparisons include equality, so rectangles that only share an edge count too: {0, 0,
    // 10, 10} touches {10, 0, 20, 10}, and the two can go to the screen in one copy.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

WgRect clip_to(const WgRect &r, int w, int h) {
    // A rectangle wholly outside comes back inverted rather than as zeros: {-20, 0, -5, 10}
    // becomes {0, 0, -5, 10}. The result needs a test such as empty before its size is used.
    WgRect c{r.left < 0 ? 0 : r.left, r.top < 0 ? 0 : r.top, r.right > w ? w : r.right,
             r.bottom > h ? h : r.bottom};
    return c;
}

// The sprite's own box only; actor_rect adds what goes with it. Bouncing uses this one, so an
// attachment may pass the stage's edge before the actor turns.
WgRect own_rect(const Actor *a) {
    if (a->kind == ActorKind::baby) return {a->x, a->y, a->x + baby_width, a->y + baby_height};
    const Filmstrip *f = a->film->film;
    return {a->x, a->y, a->x + f->width, a->y + f->height};
}

// Tracking of which actor changed each stage pixel.
void track_begin() {
    // Takes the picture that track_end compares against, so the two must bracket a draw, with no
    // other change to the stage in between.
    if (!world.tracking || !world.port) return;
    Drawport *p = world.port;
    world.before.resize(size_t(p->width) * p->height);
    for (int y = 0; y < p->height; ++y)
        std::memcpy(&world.before[size_t(y) * p->width], drawport_row(p, y), size_t(p->width));
    garment_map_draw_begin();
}

void track_end(int number) {
    if (!world.tracking || !world.port) return;
    Drawport *p = world.port;
    for (int y = 0; y < p->height; ++y) {
        const uint8_t *live = drawport_row(p, y), *was = &world.before[size_t(y) * p->width];
        uint8_t *map = &world.actor_map[size_t(y) * p->width];
        // Only a changed pixel gets the number: where an actor paints the colour that is already
        // there, the map keeps its old entry.
        for (int x = 0; x < p->width; ++x)
            if (live[x] != was[x]) map[x] = uint8_t(number);
    }
    garment_map_draw_end(p, world.before.data());
}

// Called where scenery has come back, so that the pixels there belong to no actor again.
void track_clear(const WgRect &r) {
    if (!world.tracking || !world.port) return;
    WgRect c = clip_to(r, world.port->width, world.port->height);
    for (int y = c.top; y < c.bottom; ++y)
        if (c.right > c.left)
            std::memset(&world.actor_map[size_t(y) * world.port->width + c.left], 0,
                        size_t(c.right - c.left));
    garment_map_clear(c.left, c.top, c.right, c.bottom);
}

// The drawing bodies receive only a sprite address, and this turns it back into the actor. A
// sprite that is no actor's own, such as a seat, gives null.
Actor *by_sprite(const void *sprite) {
    for (Actor *a : world.actors)
        if (a->sprite == sprite) return a;
    return nullptr;
}

Actor *new_actor(const std::string &id, ActorKind kind, const std::string &name, int x, int y) {
    Actor *a = new Actor;
    a->id = id;
    a->name = name;
    a->kind = kind;
    // Actors are removed only all together, by world_reset, so the count plus one is always
    // unused. The list order is also the draw order: later actors cover earlier ones.
    a->number = int(world.actors.size()) + 1;
    a->x = x;
    a->y = y;
    world.actors.push_back(a);
    return a;
}

// Forgets the saved areas; with forget_drawn the actors count as never drawn (a new stage).
void drop_saves(bool forget_drawn) {
    for (Actor *a : world.actors) {
        drawport_destroy(a->save);
        a->save = nullptr;
        // Otherwise the next frame would restore the background at rectangles that belong to the
        // old stage.
        if (forget_drawn) a->drawn_valid = false;
    }
}

// Whether `a` is a baby; names it in `error` when it is not.
bool baby_actor(const Actor *a, std::string &error) {
    if (a->kind == ActorKind::baby) return true;
    error = a->id + " is not a baby";
    return false;
}

void draw_attachments(const Actor *a, Drawport *port) {
    for (const Attachment &t : a->attachments) t.draw(t.self, port, a->x + t.dx, a->y + t.dy);
}

// Screen copies from inside an actor's drawing.
void nested_copies(Actor *a, Drawport *port) {
    Drawport *screen = screen_drawport();
    // Nothing is copied while the camera draws. The rectangle is `next`, which world_frames sets
    // before any draw, so this relies on being reached from within a frame.
    if (a->nested == Nested::off || !screen || camera_drawing()) return;
    WgRect r = a->next;
    switch (a->nested) {
    case Nested::copy:
        wgcall::xcopy_bits(port, screen, &r, &r, 0);
        break;
    case Nested::twice: {
        // The upper half goes first and then the whole, so the upper rows reach the screen twice:
        // for a height of 96, rows 0 to 47.
        WgRect upper{r.left, r.top, r.right, r.top + (r.bottom - r.top) / 2};
        wgcall::xcopy_bits(port, screen, &upper, &upper, 0);
        wgcall::xcopy_bits(port, screen, &r, &r, 0);
        break;
    }
    case Nested::change: {
        // The copy comes before the change, so the screen holds the old centre pixel until the
        // frame's closing copy.
        wgcall::xcopy_bits(port, screen, &r, &r, 0);
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Adding the origin turns drawing coordinates into a column and row of the drawport, which
        // drawport_row needs, while fill_rect is given them without the origin. The bounds test is
        // needed because the centre may lie off the stage.
        int c = cx + port->origin_x, y = cy + port->origin_y;
        if (c >= 0 && y >= 0 && c < port->width && y < port->height && port->bits) {
            uint8_t was = drawport_row(port, y)[c];
            WgRect one{cx, cy, cx + 1, cy + 1};
            // The new index always differs from the old one and stays in 10..245: 10 becomes 11,
            // 244 becomes 245, and 245 or anything outside the range becomes 10.
            wgcall::fill_rect(port, &one, was >= 10 && was < 245 ? was + 1u : 10u);
        }
        break;
    }
    case Nested::other:
        // Puts bare scenery on the screen for a moment. The frame's closing copy covers it again,
        // since an actor with a nested mode always counts as moved.
        if (world.backdrop) wgcall::xcopy_bits(world.backdrop, screen, &r, &r, 0);
        break;
    case Nested::photo: {
        std::string ignored;   // a failed photo only leaves the scene without one
        camera_photo(false, r, ignored);
        break;
    }
    case Nested::off:
        break;
    }
}

}  // namespace

// ------------------------------------------------------------------------------------------

bool world_stage(int width, int height, uint8_t fill) {
    // Both drawports are made before anything old is freed, so a failure returns false with the
    // previous stage intact.
    Drawport *port = drawport_create(width, height, fill);
    Drawport *backdrop = drawport_create(width, height, fill);
    if (!port || !backdrop) {
        drawport_destroy(port);
        drawport_destroy(backdrop);
        return false;
    }
    fill_methods();
    drawport_destroy(world.port);
    drawport_destroy(world.backdrop);
    // The relay has the old stage's size; world_frames makes a new one when the relay is on.
    drawport_destroy(world.relay);
    world.relay = nullptr;
    world.port = port;
    world.backdrop = backdrop;
    // The Stage object keeps its address from one stage to the next; only the pointers in it
    // change.
    world.stage.method_table = table_address(stage_methods);
    world.stage.port = port;
    world.stage.backdrop = backdrop;
    drop_saves(true);
    world.everything = true;
    if (world.tracking) {
        world.actor_map.assign(size_t(width) * height, 0);
        garment_map_reset(width, height);
    }
    return true;
}

Drawport *world_stage_port() { return world.port; }
Drawport *world_stage_port(std::string &error) {
    if (!world.port) error = "no stage yet (use: stage WIDTH HEIGHT)";
    return world.port;
}
Drawport *world_backdrop() { return world.backdrop; }
Drawport *world_relay_port() { return world.relay; }
Stage *world_stage_object() { return &world.stage; }

void world_fill(const WgRect &rect, uint8_t index) {
    if (!world.port) return;
    const WriterContext writer = writer_begin_scenery();
    // The backdrop is painted as well as the stage, because later restores copy from it and would
    // bring the old scenery back.
    wgcall::fill_rect(world.backdrop, &rect, index);
    wgcall::fill_rect(world.port, &rect, index);
    // The scenery under the actors changes too.
    for (Actor *a : world.actors) {
        if (!a->save || !a->drawn_valid) continue;
        // A save starts at the corner where its actor was drawn. With that corner at (80, 40), a
        // fill of {100, 50, 140, 90} becomes {20, 10, 60, 50} in the save.
        WgRect in_save{rect.left - a->drawn.left, rect.top - a->drawn.top,
                       rect.right - a->drawn.left, rect.bottom - a->drawn.top};
        wgcall::fill_rect(a->save, &in_save, index);
    }
    writer_end(writer);
    track_clear(rect);
    // The fill also covered actors on the stage; the next frame draws them again and sends all of
    // it to the screen.
    world.everything = true;
}

void world_everything_dirty() { world.everything = true; }

Actor *world_add_baby(const std::string &id, const std::string &name, int x, int y) {
    fill_methods();
    // Zeroed memory, so fields not set below start at 0. These five blocks are checked before
    // new_actor runs, so a failure among them leaves no half-made actor in the list; std::free
    // does nothing with a null pointer.
    BabySprite *baby = static_cast<BabySprite *>(std::calloc(1, sizeof(BabySprite)));
    Figure *figure = static_cast<Figure *>(std::calloc(1, sizeof(Figure)));
    FigureData *data = static_cast<FigureData *>(std::calloc(1, sizeof(FigureData)));
    Pose *pose = static_cast<Pose *>(std::calloc(1, sizeof(Pose)));
    BallPosition *positions =
        static_cast<BallPosition *>(std::calloc(figure_max_balls, sizeof(BallPosition)));
    if (!baby || !figure || !data || !pose || !positions) {
        std::free(baby);
        std::free(figure);
        std::free(data);
        std::free(pose);
        std::free(positions);
        return nullptr;
    }
    Actor *a = new_actor(id, ActorKind::baby, name, x, y);
    a->baby = baby;
    a->sprite = baby;
    baby->method_table = table_address(baby_methods);
    baby->figure = figure;
    baby->pose = pose;
    baby->number = ++world.babies;
    figure->method_table = table_address(figure_methods);
    figure->pose = pose;
    figure->data = data;
    figure->position[0] = x;
    figure->position[1] = y;
    figure->scratch[0] = drawport_create(baby_width, baby_height, 253);
    figure->scratch[1] = drawport_create(baby_width, baby_height, 253);
    pose->positions = positions;
    data->body_balls = ball_count;
    data->extra_balls = 0;
    for (int i = 0; i < ball_count; ++i) {
        data->ball_kind[i] = 1;
        data->ball_paint[i] = ball_defs[i].paint;
        positions[i].x = int16_t(ball_defs[i].x);
        positions[i].y = int16_t(ball_defs[i].y);
        pose->ball_size[i] = int16_t(ball_defs[i].r);
    }
    for (int i = 0; i < 4; ++i) {
        data->lines[i].from = line_defs[i].from;
        data->lines[i].to = line_defs[i].to;
    }
    data->line_count = 4;
    for (int i = 0; i < 4; ++i) data->polygons[0].corner[i] = torso[i];
    data->polygon_count = 1;
    // Must follow the linking of baby, figure and data, through which it finds the colours to set.
    // The looks go round by baby number: 1, 2 and 3 get looks 0, 1 and 2, and baby 4 gets 0 again.
    actor_look(a, (baby->number - 1) % 3);
    set_window(baby, NameForm::tagged, 8, name);
    return a;
}

// A copy of the sprite that the loaded toy module `file` offers, with its filmstrip.
FilmSprite *toy_sprite(const std::string &file, const wgtoys::Toy **found, std::string &error) {
    const wgtoys::Toy *toy = wgtoys::find(file);
    if (!toy) {
        error = "no toy " + file + " was loaded from Resource\\Toyz";
        return nullptr;
    }
    // The module's answer is kept as a plain number. It is tested for 0 before `abi` is read
    // through it.
    const FilmSprite *proto = reinterpret_cast<const FilmSprite *>(uintptr_t(toy->sprite));
    if (!proto || proto->abi != film_sprite_abi) {
        error = "the toy " + file + " offers no sprite";
        return nullptr;
    }
    FilmSprite *s = static_cast<FilmSprite *>(std::calloc(1, sizeof(FilmSprite)));
    if (!s) {
        error = "out of memory";
        return nullptr;
    }
    // Each actor gets its own copy for position, frame and flags, while the method table and the
    // filmstrip stay in the module, which must remain loaded.
    std::memcpy(s, proto, sizeof *s);
    if (!s->film) s->film = reinterpret_cast<const Filmstrip *>(uintptr_t(toy->filmstrip));
    if (!s->film || s->film->width < 1 || s->film->height < 1 || s->film->frames < 1) {
        std::free(s);
        error = "the toy " + file + " offers no filmstrip";
        return nullptr;
    }
    *found = toy;
    return s;
}

Actor *world_add_toy(const std::string &id, const std::string &file, int x, int y,
                     std::string &error) {
    const wgtoys::Toy *toy = nullptr;
    FilmSprite *s = toy_sprite(file, &toy, error);
    if (!s) return nullptr;
    // The name comes from the loaded list rather than from `file`, so it has the letter case of
    // the file on disk.
    Actor *a = new_actor(id, ActorKind::toy, toy->name, x, y);
    a->film = s;
    a->sprite = s;
    s->x = x;
    s->y = y;
    return a;
}

Actor *world_add_prop(const std::string &id, const std::string &cls, int x, int y,
                      std::string &error) {
    // A prop may be added before any stage exists, so the tables are filled here as well.
    fill_methods();
    for (int c = 0; c < int(sizeof prop_classes / sizeof prop_classes[0]); ++c) {
        if (cls != prop_classes[c].name) continue;
        FilmSprite *s = static_cast<FilmSprite *>(std::calloc(1, sizeof(FilmSprite)));
        if (!s) {
            error = "out of memory";
            return nullptr;
        }
        s->method_table = table_address(prop_methods);
        s->abi = film_sprite_abi;
        s->film = prop_film(c);
        s->flags = prop_classes[c].opaque ? film_opaque : 0;
        s->x = x;
        s->y = y;
        Actor *a = new_actor(id, ActorKind::prop, cls, x, y);
        a->film = s;
        a->sprite = s;
        return a;
    }
    error = "no sprite class " + cls;
    return nullptr;
}

Actor *world_actor(const std::string &id) {
    for (Actor *a : world.actors)
        if (a->id == id) return a;
    return nullptr;
}
int world_actor_count() { return int(world.actors.size()); }
// `i` must lie between 0 and world_actor_count() - 1.
Actor *world_actor_at(int i) { return world.actors[size_t(i)]; }
void *actor_sprite(const Actor *a) { return a->sprite; }
int world_actor_number(const void *sprite) {
    // Actor numbers start at 1, which leaves 0 free to mean "no actor".
    const Actor *a = sprite ? by_sprite(sprite) : nullptr;
    return a ? a->number : 0;
}
bool world_in_stage_draw() { return world.current != nullptr; }
ActorKind actor_kind(const Actor *a) { return a->kind; }
int actor_number(const Actor *a) { return a->number; }
bool actor_carried(const Actor *a) { return a->carried_by != nullptr; }

WgRect actor_rect(const Actor *a) {
    // This has to cover whatever the actor's draw puts on the stage, because it is the area that
    // is restored before the next draw and sent to the screen.
    WgRect r = own_rect(a);
    for (const Attachment &t : a->attachments)
        r = unite(r, {a->x + t.dx, a->y + t.dy, a->x + t.dx + t.width, a->y + t.dy + t.height});
    // Follows the whole chain of carried babies, which ends because actor_carry refuses loops.
    if (a->carry) r = unite(r, actor_rect(a->carry));
    if (a->seat)
        r = unite(r, {a->x, a->y, a->x + a->seat->film->width, a->y + a->seat->film->height});
    return r;
}

void actor_position(const Actor *a, int &x, int &y) {
    x = a->x;
    y = a->y;
}

void actor_move(Actor *a, int x, int y) {
    // Shows in the next frame, which copies the position into the figure or the filmstrip sprite.
    a->x = x;
    a->y = y;
}
void actor_velocity(Actor *a, int dx, int dy) {
    a->vx = dx;
    a->vy = dy;
}
void actor_mirror(Actor *a, bool mirrored) {
    // A baby has no filmstrip sprite of its own, so its seat is mirrored instead; without a seat
    // nothing happens.
    FilmSprite *film = a->film ? a->film : a->seat;
    if (!film) return;
    film->flags = mirrored ? film->flags | film_mirrored : film->flags & ~film_mirrored;
    a->restyled = true;
}

bool actor_window(Actor *a, NameForm form, int position, std::string &error) {
    if (!baby_actor(a, error)) return false;
    int n = int(a->name.size());
    // These tests keep set_window within the window. The length byte sits before the name, so
    // position starts at 1; the plain form below may start at 0 but needs one byte more for its
    // zero.
    if (form == NameForm::length && (position < 1 || position + n > int(baby_window_size))) {
        error = "the name does not fit the window at that position";
        return false;
    }
    if (form == NameForm::plain && (position < 0 || position + n + 1 > int(baby_window_size))) {
        error = "the name does not fit the window at that position";
        return false;
    }
    // The text starts at byte 8, and 6 is a space, four digits and the closing zero.
    if (form == NameForm::tagged && 8 + n + 6 > int(baby_window_size)) {
        error = "the name does not fit the window";
        return false;
    }
    set_window(a->baby, form, position, a->name);
    return true;
}

void actor_look(Actor *a, int look) {
    if (a->kind != ActorKind::baby) return;
    const Look &l = looks[look % 3];
    FigureData *data = a->baby->figure->data;
    for (int i = 0; i < ball_count; ++i) {
        data->ball_index[i] = l.colour[ball_defs[i].role];
        data->ball_shade[i] = l.shade[ball_defs[i].role];
    }
    for (int i = 0; i < 4; ++i) data->lines[i].index = l.colour[line_defs[i].role];
    data->polygons[0].index = l.colour[shirt];
    data->hair = l.hair;
    garment_restyle(a->baby->figure);
    a->restyled = true;
}

bool actor_dress(Actor *a, const std::string &file, const std::string &record_name,
                 std::string &error) {
    if (!baby_actor(a, error)) return false;
    if (!garment_dress(a->baby, file, record_name, error)) return false;
    a->restyled = true;
    return true;
}

bool actor_seat(Actor *a, const std::string &file, int frame, std::string &error) {
    if (!baby_actor(a, error)) return false;
    FilmSprite *seat = nullptr;
    if (!file.empty()) {
        const wgtoys::Toy *toy = nullptr;
        seat = toy_sprite(file, &toy, error);
        if (!seat) return false;
        if (frame >= seat->film->frames) {
            error = "the toy " + file + " has " + std::to_string(seat->film->frames) + " frames";
            std::free(seat);
            return false;
        }
        seat->frame = frame;
    }
    // The old seat goes only once the new one is made and checked, so a failure leaves the baby
    // seated as before. An empty `file` arrives here with null and just removes the seat.
    std::free(a->seat);
    a->seat = seat;
    a->high_chair = seat && lstrcmpiA(file.c_str(), "High Chair.toy") == 0;
    a->restyled = true;
    return true;
}

bool actor_outline(Actor *a, Outline mode, std::string &error) {
    if (!baby_actor(a, error)) return false;
    figure_outline(a->baby->figure, mode);
    a->restyled = true;
    return true;
}

// A new nested mode or drawport changes what the actor's drawing leaves on the stage: it is
// drawn again and shown as if it moved.
void actor_nested(Actor *a, Nested mode) {
    if (a->nested != mode) a->restyled = true;
    a->nested = mode;
}
void actor_via(Actor *a, Drawport *port) {
    if (a->via != port) a->restyled = true;
    a->via = port;
}

bool actor_carry(Actor *a, Actor *baby, std::string &error) {
    if (baby) {
        if (baby->kind != ActorKind::baby) {
            error = baby->id + " is not a baby";
            return false;
        }
        // Climbs from the carrier to whoever carries it. If A carries B and B carries C, then C
        // may not carry A, as the walk C, B, A meets A. The first step also refuses a baby
        // carrying itself. A loop would make actor_rect recurse without end.
        for (Actor *c = a; c; c = c->carried_by)
            if (c == baby) {
                error = baby->id + " cannot carry itself";
                return false;
            }
        if (baby->carried_by && baby->carried_by != a) {
            error = baby->id + " is already carried by " + baby->carried_by->id;
            return false;
        }
    }
    // The baby put down gets its own stage draws again. This must come before the new link is set,
    // so that handing over the same baby once more still ends with carried_by filled in.
    if (a->carry) a->carry->carried_by = nullptr;
    a->carry = baby;
    if (baby) {
        baby->carried_by = a;
        // The rectangle of its last own draw goes out of date while it is carried, so once put
        // down it starts as never drawn.
        baby->drawn_valid = false;
    }
    a->restyled = true;
    return true;
}

void actor_attach(Actor *a, const Attachment &attachment) {
    a->attachments.push_back(attachment);
    a->restyled = true;
}

bool actor_after_draw(Actor *a, void (*run)(void *context, Drawport *port), void *context,
                      const WgRect &area, std::string &error) {
    // The work runs only inside the actor's own stage draw, which a carried actor does not get.
    if (a->carried_by) {
        error = a->id + " is carried by " + a->carried_by->id + " and has no stage draw of its own";
        return false;
    }
    // The work runs once, in the next frame, and its area joins the rectangles sent to the screen.
    // `context` must stay alive until then.
    a->after.push_back({run, context, area});
    return true;
}

void world_relay(bool on) { world.relay_on = on; }
void world_restore(Restore mode) {
    if (mode == world.restore) return;
    world.restore = mode;
    // Saves are refreshed only in frames that use them, so after a switch and back old ones would
    // put stale pixels on the stage.
    drop_saves(false);
}

Drawport *world_add_drawport(const std::string &name, int width, int height, uint8_t fill) {
    Drawport *port = drawport_create(width, height, fill);
    // The world owns the drawport from here on, and world_reset destroys it.
    if (port) world.drawports.push_back({name, port});
    return port;
}

Drawport *world_drawport(const std::string &name) {
    for (auto &d : world.drawports)
        if (d.first == name) return d.second;
    return nullptr;
}

// ------------------------------------------------------------------------------------------
// The frame.

bool world_frames(int count, std::string &error) {
    Drawport *stage = world_stage_port(error);
    if (!stage) return false;
    Drawport *screen = screen_drawport();
    const int sw = stage->width, sh = stage->height;
    const WgRect whole{0, 0, sw, sh};
    if (world.tracking && world.actor_map.size() != size_t(sw) * sh) {
        world.actor_map.assign(size_t(sw) * sh, 0);
        garment_map_reset(sw, sh);
    }
    std::vector<WgRect> dirty;
    for (int f = 0; f < count; ++f) {
        double start = now();
        dirty.clear();
        if (world.relay_on && !world.relay) world.relay = drawport_create(sw, sh, 0);

        // Motion, bouncing off the stage's edges.
        for (Actor *a : world.actors) {
            if (!a->vx && !a->vy) continue;
            WgRect r = own_rect(a);
            // Turns only when the actor is heading out, so one that is already outside keeps
            // coming back. A baby at x = 570 with vx = 10 on a stage 640 wide would reach 644 on
            // its right side, so vx becomes -10 and x becomes 560.
            if ((r.left + a->vx < 0 && a->vx < 0) || (r.right + a->vx > sw && a->vx > 0)) a->vx = -a->vx;
            if ((r.top + a->vy < 0 && a->vy < 0) || (r.bottom + a->vy > sh && a->vy > 0)) a->vy = -a->vy;
            a->x += a->vx;
            a->y += a->vy;
        }
        std::vector<Actor *> drawn;   // actors drawn by their own stage draw, in order
        for (Actor *a : world.actors) {
            // Done for carried babies too, since they are drawn at their own position and not at
            // the carrier's.
            if (a->kind == ActorKind::baby) {
                a->baby->figure->position[0] = a->x;
                a->baby->figure->position[1] = a->y;
            } else {
                a->film->x = a->x;
                a->film->y = a->y;
            }
        }
        for (Actor *a : world.actors) {
            if (a->carried_by) continue;
            // `next` is fixed before anything is drawn; the saves, nested copies and screen copies
            // of this frame all rely on it.
            a->next = actor_rect(a);
            drawn.push_back(a);
        }
        // An actor whose draw copies to the screen is redrawn and shown again every frame,
        // so that the screen ends each frame as the stage is.
        auto moved = [](const Actor *a) {
            // A carrier moves within the rectangle of a baby it carries, and a carried baby
            // that changed look changes its carrier's drawing.
            return !a->drawn_valid || a->restyled || a->nested != Nested::off ||
                   !a->after.empty() || std::memcmp(&a->drawn, &a->next, sizeof a->drawn) != 0 ||
                   a->x != a->drawn_x || a->y != a->drawn_y || (a->carry && a->carry->restyled);
        };

        // Background restores under the actors that moved (all of them when the saved
        // areas are used, since each saved area may hold the others' pixels).
        if (world.everything || world.actors.empty()) dirty.push_back(whole);
        if (world.restore == Restore::stage) {
            // These restores come before the first draw. An actor that stood still may lose pixels
            // here where it overlaps one that moved; the draw loop below paints it again.
            for (Actor *a : drawn) {
                if (!moved(a) || !a->drawn_valid) continue;
                wgcall::background_stage(world.backdrop, stage, &a->drawn, &a->drawn, 0);
                track_clear(a->drawn);
                dirty.push_back(a->drawn);
            }
        } else {
            // Last drawn goes first. If A was drawn before B and they overlap, B's save holds part
            // of A. Undoing B and then A ends in bare scenery, while the other order would put A's
            // pixels back.
            for (size_t i = drawn.size(); i-- > 0;) {
                Actor *a = drawn[i];
                if (!a->drawn_valid) continue;
                WgRect area{0, 0, a->drawn.right - a->drawn.left, a->drawn.bottom - a->drawn.top};
                if (a->save)
                    wgcall::background_saved(a->save, stage, &area, &a->drawn, 0);
                else   // drawn before the areas were saved: the scenery is all there is
                    wgcall::background_stage(world.backdrop, stage, &a->drawn, &a->drawn, 0);
                track_clear(a->drawn);
                // An actor that stood still is only restored and drawn again in place, so the
                // screen needs no copy for it.
                if (moved(a)) dirty.push_back(a->drawn);
            }
        }
        for (Actor *a : drawn) {
            if (moved(a)) dirty.push_back(a->next);
            for (const Actor::AfterDraw &w : a->after) dirty.push_back(w.area);
        }

        // One stage draw per actor.
        for (Actor *a : drawn) {
            // Each uncarried actor is drawn in every frame, moved or not. The save is taken after
            // the restores and right before the actor's own draw, so it holds the actors drawn
            // earlier in this frame.
            if (world.restore == Restore::saved) {
                int w = a->next.right - a->next.left, h = a->next.bottom - a->next.top;
                if (!a->save || a->save->width != w || a->save->height != h) {
                    drawport_destroy(a->save);
                    a->save = drawport_create(w, h, 0);
                }
                WgRect area{0, 0, w, h};
                // When no save could be made, the next frame restores from the backdrop instead.
                if (a->save) wgcall::xcopy_bits(stage, a->save, &a->next, &area, 0);
            }
            track_begin();
            // Marks this as the actor's own stage draw. Nested copies and after-draw work run only
            // for the actor named here.
            world.current = a;
            wgcall::stage_draw(&world.stage, a->sprite, stage, uint32_t(a->number));
            world.current = nullptr;
            track_end(a->number);
            // What was just drawn is what the next frame has to erase, wherever the actor has gone
            // by then.
            a->drawn = a->next;
            a->drawn_x = a->x;
            a->drawn_y = a->y;
            a->drawn_valid = true;
            a->restyled = false;
            // A carried baby does not pass through this loop itself, so its carrier clears its
            // flag.
            if (a->carry) a->carry->restyled = false;
        }

        // The rectangles that changed go to the screen, through the relay when it is on.
        for (WgRect &r : dirty) r = clip_to(r, sw, sh);
        for (size_t i = 0; i < dirty.size();) {
            bool merged = false;
            // Clipping may have emptied a rectangle that lay off the stage.
            if (empty(dirty[i])) {
                dirty.erase(dirty.begin() + long(i));
                continue;
            }
            for (size_t j = i + 1; j < dirty.size(); ++j)
                if (!empty(dirty[j]) && touch(dirty[i], dirty[j])) {
                    // The grown rectangle is compared with the rest again, as it may now touch one
                    // that was passed over. From {0, 0, 10, 10}, {30, 0, 40, 10} and {10, 0, 30,
                    // 10}, the first takes in the third and then the second, which leaves one copy
                    // of {0, 0, 40, 10}.
                    dirty[i] = unite(dirty[i], dirty[j]);
                    dirty.erase(dirty.begin() + long(j));
                    merged = true;
                    break;
                }
            if (!merged) ++i;
        }
        // Without a screen the stage is still drawn and the frame still counted.
        if (screen) {
            for (const WgRect &r : dirty) {
                // If the relay could not be made, the copy goes straight to the screen.
                if (world.relay_on && world.relay) {
                    wgcall::xcopy_bits(stage, world.relay, &r, &r, 0);
                    wgcall::xcopy_bits(world.relay, screen, &r, &r, 0);
                } else {
                    wgcall::xcopy_bits(stage, screen, &r, &r, 0);
                }
            }
        }
        world.everything = false;
        // GDI may queue its calls; flushing here counts their work in this frame's time.
        GdiFlush();
        world.seconds += now() - start;
        ++world.frames;
    }
    return true;
}

int world_frames_run() { return world.frames; }
double world_mean_frame_ms() { return world.frames ? 1000.0 * world.seconds / world.frames : 0; }

int world_copy(int sx, int sy, int w, int h, int dx, int dy) {
    // Returns 0 when the stage or the screen is missing, and otherwise the copy routine's own
    // result.
    if (!world.port || !screen_drawport()) return 0;
    WgRect s{sx, sy, sx + w, sy + h}, d{dx, dy, dx + w, dy + h};
    return wgcall::xcopy_bits(world.port, screen_drawport(), &s, &d, 0);
}

bool world_copy_time(int count, double &through_ms, double &own_ms, std::string &error) {
    if (!world.port || !screen_drawport()) {
        error = "no stage yet (use: stage WIDTH HEIGHT)";
        return false;
    }
    WgRect whole{0, 0, world.port->width, world.port->height};
    using Body = int(__cdecl *)(Drawport *, Drawport *, const WgRect *, const WgRect *, int32_t);
    // The second loop calls the function in the slot directly, while the first goes through
    // wgcall::xcopy_bits, so the two times compare the two ways of making the same copy.
    Body own = reinterpret_cast<Body>(slot(WG_SLOT_XCOPY_BITS));
    double t0 = now();
    // Each loop ends with a flush, so that queued work of the first is not charged to the second.
    // `count` must be above 0, as the times are divided by it.
    for (int i = 0; i < count; ++i) wgcall::xcopy_bits(world.port, screen_drawport(), &whole, &whole, 0);
    GdiFlush();
    double t1 = now();
    for (int i = 0; i < count; ++i) own(world.port, screen_drawport(), &whole, &whole, 0);
    GdiFlush();
    double t2 = now();
    through_ms = 1000.0 * (t1 - t0) / count;
    own_ms = 1000.0 * (t2 - t1) / count;
    return true;
}

void world_track(bool on) {
    world.tracking = on;
    // Without a stage the map waits for world_stage to size it. It starts as all scenery, so an
    // actor already on the stage is noted only once a draw changes its pixels.
    if (on && world.port)
        world.actor_map.assign(size_t(world.port->width) * world.port->height, 0);
    garment_map_reset(on && world.port ? world.port->width : 0,
                      on && world.port ? world.port->height : 0);
}
bool world_tracking() { return world.tracking; }
const uint8_t *world_actor_map() {
    // Points into the world's own map, so it must be fetched again after a new stage, a reset or a
    // change of tracking.
    return world.tracking && world.port && !world.actor_map.empty() ? world.actor_map.data()
                                                                     : nullptr;
}

void world_reset() {
    for (Actor *a : world.actors) {
        if (a->baby) {
            // Both calls take the figure's address, so they must run before it is freed; the heap
            // may later give the same address to a new figure.
            garment_forget(a->baby->figure);
            figure_layers_forget(a->baby->figure);
            drawport_destroy(a->baby->figure->scratch[0]);
            drawport_destroy(a->baby->figure->scratch[1]);
            // Freed from the inside out: the positions are reached through the pose, and the pose
            // and data through the baby and its figure.
            std::free(a->baby->pose->positions);
            std::free(a->baby->pose);
            std::free(a->baby->figure->data);
            std::free(a->baby->figure);
            std::free(a->baby);
        }
        // Only the copied sprite and seat are freed; their filmstrips belong to the toy modules or
        // to prop_classes.
        if (a->film) std::free(a->film);
        std::free(a->seat);
        drawport_destroy(a->save);
        delete a;
    }
    for (auto &d : world.drawports) drawport_destroy(d.second);
    drawport_destroy(world.port);
    drawport_destroy(world.backdrop);
    drawport_destroy(world.relay);
    // Counters and settings start afresh too: tracking and the relay are off, and the next baby is
    // number 1 again.
    world = World{};
    garment_map_reset(0, 0);
}

// ------------------------------------------------------------------------------------------
// Bodies reached from the game's routines.

void world_stage_draw(Stage *, void *sprite, Drawport *port, uint32_t v) {
    Actor *a = by_sprite(sprite);
    uint32_t frame = uint32_t(world.frames);
    // A sprite that belongs to no actor is simply drawn, with nothing added.
    if (!a) {
        wgcall::sprite_draw(sprite, frame, v, port, 0);
        return;
    }
    const WriterContext writer = writer_begin_actor(a->number);
    Drawport *into = port;
    if (a->via) {
        // Drawn into the other drawport at the same drawport coordinates, then laid onto
        // the drawport of the stage draw with the key colour transparent.
        a->via->origin_x = -a->next.left;
        // The origin is minus the corner of `next`, so the actor lands at the drawport's top left:
        // with next.left = 200, x = 200 falls in column 200 - 200 = 0.
        a->via->origin_y = -a->next.top;
        WgRect all{a->next.left, a->next.top, a->next.left + a->via->width,
                   a->next.top + a->via->height};
        // Clears the whole drawport to the key colour, so nothing from an earlier use is laid onto
        // the stage with the actor.
        wgcall::fill_rect(a->via, &all, 253);
        into = a->via;
    }
    wgcall::sprite_draw(sprite, frame, v, into, 0);
    // A baby adds what it carries in world_baby_drawn, during its own draw; doing it here too
    // would draw it twice. The same split holds for the attachments and nested copies below.
    if (a->carry && a->kind != ActorKind::baby) {
        bool tracked = port == world.port && world.current == a;
        // Closes the carrier's span and opens one for the carried baby, so that each gets its own
        // number in the map. The track_end in world_frames closes the last span, which holds the
        // attachments.
        if (tracked) track_end(a->number), track_begin();
        wgcall::baby_draw(a->carry->baby, frame, v, into, 0);
        if (tracked) track_end(a->carry->number), track_begin();
    }
    if (a->kind != ActorKind::baby) draw_attachments(a, into);
    if (a->via) {
        const WriterContext via = writer_begin_via();
        wgcall::xcopy_bits(a->via, port, &a->next, &a->next, 1);
        writer_end(via);
    }
    if (a->kind != ActorKind::baby && world.current == a) nested_copies(a, port);
    if (world.current == a) {
        std::vector<Actor::AfterDraw> work;
        // The list is emptied before the work runs, so work that queues more leaves this loop
        // undisturbed and the new entry waits for the next frame.
        work.swap(a->after);
        for (const Actor::AfterDraw &w : work) w.run(w.context, port);
    }
    writer_end(writer);
}

void world_baby_seated(BabySprite *baby, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4) {
    Actor *a = by_sprite(baby);
    if (!a || !a->seat) return;
    // world_frames sets the position of the actor's own sprite only, so the seat gets its position
    // here, just before it is drawn.
    a->seat->x = a->x;
    a->seat->y = a->y;
    const WriterContext writer = writer_begin_seat(a->high_chair);
    wgcall::sprite_draw(a->seat, a1, a2, port, a4);
    writer_end(writer);
}

void world_baby_drawn(BabySprite *baby, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4) {
    Actor *a = by_sprite(baby);
    if (!a) return;
    // What the baby carries and its attachments are drawn after it and lie on top. The nested
    // copies come last, so that they include both.
    if (a->carry) wgcall::baby_draw(a->carry->baby, a1, a2, port, a4);
    draw_attachments(a, port);
    // A baby drawn within its carrier's draw is not `current`, so its own nested mode does nothing
    // there.
    if (world.current == a) nested_copies(a, port);
}

void world_film_drawn(FilmSprite *sprite, Drawport *port) {
    Actor *a = by_sprite(sprite);
    // In a stage draw world_stage_draw adds these parts; here they are added only to the camera's
    // own drawport.
    if (!a || !camera_drawing() || port != camera_port()) return;
    // world.frames goes up at the end of each frame, so between frames one less is the number that
    // the last frame's draws were given. Before the first frame it is 0.
    if (a->carry)
        wgcall::baby_draw(a->carry->baby, uint32_t(world.frames > 0 ? world.frames - 1 : 0),
                          uint32_t(a->number), port, 0);
    draw_attachments(a, port);
}

}  // namespace wg
