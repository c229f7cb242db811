/*
 * Keeps, for each tracked drawport, a plane saying which actor, part and baby draw every pixel is
 * credited to. Each writer_begin_ call replaces the one current context and returns the former,
 * which goes back through writer_end. Fills, and pixels copied from outside the drawports, are
 * credited to that context; copies between drawports carry the source's writers along. The fill
 * and copy recorders must run before the pixels change, since they read the old index under each
 * write. writer_tray_witnesses instead reads the finished pixels of a baby draw.
 */
#include "writer_map.h"

#include <algorithm>
#include <map>

#include "garments.h"
#include "stock_palette.h"

namespace wg {
namespace {

struct Plane {
    int width = 0, height = 0;
    std::vector<Writer> entries;   // top-down, width per row
};

bool kept = false;
// Inserting into a std::map leaves pointers to other planes valid, which writer_copy relies on
// when it holds two.
std::map<const Drawport *, Plane> planes;
WriterContext current{writer_scenery, part_own, 0, 0};
// Incremented before use, so the first baby draw is 1 and 0 can mean no baby draw.
uint32_t baby_draws = 0;
std::vector<std::string> paint_palettes;
WriterPhoto pending, last;

Plane *plane_of(const Drawport *p) {
    if (!kept || !has_pixels(p)) return nullptr;
    Plane &plane = planes[p];
    if (plane.width != p->width || plane.height != p->height) {
        plane.width = p->width;
        plane.height = p->height;
        plane.entries.assign(size_t(p->width) * size_t(p->height), Writer{});
    }
    return &plane;
}

// The drawport whose pixel memory holds `address`, with the bitmap column and row (0 the
// top) there; false outside every drawport or in a row's padding.
bool locate(const uint8_t *address, const Drawport *&port, int &column, int &row) {
    // The caller's port is tried first as a hint. Rows lie bottom-up in memory: with height 480
    // and row_bytes 640, offset 1285 is column 5 of row 477.
    if (port && address >= port->bits && address < port->bits + port->alloc_size) {
        const size_t at = size_t(address - port->bits);
        column = int(at % size_t(port->row_bytes));
        row = port->height - 1 - int(at / size_t(port->row_bytes));
        return column < port->width && row >= 0;
    }
    for (auto &entry : planes) {
        const Drawport *p = entry.first;
        if (p->bits && address >= p->bits && address < p->bits + p->alloc_size) {
            port = p;
            return locate(address, port, column, row);
        }
    }
    port = nullptr;
    return false;
}

// A paint entry keeps its source index in the part slot, where it could equal part_seat by chance,
// hence the actor test.
bool is_seat(const Writer &e) { return e.actor != writer_paint && e.part == part_seat; }

Writer of_context() { return {current.actor, current.part, 0, current.flags, current.draw, 0}; }

// Entry `e`, whose pixel holds `old`, takes writer `w`. Within a baby draw, a pixel that the
// draw's seat wrote (or that already covers one) and that something else now covers keeps
// the index the seat wrote there.
void put(Writer &e, uint8_t old, Writer w) {
    w.flags |= current.flags & writer_via;
    if (is_seat(w)) {
        w.flags &= uint8_t(~writer_over_seat);
    } else if (current.draw && w.actor != writer_paint && e.actor != writer_paint &&
               e.draw == current.draw && (is_seat(e) || (e.flags & writer_over_seat))) {
        // The seat's index survives several layers: if the seat wrote 40 and later parts write 90
        // and then 12, the first of them takes 40 from the old pixel, the second from e.under.
        w.under = is_seat(e) ? old : e.under;
        // The high-chair mark moves up with each layer, and a copied writer may carry an older
        // draw number; over_tray_now needs both to be right.
        w.flags |= writer_over_seat | (e.flags & writer_high_chair);
        w.draw = current.draw;
    }
    e = w;
}

// A primitive of the baby draw in progress writes `index` over a pixel of the same draw that
// holds it already, and the two are different parts of the figure (not the seat).
bool same_index_within_draw(const Writer &e, const Writer &w, uint8_t old, uint8_t index) {
    return old == index && current.draw != 0 && e.draw == current.draw && e.actor == w.actor &&
           e.actor != writer_paint && e.part != w.part && !is_seat(e) && !is_seat(w);
}

WriterContext enter(const WriterContext &next) {
    const WriterContext was = current;
    current = next;
    return was;
}

}  // namespace

void writer_map_keep(bool on) {
    kept = on;
    planes.clear();
    paint_palettes.clear();
    pending = WriterPhoto{};
    last = WriterPhoto{};
    current = {writer_scenery, part_own, 0, 0};
}

bool writer_map_kept() { return kept; }

void writer_port_created(const Drawport *port) {
    if (!kept || !port) return;
    planes.erase(port);   // a drawport made where an earlier one was
    plane_of(port);
}

void writer_port_destroyed(const Drawport *port) {
    // locate reads through the keys of planes, so an entry must not outlive its drawport.
    if (kept) planes.erase(port);
}

WriterContext writer_begin_actor(int number) { return enter({uint8_t(number), part_own, 0, 0}); }

// Number 0 keeps the actor already current, so the baby's pixels are credited to the actor around
// it. The fresh draw number separates them from earlier drawings of the same baby.
WriterContext writer_begin_baby(int number) {
    return enter({number ? uint8_t(number) : current.actor, part_own, 0, ++baby_draws});
}

WriterContext writer_begin_part(uint8_t part) {
    return enter({current.actor, part, 0, current.draw});
}

WriterContext writer_begin_seat(bool high_chair) {
    return enter({current.actor, part_seat, uint8_t(high_chair ? writer_high_chair : 0), current.draw});
}

WriterContext writer_begin_via() {
    return enter({current.actor, current.part, uint8_t(current.flags | writer_via), current.draw});
}

WriterContext writer_begin_scenery() { return enter({writer_scenery, part_own, 0, 0}); }

void writer_end(const WriterContext &previous) { current = previous; }

static_assert(garment_shared > part_last_dress, "two garments at once is no dress line");

uint8_t writer_dress_part(uint8_t dress) {
    if (dress == 0) return part_own;
    return dress <= part_last_dress ? dress : part_shared;   // garment_shared included
}

// Marks columns x0 up to but not including x1, clipped to the plane: -3 to 5 gives 0 to 4. A pixel
// that another part of the same draw already gave this index stays with that part.
void writer_fill(const Drawport *port, int row, int x0, int x1, uint8_t index) {
    Plane *plane = plane_of(port);
    if (!plane || row < 0 || row >= plane->height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, plane->width);
    const uint8_t *pixels = drawport_row(port, row);
    Writer *entries = &plane->entries[size_t(row) * size_t(plane->width)];
    const Writer w = of_context();
    for (int x = x0; x < x1; ++x) {
        const Writer &e = entries[x];
        if (same_index_within_draw(e, w, pixels[x], index)) continue;
        put(entries[x], pixels[x], w);
    }
}

// The rectangles must already lie inside both drawports, as nothing is clipped here. A negative
// key means no transparent index.
void writer_copy(const Drawport *src, const Drawport *dst, int sx, int sy, int dx, int dy, int w,
                 int h, int key) {
    Plane *to = plane_of(dst);
    Plane *from = plane_of(src);
    if (!to || !from || w <= 0 || h <= 0) return;
    // A copy within one drawport reads the writers as they were before it.
    std::vector<Writer> block;
    if (from == to) {
        block.resize(size_t(w) * size_t(h));
        for (int i = 0; i < h; ++i)
            std::copy_n(&from->entries[size_t(sy + i) * size_t(from->width) + size_t(sx)], w,
                        &block[size_t(i) * size_t(w)]);
    }
    for (int i = 0; i < h; ++i) {
        const uint8_t *source = drawport_row(src, sy + i) + sx;
        const uint8_t *target = drawport_row(dst, dy + i) + dx;
        const Writer *writers = from == to ? &block[size_t(i) * size_t(w)]
                                           : &from->entries[size_t(sy + i) * size_t(from->width) + size_t(sx)];
        Writer *entries = &to->entries[size_t(dy + i) * size_t(to->width) + size_t(dx)];
        for (int j = 0; j < w; ++j)
            if (key < 0 || source[j] != key) put(entries[j], target[j], writers[j]);
    }
}

// Follows a raw copy loop by address; direction -1 reads the source backwards, for a mirrored
// copy. With w 10, src then moves by -10 + src_skip from row to row and dst by 10 + dst_skip.
// Nothing is recorded unless the first destination pixel lies in a drawport that has a plane.
void writer_copy_loop(const uint8_t *src, const uint8_t *dst, int key, int32_t w, int32_t h,
                      int32_t src_skip, int32_t dst_skip, int32_t direction) {
    if (!kept || w <= 0 || h <= 0) return;
    const Drawport *to = nullptr, *from = nullptr;
    int column = 0, row = 0, sc = 0, sr = 0;
    if (!locate(dst, to, column, row)) return;
    // A source outside every drawport (a filmstrip, a picture) is the current writer's.
    const bool carried = locate(src, from, sc, sr);
    const Writer here = of_context();
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t j = 0; j < w; ++j) {
            const uint8_t *s = src + direction * j;
            if (key >= 0 && *s == uint8_t(key)) continue;
            // Copied afresh for each pixel, since locate nulls its port on a miss and the next
            // pixel needs the hint again.
            const Drawport *target = to;
            if (!locate(dst + j, target, column, row)) continue;
            Plane *plane = plane_of(target);
            Writer written = here;
            const Drawport *source = from;
            if (carried && locate(s, source, sc, sr))
                if (const Plane *writers = plane_of(source))
                    written = writers->entries[size_t(sr) * size_t(writers->width) + size_t(sc)];
            put(plane->entries[size_t(row) * size_t(plane->width) + size_t(column)], dst[j], written);
        }
        src += direction * w + src_skip;
        dst += w + dst_skip;
    }
}

uint32_t writer_paint_begin(const std::string &palette) {
    paint_palettes.push_back(palette);
    return uint32_t(paint_palettes.size() - 1);
}

// Stores directly rather than through put, so no seat index is kept. The paint number takes the
// draw slot, which is why draw numbers are compared only after ruling out writer_paint.
void writer_paint_pixel(const Drawport *port, int column, int row, uint8_t source, uint32_t paint) {
    Plane *plane = plane_of(port);
    if (!plane || column < 0 || row < 0 || column >= plane->width || row >= plane->height) return;
    plane->entries[size_t(row) * size_t(plane->width) + size_t(column)] =
        Writer{writer_paint, source, 0, 0, paint, 0};
}

namespace {

constexpr uint8_t key_index = 253;
constexpr uint32_t dark_level = 0x48;   // a dark colour: no channel above this

// Over the high chair's tray in the baby draw in progress.
bool over_tray_now(const Writer &e) {
    return e.actor != writer_paint && e.draw == current.draw &&
           (e.flags & writer_over_seat) && (e.flags & writer_high_chair);
}

// The dress line of a garment pixel over the tray that shows another index than the tray's.
uint8_t garment_over_tray(const Plane &plane, const Drawport *port, int x, int y) {
    if (x < 0 || y < 0 || x >= plane.width || y >= plane.height) return 0;
    const Writer &e = plane.entries[size_t(y) * size_t(plane.width) + size_t(x)];
    const uint8_t v = drawport_row(port, y)[x];
    return over_tray_now(e) && e.part >= 1 && e.part <= part_last_dress && v != key_index &&
                   v != e.under
               ? e.part
               : 0;
}

bool dark(uint8_t index) {
    const uint32_t c = wgpal::stock_colour(index);
    return (c >> 16 & 0xFF) <= dark_level && (c >> 8 & 0xFF) <= dark_level && (c & 0xFF) <= dark_level;
}

}  // namespace

// Sets witness on a dark part_own pixel over the tray to the garment found on two opposite sides
// of it. It must run before the baby's context ends, because over_tray_now compares with the
// current draw. Parts stay untouched, so marks already set do not influence later pixels.
void writer_tray_witnesses(const Drawport *port, const WgRect &box) {
    Plane *plane = plane_of(port);
    if (!plane || current.draw == 0) return;
    const int x0 = std::max(box.left + port->origin_x, 0), x1 = std::min(box.right + port->origin_x, plane->width);
    const int y0 = std::max(box.top + port->origin_y, 0), y1 = std::min(box.bottom + port->origin_y, plane->height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Writer &e = plane->entries[size_t(y) * size_t(plane->width) + size_t(x)];
            const uint8_t v = drawport_row(port, y)[x];
            if (!over_tray_now(e) || e.part != part_own || v == key_index || e.under == key_index ||
                v == e.under || !dark(v))
                continue;
            const uint8_t left = garment_over_tray(*plane, port, x - 1, y);
            const uint8_t up = garment_over_tray(*plane, port, x, y - 1);
            // Left and right come first: 3 and 3 give witness 3, while 3 and 4 lead on to the pair
            // above and below.
            if (left != 0 && left == garment_over_tray(*plane, port, x + 1, y)) e.witness = left;
            else if (up != 0 && up == garment_over_tray(*plane, port, x, y + 1)) e.witness = up;
        }
}

const std::string &writer_paint_palette(uint32_t paint) {
    static const std::string none = "none";
    return paint < paint_palettes.size() ? paint_palettes[paint] : none;
}

const Writer *writer_plane(const Drawport *port) {
    const Plane *plane = plane_of(port);
    return plane ? plane->entries.data() : nullptr;
}

WriterPhoto &writer_photo_pending() { return pending; }

// An invalid pending photo leaves the last one as it was; pending is emptied either way.
void writer_photo_keep() {
    if (pending.valid) last = pending;
    pending = WriterPhoto{};
}

const WriterPhoto &writer_photo() { return last; }

}  // namespace wg
