#include "textures.h"

#include <windows.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "game.h"
#include "game_calls.h"
#include "writer_map.h"

namespace wgtexture {
namespace {

constexpr uint32_t file_header = 14;   // a BMP file is its file header and a packed DIB
constexpr uint8_t key = 253;

// Layout of a packed DIB: colours counts the table's entries, table and pixels are byte offsets
// from the DIB's start, and source_row and row are the bytes in a row before and after conversion.
struct Geometry {
    int32_t width, height;   // height negative for a top-down picture
    uint32_t bits, colours, table, pixels, source_row, row;
};

uint32_t le16(const uint8_t *p) { return p[0] | p[1] << 8; }

// Where the picture's table and pixels are, for the pictures the game converts.
bool geometry(const uint8_t *dib, uint32_t size, Geometry &g) {
    // The header fields are read before the header's own size is judged, so 40 bytes must be
    // there. This also turns away an empty buffer.
    if (size < 40) return false;
    const uint32_t header = wg::le32(dib);
    g.width = int32_t(wg::le32(dib + 4));
    g.height = int32_t(wg::le32(dib + 8));
    g.bits = le16(dib + 14);
    const uint32_t used = wg::le32(dib + 32);
    const int32_t rows = g.height < 0 ? -g.height : g.height;
    // With at most 8192 pixels in a row, the widest source row is 8192 * 24 bits, so the row
    // arithmetic below stays within 32 bits.
    if (header < 40 || header > size || wg::le32(dib + 16) != BI_RGB || g.width < 1 ||
        g.width > 8192 || rows < 1 || rows > 8192)
        return false;
    if (g.bits == 8 || g.bits == 4) {
        // A count of 0 means a full table: 16 entries for 4 bits, 256 for 8. A larger count is
        // refused, which also keeps convert_picture within its map of 256.
        g.colours = used ? used : 1u << g.bits;
        if (g.colours > (1u << g.bits)) return false;
    } else if (g.bits == 24) {
        g.colours = 0;
    } else {
        return false;
    }
    g.table = header;
    g.pixels = header + 4 * g.colours;
    // Source rows are padded to whole 32-bit words: 5 pixels take 4 bytes at 4 bits, 8 at 8 bits
    // and 16 at 24 bits. The converted row of 5 pixels takes 8.
    g.source_row = (uint32_t(g.width) * g.bits + 31) / 32 * 4;
    g.row = (uint32_t(g.width) + 3) & ~3u;
    return uint64_t(g.pixels) + uint64_t(g.source_row) * uint32_t(rows) <= size;
}

// Compares squared distances over red, green and blue. The strict comparison keeps the lowest
// index on a tie, and the loop stops at the first exact match because the best distance is then 0.
uint8_t nearest(uint32_t red, uint32_t green, uint32_t blue) {
    uint32_t best = 0, best_distance = UINT32_MAX;
    for (uint32_t i = 0; i < 256 && best_distance; ++i) {
        const uint32_t c = wg::live_colour(i);
        const int dr = int(c >> 16 & 0xFF) - int(red), dg = int(c >> 8 & 0xFF) - int(green),
                  db = int(c & 0xFF) - int(blue);
        const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
        if (d < best_distance) best_distance = d, best = i;
    }
    return uint8_t(best);
}

// loaded and converted have the same size, row * rows bytes, and both keep the picture's own row
// order.
struct Texture {
    std::string file;
    Geometry g{};
    std::vector<uint8_t> dib;         // the picture, as the memory object holds it
    std::vector<uint8_t> loaded;      // what the picture load left: what is drawn
    std::vector<uint8_t> converted;   // the game's own conversion of the same picture
    int dx = 0, dy = 0;
};

// A deque, because push_back leaves references to its elements valid: held and the actors'
// attachments point into it.
std::deque<Texture> textures;
std::vector<std::pair<const wg::Actor *, const Texture *>> held;

int32_t rows_of(const Geometry &g) { return g.height < 0 ? -g.height : g.height; }

// Picture row of the texture's pixel row y (0 the top).
int32_t picture_row(const Geometry &g, int32_t y) { return g.height < 0 ? y : g.height - 1 - y; }

// Null for a pixel outside the drawport, for one without bits and for the screen, so draw clips
// pixel by pixel.
uint8_t *stage_pixel(Drawport *port, int x, int y) {
    const int c = x + port->origin_x, r = y + port->origin_y;
    if (!port->bits || port->screen || c < 0 || r < 0 || c >= port->width || r >= port->height)
        return nullptr;
    return drawport_row(port, r) + c;
}

void draw(const void *self, Drawport *port, int x, int y) {
    const Texture &t = *static_cast<const Texture *>(self);
    for (int32_t i = 0; i < rows_of(t.g); ++i) {
        const uint8_t *row = t.loaded.data() + size_t(picture_row(t.g, i)) * t.g.row;
        for (int32_t j = 0; j < t.g.width; ++j) {
            if (row[j] == key) continue;
            if (uint8_t *p = stage_pixel(port, x + j, y + i)) {
                const int c = x + j + port->origin_x;
                wg::writer_fill(port, y + i + port->origin_y, c, c + 1, row[j]);
                *p = row[j];
            }
        }
    }
}

// Searches to the end without stopping, so the picture held last wins when an actor was given
// several.
const Texture *texture_of(const wg::Actor *owner) {
    const Texture *found = nullptr;
    for (const auto &h : held)
        if (h.first == owner) found = h.second;
    return found;
}

}  // namespace

bool convert_picture(uint8_t *destination, const uint8_t *dib, uint32_t size) {
    Geometry g;
    if (!destination || !dib || !geometry(dib, size, g)) return false;
    // Zeroed, so a pixel whose index lies past a short table becomes index 0.
    uint8_t map[256] = {};
    for (uint32_t c = 0; c < g.colours; ++c) {
        // Table entries are stored blue, green, red, as 24-bit pixels are below.
        const uint8_t *e = dib + g.table + 4 * c;
        map[c] = nearest(e[2], e[1], e[0]);
    }
    for (int32_t r = 0; r < rows_of(g); ++r) {
        const uint8_t *from = dib + g.pixels + size_t(r) * g.source_row;
        uint8_t *to = destination + size_t(r) * g.row;
        for (int32_t j = 0; j < g.width; ++j) {
            if (g.bits == 8) to[j] = map[from[j]];
            else if (g.bits == 4) to[j] = map[(from[j / 2] >> (j & 1 ? 0 : 4)) & 0x0F];
            else to[j] = nearest(from[3 * j + 2], from[3 * j + 1], from[3 * j]);
        }
    }
    return true;
}

bool hold(wg::Actor *owner, int dx, int dy, Path path, const std::string &file,
          std::string &error) {
    std::vector<uint8_t> bmp;
    if (!wg::read_whole_file(file, bmp)) {
        error = "cannot read " + file;
        return false;
    }
    Texture t;
    t.file = file;
    t.dx = dx;
    t.dy = dy;
    // Without the BM mark the DIB stays empty and geometry refuses it below.
    if (bmp.size() > file_header && bmp[0] == 'B' && bmp[1] == 'M')
        t.dib.assign(bmp.begin() + file_header, bmp.end());
    if (!geometry(t.dib.data(), uint32_t(t.dib.size()), t.g)) {
        error = file + " is not a picture the game can load";
        return false;
    }
    const size_t bytes = size_t(t.g.row) * size_t(rows_of(t.g));
    // Both buffers start with the same fill, so padding that neither conversion writes compares
    // equal in expect.
    t.converted.assign(bytes, 0xCD);
    convert_picture(t.converted.data(), t.dib.data(), uint32_t(t.dib.size()));
    // The game's load: the picture in a memory object, converted into a fresh buffer.
    t.loaded.assign(bytes, 0xCD);
    MemObject memory{0, t.dib.data(), uint32_t(t.dib.size()), 0};
    PictureLoad load{t.loaded.data(), uint32_t(bytes), 0};
    const uint8_t *routine = path == Path::texture ? wg_texture_load : wg_plain_picture_load;
    wgcall::at<wgcall::PictureLoadFn>(routine)(&memory, &load);
    // The load must have converted exactly once and have left no lock on the memory object.
    if (load.conversions != 1 || memory.locks != 0) {
        error = file + " was not converted by the picture load";
        return false;
    }
    // Kept only after the checks, so a failed load leaves the actor as it was. The references
    // below are taken after the move, from the texture's final place.
    textures.push_back(std::move(t));
    const Texture &kept = textures.back();
    held.push_back({owner, &kept});
    wg::actor_attach(owner, {dx, dy, kept.g.width, rows_of(kept.g), draw, &kept});
    return true;
}

bool expect(wg::Actor *owner, bool own_indices, const std::string &palette, std::string &error) {
    const Texture *t = texture_of(owner);
    if (!t) {
        error = "the actor holds no picture";
        return false;
    }
    // Only an 8-bit picture has a whole byte of index for each pixel, which the lookup below
    // relies on.
    if (own_indices && t->g.bits != 8) {
        error = t->file + " has no indices of its own";
        return false;
    }
    std::vector<uint32_t> colours(256, 0);
    if (palette != "stock" && !wg::palette_bitmap(palette, colours.data(), error)) return false;
    const Drawport *stage = wg::world_stage_port(error);
    if (!stage) return false;
    // Only a pixel that the owner's drawing changed can show the owner's colours: one that
    // held the same index before keeps what it showed.
    const uint8_t *drawn_by = wg::world_actor_map();
    const int number = wg::actor_number(owner);
    int ox = 0, oy = 0;
    wg::actor_position(owner, ox, oy);
    long wrong = 0, checked = 0;
    char first[200] = "";
    // Counts each mismatch but words only the first, which is usually enough to find the cause.
    auto note = [&](const char *what, int x, int y, unsigned have, unsigned want) {
        if (wrong++ == 0)
            std::snprintf(first, sizeof first, "%s at (%d,%d) is %X, expected %X", what, x, y, have, want);
    };
    const Geometry &g = t->g;
    for (int32_t i = 0; i < rows_of(g); ++i) {
        const size_t row = size_t(picture_row(g, i)) * g.row;
        for (uint32_t j = 0; j < g.row; ++j) {
            const uint8_t converted = t->converted[row + j];
            if (j >= uint32_t(g.width)) {   // padding: as the game left it
                if (t->loaded[row + j] != converted)
                    note("padding byte", int(j), i, t->loaded[row + j], converted);
                continue;
            }
            // At 8 bits the source row is as long as the converted row, so the same offset serves
            // both.
            const uint8_t own = own_indices ? t->dib[g.pixels + row + j] : 0;
            // An own index of 9 or 246 gives way to the converted one, while 10 and 245 stand.
            // Without own_indices own is 0, so the converted index is taken.
            const uint8_t want = own >= 10 && own <= 245 ? own : converted;
            if (t->loaded[row + j] != want) note("loaded pixel", int(j), i, t->loaded[row + j], want);
            const int x = ox + t->dx + int(j), y = oy + t->dy + i;
            // Transparent pixels were never drawn and those off the stage or screen cannot be
            // read, so neither is compared there.
            if (want == key || x < 0 || y < 0 || x >= stage->width || y >= stage->height ||
                x >= wg::screen_width() || y >= wg::screen_height())
                continue;
            ++checked;
            const uint8_t index = drawport_row(stage, y)[x];
            if (index != want) note("stage index", x, y, index, want);
            // Without tracking there is no map, no pixel counts as the owner's, and live colours
            // are expected throughout.
            const bool owned = drawn_by && drawn_by[size_t(y) * stage->width + x] == number;
            const uint32_t colour = palette != "stock" && owned && want >= 10 && want <= 245
                                        ? colours[want] : wg::live_colour(want);
            const uint32_t shown = wg::screen_pixels()[size_t(y) * wg::screen_width() + x] & 0xFFFFFF;
            if (shown != colour) note("screen pixel", x, y, shown, colour);
        }
    }
    // At least one pixel must have been compared on the stage, so a picture wholly transparent or
    // out of view fails with 0 wrong.
    if (wrong == 0 && checked > 0) return true;
    char text[320];
    std::snprintf(text, sizeof text, "expecttexture: %ld wrong in %s, the first %s", wrong,
                  t->file.c_str(), first);
    error = text;
    return false;
}

}  // namespace wgtexture
