/*
 * Finds out which garment drew each stage pixel by comparing a drawport's pixels before and after
 * each watched primitive. Changes are credited per drawport, keyed copies carry the credits along
 * with the pixels, and garment_map_draw_end turns the stage's credits into the lasting map. One
 * draw therefore runs in a fixed order: draw begin, primitive begin and end in pairs with copies
 * after them, draw end.
 */
#include "garment_map.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace wg {
namespace {

// What drew each pixel of one drawport during the current stage draw: the dress number
// and the index it drew (top-down, the drawport's bitmap size).
struct Credit {
    int width = 0, height = 0;
    std::vector<uint8_t> dress, value;
};

struct Watch {
    const Drawport *port = nullptr;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // bitmap columns and rows watched, exclusive ends
    std::vector<uint8_t> pixels;
};

bool kept = false;
int map_width = 0, map_height = 0;
std::vector<uint8_t> dress_map;
std::map<const Drawport *, Credit> credits;
Watch watch;

Credit &credit_of(const Drawport *p) {
    // A new entry has size 0 x 0, so the test below also allocates its buffers. A changed size
    // drops the old credits, which are indexed by the width.
    Credit &c = credits[p];
    if (c.width != p->width || c.height != p->height) {
        c.width = p->width;
        c.height = p->height;
        c.dress.assign(size_t(c.width) * c.height, 0);
        c.value.assign(size_t(c.width) * c.height, 0);
    }
    return c;
}

}  // namespace

void garment_map_reset(int width, int height) {
    kept = width > 0 && height > 0;
    map_width = kept ? width : 0;
    map_height = kept ? height : 0;
    dress_map.assign(size_t(map_width) * map_height, 0);
    credits.clear();
    watch.port = nullptr;
}

void garment_map_draw_begin() {
    if (!kept) return;
    // A zero dress number is enough to void a credit, so the stale values may stay.
    for (auto &entry : credits) std::fill(entry.second.dress.begin(), entry.second.dress.end(), 0);
}

void garment_map_primitive_begin(const Drawport *port, const WgRect &area) {
    // Cleared first, so that an early return leaves the matching end call with nothing to do.
    // There is a single watch, so primitives cannot nest.
    watch.port = nullptr;
    if (!kept || !has_pixels(port)) return;
    watch.x0 = std::max(area.left + port->origin_x, 0);
    watch.y0 = std::max(area.top + port->origin_y, 0);
    watch.x1 = std::min(area.right + port->origin_x, port->width);
    watch.y1 = std::min(area.bottom + port->origin_y, port->height);
    if (watch.x0 >= watch.x1 || watch.y0 >= watch.y1) return;
    const size_t w = size_t(watch.x1 - watch.x0);
    watch.pixels.resize(w * size_t(watch.y1 - watch.y0));
    for (int y = watch.y0; y < watch.y1; ++y)
        std::memcpy(&watch.pixels[size_t(y - watch.y0) * w], drawport_row(port, y) + watch.x0, w);
    watch.port = port;
}

void garment_map_primitive_end(const Drawport *port, uint8_t dress) {
    if (!kept || watch.port != port) return;
    watch.port = nullptr;
    Credit &c = credit_of(port);
    const int w = watch.x1 - watch.x0;
    for (int y = watch.y0; y < watch.y1; ++y) {
        const uint8_t *live = drawport_row(port, y);
        const uint8_t *was = &watch.pixels[size_t(y - watch.y0) * size_t(w)];
        for (int x = watch.x0; x < watch.x1; ++x) {
            // A pixel redrawn with the index it already held keeps its earlier credit.
            if (live[x] == was[x - watch.x0]) continue;
            const size_t p = size_t(y) * c.width + x;
            // Index 253 is what xcopy_bits treats as transparent, so drawing it credits no
            // garment.
            c.dress[p] = live[x] == 253 ? 0 : dress;
            c.value[p] = live[x];
        }
    }
}

void garment_map_copy(const Drawport *src, const Drawport *dst, int sx, int sy, int dx, int dy,
                      int w, int h, uint8_t key) {
    if (!kept || !has_pixels(src) || !has_pixels(dst) || src == dst) return;
    // std::map keeps its elements in place, so this reference survives an insertion by the next
    // call. The block must already be clipped to both bitmaps, as copy_rect does.
    const Credit &from = credit_of(src);
    Credit &to = credit_of(dst);
    for (int i = 0; i < h; ++i) {
        const uint8_t *pixels = drawport_row(src, sy + i);
        for (int j = 0; j < w; ++j) {
            if (pixels[sx + j] == key) continue;
            const size_t s = size_t(sy + i) * from.width + sx + j;
            const size_t d = size_t(dy + i) * to.width + dx + j;
            to.dress[d] = from.dress[s];
            to.value[d] = from.value[s];
        }
    }
}

void garment_map_draw_end(const Drawport *stage, const uint8_t *before) {
    if (!kept || !has_pixels(stage) || stage->width != map_width || stage->height != map_height)
        return;
    const Credit &c = credit_of(stage);
    for (int y = 0; y < map_height; ++y) {
        const uint8_t *live = drawport_row(stage, y);
        for (int x = 0; x < map_width; ++x) {
            const size_t p = size_t(y) * map_width + x;
            if (live[x] == before[p]) continue;
            // The credit counts only while its index still shows. If dress 3 drew index 40 and
            // something unwatched then drew 90, the value 40 differs from 90 and the pixel takes
            // 0.
            dress_map[p] = c.dress[p] != 0 && c.value[p] == live[x] ? c.dress[p] : 0;
        }
    }
}

void garment_map_clear(int left, int top, int right, int bottom) {
    if (!kept) return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, map_width);
    bottom = std::min(bottom, map_height);
    for (int y = top; y < bottom; ++y)
        if (left < right) std::memset(&dress_map[size_t(y) * map_width + left], 0, size_t(right - left));
}

// The pointer holds until the next garment_map_reset, which may reallocate the map.
const uint8_t *garment_map() { return kept ? dress_map.data() : nullptr; }

}  // namespace wg
