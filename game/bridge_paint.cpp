/*
 * Asks a companion module to paint a test image into the stage and checks the outcome afterwards.
 * paint fills a Paint, keeps it in a shared list, and either hands its address to the actor's
 * after-draw hook or runs it at once. run then calls the companion, which leaves its answer in the
 * same request. The expect functions read just the paint that ran last, so they must come after
 * its draw. They work out the wanted bytes with the same formula that built the image.
 */
#include "bridge_paint.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <list>
#include <map>
#include <vector>

#include "companion_bridge.h"
#include "game.h"
#include "toys.h"
#include "writer_map.h"

namespace wgpaint {
namespace {

constexpr int32_t pitch = 768;   // source bytes per row, and rows

// ask holds bare pointers into palette and the cached image, so the palette must not be resized
// once ask is filled.
struct Paint {
    PaintSpec spec;
    std::vector<uint32_t> palette;   // empty: the index map only
    const uint8_t *pixels = nullptr;
    BridgeAsk ask{};
    bool ran = false;
};

// The paints waiting for their draw, and the one that ran last (stable addresses); those
// that ran before it are let go, so that a long run that paints keeps no more than these.
std::list<Paint> paints;
const Paint *last = nullptr;         // the paint that ran last
bool alpha = false;

// The sum wraps at 256: a ramp with index 250 gives column 10 of row 0 the byte 260 - 256 = 4.
uint8_t source_byte(Image image, uint8_t index, int32_t column, int32_t row) {
    return image == Image::solid ? index : uint8_t(index + column + 16 * row);
}

const uint8_t *image_pixels(Image image, uint8_t index) {
    static std::map<uint32_t, std::vector<uint8_t>> images;
    // Image kind and index make the key, so solid with index 5 is 256 + 5 = 261. The map is static
    // and its entries are never erased, so the pointer returned stays good for paints still
    // waiting.
    std::vector<uint8_t> &bytes = images[uint32_t(image) << 8 | index];
    if (bytes.empty()) {
        bytes.resize(size_t(pitch) * pitch);
        for (int32_t r = 0; r < pitch; ++r)
            for (int32_t c = 0; c < pitch; ++c) bytes[size_t(r) * pitch + c] = source_byte(image, index, c, r);
    }
    return bytes.data();
}

// The index map of every paint without a palette: index s becomes 255 - s.
const uint8_t *index_map() {
    static const std::array<uint8_t, 256> map = [] {
        std::array<uint8_t, 256> m{};
        for (uint32_t i = 0; i < 256; ++i) m[i] = uint8_t(255 - i);
        return m;
    }();
    return map.data();
}

// The byte the paint's source gives stage pixel (x, y) of its rectangle.
uint8_t source_at(const Paint &p, int32_t x, int32_t y) {
    const PaintSpec &s = p.spec;
    // Source rows count from the bottom, so a step down the stage is a step back in the image:
    // with source_row 100 and top 20, y = 25 reads row 95.
    const int32_t row = s.source_row - (y - s.top), column = s.source_x + (x - s.left);
    // Outside the image the answer is 0, which the callers take as not painted.
    if (row < 0 || row >= pitch || column < 0 || column >= pitch) return 0;
    return source_byte(s.image, s.index, column, row);
}

// The pixels a paint wrote are the bridge's, not the game's: in the writer map each pixel
// of its rectangle (within the drawport) whose source byte is not 0.
void mark_painted(const Paint &p, const Drawport *port) {
    const uint32_t number = wg::writer_paint_begin(p.spec.palette);
    const PaintSpec &s = p.spec;
    for (int32_t y = s.top; y < s.top + s.height; ++y)
        for (int32_t x = s.left; x < s.left + s.width; ++x)
            if (const uint8_t b = source_at(p, x, y))
                wg::writer_paint_pixel(port, x + port->origin_x, y + port->origin_y, b, number);
}

void run(void *context, Drawport *port) {
    Paint &p = *static_cast<Paint *>(context);
    std::string error;
    auto through = reinterpret_cast<PaintThroughBridgeFn>(
        wgtoys::companion_export("PaintThroughBridge", error));
    p.ran = true;
    last = &p;
    // A paint that has not run must stay, since its address was handed over for a later draw; p
    // stays because last points at it.
    paints.remove_if([&](const Paint &q) { return q.ran && &q != &p; });
    if (!through) return;   // checked when the paint was asked for
    through(uint32_t(uintptr_t(port)), &p.ask);
    if (p.ask.painted > 0 && wg::writer_map_kept() && has_pixels(port)) mark_painted(p, port);
}

}  // namespace

bool paint(wg::Actor *actor, const PaintSpec &spec, std::string &error) {
    if (!wgtoys::companion_export("PaintThroughBridge", error)) return false;
    paints.emplace_back();
    Paint &queued = paints.back();
    queued.spec = spec;
    if (spec.palette != "none") {
        queued.palette.assign(256, 0);
        if (!wg::palette_bitmap(spec.palette, queued.palette.data(), error)) {
            paints.pop_back();
            return false;
        }
        // Colour 0 of 0x00102030 becomes 0xFFEFDFCF here. expect_painted masks the top byte and
        // skips source byte 0, so what it expects does not depend on this setting.
        if (alpha) {
            for (uint32_t &c : queued.palette) c |= 0xFF000000u;
            queued.palette[0] ^= 0x00FFFFFFu;
        }
    }
    queued.pixels = image_pixels(spec.image, spec.index);
    // Right and bottom are exclusive edges: left 10 with width 20 gives 30. A null palette asks
    // for the index map alone.
    queued.ask = BridgeAsk{spec.record_size, spec.left, spec.top, spec.left + spec.width,
                           spec.top + spec.height, spec.source_x, spec.source_row, queued.pixels,
                           index_map(), queued.palette.empty() ? nullptr : queued.palette.data(),
                           spec.palette_set, 0, 0};
    if (actor) {
        const WgRect area{spec.left, spec.top, spec.left + spec.width, spec.top + spec.height};
        // True means queued only; the companion is called when the actor draws.
        if (wg::actor_after_draw(actor, run, &queued, area, error)) return true;
        paints.pop_back();
        return false;
    }
    Drawport *stage = wg::world_stage_port(error);
    if (!stage) {
        paints.pop_back();
        return false;
    }
    run(&queued, stage);
    wg::world_everything_dirty();
    return true;
}

// Affects only paints asked for later, as the queued ones already hold their finished palettes.
void set_alpha(bool on) { alpha = on; }

size_t paints_kept() { return paints.size(); }

bool expect_result(int32_t painted, bool check_set, uint32_t set, std::string &error) {
    if (!last) {
        error = "no paint has run yet";
        return false;
    }
    if (!last->ask.reached) {
        error = "the companion found no palette bridge of the version it knows";
        return false;
    }
    char text[160];
    if (last->ask.painted != painted) {
        std::snprintf(text, sizeof text, "the last paint painted %d pixels, expected %d",
                      int(last->ask.painted), int(painted));
        error = text;
        return false;
    }
    if (check_set && last->ask.palette_set != set) {
        std::snprintf(text, sizeof text, "the last paint's palette set is %u, expected %u",
                      unsigned(last->ask.palette_set), unsigned(set));
        error = text;
        return false;
    }
    return true;
}

bool expect_painted(std::string &error) {
    if (!last || !last->ask.reached || last->ask.painted <= 0) {
        error = "the last paint painted nothing";
        return false;
    }
    const Paint &p = *last;
    const Drawport *stage = wg::world_stage_port();
    const PaintSpec &s = p.spec;
    long wrong = 0, checked = 0;
    char first[200] = "";
    for (int32_t y = s.top; y < s.top + s.height; ++y)
        for (int32_t x = s.left; x < s.left + s.width; ++x) {
            if (!stage || x >= stage->width || y >= stage->height || x >= wg::screen_width() ||
                y >= wg::screen_height())
                continue;
            const uint8_t b = source_at(p, x, y);
            if (b == 0) continue;
            ++checked;
            const uint8_t index = drawport_row(stage, y)[x];
            const uint32_t have = wg::screen_pixels()[size_t(y) * wg::screen_width() + x] & 0xFFFFFF;
            const uint32_t want = p.palette.empty() ? wg::live_colour(index_map()[b])
                                                    : p.palette[b] & 0xFFFFFF;
            // With a palette of its own, a paint is judged by the screen colour alone. Without one
            // the stage index must match too, because two indices can share a live colour: source
            // byte 10 needs index 245.
            const bool index_right = !p.palette.empty() || index == index_map()[b];
            if (have == want && index_right) continue;
            if (wrong++ == 0)
                std::snprintf(first, sizeof first,
                              "(%d,%d), source %u, stage index %u: %06X on the screen, %06X expected",
                              int(x), int(y), unsigned(b), unsigned(index), unsigned(have),
                              unsigned(want));
        }
    // A pass that compared no pixel at all fails as well.
    if (wrong == 0 && checked > 0) return true;
    char text[320];
    std::snprintf(text, sizeof text, "expectpainted: %ld of %ld painted pixels are wrong, the first %s",
                  wrong, checked, first);
    error = text;
    return false;
}

}  // namespace wgpaint
