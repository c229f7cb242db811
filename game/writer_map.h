// The writer map: for every pixel of every drawport the game makes, who wrote it last,
// whether or not the index changed. Each drawport has a writer plane beside its pixels (top-
// down, the drawport's bitmap size); every pixel write of the game's routines records the
// current writer, which the world sets around each drawing, and a copy from one drawport to
// another carries the writers of the pixels it copies. Kept only while the scene asks for it
// (writer_map_keep); otherwise every call below returns at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game_types.h"

namespace wg {

// Writers of a pixel.
constexpr uint8_t writer_scenery = 0;    // actor: the scenery (stage, fill, restores from it)
constexpr uint8_t writer_paint = 255;    // actor: a paint through the palette bridge
constexpr uint8_t part_own = 0;          // part: the actor's own drawing
constexpr uint8_t part_last_dress = 125; // part: 1..125, the dress line whose garment drew it
constexpr uint8_t part_shared = 126;     // part: two garments at once
constexpr uint8_t part_seat = 127;       // part: the sprite the baby sits in

// Flags of an entry.
constexpr uint8_t writer_over_seat = 1;  // covered, in the same baby draw, a pixel its seat wrote
constexpr uint8_t writer_via = 2;        // laid onto the stage by the keyed copy of a via drawport
constexpr uint8_t writer_high_chair = 4; // the seat (or the seat under it) is the game's high chair

struct Writer {
    uint8_t actor;     // 1, 2, ... in creation order; writer_scenery or writer_paint
    uint8_t part;      // part_own, a dress line, part_shared or part_seat; a paint's source byte
    uint8_t under;     // with writer_over_seat: the index the seat wrote there
    uint8_t flags;
    uint32_t draw;     // the baby draw that wrote it (0 outside one); a paint's number
    uint8_t witness;   // the dress line of the two garment pixels over the high chair's tray
                       // that a dark outline pixel lay between when its baby draw ended, or 0
};

// Keeps the writer map from now on (or stops and forgets it).
void writer_map_keep(bool on);
bool writer_map_kept();

// The drawports: a new one's pixels are the scenery's; a destroyed one's plane goes.
void writer_port_created(const Drawport *port);
void writer_port_destroyed(const Drawport *port);

// The current writer. Each begin returns the writer before it, for writer_end.
struct WriterContext {
    uint8_t actor, part, flags;
    uint32_t draw;
};
WriterContext writer_begin_actor(int number);   // a stage draw, or an actor drawn in a photo
WriterContext writer_begin_baby(int number);    // BabySprite::Draw: a new baby draw
WriterContext writer_begin_part(uint8_t part);  // a primitive of a baby's drawing
WriterContext writer_begin_seat(bool high_chair);   // the sprite the baby sits in
WriterContext writer_begin_via();               // the keyed copy of a via drawport
WriterContext writer_begin_scenery();           // stage, fill
void writer_end(const WriterContext &previous);

// The baby draw in progress ends; `box` is its figure's box in drawport coordinates of
// `port`: each dark pixel of the figure's own drawing over the high chair's tray that lies
// between two pixels of one garment covering the tray there (left and right, or above and
// below) records that garment's dress line (Writer::witness), as the stage shows them now.
void writer_tray_witnesses(const Drawport *port, const WgRect &box);

// The part a garment primitive of dress number `dress` writes (garments.h: 0 the body,
// garment_shared two garments).
uint8_t writer_dress_part(uint8_t dress);

// Before the game writes index `index` into columns [x0, x1) of bitmap row `row` (0 the top):
// they get the current writer. Within one baby draw, a primitive that writes a pixel again
// with the index it holds leaves the pixel to the part (body or garment) that wrote it: the
// module tells a garment's pixels from the body's by what each primitive changes.
void writer_fill(const Drawport *port, int row, int x0, int x1, uint8_t index);
// Before a copy of a w x h block from bitmap position (sx, sy) of `src` to (dx, dy) of `dst`
// (top-down rows): every pixel it writes (those whose source is not `key`; -1 none) takes
// its source's writer.
void writer_copy(const Drawport *src, const Drawport *dst, int sx, int sy, int dx, int dy, int w,
                 int h, int key);
// Before one of the copy loops (routines.cpp key_copy, plain_copy) with the same arguments
// (key -1 for the plain loop): where the destination lies in a drawport, each pixel it
// writes takes its source's writer when the source lies in a drawport too, else the current
// writer.
void writer_copy_loop(const uint8_t *src, const uint8_t *dst, int key, int32_t w, int32_t h,
                      int32_t src_skip, int32_t dst_skip, int32_t direction);

// A paint through the palette bridge painted into `port`: its number, for the palette the
// paint handed over (a palette bitmap name, or "none"); then each pixel it painted.
uint32_t writer_paint_begin(const std::string &palette);
void writer_paint_pixel(const Drawport *port, int column, int row, uint8_t source, uint32_t paint);
const std::string &writer_paint_palette(uint32_t paint);

// The plane of a drawport (top-down, width per row), or null when none is kept.
const Writer *writer_plane(const Drawport *port);

// What the camera kept of a photo when it made the DIB: the writers and the indices of its
// pixels (the camera drawport's, top-down), the colours the DIB gives each index, and what
// decides whether the module may compose it.
struct WriterPhoto {
    int width = 0, height = 0;
    std::vector<Writer> writers;
    std::vector<uint8_t> indices;
    uint32_t colours[256] = {};      // the DIB's own colour of each index
    bool night = false;              // taken while the companion's night was on
    bool nested = false;             // made during a stage draw
    bool background = false;         // the scenery only
    bool game_format = false;        // not the game's own 8-bit DIB of 256 colours, or changed
    bool valid = false;
};
// The photo being made (camera.cpp fills it in Drawport::MakeDib and keeps it when the camera
// call returns it) and the last one kept.
WriterPhoto &writer_photo_pending();
void writer_photo_keep();
const WriterPhoto &writer_photo();

}  // namespace wg
