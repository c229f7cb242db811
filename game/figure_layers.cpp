/*
 * Gives each layer of a figure a cleared 8-bit scratch drawport and then composites the finished
 * layer onto the target in the mode kept for that figure. figure_outline stores the mode and sizes
 * the scratch pair; after that the order is layer_port, drawing, lay_layer, first for layer 0 and
 * then for layer 1. The layers can't be interleaved: in masked mode, laying one layer overwrites
 * the other's scratch with the outline ring.
 */
#include "figure_layers.h"

#include <algorithm>
#include <map>

#include "game.h"
#include "game_calls.h"
#include "garment_map.h"
#include "writer_map.h"

namespace wg {
namespace {

constexpr uint8_t key = 253;
constexpr int wide_scratch = 520;

struct Layers {
    Outline mode = Outline::plain;
    Drawport *foreign = nullptr;   // the over layer's drawport in foreign mode
};

// Keyed by address, and operator[] adds a plain entry for an unknown figure. Call
// figure_layers_forget before an address is reused, or the new figure inherits the old mode.
std::map<const Figure *, Layers> kept;

// The drawport at the baby's box (its drawport coordinates those of the drawport the baby
// is drawn into), cleared to `clear` over the box.
Drawport *ready(Drawport *port, const WgRect &box, uint8_t clear) {
    if (!has_pixels(port)) return nullptr;
    // With box.left 100, origin_x is -100, so x 100 lands in column 0. The origin must be set
    // before the fill, which takes the box in the target's coordinates.
    port->origin_x = -box.left;
    port->origin_y = -box.top;
    wgcall::fill_rect(port, &box, clear);
    return port;
}

// Draws into `into` (at the same box as `from`) the outline ring: every pixel of the box
// where `from` holds the key index but a pixel beside it (left, right, above, below) does not.
void draw_ring(const Drawport *from, Drawport *into, const WgRect &box) {
    garment_map_primitive_begin(into, box);
    const int w = std::min({box.right - box.left, from->width, into->width});
    const int h = std::min({box.bottom - box.top, from->height, into->height});
    // The range tests come first, so neighbours outside the box count as key and are not read.
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && drawport_row(from, y)[x] != key;
    };
    // Reading `from` and writing `into` keeps the ring one pixel thick: a lone pixel at (5, 5)
    // gets four ring pixels and no diagonals.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!opaque(x, y) && (opaque(x - 1, y) || opaque(x + 1, y) || opaque(x, y - 1) ||
                                  opaque(x, y + 1))) {
                writer_fill(into, y, x, x + 1, outline_index);
                drawport_row(into, y)[x] = outline_index;
            }
    garment_map_primitive_end(into, 0);
}

// Both scratch drawports of the figure, `width` pixels wide.
void scratch_width(Figure *f, int width) {
    for (Drawport *&scratch : f->scratch) {
        if (scratch && scratch->width == width) continue;
        drawport_destroy(scratch);
        scratch = drawport_create(width, baby_box_height, key);
    }
}

}  // namespace

void figure_outline(Figure *figure, Outline mode) {
    kept[figure].mode = mode;
    scratch_width(figure, mode == Outline::wide ? wide_scratch : baby_box_width);
}

Drawport *layer_port(Figure *f, int layer, const WgRect &box) {
    Layers &l = kept[f];
    if (layer == 0) return ready(f->scratch[0], box, key);
    if (l.mode == Outline::foreign) {
        if (!l.foreign) l.foreign = drawport_create(baby_box_width, baby_box_height, key);
        return ready(l.foreign, box, key);
    }
    // The clear index must equal the key lay_layer passes for this mode, or the empty area would
    // be laid on as solid pixels.
    return ready(f->scratch[1], box, l.mode == Outline::key0 ? 0 : key);
}

void lay_layer(Figure *f, int layer, Drawport *port, const WgRect &box) {
    const Layers &l = kept[f];
    Drawport *figure = f->scratch[0], *over = f->scratch[1];
    if (layer == 0) {
        // Layer 1 is not drawn yet, so its scratch can serve as the mask. If it can't be made
        // ready, the layer goes on without an outline.
        if (l.mode == Outline::masked && ready(over, box, key)) {
            draw_ring(figure, over, box);
            wgcall::site_masked_composite(1, figure, port, over, &box, &box, &box, key);
        } else if (l.mode == Outline::wide) {
            // Reaches past the box, where ready clears nothing; those columns rely on the key fill
            // from drawport_create.
            const WgRect wide{box.left, box.top, box.left + wide_composite, box.bottom};
            wgcall::site_composite(0, figure, port, &wide, &wide, key);
        } else {
            wgcall::site_composite(0, figure, port, &box, &box, key);
        }
        return;
    }
    switch (l.mode) {
    case Outline::masked:
        // The figure layer is already on the target, so its scratch is free to become the mask.
        if (ready(figure, box, key)) {
            draw_ring(over, figure, box);
            wgcall::site_masked_composite(3, over, port, figure, &box, &box, &box, key);
        }
        break;
    case Outline::key0:
        wgcall::site_composite(2, over, port, &box, &box, 0);
        break;
    case Outline::foreign:
        wgcall::site_composite(2, l.foreign, port, &box, &box, key);
        break;
    case Outline::offset: {
        const WgRect moved{box.left + 1, box.top, box.right + 1, box.bottom};
        wgcall::site_composite(2, over, port, &box, &moved, key);
        break;
    }
    case Outline::plain:
    case Outline::wide:
        wgcall::site_composite(2, over, port, &box, &box, key);
        break;
    }
}

// Frees only the foreign drawport; the scratch pair stays with the figure.
void figure_layers_forget(Figure *figure) {
    auto found = kept.find(figure);
    if (found == kept.end()) return;
    drawport_destroy(found->second.foreign);
    kept.erase(found);
}

}  // namespace wg
