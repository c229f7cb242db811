// Screen presentation in process, under Wine, against the stand-in game's code: the module's
// XCopyBits detour is installed on the game's entry, drawports lie in memory, and the
// screen DC is the game's memory DC with a 32-bit DIB, so every presented colour is read
// back exactly. Ownership is laid out in the planes as a capture leaves it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chair/chair_state.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/stock_palette.h"
#include "../reference/each_kernel_path.h"
#include "harness.h"
#include "os/os_layer.h"
#include "palettes/palette_table.h"
#include "patching/native_detour_win32.h"
#include "patching/patch_state.h"
#include "present/present.h"
#include "present/present_state.h"
#include "present/relay_core.h"
#include "render/native_actor_capture.h"
#include "render/native_frame_core.h"
#include "render/win32_native_port_bridge.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/working_surface.h"

namespace {

// Narrows a pointer to the 32-bit integer form in which the module takes addresses. This keeps the
// whole address only in a 32-bit process.
uint32_t A(const void *p) { return uint32_t(uintptr_t(p)); }

constexpr int screen_w = 800, screen_h = 600;
constexpr uint32_t sentinel = 0x00ABCDEF;   // in no palette: the screen was not drawn here

// ---------------------------------------------------------------------------------------
// The game's XCopyBits body behind a recorder: counts the game's own copies and may make
// the game write something other than a plain copy afterwards.

using GameCopy = int(__cdecl *)(Drawport *, Drawport *, const WgRect *, const WgRect *, int32_t);
// Holds the body that setup() finds in the dispatch slot before it puts recording_copy there, so
// recording_copy can still perform the real copy.
GameCopy game_copy = nullptr;
// Counts each copy that reaches the game's body, so 0 after a screen copy means the module drew it
// itself, and 1 means the game's copy ran as well or instead.
int game_copies = 0;
void (*after_game_copy)(Drawport *dst) = nullptr;

int __cdecl recording_copy(Drawport *src, Drawport *dst, const WgRect *srect, const WgRect *drect,
                           int32_t mode) {
    // The count goes up before the copy runs, so a copy the game refuses, such as one with a null
    // destination, is counted too.
    ++game_copies;
    const int result = game_copy(src, dst, srect, drect, mode);
    // Runs after the body has finished but before control returns to the module, so the module
    // already finds the extra write when it looks at the destination.
    if (after_game_copy) after_game_copy(dst);
    return result;
}

int hooked_copy(Drawport *src, Drawport *dst, const WgRect &srect, const WgRect &drect,
                int32_t mode = 0) {
    return wgcall::xcopy_bits(src, dst, &srect, &drect, mode);
}
// Makes the same call through the address of a particular call site. The hook treats a copy as a
// background restore by where it is called from: the same arguments through hooked_copy count no
// background copy.
int from_stage_site(Drawport *src, Drawport *dst, const WgRect &srect, const WgRect &drect,
                    int32_t mode = 0) {
    return wgcall::at<wgcall::XCopyBitsFn>(wg_site_background_stage)(src, dst, &srect, &drect, mode);
}
int from_saved_site(Drawport *src, Drawport *dst, const WgRect &srect, const WgRect &drect,
                    int32_t mode = 0) {
    return wgcall::at<wgcall::XCopyBitsFn>(wg_site_background_saved)(src, dst, &srect, &drect, mode);
}

// ---------------------------------------------------------------------------------------
// Palettes: stock as the live palette, two custom palettes, colours as composition gives them.

palette_t stock;

// Gives each id its own formula, so a pixel coloured from the wrong table shows up. Each channel
// wraps at 256. Index 10 gives 0x33F575 for id 1 (red 51, green 245, blue 117) and 0x7882BE for id
// 2. For id 2 and index 250, 200 - 250 wraps to a blue of 206.
uint32_t custom_colour(uint32_t id, uint32_t i) {
    return id == 1 ? ((i * 5 + 1) & 0xFF) << 16 | ((255 - i) & 0xFF) << 8 | ((i * 11 + 7) & 0xFF)
                   : ((i * 3 + 90) & 0xFF) << 16 | ((i * 13) & 0xFF) << 8 | ((200 - i) & 0xFF);
}

// Fills both tables whatever the count is, so with a count of 1 palette 2 holds real colours that
// must still not be shown. It overwrites colours a case has written itself, so such a case has to
// write them after this call. It does not mark the composition as stale.
void set_palettes(uint32_t count) {
    for (uint32_t id = 1; id <= 2; ++id)
        for (uint32_t i = 0; i < 256; ++i) palette_state.palettes[id][i] = custom_colour(id, i);
    palette_state.palette_count = count;
}

void set_live(const palette_t &p) {
    for (uint32_t i = 0; i < 256; ++i) wg::set_live_colour(i, p[i]);
}

// The model of a presented colour, kept apart from the module's own code. A custom colour needs an
// owner from 1 to count and an index from 10 to 245; everything else takes the base colour. With a
// count of 1, index 100 under owner 2 gives base[100], and so does a chair code such as 81, which
// is above the count.
uint32_t colour_of(uint8_t index, uint8_t owner, const palette_t &base, const palette_t *table,
                   uint32_t count) {
    if (index != 253 && owner >= 1 && owner <= count && index >= 10 && index <= 245)
        return table[owner][index];
    return base[index];
}

// ---------------------------------------------------------------------------------------
// Drawports: 8-bit, bottom-up, as the game keeps them.

uint8_t &pixel(Drawport *port, int x, int y) {
    // The bottom row comes first in memory. In a port 240 rows high with 320-byte rows, pixel (10,
    // 50) lies in stored row 189, at offset 189 * 320 + 10 = 60490. The coordinates are not
    // checked.
    return port->bits[size_t(port->height - 1 - y) * port->row_bytes + x];
}

// Mixes the kinds of index the module must tell apart: the key 253, the low system indices 0 to 9,
// the high ones from 246, and ordinary ones from 10 to 245. The order of the tests decides where
// they meet. (0, 0) is 253, (17, 1) is 1, and (60, 50) is 10 + 210 = 220. Row 57 also yields 253
// through the third test, since 246 + 57 % 10 is 253.
uint8_t scenery(int x, int y) {
    if ((x * 7 + y) % 29 == 0) return 253;
    if (x % 17 == 0) return uint8_t((x / 17) % 10);
    if (y % 19 == 0) return uint8_t(246 + y % 10);
    return uint8_t(10 + (x + 3 * y) % 236);
}

// Writes width pixels in each row and leaves any padding up to row_bytes as it was.
void paint(Drawport *port, uint8_t (*index)(int, int)) {
    for (int y = 0; y < port->height; ++y)
        for (int x = 0; x < port->width; ++x) pixel(port, x, y) = index(x, y);
}

// The result lies between 10 and 245, so an actor pixel is neither the key nor a system index, and
// it takes a custom colour once it has an owner within the palette count.
uint8_t actor(int x, int y) { return uint8_t(10 + (x * 5 + y * 2) % 236); }

// A port laid out by hand, for geometries drawport_create does not make.
Drawport *wide_port(int width, int height, int stride) {
    // The fields not set below stay zero. The pixels come from VirtualAlloc, so they start on a
    // page boundary and single pages can be protected later. Such a port must be given back with
    // free_wide_port, because the structure and the pixels come from two different allocators.
    Drawport *port = static_cast<Drawport *>(std::calloc(1, sizeof(Drawport)));
    port->width = width;
    port->height = height;
    port->row_bytes = stride;
    port->alloc_size = uint32_t(stride) * uint32_t(height);
    port->bits = static_cast<uint8_t *>(VirtualAlloc(nullptr, port->alloc_size,
                                                     MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    return port;
}
void free_wide_port(Drawport *port) {
    VirtualFree(port->bits, 0, MEM_RELEASE);
    std::free(port);
}

// ---------------------------------------------------------------------------------------
// The stage surface as a capture leaves it: the planes hold the stage's indices and the
// owner of each pixel, with `claimed` and the actor rows counted.

struct Owners {
    // One id per pixel, with the top row first and no padding, so the stride is the width. This is
    // the order of the owner plane, and the vector can be copied there in one piece, unlike the
    // port's own bottom-up rows.
    int width = 0, height = 0;
    std::vector<uint8_t> id;
    uint8_t at(int x, int y) const { return id[size_t(y) * width + x]; }
};

// Brings the derived values back in line with the owner plane: the number of non-zero owners, the
// first and last row that holds one, and the column data. It must run after the plane is written
// directly. With no owner at all the range stays at {height, -1}, whose last lies before its
// first.
void count_owned() {
    RenderState &r = render_state;
    uint32_t claimed = 0;
    RowRange rows{r.layout.height, -1};
    for (int y = 0; y < r.layout.height; ++y)
        for (int x = 0; x < r.layout.width; ++x)
            if (r.owner[size_t(y) * r.layout.width + x]) {
                ++claimed;
                // Rows are visited from top to bottom, so the first hit fixes the upper end and
                // later hits move only the lower one.
                if (rows.last < 0) rows.first = y;
                rows.last = y;
            }
    r.claimed = claimed;
    r.actor_rows = rows;
    rebuild_columns(0, r.layout.height - 1);
}

// Gives the pixels of a rectangle of the stage (not its key pixels) to a palette id.
void own(Owners &o, Drawport *port, int x0, int y0, int x1, int y1, uint8_t id) {
    // Key pixels are set to 0, not skipped, so they also lose an owner from an earlier call. Where
    // two rectangles overlap, the later call wins. The pixels are read here, so the port must be
    // painted first.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) o.id[size_t(y) * o.width + x] = pixel(port, x, y) == 253 ? 0 : id;
}

// Snapshots the port into the stage planes and records the given owners.
bool take_stage(Drawport *port, const Owners &o) {
    // Leaves the state a finished capture would: view fills the index plane and the layout, and
    // the owners come from the caller. The ids must have been made for a port of this size,
    // because the whole vector is copied into the plane.
    RenderState &r = render_state;
    PortLayout layout;
    if (!view(A(port), &layout, r.indices)) return false;
    r.layout = layout;
    r.stage_port = A(port);
    std::memcpy(r.owner, o.id.data(), o.id.size());
    count_owned();
    return true;
}

// The same for a port too large to snapshot through the raw plane: bound, and its pixels
// packed into the planes directly.
bool bind_stage(Drawport *port, const Owners &o) {
    RenderState &r = render_state;
    PortLayout layout;
    if (!wg14_bind_live_indexed_xdrawport(A(port), &layout)) return false;
    // Turns the bottom-up rows with their stride into the plane's top-down rows without padding.
    // For the 64-pixel port with 0x8000-byte rows, 64 bytes are kept of each row.
    pack_bottom_up(r.indices, port->bits, layout.width, layout.height, layout.stride);
    r.layout = layout;
    r.stage_port = A(port);
    std::memcpy(r.owner, o.id.data(), o.id.size());
    count_owned();
    return true;
}

Owners owners_for(Drawport *port) {
    Owners o;
    o.width = port->width;
    o.height = port->height;
    o.id.assign(size_t(o.width) * o.height, 0);
    return o;
}

// The standard stage: 320 x 240 scenery with two overlapping owned actors.
Drawport *stage = nullptr;
Owners stage_owners;

// Repaints the whole stage, so it also undoes pixel changes a case has made. The actor pattern
// covers columns 40 to 279 and rows 30 to 199 with gaps on every fifth diagonal, where the scenery
// shows but is still owned. Some actor pixels, such as (251, 50), lie in neither owned rectangle
// and must keep the base colours.
void standard_stage() {
    paint(stage, scenery);
    for (int y = 30; y < 200; ++y)
        for (int x = 40; x < 280; ++x)
            if (scenery(x, y) != 253 && (x + y) % 5 != 0) pixel(stage, x, y) = actor(x, y);
    stage_owners = owners_for(stage);
    own(stage_owners, stage, 40, 30, 200, 130, 1);
    // Drawn second, so the overlap (columns 150 to 199, rows 100 to 129) belongs to 2. Together
    // the two rectangles span rows 30 to 199, which is where the 170 rows expected by many cases
    // come from.
    own(stage_owners, stage, 150, 100, 280, 200, 2);
}

// ---------------------------------------------------------------------------------------
// The screen.

uint32_t *screen() { return wg::screen_pixels(); }
Drawport *screen_port() { return wg::screen_drawport(); }

// Must run before a second look at the same area; otherwise colours left by an earlier copy could
// pass for a new one, and untouched() would count nothing there.
void clear_screen() {
    uint32_t *px = screen();
    for (int i = 0; i < screen_w * screen_h; ++i) px[i] = sentinel;
}

// Counts screen pixels of the w x h area at (dx, dy) that differ from what the port's
// pixels from (sx, sy) must look like; `owners` null means the game's own colours.
int wrong_pixels(int dx, int dy, int w, int h, Drawport *port, int sx, int sy,
                 const Owners *owners, const palette_t &base, const palette_t *table,
                 uint32_t count) {
    const uint32_t *px = screen();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t index = pixel(port, sx + x, sy + y);
            const uint8_t owner = owners ? owners->at(sx + x, sy + y) : 0;
            const uint32_t want = colour_of(index, owner, base, table, count);
            // The fourth byte of a 32-bit DIB pixel carries no colour, so it is masked off before
            // the comparison.
            const uint32_t got = px[size_t(dy + y) * screen_w + dx + x] & 0xFFFFFF;
            // The counter goes up for each mismatch, but the text is printed only for the first
            // one, so a wholly wrong area gives one line of output instead of thousands.
            if (got != want && wrong++ == 0)
                std::printf("  screen (%d, %d): 0x%06X, want 0x%06X (index %u, owner %u)\n",
                            dx + x, dy + y, got, want, index, owner);
        }
    return wrong;
}

int custom_pixels(const palette_t &base, const palette_t *table, uint32_t count, Drawport *port,
                  const Owners &o, int sx, int sy, int w, int h) {
    // Counts pixels whose colour really differs from the base, not pixels that have an owner. An
    // owned pixel with a system index, or one whose custom colour happens to equal the base, adds
    // nothing. The module's `changed` counter is checked against this number.
    int n = 0;
    for (int y = sy; y < sy + h; ++y)
        for (int x = sx; x < sx + w; ++x) {
            const uint8_t index = pixel(port, x, y);
            n += colour_of(index, o.at(x, y), base, table, count) != base[index];
        }
    return n;
}

// Compares the full 32 bits with the sentinel, so it means something only for an area that
// clear_screen has filled since the last drawing there.
int untouched(int dx, int dy, int w, int h) {
    const uint32_t *px = screen();
    int n = 0;
    for (int y = dy; y < dy + h; ++y)
        for (int x = dx; x < dx + w; ++x) n += px[size_t(y) * screen_w + x] == sentinel;
    return n;
}

// ---------------------------------------------------------------------------------------
// The status report's first line, as flushlog last wrote it.

std::string log_path;

// Returns what stands between the first and the second line break of the file. From "a", "b" and
// "c" on separate lines it returns "b". If there is no second break, the length becomes huge and
// substr cuts it at the end of the text. At most 511 bytes are read.
std::string log_status() {
    FILE *f = std::fopen(log_path.c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[512] = {};
    std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    std::string text = buffer;
    const size_t first = text.find("\r\n");
    if (first == std::string::npos) return "<short>";
    const size_t second = text.find("\r\n", first + 2);
    return text.substr(first + 2, second - first - 2);
}

// With the old file gone, "<missing>" from log_status means that no message has been written since
// this call.
void forget_log() { DeleteFileA(log_path.c_str()); }

// ---------------------------------------------------------------------------------------
// Fault injection through the OS layer, and the companion module.

decltype(OsLayer::register_dll_notification) os_real_registration = nullptr;

int blit_calls, flush_calls, dib_calls, module_lookups;
bool fail_blit, fail_flush, fail_dib;
uint8_t *companion = nullptr;   // the companion's image when it is "loaded"
char asked_name[64];

BOOL WINAPI counting_blit(HDC a, int b, int c, int d, int e, HDC f, int g, int h, DWORD i) {
    ++blit_calls;
    return fail_blit ? FALSE : BitBlt(a, b, c, d, e, f, g, h, i);
}
BOOL WINAPI counting_flush() {
    ++flush_calls;
    return fail_flush ? FALSE : GdiFlush();
}
HBITMAP WINAPI counting_dib(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                            DWORD offset) {
    ++dib_calls;
    if (fail_dib) {
        *bits = nullptr;
        return nullptr;
    }
    return CreateDIBSection(dc, info, usage, bits, section, offset);
}
// Stands in for the module handle query. The image's address serves as the handle, so the module
// reads its marker, state and palette straight from that memory; a null pointer means not loaded.
// The name asked for is kept for the cases to check.
HMODULE WINAPI companion_lookup(LPCSTR name) {
    ++module_lookups;
    std::snprintf(asked_name, sizeof asked_name, "%s", name);
    return reinterpret_cast<HMODULE>(companion);
}

constexpr uint32_t companion_size = 0x36E000;

void load_companion(uint32_t state, const palette_t &p) {
    // An image that is already there is filled again in place, so calling this twice changes the
    // state or palette at the same address. The last colour ends at 0x36D500, inside the 0x36E000
    // bytes.
    if (!companion)
        companion = static_cast<uint8_t *>(
            VirtualAlloc(nullptr, companion_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    std::memcpy(companion + 0x36B803, companion_marker, sizeof companion_marker);
    // The state word and the colours share the page at 0x36D000, while the marker lies in an
    // earlier page. A case can therefore take the state away and leave the marker readable.
    std::memcpy(companion + 0x36D000, &state, 4);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = p[i] | 0x7F000000u;   // the top byte is not a colour
        std::memcpy(companion + 0x36D100 + 4 * i, &c, 4);
    }
}

void unload_companion() {
    // Releases the whole reservation, including any page a case has decommitted. From then on
    // companion_lookup answers null.
    if (companion) VirtualFree(companion, 0, MEM_RELEASE);
    companion = nullptr;
}

// A palette whose recognition digest is the known night palette's: `p` with the green and
// red bytes of entry 254 and the whole of entry 255 chosen by meeting in the middle.
uint32_t inverse(uint32_t a) {
    // For an odd a, a * a is 1 modulo 8, so a itself is an inverse that is right in its low 3
    // bits. Each round doubles the number of right bits: 3, 6, 12, 24, 48, which covers all 32.
    // For a = 3 the first round gives -21, and 3 * -21 = -63 is 1 modulo 64.
    uint32_t x = a;   // Newton's iteration for the inverse of an odd number modulo 2^32
    for (int i = 0; i < 5; ++i) x *= 2 - a * x;
    return x;
}

// Works on the last five bytes of the 768-byte colour string, 40 bits of freedom against a 32-bit
// digest. Trying them directly would be far too slow, so states computed forward over two bytes
// are matched with states computed backward over two others, and the byte between them bridges the
// gap. Entries 0 to 253 and the blue of entry 254 stay as they are.
bool forge_known(palette_t &p) {
    if (palette_recognition(&p) == night_palette_digest) return true;
    uint8_t bytes[768];
    for (int i = 0; i < 256; ++i) {
        // The bytes are laid out blue, green, red for each entry, so bytes 762 to 764 are entry
        // 254 and 765 to 767 are entry 255.
        bytes[3 * i] = uint8_t(p[i]);
        bytes[3 * i + 1] = uint8_t(p[i] >> 8);
        bytes[3 * i + 2] = uint8_t(p[i] >> 16);
    }
    uint32_t h = fnv_offset_basis;   // the state before byte 763
    for (int i = 0; i < 763; ++i) h = (h ^ bytes[i]) * fnv_prime;
    // Forward over bytes 763, 764: the state before byte 765, keyed by its upper 24 bits.
    std::vector<uint32_t> forward(65536);
    // The upper half of ab is byte 763 and the lower half is byte 764. The table keeps the full
    // state for each pair, because the low 8 bits are needed later to work out byte 765.
    for (uint32_t ab = 0; ab < 65536; ++ab)
        forward[ab] = (((h ^ (ab >> 8)) * fnv_prime) ^ (ab & 0xFF)) * fnv_prime;
    std::vector<uint32_t> order(65536);
    for (uint32_t i = 0; i < 65536; ++i) order[i] = i;
    // Sorts the indices and not the states, so the position in `forward` still tells which two
    // bytes led to a state. Equal keys may come in any order, since any match will do.
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return (forward[a] >> 8) < (forward[b] >> 8); });
    // Multiplying by this undoes a multiplication by the prime, which makes a hash step reversible
    // when its byte is known. It exists because the prime is odd.
    const uint32_t back = inverse(fnv_prime);
    for (uint32_t de = 0; de < 65536; ++de) {
        // Backward from the digest over bytes 767, 766: what the state before 765, combined
        // with byte 765, must be.
        const uint32_t before_767 = night_palette_digest ^ (de & 0xFF);
        const uint32_t before_766 = (before_767 * back) ^ (de >> 8);
        const uint32_t need = before_766 * back;
        auto it = std::lower_bound(order.begin(), order.end(), need >> 8, [&](uint32_t i, uint32_t v) {
            return (forward[i] >> 8) < v;
        });
        // lower_bound yields the first state whose key is not below the wanted one, which may be a
        // larger key or the end of the list, so equality has to be tested here.
        if (it == order.end() || (forward[*it] >> 8) != (need >> 8)) continue;
        const uint32_t ab = *it;
        bytes[763] = uint8_t(ab >> 8);
        bytes[764] = uint8_t(ab);
        // The upper 24 bits of the two states agree, so their exclusive-or fits in one byte, and
        // that byte turns the forward state into the needed one.
        bytes[765] = uint8_t(forward[ab] ^ need);
        bytes[766] = uint8_t(de >> 8);
        bytes[767] = uint8_t(de);
        for (int i = 254; i < 256; ++i)
            p[i] = uint32_t(bytes[3 * i + 2]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i];
        // The digest is computed again over the finished palette, so the caller learns whether the
        // forged colours are really recognised. Callers check the result before they rely on the
        // palette.
        return palette_recognition(&p) == night_palette_digest;
    }
    return false;
}

// The loader's notifications of module loads, as the module registers for them.
void(NTAPI *loader_callback)(ULONG, const void *, void *) = nullptr;
int registrations = 0;
LONG register_result = 0;

// Keeps the callback so that a case can play the loader and report a load itself. It does so even
// when register_result says the registration failed.
LONG NTAPI recording_registration(ULONG, void(NTAPI *callback)(ULONG, const void *, void *),
                                  void *, void **cookie) {
    ++registrations;
    loader_callback = callback;
    *cookie = &loader_callback;
    return register_result;
}

// ---------------------------------------------------------------------------------------
// Every case starts from the same state.

void fresh() {
    // Must come before present_state is overwritten, because the handles of the cached DIB are
    // kept there and would be lost. It may still call the counted functions; their counters are
    // zeroed further down.
    release_dib();
    present_state = PresentState{};
    RenderState &r = render_state;
    // The plane pointers are set back to their fixed places in the arena, whatever the previous
    // case left in them after switching surfaces.
    r.indices = r.arena + arena_planes[plane_indices].offset;
    r.owner = r.arena + arena_planes[plane_owner].offset;
    r.stage_port = 0;
    r.claimed = 0;
    // An empty range: the last row lies before the first, so a loop over it runs no times.
    r.actor_rows = RowRange{0, -1};
    r.relay_port = 0;
    r.relay_claimed = 0;
    r.draw_port = 0;
    r.in_draw = 0;
    r.in_present = 0;
    r.scope_baby = 0;
    r.photo_in_progress = 0;
    if (r.spare_arena) {
        r.spare_indices = r.spare_arena;
        r.spare_owner = r.spare_arena + plane_capacity;
    }
    r.spare_port = 0;
    r.spare_claimed = 0;
    r.spare_rows = RowRange{0, -1};
    r.port_resets = 0;
    r.surface_switches = 0;
    std::memset(r.snapshot_errors, 0, sizeof r.snapshot_errors);
    os_reset();
    os.bit_blt = counting_blit;
    os.gdi_flush = counting_flush;
    os.create_dib_section = counting_dib;
    os.get_module_handle = companion_lookup;
    os.register_dll_notification = recording_registration;
    registrations = 0;
    register_result = 0;
    loader_callback = nullptr;
    blit_calls = flush_calls = dib_calls = module_lookups = 0;
    fail_blit = fail_flush = fail_dib = false;
    unload_companion();
    game_copies = 0;
    after_game_copy = nullptr;
    // A case that switches the module off or changes the live palette need not undo it. The chair
    // colours and the geometry fields of the stage drawport are not restored here, so cases that
    // change those must put them back themselves.
    patch_state.active = 1;
    set_live(stock);
    set_palettes(2);
    wg::game_object()->display_depth = 24;
    clear_screen();
    forget_log();
    // Only the drawport and stage_owners are made ready. The planes still know no stage, so a case
    // that wants one calls take_stage afterwards.
    standard_stage();
}

struct Counters {
    uint32_t copies, flagged, presents, matches, misses, source_miss;
};
Counters counters() {
    const PresentState &p = present_state;
    return {p.copies, p.flagged, p.presents, p.matches, p.misses, p.source_miss};
}

// The right and bottom edges are exclusive, so this covers columns 0 to 319 and rows 0 to 239.
const WgRect whole_stage = {0, 0, 320, 240};

// =======================================================================================
// Presentation through the hook, outside any draw.

TEST_CASE(screen_copy_outside_a_draw_is_presented_instead_of_the_game_copy) {
    // Follows the full path: the call enters the game's function, the detour hands it to the
    // module, and the module draws the stage through its DIB. The game's body is not reached,
    // which the zero in game_copies shows.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    const uint32_t claimed = render_state.claimed;
    CHECK(claimed > 0);
    const int result = hooked_copy(stage, screen_port(), whole_stage, whole_stage);
    CHECK_EQ(result, 1);
    CHECK_EQ(game_copies, 0);
    // Owners 1 and 2 take their colours from this table, and the rest of the stage takes the live
    // palette, which is stock here.
    const palette_t *table = palette_state.palettes;
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &stage_owners, stock, table, 2), 0);
    CHECK_EQ(untouched(320, 0, 10, 240), 10 * 240);   // nothing beyond the rectangle
    const PresentState &p = present_state;
    CHECK_EQ(p.copies, 1u);
    CHECK_EQ(p.flagged, 1u);
    CHECK_EQ(p.last_flag, 1u);
    CHECK_EQ(p.last_src, A(stage));
    CHECK_EQ(p.last_dst, A(screen_port()));
    CHECK_EQ(p.last_dc, A(wg::screen_dc()));
    CHECK_EQ(p.last_screen, A(screen_port()));
    CHECK_EQ(p.presents, 1u);
    CHECK_EQ(p.matches, 1u);
    CHECK_EQ(p.misses, 0u);
    CHECK_EQ(p.changed, uint32_t(custom_pixels(stock, table, 2, stage, stage_owners, 0, 0, 320, 240)));
    CHECK(p.changed > 0);
    CHECK_EQ(p.dib_creates, 1u);
    // The DIB is made in steps of 128 in each direction: 320 is rounded up to 384 and 240 to 256.
    // Later copies of a slightly different size can then share it.
    CHECK_EQ(p.dib.cache_w, 384);
    CHECK_EQ(p.dib.cache_h, 256);
    // After a successful blit the DIB counts as busy, since GDI may still be reading it. The next
    // use has to flush first.
    CHECK_EQ(p.dib.cache_busy, 1);
    CHECK_EQ(blit_calls, 1);
    CHECK_EQ(render_state.claimed, claimed);   // the planes still describe the stage
    CHECK_EQ(render_state.in_present, 0);
    CHECK_STR(log_status(), "Native screen copy active");
    // The game's own copy still works for a stage the module does not know.
    render_state.stage_port = 0;
    clear_screen();
    CHECK_EQ(hooked_copy(stage, screen_port(), whole_stage, whole_stage), 1);   // game's result
    CHECK_EQ(game_copies, 1);
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, nullptr, stock, table, 2), 0);
}

// With no captured stage the module counts a source miss and lets the game's copy run. The screen
// must then show plain base colours, and the call returns the game's own result.
TEST_CASE(screen_copy_that_fails_presentation_runs_the_game_copy) {
    fresh();   // nothing captured
    CHECK_EQ(hooked_copy(stage, screen_port(), whole_stage, whole_stage), 1);
    CHECK_EQ(game_copies, 1);
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, nullptr, stock, palette_state.palettes, 2), 0);
    const PresentState &p = present_state;
    CHECK_EQ(p.copies, 1u);
    CHECK_EQ(p.flagged, 1u);
    CHECK_EQ(p.source_miss, 1u);
    CHECK_EQ(p.presents, 0u);
    CHECK_STR(log_status(), "Native screen copy observed");
    // The message is written again only at the 2000th screen copy.
    forget_log();
    present_state.flagged = 1998;
    hooked_copy(stage, screen_port(), whole_stage, whole_stage);
    CHECK_STR(log_status(), "<missing>");
    // The first copy after the counter was set to 1998 is number 1999 and stays silent. This one
    // is number 2000 and writes the message.
    hooked_copy(stage, screen_port(), whole_stage, whole_stage);
    CHECK_STR(log_status(), "Native screen copy observed");
}

// Covers the tests made before a presentation is counted. A source that is not known raises
// source_miss alone, and an absent DC or a foreign screen drawport raises nothing. An unknown
// screen drawport is no obstacle, so that last entry expects a success.
TEST_CASE(silent_failures_count_nothing_but_their_own) {
    struct Case {
        const char *name;
        void (*arrange)();
        void (*restore)();
        Counters want;
    };
    // The lambdas are stored as plain function pointers and so cannot capture anything; what they
    // save has to live in static storage.
    static HDC saved_dc;
    static Drawport *saved_screen;
    static Drawport other_screen;
    const Case cases[] = {
        {"source not captured", [] { render_state.stage_port = 0; }, [] {}, {0, 0, 0, 0, 0, 1}},
        {"stage without claimed pixels", [] { render_state.claimed = 0; }, [] {}, {0, 0, 0, 0, 0, 1}},
        {"screen DC 0", [] { saved_dc = wg::screen_dc(); wg::screen_dc() = nullptr; },
         [] { wg::screen_dc() = saved_dc; }, {0, 0, 0, 0, 0, 0}},
        {"another screen drawport", [] {
             saved_screen = wg::screen_drawport();
             other_screen = *saved_screen;
             wg::screen_drawport() = &other_screen;
         }, [] { wg::screen_drawport() = saved_screen; }, {0, 0, 0, 0, 0, 0}},
        {"no screen drawport known", [] {
             saved_screen = wg::screen_drawport();
             wg::screen_drawport() = nullptr;
         }, [] { wg::screen_drawport() = saved_screen; }, {0, 0, 1, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        fresh();
        // Read before arrange() runs, because some cases replace the global screen drawport and
        // the copy must still aim at the original one.
        Drawport *target = screen_port();
        CHECK(take_stage(stage, stage_owners));
        c.arrange();
        const int got = native_present(A(stage), A(target), A(&whole_stage), A(&whole_stage));
        // The globals are put back before the checks, so the next round's fresh() and
        // screen_port() find the real screen again.
        c.restore();
        CHECK_EQ(got, int(c.want.matches));
        const Counters n = counters();
        CHECK_EQ(n.presents, c.want.presents);
        CHECK_EQ(n.matches, c.want.matches);
        CHECK_EQ(n.misses, 0u);
        CHECK_EQ(n.source_miss, c.want.source_miss);
        CHECK_EQ(present_state.relay_present, 0u);
        CHECK_STR(log_status(), c.want.presents ? "Custom pixels submitted via native screen copy"
                                                : "<missing>");
    }
}

TEST_CASE(destination_left_of_the_screen_is_an_edge_candidate) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    // Both rectangles are 160 wide, but the destination starts at -20. Screen column 0 therefore
    // shows source column 60, and 140 columns remain visible.
    const WgRect srect = {40, 30, 200, 130}, drect = {-20, 30, 140, 130};
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&srect), A(&drect)), 1);
    // The clip trims the 20 columns that would lie left of the screen.
    CHECK_EQ(wrong_pixels(0, 30, 140, 100, stage, 60, 30, &stage_owners, stock,
                          palette_state.palettes, 2), 0);
    CHECK_EQ(untouched(140, 30, 5, 100), 5 * 100);
    CHECK_EQ(present_state.edge_candidates, 1u);
    CHECK_EQ(present_state.edge_success, 1u);
    // An edge candidate that fails counts no success.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    fail_blit = true;
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&srect), A(&drect)), 0);
    CHECK_EQ(present_state.edge_candidates, 1u);
    CHECK_EQ(present_state.edge_success, 0u);
    CHECK_EQ(present_state.reject_blit, 1u);
}

// The limit concerns the rows being copied, not the size of the whole port. With 0x8000 bytes a
// row, 540 rows just fit and one more is refused as a layout error, although the port and its
// owners stay the same.
TEST_CASE(copied_rows_limited_to_the_raw_plane) {
    // 64 pixels wide with 0x8000 bytes a row: 540 rows are exactly 0x10E0000 bytes.
    fresh();
    Drawport *tall = wide_port(64, 541, 0x8000);
    paint(tall, actor);
    Owners o = owners_for(tall);
    own(o, tall, 0, 0, 64, 541, 1);
    CHECK(bind_stage(tall, o));
    const WgRect fits = {0, 0, 64, 540}, over = {0, 0, 64, 541};
    CHECK_EQ(native_present(A(tall), A(screen_port()), A(&fits), A(&fits)), 1);
    CHECK_EQ(wrong_pixels(0, 0, 64, 540, tall, 0, 0, &o, stock, palette_state.palettes, 2), 0);
    CHECK_EQ(native_present(A(tall), A(screen_port()), A(&over), A(&over)), 0);
    CHECK_EQ(present_state.reject_layout, 1u);
    CHECK_EQ(present_state.misses, 1u);
    CHECK_EQ(present_state.matches, 1u);
    free_wide_port(tall);
}

// Each entry spoils one precondition and names the counter that must go up. In each case the
// presentation is counted, misses rises by one, and the screen area stays untouched, so the caller
// can still run the game's copy.
TEST_CASE(rejects_count_in_their_counter_and_in_misses) {
    struct Case {
        const char *name;
        void (*arrange)(WgRect &srect, WgRect &drect);
        // A pointer to a member, so the loop can check a different counter for each case with the
        // same code.
        uint32_t PresentState::*counter;
    };
    const Case cases[] = {
        {"rectangles of different sizes", [](WgRect &, WgRect &d) { d.right += 1; },
         &PresentState::reject_rect},
        {"rectangle outside the stage", [](WgRect &s, WgRect &d) { s = d = {320, 0, 330, 10}; },
         &PresentState::reject_rect},
        {"stage drawport changed geometry", [](WgRect &, WgRect &) { stage->origin_x = 1; },
         &PresentState::reject_layout},
        {"stage no longer bindable", [](WgRect &, WgRect &) { stage->screen = 1; },
         &PresentState::reject_layout},
        {"only unowned pixels", [](WgRect &s, WgRect &d) { s = d = {0, 0, 30, 240}; },
         &PresentState::reject_empty},
        {"owned pixels only with system indices", [](WgRect &s, WgRect &d) {
             for (int y = 30; y < 40; ++y)
                 for (int x = 40; x < 60; ++x)
                     pixel(stage, x, y) = uint8_t((x + y) % 2 ? (x % 10) : 246 + y % 10);
             stage_owners = owners_for(stage);
             own(stage_owners, stage, 40, 30, 60, 40, 1);
             take_stage(stage, stage_owners);
             s = d = {40, 30, 60, 40};
         }, &PresentState::reject_empty},
        {"live palette without magenta", [](WgRect &, WgRect &) { wg::set_live_colour(253, 0xFF00FE); },
         &PresentState::reject_palette},
        {"DIB section not made", [](WgRect &, WgRect &) { fail_dib = true; },
         &PresentState::reject_dib},
        {"BitBlt fails", [](WgRect &, WgRect &) { fail_blit = true; }, &PresentState::reject_blit},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        fresh();
        CHECK(take_stage(stage, stage_owners));
        WgRect srect = whole_stage, drect = whole_stage;
        c.arrange(srect, drect);
        CHECK_EQ(native_present(A(stage), A(screen_port()), A(&srect), A(&drect)), 0);
        CHECK_EQ(present_state.*c.counter, 1u);
        CHECK_EQ(present_state.misses, 1u);
        CHECK_EQ(present_state.presents, 1u);
        CHECK_EQ(present_state.matches, 0u);
        CHECK_EQ(present_state.changed, 0u);
        CHECK_STR(log_status(), "Native presentation rejected; original blit retained");
        CHECK_EQ(untouched(0, 0, 320, 240), 320 * 240);
        // A refusal before or at the making of the DIB leaves none behind. A failed BitBlt comes
        // later, so the DIB stays for the next attempt, but it is not marked busy.
        CHECK(present_state.dib.cache_mem == nullptr || c.counter == &PresentState::reject_blit);
        CHECK_EQ(present_state.dib.cache_busy, 0);
        // fresh() repaints the stage but does not touch these fields. Without this the changed
        // geometry would carry over into the following cases.
        stage->origin_x = 0;
        stage->screen = 0;
    }
    // A rectangle that cannot be read.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    uint8_t *gone = static_cast<uint8_t *>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT,
                                                        PAGE_READWRITE));
    // The address was valid a moment ago and is unmapped now, so reading a rectangle there faults.
    // Either rectangle being unreadable must end in a layout reject and not in a crash.
    VirtualFree(gone, 0, MEM_RELEASE);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(gone), A(&whole_stage)), 0);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(gone)), 0);
    CHECK_EQ(present_state.reject_layout, 2u);
    CHECK_EQ(present_state.misses, 2u);
    // A rejected palette is found before anything of the companion is read.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    wg::set_live_colour(253, 0xFE00FF);
    load_companion(1, stock);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 0);
    CHECK_EQ(module_lookups, 0);
    CHECK_EQ(present_state.night_state_reads + present_state.night_unknown, 0u);
}

// Checks the order of the work: the stage is compared with its recorded indices first, then the
// owners in the rectangle are looked at, and the palettes come after that. An empty rectangle ends
// the work before the costlier steps.
TEST_CASE(copy_without_recorded_owners_stops_before_the_palettes) {
    // Columns 0..29 hold no owned pixel: refused as empty before the live palette (here
    // without magenta) or the companion is looked at; the rows are still recorded.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    wg::set_live_colour(253, 0xFE00FF);
    load_companion(1, stock);
    // Changes the stage behind the module's back, inside the rectangle that will be refused. The
    // index plane must hold 99 at 50 * 320 + 10 afterwards, which shows that the refusal did not
    // skip the update.
    pixel(stage, 10, 50) = 99;
    const WgRect left = {0, 0, 30, 240};
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&left), A(&left)), 0);
    CHECK_EQ(present_state.reject_empty, 1u);
    CHECK_EQ(present_state.reject_palette, 0u);
    CHECK_EQ(module_lookups, 0);
    CHECK_EQ(present_state.night_state_reads + present_state.night_unknown, 0u);
    CHECK_EQ(render_state.indices[50 * 320 + 10], 99);
    unload_companion();
    set_live(stock);

    // A copy whose owned pixels all keep their base colour is found empty while it is
    // composed into the DIB it would reuse: no reuse is counted.
    fresh();
    for (int y = 30; y < 40; ++y)
        for (int x = 40; x < 60; ++x) pixel(stage, x, y) = uint8_t(x % 10);
    standard_stage();
    for (int y = 30; y < 40; ++y)
        for (int x = 40; x < 60; ++x) pixel(stage, x, y) = uint8_t(x % 10);
    // stage_owners was made before the block got its system indices, so these pixels have an owner
    // in the planes but must still take the base colours.
    CHECK(take_stage(stage, stage_owners));
    // Makes the DIB that the next, smaller copy would reuse.
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    const WgRect system = {40, 30, 60, 40};
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&system), A(&system)), 0);
    CHECK_EQ(present_state.reject_empty, 1u);
    CHECK_EQ(present_state.dib_reuses, 0u);
    CHECK_EQ(present_state.dib_creates, 1u);
    standard_stage();
}

// The body runs once for each kernel path, so each step inside has to start from fresh() and put
// back what fresh() does not reset, here the chair colours.
TEST_CASE(composition_follows_palettes_chair_colours_and_the_live_palette_on_every_path) {
    // The whole presentation, on each processor path this machine has.
    each_kernel_path([&](uint32_t) {
        fresh();
        set_palettes(1);
        CHECK(take_stage(stage, stage_owners));
        // Chair codes 81 and 82 on part of actor 1: unclaimed slots keep the base colour.
        RenderState &r = render_state;
        for (int y = 40; y < 50; ++y)
            for (int x = 50; x < 70; ++x)
                if (r.owner[y * 320 + x]) r.owner[y * 320 + x] = uint8_t(x < 60 ? 81 : 82);
        Owners shown = stage_owners;
        // The expected owners are cleared over the whole block, since colour_of knows nothing of
        // chair slots and these pixels should show base colours until a slot is handed out.
        for (int y = 40; y < 50; ++y)
            for (int x = 50; x < 70; ++x) shown.id[y * 320 + x] = 0;
        const auto check_screen = [&](const palette_t &base, uint32_t count) {
            clear_screen();
            CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage),
                                    A(&whole_stage)),
                     1);
            CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &shown, base,
                                  palette_state.palettes, count),
                     0);
        };
        ChairColors &chair = chair_state.chair_colors;
        chair = ChairColors{};
        check_screen(stock, 1);   // palette 2 not loaded yet
        // composition_stale is not called here on purpose of the check: the change in the palette
        // count alone must make the second palette appear.
        set_palettes(2);
        check_screen(stock, 2);   // and now it is

        // A chair slot handed out: code 81 shows the base colour of the slot's index, code 82
        // (no slot yet) the base colour of its own.
        chair.slots[0] = 200;
        // With a count of 1, slot 0 exists and slot 1 does not. Code 81 refers to slot 0 and so
        // shows stock[200], while code 82 falls back to the pixel's own index.
        chair.count = 1;
        clear_screen();
        CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
        int chair_wrong = 0, chair_pixels = 0;
        for (int y = 40; y < 50; ++y)
            for (int x = 50; x < 70; ++x) {
                const uint8_t o = r.owner[y * 320 + x];
                chair_pixels += o == 81;
                const uint32_t want = o == 81 ? stock[200] : stock[pixel(stage, x, y)];
                chair_wrong += screen()[y * screen_w + x] != want;
            }
        CHECK(chair_pixels > 0);
        CHECK_EQ(chair_wrong, 0);
        // The area to the right of the chair block must not be affected by the slot.
        CHECK_EQ(wrong_pixels(70, 0, 250, 240, stage, 70, 0, &shown, stock, palette_state.palettes,
                              2), 0);
        chair = ChairColors{};

        // New colours in a slot already in use, once the table is marked stale.
        for (uint32_t i = 0; i < 256; ++i) palette_state.palettes[1][i] = 0x00FFFFFF - i;
        // The palette count is unchanged after the colours were rewritten, so this call tells the
        // module that its prepared table no longer matches.
        composition_stale();
        check_screen(stock, 2);

        // Another live palette is another base.
        palette_t live = stock;
        // One changed entry is enough to show that the base colours are taken from the live
        // palette for this presentation and not from an earlier one.
        live[120] = 0x00123456;
        set_live(live);
        check_screen(live, 2);
        set_live(stock);
        set_palettes(2);
    });
}

// Ownership holds only while the stage still has the index that was captured. The module compares
// before it decides whether it can present, so a rejected copy also takes away the owner of a
// changed pixel, and the next successful one shows the pixel in base colours.
TEST_CASE(pixels_changed_since_capture_lose_their_owner_even_on_reject) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    const int x = 100, y = 60;
    CHECK_EQ(stage_owners.at(x, y), 1);
    // The capture recorded 54 here: (100 + 60) is a multiple of 5, so the scenery shows through
    // the actor. The new 77 is an ordinary index, so only the comparison with 54 can reveal the
    // change.
    pixel(stage, x, y) = 77;   // the game drew here without the module seeing it
    wg::set_live_colour(253, 0);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 0);
    CHECK_EQ(present_state.reject_palette, 1u);
    const RenderState &r = render_state;
    CHECK_EQ(r.owner[y * 320 + x], 0);
    CHECK_EQ(r.indices[y * 320 + x], 77);
    CHECK_EQ(r.owner[y * 320 + x + 1], stage_owners.at(x + 1, y));
    set_live(stock);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    // The expected owners follow the module's: this pixel has lost its owner, while its neighbours
    // keep theirs.
    stage_owners.id[y * 320 + x] = 0;
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &stage_owners, stock,
                          palette_state.palettes, 2), 0);
}

TEST_CASE(dib_is_reused_and_made_again_when_too_small) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    const palette_t *table = palette_state.palettes;
    // The sizes are chosen around the step of 128: big is exactly 128 x 128, small is 100 x 50 and
    // fits into the same DIB, and wide is 129 x 10, one column too many, so a DIB of 256 x 128 is
    // needed.
    const WgRect big = {40, 30, 168, 158}, small = {60, 40, 160, 90}, wide = {40, 100, 169, 110};
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&big), A(&big)), 1);
    CHECK_EQ(present_state.dib_creates, 1u);
    CHECK_EQ(present_state.dib.cache_w, 128);
    CHECK_EQ(present_state.dib.cache_h, 128);
    CHECK_EQ(flush_calls, 0);
    HDC first_mem = present_state.dib.cache_mem;

    clear_screen();
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&small), A(&small)), 1);
    CHECK_EQ(present_state.dib_reuses, 1u);
    CHECK_EQ(present_state.dib_creates, 1u);
    CHECK_EQ(flush_calls, 1);   // the last blit may still have been reading the DIB
    CHECK(present_state.dib.cache_mem == first_mem);
    CHECK_EQ(wrong_pixels(60, 40, 100, 50, stage, 60, 40, &stage_owners, stock, table, 2), 0);

    clear_screen();
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&wide), A(&wide)), 1);
    CHECK_EQ(present_state.dib_creates, 2u);
    CHECK_EQ(present_state.dib.cache_w, 256);
    CHECK_EQ(present_state.dib.cache_h, 128);
    CHECK_EQ(flush_calls, 2);   // the release waited for GDI as well
    CHECK_EQ(wrong_pixels(40, 100, 129, 10, stage, 40, 100, &stage_owners, stock, table, 2), 0);
    CHECK_EQ(untouched(40, 99, 129, 1) + untouched(40, 110, 129, 1), 2 * 129);

    // After a failed blit there is nothing to wait for; a failed wait releases the cache.
    fail_blit = true;
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&small), A(&small)), 0);
    // The reuse is counted although the blit then fails: this is the second one, after the first
    // small copy. The wait for the earlier blit has already happened, so the DIB is left idle.
    CHECK_EQ(present_state.dib_reuses, 3u - 1u);
    fail_blit = false;
    const int flushes = flush_calls;
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&small), A(&small)), 1);
    // The failed blit left nothing for GDI to read, so no flush is made before the DIB is written
    // again.
    CHECK_EQ(flush_calls, flushes);
    CHECK_EQ(present_state.dib_reuses, 3u);
    // The DIB is busy from the copy just made, so the module has to wait and the wait fails. It
    // cannot know whether GDI has finished, so it gives up the DIB and rejects this copy; the next
    // one makes a new DIB.
    fail_flush = true;
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&small), A(&small)), 0);
    CHECK_EQ(present_state.reject_dib, 1u);
    CHECK(present_state.dib.cache_mem == nullptr);
    CHECK(present_state.dib.cache_pixels == nullptr);
    CHECK_EQ(present_state.dib.cache_w, 0);
    fail_flush = false;
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&small), A(&small)), 1);
    CHECK_EQ(present_state.dib_creates, 3u);
    CHECK_EQ(present_state.dib.cache_w, 128);
}

// The failure comes after the composition, yet the call through the hook still ends with the
// game's copy, which paints the whole area in base colours. The changed counter stays 0 because
// nothing reached the screen.
TEST_CASE(bitblt_failure_leaves_the_game_copy) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    fail_blit = true;
    CHECK_EQ(hooked_copy(stage, screen_port(), whole_stage, whole_stage), 1);
    CHECK_EQ(game_copies, 1);
    CHECK_EQ(blit_calls, 1);
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, nullptr, stock, palette_state.palettes, 2), 0);
    const PresentState &p = present_state;
    CHECK_EQ(p.reject_blit, 1u);
    CHECK_EQ(p.misses, 1u);
    CHECK_EQ(p.matches, 0u);
    CHECK_EQ(p.changed, 0u);
    CHECK_EQ(p.dib.cache_busy, 0);
    CHECK_STR(log_status(), "Native screen copy observed");
}

TEST_CASE(messages_at_the_first_four_every_thousandth_and_the_first_success) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    const WgRect empty = {0, 0, 30, 240};   // no owned pixel: rejected
    struct Call {
        uint32_t presents_before;
        bool succeed;
        const char *message;
    };
    const char *const ok = "Custom pixels submitted via native screen copy";
    const char *const no = "Native presentation rejected; original blit retained";
    // The order matters: the first entry is the first success, so later successes are reported by
    // their number alone. A value of 999 before the call makes it number 1000, which writes a
    // message, while 998 and 1000 lead to numbers 999 and 1001, which stay silent.
    const Call calls[] = {
        {0, true, ok}, {1, true, ok}, {2, false, no}, {3, false, no}, {4, false, nullptr},
        {5, true, nullptr},   // a success, but not the first
        {998, false, nullptr}, {999, false, no}, {1000, true, nullptr}, {1999, true, ok},
    };
    for (const Call &c : calls) {
        std::printf("  presentation %u\n", c.presents_before + 1);
        // Moves the presentation number without clearing the count of successes, so the module
        // still remembers that its first success is past.
        present_state.presents = c.presents_before;
        forget_log();
        const WgRect *r = c.succeed ? &whole_stage : &empty;
        CHECK_EQ(native_present(A(stage), A(screen_port()), A(r), A(r)), c.succeed ? 1 : 0);
        CHECK_STR(log_status(), c.message ? c.message : "<missing>");
    }
    // The first success writes its message whatever its number.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    // The next call is number 42, which is neither among the first four nor a multiple of 1000, so
    // the message can come from the first success alone.
    present_state.presents = 41;
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    CHECK_STR(log_status(), ok);
    forget_log();
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    CHECK_STR(log_status(), "<missing>");
}

// =======================================================================================
// Day and night.

TEST_CASE(companion_state_chooses_the_palette_table) {
    palette_t known = stock;
    // Halves each channel, so this palette is clearly different from stock and a wrong base would
    // be noticed. The mask removes the bit that the shift moves in from the channel above:
    // 0x00FF8040 becomes 0x007F4020.
    for (uint32_t &c : known) c = (c >> 1) & 0x7F7F7F;
    CHECK(forge_known(known));
    palette_t unknown = known;
    // Flips one green bit, enough to give another digest while the palette looks almost the same.
    unknown[100] ^= 0x000100;
    palette_t night_tables[3];
    for (uint32_t id = 1; id <= 2; ++id) {
        palette_t day;
        for (uint32_t i = 0; i < 256; ++i) day[i] = custom_colour(id, i);
        night_palette(&night_tables[id], &day);
    }

    enum Setup { absent, wrong_marker, state_unreadable, day, night_unknown_palette, night };
    // The four numbers are the expected counters of the present state; depth_read tells whether
    // the display depth is recorded, which happens as soon as the companion is found, even with a
    // wrong marker.
    struct Case {
        const char *name;
        Setup setup;
        uint32_t reads, days, nights, unknowns;
        bool depth_read;
    };
    const Case cases[] = {
        {"companion not loaded", absent, 0, 0, 0, 0, false},
        {"another build (marker differs)", wrong_marker, 0, 0, 0, 1, true},
        {"state word unreadable", state_unreadable, 0, 0, 0, 1, true},
        {"day", day, 1, 1, 0, 0, true},
        {"night with an unknown palette", night_unknown_palette, 1, 0, 0, 1, true},
        {"night with the known palette", night, 1, 0, 1, 0, true},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        fresh();
        CHECK(take_stage(stage, stage_owners));
        switch (c.setup) {
        case absent: break;
        case wrong_marker: load_companion(1, known); companion[0x36B803 + 10] ^= 1; break;
        case state_unreadable: {
            load_companion(1, known);
            // Takes away the page with the state word and the colours. The marker still matches,
            // so the module gets as far as reading the state and must cope with the failure there.
            VirtualFree(companion + 0x36D000, 0x1000, MEM_DECOMMIT);
            break;
        }
        case day: load_companion(0, known); break;
        case night_unknown_palette: load_companion(5, unknown); break;
        // Day is the state 0; the values 1, 5 and this one with only the top bit set are treated
        // as night, so the whole word has to be tested.
        case night: load_companion(0x80000000u, known); break;
        }
        CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
        const PresentState &p = present_state;
        CHECK_EQ(module_lookups, 1);
        CHECK_STR(asked_name, "Wigglings+.toy");
        CHECK_EQ(p.night_state_reads, c.reads);
        CHECK_EQ(p.day_frames, c.days);
        CHECK_EQ(p.night_frames, c.nights);
        CHECK_EQ(p.night_unknown, c.unknowns);
        CHECK_EQ(p.night_display_depth, c.depth_read ? 24u : 0u);
        // At night with a known palette the base is the companion's palette and the tables are the
        // converted ones. In the other cases the live stock palette and the day tables must be
        // used, even if a companion is present.
        if (c.setup == night) {
            CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &stage_owners, known, night_tables,
                                  2), 0);
            CHECK_EQ(p.night_prepared, 2u);
            CHECK_EQ(p.changed, uint32_t(custom_pixels(known, night_tables, 2, stage, stage_owners,
                                                       0, 0, 320, 240)));
        } else {
            CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &stage_owners, stock,
                                  palette_state.palettes, 2), 0);
            CHECK_EQ(p.night_prepared, 0u);
        }
        // fresh() does not clear the recorded name, so without this the check in the next round
        // could pass on the name from the previous one.
        asked_name[0] = 0;
    }
    // The night base palette holds for that one presentation only.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    load_companion(1, known);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    unload_companion();
    clear_screen();
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &stage_owners, stock,
                          palette_state.palettes, 2), 0);
}

// The module may remember that the companion is absent until the loader reports something new, but
// it must not remember that it is present, since a stale address would be read after an unload.
// The lookup counter shows which of the two happened.
TEST_CASE(companion_is_looked_up_again_only_after_the_loader_reports_a_change) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    auto present = [] {
        return native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage));
    };
    CHECK_EQ(present(), 1);
    CHECK_EQ(registrations, 1);
    CHECK_EQ(module_lookups, 1);
    CHECK_EQ(present(), 1);   // not loaded, and nothing loaded since: not asked again
    CHECK_EQ(module_lookups, 1);
    palette_t known = stock;
    CHECK(forge_known(known));
    load_companion(1, known);
    loader_callback(1, nullptr, nullptr);   // a module was loaded
    CHECK_EQ(present(), 1);
    CHECK_EQ(module_lookups, 2);
    CHECK_EQ(present_state.night_frames, 1u);
    CHECK_EQ(present(), 1);   // loaded: asked every time, so that an unload is seen at once
    CHECK_EQ(module_lookups, 3);
    unload_companion();
    // This presentation asks once more, gets no handle and shows day colours. From here on the
    // absence is remembered again, so the following one makes no lookup.
    CHECK_EQ(present(), 1);
    CHECK_EQ(module_lookups, 4);
    CHECK_EQ(present_state.night_frames, 2u);
    CHECK_EQ(present(), 1);
    CHECK_EQ(module_lookups, 4);
    CHECK_EQ(registrations, 1);

    // Without notifications from the loader, every presentation asks.
    fresh();
    // As a signed number this status is negative, which means failure. With no reports to rely on,
    // the module cannot remember an absence, and each of the three presentations makes a lookup.
    register_result = LONG(0xC0000002);
    CHECK(take_stage(stage, stage_owners));
    for (int i = 1; i <= 3; ++i) {
        CHECK_EQ(present(), 1);
        CHECK_EQ(module_lookups, i);
    }
    CHECK_EQ(present_state.modules_watched, -1);

    // The loader itself reports a load.
    fresh();
    os.register_dll_notification = os_real_registration;
    CHECK(take_stage(stage, stage_owners));
    CHECK_EQ(present(), 1);
    CHECK_EQ(present_state.modules_watched, 1);
    CHECK_EQ(present(), 1);
    CHECK_EQ(module_lookups, 1);
    // The library must not be loaded yet. Otherwise LoadLibrary would just raise its reference
    // count, and the loader would have no load to report.
    CHECK(GetModuleHandleA("msimg32.dll") == nullptr);
    HMODULE loaded = LoadLibraryA("msimg32.dll");
    CHECK(loaded != nullptr);
    CHECK_EQ(present(), 1);
    CHECK_EQ(module_lookups, 2);
    FreeLibrary(loaded);
}

TEST_CASE(night_palettes_are_converted_once_per_palette_id) {
    palette_t known = stock;
    CHECK(forge_known(known));
    fresh();
    set_palettes(1);
    CHECK(take_stage(stage, stage_owners));
    load_companion(1, known);
    palette_t night1, night2, day2;
    // The expected table is converted before the presentation, while palette 1 still has its first
    // colours. It stays the right one for the whole case.
    night_palette(&night1, &palette_state.palettes[1]);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    CHECK_EQ(present_state.night_prepared, 1u);
    palette_t tables[3] = {{}, night1, {}};
    // Owner 2 is beyond the palette count: shown in base colours.
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &stage_owners, known, tables, 1), 0);

    // Palette 1 changes and palette 2 is loaded: only palette 2 is converted, at the next
    // night frame; a day frame in between converts nothing.
    for (uint32_t i = 0; i < 256; ++i) palette_state.palettes[1][i] = 0x00FFFFFF - i;
    set_palettes(2);
    // set_palettes has just filled palette 1 with its usual colours again, so the changed ones are
    // written a second time.
    for (uint32_t i = 0; i < 256; ++i) palette_state.palettes[1][i] = 0x00FFFFFF - i;
    day2 = palette_state.palettes[2];
    night_palette(&night2, &day2);
    load_companion(0, known);
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    // The day frame leaves the count at 1, although palette 2 has no night version yet. The
    // conversion waits for a frame that needs it.
    CHECK_EQ(present_state.night_prepared, 1u);
    CHECK_EQ(present_state.day_frames, 1u);
    load_companion(1, known);
    clear_screen();
    CHECK_EQ(native_present(A(stage), A(screen_port()), A(&whole_stage), A(&whole_stage)), 1);
    CHECK_EQ(present_state.night_prepared, 2u);
    CHECK_EQ(present_state.night_frames, 2u);
    // tables[1] still holds night1, made from the old colours: a palette that was converted once
    // is not converted again when its day colours change.
    tables[2] = night2;
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, stage, 0, 0, &stage_owners, known, tables, 2), 0);
}

// =======================================================================================
// Screen copies during a draw.

void begin_draw() {
    // Puts the module in the state it has while the game draws into the stage: copies are not
    // presented now but queued or ignored.
    render_state.in_draw = 1;
    render_state.draw_port = A(stage);
}
// Leaves draw_port set, as finish_pending is what clears it afterwards.
void end_draw() { render_state.in_draw = 0; }

// While a draw is running the owners are not final, so the game's copy goes to the screen at once
// and the rectangle is remembered. finish_pending then presents the same area again with custom
// colours.
TEST_CASE(nested_screen_copy_is_queued_then_presented_after_the_draw) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    begin_draw();
    const WgRect srect = {40, 30, 240, 180}, drect = {300, 200, 500, 350};
    CHECK_EQ(hooked_copy(stage, screen_port(), srect, drect), 1);
    CHECK_EQ(game_copies, 1);   // the game's copy runs at once, in its own colours
    CHECK_EQ(wrong_pixels(300, 200, 200, 150, stage, 40, 30, nullptr, stock,
                          palette_state.palettes, 2), 0);
    const PresentState &p = present_state;
    CHECK_EQ(p.nested_screen, 1u);
    CHECK_EQ(p.queued_screen, 1u);
    CHECK_EQ(p.presents, 0u);
    CHECK_EQ(p.pending.src_port, A(stage));
    CHECK_EQ(p.pending.dst_port, A(screen_port()));
    CHECK_EQ(p.pending.src_rect.left, 40);
    CHECK_EQ(p.pending.dst_rect.bottom, 350);
    end_draw();
    // Must run after in_draw is cleared. It empties the slot, clears draw_port and paints the
    // owned pixels over the game's copy.
    finish_pending();
    CHECK_EQ(p.pending.src_port, 0u);
    CHECK_EQ(render_state.draw_port, 0u);
    CHECK_EQ(p.deferred_attempt, 1u);
    CHECK_EQ(p.deferred_success, 1u);
    CHECK_EQ(p.deferred_drop, 0u);
    CHECK_EQ(p.matches, 1u);
    CHECK_EQ(render_state.in_present, 0);
    CHECK_EQ(wrong_pixels(300, 200, 200, 150, stage, 40, 30, &stage_owners, stock,
                          palette_state.palettes, 2), 0);
}

// There is one slot for a pending copy. The second copy takes it over and the first counts as
// dropped, so its area keeps the base colours that the game's copy gave it.
TEST_CASE(two_nested_copies_in_one_draw_present_only_the_second) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    begin_draw();
    const WgRect first = {40, 30, 140, 130}, second = {150, 100, 280, 200};
    CHECK_EQ(hooked_copy(stage, screen_port(), first, first), 1);
    CHECK_EQ(hooked_copy(stage, screen_port(), second, second), 1);
    CHECK_EQ(present_state.deferred_drop, 1u);
    CHECK_EQ(present_state.queued_screen, 2u);
    end_draw();
    finish_pending();
    CHECK_EQ(present_state.deferred_success, 1u);
    CHECK_EQ(game_copies, 2);
    const palette_t *table = palette_state.palettes;
    CHECK_EQ(wrong_pixels(40, 30, 100, 70, stage, 40, 30, nullptr, stock, table, 2), 0);
    CHECK_EQ(wrong_pixels(150, 100, 130, 100, stage, 150, 100, &stage_owners, stock, table, 2), 0);
}

// A pending copy may be presented only if its source still holds what the game showed. Each entry
// changes something between the copy and the end of the draw; only a change outside the rectangle
// leaves the copy alive.
TEST_CASE(pending_copy_dropped_when_its_source_changed_or_the_stage_moved_on) {
    struct Case {
        const char *name;
        void (*meanwhile)();
        uint32_t queued;
    };
    const Case cases[] = {
        {"one source byte changed", [] { pixel(stage, 120, 100) ^= 1; }, 1},
        {"a byte outside the rectangle changed", [] { pixel(stage, 10, 10) ^= 1; }, 1},
        {"the stage was forgotten", [] { reset(); }, 1},
        {"no claimed pixels left", [] { render_state.claimed = 0; }, 1},
        {"the stage drawport changed geometry", [] { stage->origin_y = 2; }, 1},
        {"the game copied into the source", [] {
             // The patch in the corner lies outside the pending rectangle, so the digest would not
             // notice it. The copy must be dropped because the game wrote into its source at all.
             static Drawport *other = wg::drawport_create(320, 240, 50);
             hooked_copy(other, stage, WgRect{0, 0, 4, 4}, WgRect{0, 0, 4, 4});
         }, 1},
        {"a copy from another drawport came later", [] {
             static Drawport *other = wg::drawport_create(320, 240, 50);
             hooked_copy(other, screen_port(), whole_stage, whole_stage);
         }, 1},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        fresh();
        CHECK(take_stage(stage, stage_owners));
        begin_draw();
        const WgRect rect = {40, 30, 240, 180};
        hooked_copy(stage, screen_port(), rect, rect);
        c.meanwhile();
        end_draw();
        finish_pending();
        const PresentState &p = present_state;
        // This one entry expects a success, and the three counters below follow from it: no drop,
        // one attempt, one success.
        const bool kept = std::strcmp(c.name, "a byte outside the rectangle changed") == 0;
        CHECK_EQ(p.queued_screen, c.queued);
        CHECK_EQ(p.deferred_drop, kept ? 0u : 1u);
        CHECK_EQ(p.deferred_attempt, kept ? 1u : 0u);
        CHECK_EQ(p.deferred_success, kept ? 1u : 0u);
        CHECK_EQ(p.pending.src_port, 0u);
        stage->origin_y = 0;
    }
    // A nested copy from another drawport is counted, not queued, and still drops an
    // earlier pending copy; completion with an empty slot changes no counter.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    begin_draw();
    Drawport *other = wg::drawport_create(320, 240, 50);
    hooked_copy(stage, screen_port(), whole_stage, whole_stage);
    hooked_copy(other, screen_port(), whole_stage, whole_stage);
    CHECK_EQ(present_state.nested_screen, 2u);
    CHECK_EQ(present_state.queued_screen, 1u);
    CHECK_EQ(present_state.deferred_drop, 1u);
    CHECK_EQ(present_state.pending.src_port, 0u);
    end_draw();
    // A snapshot of the whole state, so the comparison after finish_pending covers each counter
    // and not just a few chosen ones.
    const PresentState before = present_state;
    render_state.draw_port = A(stage);
    finish_pending();
    CHECK_EQ(render_state.draw_port, 0u);
    CHECK(std::memcmp(&before, &present_state, sizeof before) == 0);
    wg::drawport_destroy(other);
}

TEST_CASE(pending_digest_covers_exactly_the_rows_of_the_rectangle) {
    fresh();
    PortLayout layout;
    uint32_t digest = 0;
    const GameRect rect = {5, 7, 25, 17};
    CHECK_EQ(pending_digest(A(stage), &rect, &rect, &layout, &digest), 1);
    CHECK_EQ(layout.port, A(stage));
    // Computed here from the game's bitmap: rows 16 up to 7, columns 5..24.
    uint32_t h = 0x811C9DC5u;
    // Rows are stored bottom-up, so reading memory in order starts at row 16, the last one inside
    // the exclusive bottom edge of 17. The digest covers 10 rows of 20 bytes, 200 bytes in all.
    for (int y = 16; y >= 7; --y)
        for (int x = 5; x < 25; ++x) h = (h ^ pixel(stage, x, y)) * 0x01000193u;
    CHECK_EQ(digest, h);
    const GameRect outside = {400, 0, 410, 10};
    CHECK_EQ(pending_digest(A(stage), &outside, &outside, &layout, &digest), 0);
    CHECK_EQ(pending_digest(A(screen_port()), &rect, &rect, &layout, &digest), 0);
}

// =======================================================================================
// The relay drawport.

Drawport *relay = nullptr;

// A copy from the stage to another drawport takes the owners along, moved by the offset between
// the rectangles. A later copy from that drawport to the screen can then be presented although its
// source is not the stage.
TEST_CASE(relay_carries_owners_to_a_later_screen_copy) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    paint(relay, actor);
    const WgRect from = {30, 20, 230, 170}, to = {0, 0, 200, 150};
    CHECK_EQ(hooked_copy(stage, relay, from, to), 1);
    // The game's copy has to run here, since the relay drawport needs the real pixels. The module
    // only records the owners that go with them.
    CHECK_EQ(game_copies, 1);
    const PresentState &p = present_state;
    const RenderState &r = render_state;
    CHECK_EQ(p.relay_attempts, 1u);
    CHECK_EQ(p.relay_success, 1u);
    CHECK_EQ(p.relay_reject, 0u);
    CHECK_EQ(r.relay_port, A(relay));
    Owners carried = owners_for(relay);
    // Relay pixel (0, 0) comes from stage pixel (30, 20), so the expected owners are read at that
    // offset. The two rectangles fill the 200 x 150 port completely.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) carried.id[y * 200 + x] = stage_owners.at(x + 30, y + 20);
    uint32_t owned = 0;
    for (uint8_t o : carried.id) owned += o != 0;
    CHECK_EQ(r.relay_claimed, owned);
    CHECK_EQ(r.relay_layout.port, A(relay));
    CHECK_EQ(r.in_present, 0);

    clear_screen();
    const WgRect part = {10, 10, 190, 140}, on_screen = {500, 300, 680, 430};
    CHECK_EQ(hooked_copy(relay, screen_port(), part, on_screen), 1);
    CHECK_EQ(game_copies, 1);   // presented: no second game copy
    CHECK_EQ(p.relay_present, 1u);
    CHECK_EQ(p.matches, 1u);
    CHECK_EQ(wrong_pixels(500, 300, 180, 130, relay, 10, 10, &carried, stock,
                          palette_state.palettes, 2), 0);

    // A stage pixel the game changed since the capture is relayed without an owner.
    fresh();
    CHECK(take_stage(stage, stage_owners));
    CHECK_EQ(stage_owners.at(130, 70), 1);
    // The capture recorded 114 at this place. It lands in the relay at (100, 50), where the owner
    // must be 0; the pixel to its right is unchanged and keeps its owner.
    pixel(stage, 130, 70) = 20;
    CHECK_EQ(hooked_copy(stage, relay, from, to), 1);
    CHECK_EQ(present_state.relay_success, 1u);
    CHECK_EQ(r.owner[70 * 320 + 130], 0);
    CHECK_EQ(r.indices[70 * 320 + 130], 20);
    CHECK_EQ(r.relay_owner[50 * 200 + 100], 0);
    CHECK_EQ(r.relay_owner[50 * 200 + 101], stage_owners.at(131, 70));
    CHECK_EQ(r.relay_claimed, owned - 1);
}

// The second copy covers only a part of the relay drawport. Owners of the first copy that lie
// outside this part must go as well, because the module describes one copy at a time and not a sum
// of them.
TEST_CASE(a_new_relay_replaces_the_previous_one_entirely) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    const WgRect from = {30, 20, 230, 170}, to = {0, 0, 200, 150};
    CHECK_EQ(hooked_copy(stage, relay, from, to), 1);
    CHECK_EQ(present_state.relay_success, 1u);
    // A smaller copy elsewhere in the relay drawport: only its owners remain.
    const WgRect part = {40, 30, 90, 70}, there = {120, 100, 170, 140};
    CHECK_EQ(hooked_copy(stage, relay, part, there), 1);
    CHECK_EQ(present_state.relay_success, 2u);
    const RenderState &r = render_state;
    uint32_t owned = 0, stray = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint8_t o = r.relay_owner[y * 200 + x];
            const bool inside = x >= 120 && x < 170 && y >= 100 && y < 140;
            owned += o != 0;
            if (!inside) stray += o != 0;
            else CHECK_EQ(o, stage_owners.at(x - 80, y - 70));
        }
    CHECK_EQ(stray, 0u);
    CHECK_EQ(r.relay_claimed, owned);
    CHECK(owned > 0);
}

// The game's copy runs in each case, but the relay is not accepted. A failed capture must also
// forget the earlier relay, since the pixels it described may have been overwritten.
TEST_CASE(relay_rejects_and_clears) {
    struct Case {
        const char *name;
        WgRect from, to;
        void (*before_capture)();   // the stage as the draw left it
        void (*before_copy)();      // and what happens before the copy
    };
    const Case cases[] = {
        {"destination sticks out by one pixel", {30, 20, 230, 170}, {1, 0, 201, 150}, nullptr,
         nullptr},
        {"only keyed pixels owned", {0, 0, 20, 20}, {0, 0, 20, 20}, [] {
             for (int y = 0; y < 20; ++y)
                 for (int x = 0; x < 20; ++x) pixel(stage, x, y) = 253;
             stage_owners = owners_for(stage);
             for (int y = 0; y < 20; ++y)
                 for (int x = 0; x < 20; ++x) stage_owners.id[y * 320 + x] = 1;
         }, nullptr},
        {"the game drew more than a copy", {30, 20, 230, 170}, {0, 0, 200, 150}, nullptr, [] {
             // Changes one destination pixel after the game's copy. The relay then no longer
             // matches the source, and owners carried over would sit on pixels that came from
             // elsewhere.
             after_game_copy = [](Drawport *dst) { pixel(dst, 100, 100) ^= 0x11; };
         }},
        {"the stage changed geometry", {30, 20, 230, 170}, {0, 0, 200, 150}, nullptr,
         [] { stage->origin_x = 3; }},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        fresh();
        if (c.before_capture) c.before_capture();
        CHECK(take_stage(stage, stage_owners));
        // The stage's pixels with index 253 are never owned, whatever the draw said.
        if (c.before_capture) {
            std::memset(render_state.owner, 0, 320 * 240);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) render_state.owner[y * 320 + x] = 1;
            count_owned();
        }
        // An earlier relay that the failed capture must forget.
        render_state.relay_port = 0x1000;
        // Values that stand for a relay from before. Both must be 0 after the failed capture,
        // which could not be seen if they were already 0.
        render_state.relay_claimed = 5;
        if (c.before_copy) c.before_copy();
        hooked_copy(stage, relay, c.from, c.to);
        stage->origin_x = 0;
        CHECK_EQ(game_copies, 1);
        CHECK_EQ(present_state.relay_attempts, 1u);
        CHECK_EQ(present_state.relay_reject, 1u);
        CHECK_EQ(present_state.relay_success, 0u);
        CHECK_EQ(render_state.relay_port, 0u);
        CHECK_EQ(render_state.relay_claimed, 0u);
        CHECK_EQ(render_state.in_present, 0);
        // The relay drawport is then presented from nowhere.
        CHECK_EQ(native_present(A(relay), A(screen_port()), A(&c.to), A(&c.to)), 0);
        CHECK_EQ(present_state.source_miss, 1u);
    }
}

// The game writing into the relay drawport makes the recorded owners out of date. They are dropped
// first, and only a copy from the stage brings new ones.
TEST_CASE(copy_into_the_relay_drawport_forgets_it_first) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    const WgRect from = {30, 20, 230, 170}, to = {0, 0, 200, 150};
    hooked_copy(stage, relay, from, to);
    CHECK_EQ(render_state.relay_port, A(relay));
    Drawport *other = wg::drawport_create(200, 150, 60);
    hooked_copy(other, relay, to, to);   // not from the stage: the relay is gone, no capture
    CHECK_EQ(render_state.relay_port, 0u);
    CHECK_EQ(render_state.relay_claimed, 0u);
    CHECK_EQ(present_state.relay_attempts, 1u);
    hooked_copy(stage, relay, from, to);   // from the stage: captured anew
    CHECK_EQ(present_state.relay_attempts, 2u);
    CHECK_EQ(present_state.relay_success, 2u);
    CHECK_EQ(render_state.relay_port, A(relay));
    // During a draw an offscreen copy neither relays nor forgets the relay.
    begin_draw();
    hooked_copy(other, relay, to, to);
    end_draw();
    CHECK_EQ(render_state.relay_port, A(relay));
    CHECK_EQ(present_state.relay_attempts, 2u);
    wg::drawport_destroy(other);
}

// =======================================================================================
// Backgrounds restored into the stage, and changes the module did not attribute.

Drawport *background = nullptr;

// The stage with the scenery as background and the actors on top, owned.
void background_stage() {
    // The background gets the same scenery the stage has under its actors, so copying it back is
    // what the game does to remove the actors.
    paint(background, scenery);
    standard_stage();
    CHECK(take_stage(stage, stage_owners));
}

int owned_in(int x0, int y0, int x1, int y1) {
    // Counts in the owner plane of the module, not in stage_owners, so it shows what a restore or
    // a re-read has left. The row length of 320 ties it to the standard stage.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += render_state.owner[y * 320 + x] != 0;
    return n;
}

// After the game has copied the background, each row is compared with its source. Rows that match
// hold no actor in that area any more, so their owners are cleared, and the number of claimed
// pixels and the row range are brought up to date.
TEST_CASE(background_restore_clears_rows_that_hold_the_background) {
    fresh();
    background_stage();
    const uint32_t claimed = render_state.claimed;
    const WgRect area = {40, 30, 200, 130};
    const int inside = owned_in(40, 30, 200, 130);
    CHECK(inside > 0);
    from_stage_site(background, stage, area, area);
    CHECK_EQ(game_copies, 1);
    const PresentState &p = present_state;
    CHECK_EQ(p.background_copies, 1u);
    CHECK_EQ(p.background_verified_rows, 100u);
    CHECK_EQ(p.background_cleared, uint32_t(inside));
    CHECK_EQ(p.background_rejects, 0u);
    CHECK_EQ(owned_in(40, 30, 200, 130), 0);
    // Then the stage is re-read for changes the module did not attribute.
    CHECK_EQ(p.fast_rows, uint32_t(200 - 30));
    CHECK_EQ(render_state.claimed, claimed - uint32_t(inside));
    CHECK_EQ(uint32_t(owned_in(0, 0, 320, 240)), render_state.claimed);
    // Actor 2 reaches to column 279, beyond the restored area, and starts at row 100. Its pixels
    // right of column 199 therefore keep their owners from that row on.
    CHECK_EQ(render_state.actor_rows.first, 100);
    CHECK_EQ(render_state.actor_rows.last, 199);
    // The recorded indices are the background's now.
    CHECK_EQ(render_state.indices[50 * 320 + 60], scenery(60, 50));

    // Clearing everything that was claimed empties the surface.
    fresh();
    background_stage();
    from_saved_site(background, stage, whole_stage, whole_stage);
    CHECK_EQ(present_state.background_copies, 1u);
    CHECK_EQ(present_state.background_cleared, claimed);
    CHECK_EQ(render_state.claimed, 0u);
    CHECK_EQ(render_state.actor_rows.first, 0);
    CHECK_EQ(render_state.actor_rows.last, -1);
    // No claimed pixel is left, so there is nothing to re-read, and no row is counted.
    CHECK_EQ(present_state.fast_rows, 0u);
}

// Tells the restore apart from the re-read that follows it. None of these copies clears owners as
// a background, yet the 170 rows with actors are compared in each case, since the game has written
// into the stage.
TEST_CASE(background_copies_that_do_not_restore) {
    struct Case {
        const char *name;
        int site;   // 0 a plain call, 1 the stage background, 2 the saved background
        int32_t mode;
        WgRect area;
        Drawport **source;
        uint32_t copies, rows;
        bool reconciled;
    };
    const WgRect actors = {40, 30, 280, 200}, above = {40, 0, 280, 30};
    const Case cases[] = {
        {"another call site", 0, 0, actors, &background, 0, 0, true},
        {"mode 1", 1, 1, actors, &background, 0, 0, true},
        {"wholly above the first actor row", 1, 0, above, &background, 1, 0, true},
        {"from the spare drawport", 2, 0, actors, &background, 0, 0, true},
        {"from the relay drawport", 2, 0, actors, &relay, 0, 0, true},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        fresh();
        background_stage();
        // The text of the case also selects its extra arrangement, so renaming a case can change
        // what it tests.
        if (std::strstr(c.name, "spare")) render_state.spare_port = A(background);
        if (std::strstr(c.name, "relay")) {
            paint(relay, scenery);
            render_state.relay_port = A(relay);
        }
        Drawport *src = *c.source;
        if (c.site == 0) hooked_copy(src, stage, c.area, c.area, c.mode);
        if (c.site == 1) from_stage_site(src, stage, c.area, c.area, c.mode);
        if (c.site == 2) from_saved_site(src, stage, c.area, c.area, c.mode);
        CHECK_EQ(game_copies, 1);
        CHECK_EQ(present_state.background_copies, c.copies);
        CHECK_EQ(present_state.background_verified_rows, c.rows);
        CHECK_EQ(present_state.background_cleared, 0u);
        CHECK_EQ(present_state.background_rejects, 0u);
        CHECK_EQ(present_state.fast_rows, c.reconciled ? 170u : 0u);
    }
}

TEST_CASE(background_row_that_differs_from_its_source_keeps_its_owners) {
    fresh();
    background_stage();
    const WgRect area = {40, 30, 200, 130};
    // Goes past the module's hook, so the stage has the background pixels while the planes still
    // have the old owners. background_restore can then be tested on its own.
    orig_copy(A(background), A(stage), A(&area), A(&area), 0);   // the game's copy alone
    pixel(stage, 120, 60) ^= 0x22;                               // and one more write
    const int row_before = owned_in(40, 60, 200, 61);
    const int inside = owned_in(40, 30, 200, 130);
    const uint32_t claimed = render_state.claimed;
    background_restore(A(background), A(stage), A(&area), A(&area));
    const PresentState &p = present_state;
    CHECK_EQ(p.background_copies, 1u);
    CHECK_EQ(p.background_rejects, 1u);
    // Of the 100 rows in the area, row 60 has the extra write and keeps its owners. The other 99
    // are verified and cleared; one bad row does not stop the rest.
    CHECK_EQ(p.background_verified_rows, 99u);
    CHECK_EQ(p.background_cleared, uint32_t(inside - row_before));
    CHECK_EQ(owned_in(40, 60, 200, 61), row_before);
    CHECK_EQ(owned_in(40, 59, 200, 60) + owned_in(40, 61, 200, 62), 0);
    CHECK_EQ(render_state.claimed, claimed - p.background_cleared);

    // Refused before any work: a baby capture open, a photo in progress, the stage as its
    // own source, a drawport sharing the stage's pixels.
    struct Refusal {
        const char *name;
        void (*arrange)();
        uint32_t copies, rejects;
    };
    static Drawport alias;
    const Refusal refusals[] = {
        {"baby scope open", [] { render_state.scope_baby = 0x1234; }, 0, 0},
        {"photo in progress", [] { render_state.photo_in_progress = 1; }, 0, 0},
        {"same pixels", [] { alias = *stage; background = &alias; }, 1, 1},
    };
    for (const Refusal &r : refusals) {
        std::printf("  %s\n", r.name);
        fresh();
        Drawport *saved = background;
        background_stage();
        // Runs after background_stage, which paints through `background`. If the alias were
        // already in place, the scenery would be painted into the stage itself.
        r.arrange();
        background_restore(A(background), A(stage), A(&area), A(&area));
        background = saved;
        CHECK_EQ(present_state.background_copies, r.copies);
        CHECK_EQ(present_state.background_rejects, r.rejects);
        CHECK_EQ(present_state.background_cleared, 0u);
    }
    fresh();
    background_stage();
    // A stage that is its own source is refused before the copy is counted. A different drawport
    // that shares its pixels gets counted and rejected.
    background_restore(A(stage), A(stage), A(&area), A(&area));
    CHECK_EQ(present_state.background_copies, 0u);
    // The comparison reads pixels directly, so GDI must have finished with them. If the flush
    // fails, the rows cannot be trusted and no owner is cleared.
    fail_flush = true;
    background_restore(A(background), A(stage), A(&area), A(&area));
    CHECK_EQ(present_state.background_copies, 1u);
    CHECK_EQ(present_state.background_rejects, 1u);
    fail_flush = false;

    // A source whose rows are compared in place but cannot all be read (a page in the middle
    // taken away): one reject, and every owner stays.
    fresh();
    background_stage();
    Drawport *holed = wide_port(320, 240, 320);
    paint(holed, scenery);
    orig_copy(A(holed), A(stage), A(&area), A(&area), 0);
    const uint32_t kept = render_state.claimed;
    DWORD old = 0;
    // The page covers bytes 32768 to 36863, which belong to rows 124 to 137 counted from the top.
    // Rows 124 to 129 lie in the area, so some rows can be compared and others fault. The game's
    // copy above had to run before this.
    CHECK(VirtualProtect(holed->bits + 8 * 4096, 4096, PAGE_NOACCESS, &old));
    background_restore(A(holed), A(stage), A(&area), A(&area));
    CHECK_EQ(present_state.background_copies, 1u);
    CHECK_EQ(present_state.background_rejects, 1u);
    CHECK_EQ(present_state.background_verified_rows, 0u);
    CHECK_EQ(render_state.claimed, kept);
    CHECK_EQ(owned_in(40, 30, 200, 130), inside);
    free_wide_port(holed);
}

// The owners of a stage can lie in the spare surface while another drawport is the current one.
// The restore must then switch to that surface, clear the owners there and switch back.
TEST_CASE(background_restore_into_the_spare_surface) {
    fresh();
    background_stage();
    const uint32_t claimed = render_state.claimed;
    Drawport *other = wg::drawport_create(160, 120, 30);
    preserve_surface(A(other));   // the stage's surface moves into the spare
    CHECK_EQ(render_state.spare_port, A(stage));
    CHECK_EQ(render_state.spare_claimed, claimed);
    const uint32_t switches = render_state.surface_switches;
    from_stage_site(background, stage, whole_stage, whole_stage);
    CHECK_EQ(present_state.background_copies, 1u);
    CHECK_EQ(present_state.background_cleared, claimed);
    CHECK_EQ(render_state.spare_claimed, 0u);
    CHECK_EQ(render_state.spare_port, A(stage));   // swapped back
    // Two switches belong to the restore, in and back, and two more to the re-read after it.
    CHECK_EQ(render_state.surface_switches, switches + 4);   // restore, then re-read
    wg::drawport_destroy(other);
}

// A write into the stage that is no background restore says nothing about what it drew. The module
// compares the rows with actors and takes the owner from each pixel whose index has changed.
TEST_CASE(unrelated_changes_drop_owners_or_forget_the_stage) {
    fresh();
    background_stage();
    const uint32_t claimed = render_state.claimed;
    Drawport *paint_port = wg::drawport_create(320, 240, 0);
    paint(paint_port, actor);
    // The game copies a patch into the stage (not a background): owned pixels whose index
    // changed lose their owners, the others keep them.
    const WgRect patch = {60, 40, 90, 50};
    uint32_t lose = 0;
    uint8_t old[300];
    for (int y = 40; y < 50; ++y)
        for (int x = 60; x < 90; ++x) {
            // The old index is kept because the copy overwrites it, and it decides below whether
            // the pixel may keep its owner. 30 columns by 10 rows fill the 300 bytes.
            old[(y - 40) * 30 + x - 60] = pixel(stage, x, y);
            lose += stage_owners.at(x, y) != 0 && actor(x, y) != pixel(stage, x, y);
        }
    CHECK(lose > 0);
    hooked_copy(paint_port, stage, patch, patch);
    CHECK_EQ(present_state.fast_rows, 170u);
    CHECK_EQ(render_state.claimed, claimed - lose);
    CHECK_EQ(uint32_t(owned_in(0, 0, 320, 240)), render_state.claimed);
    for (int y = 40; y < 50; ++y)
        for (int x = 60; x < 90; ++x) {
            const uint8_t want = actor(x, y) == old[(y - 40) * 30 + x - 60] ? stage_owners.at(x, y) : 0;
            CHECK_EQ(render_state.owner[y * 320 + x], want);
        }
    // Rows that lost every owned pixel leave the row range.
    fresh();
    background_stage();
    Drawport *blank = wg::drawport_create(320, 240, 253);
    const WgRect top_rows = {0, 0, 320, 100};
    // The patch sets rows 0 to 99 to the key index. Owned pixels are not key pixels, so each of
    // them changes there and loses its owner, and the range shrinks to 100 to 199.
    hooked_copy(blank, stage, top_rows, top_rows);
    CHECK_EQ(render_state.actor_rows.first, 100);
    CHECK_EQ(render_state.actor_rows.last, 199);
    wg::drawport_destroy(blank);

    struct Case {
        const char *name;
        void (*arrange)();
    };
    const Case cases[] = {
        {"row range {5, 4}", [] { render_state.actor_rows = RowRange{5, 4}; }},
        {"row range past the bottom", [] { render_state.actor_rows.last = 240; }},
        {"stage geometry changed", [] { stage->origin_x = 4; }},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        fresh();
        background_stage();
        c.arrange();
        // Called directly, without a copy. Bookkeeping that contradicts itself, such as claimed
        // pixels with an empty row range, cannot be repaired from the planes, so the whole stage
        // is forgotten.
        reconcile_unrelated(A(stage));
        stage->origin_x = 0;
        CHECK_EQ(render_state.port_resets, 1u);
        CHECK_EQ(render_state.stage_port, 0u);
        CHECK_EQ(render_state.claimed, 0u);
        CHECK_EQ(present_state.fast_rows, 0u);
    }
    // Another drawport, or a stage without owned pixels: nothing at all.
    fresh();
    background_stage();
    reconcile_unrelated(A(paint_port));
    render_state.claimed = 0;
    reconcile_unrelated(A(stage));
    CHECK_EQ(render_state.port_resets, 0u);
    CHECK_EQ(present_state.fast_rows, 0u);
    wg::drawport_destroy(paint_port);
}

// =======================================================================================
// The hook's gate.

DWORD WINAPI copy_on_another_thread(void *) {
    // Makes one copy that would be presented on the main thread and one that would count as a
    // background restore, so both ways through the hook are tried.
    hooked_copy(stage, screen_port(), whole_stage, whole_stage);
    Drawport *other = wg::drawport_create(320, 240, 9);
    from_stage_site(other, stage, whole_stage, whole_stage);
    wg::drawport_destroy(other);
    return 0;
}

TEST_CASE(copies_on_another_thread_go_straight_to_the_game) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    // Keeps the stage as it was shown, since the thread's second copy fills the whole stage with
    // index 9 before the screen is checked.
    Drawport *before_copy = wg::drawport_create(320, 240, 0);
    std::memcpy(before_copy->bits, stage->bits, stage->alloc_size);
    const PresentState before = present_state;
    const uint32_t claimed = render_state.claimed;
    HANDLE thread = CreateThread(nullptr, 0, copy_on_another_thread, nullptr, 0, nullptr);
    // The counters and planes are plain variables without locking, so they are read only after the
    // thread has ended.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK_EQ(game_copies, 2);
    CHECK(std::memcmp(&before, &present_state, sizeof before) == 0);
    CHECK_EQ(render_state.claimed, claimed);   // neither restored nor re-read
    CHECK_EQ(pixel(stage, 0, 0), 9);           // though the game did copy
    CHECK_EQ(wrong_pixels(0, 0, 320, 240, before_copy, 0, 0, nullptr, stock,
                          palette_state.palettes, 2), 0);
    wg::drawport_destroy(before_copy);
}

// With in_present set, the hook neither counts nor presents nor restores. The game has still
// changed the stage, so the owners are compared afterwards unless a draw is running.
TEST_CASE(copy_while_presenting_runs_the_game_and_still_reconciles) {
    fresh();
    background_stage();
    render_state.in_present = 1;
    Drawport *other = wg::drawport_create(320, 240, 11);
    const WgRect patch = {40, 30, 60, 40};
    int owned = 0, keep = 0;
    for (int y = 30; y < 40; ++y)
        for (int x = 40; x < 60; ++x) {
            owned += stage_owners.at(x, y) != 0;
            // Pixels that already had index 11 look unchanged to the comparison and keep their
            // owners; the rest of the owned pixels in the patch lose them.
            keep += stage_owners.at(x, y) != 0 && pixel(stage, x, y) == 11;
        }
    from_stage_site(other, stage, patch, patch);
    render_state.in_present = 0;
    CHECK_EQ(game_copies, 1);
    CHECK_EQ(present_state.copies, 0u);
    CHECK_EQ(present_state.background_copies, 0u);   // no restore while presenting
    CHECK_EQ(present_state.fast_rows, 170u);
    CHECK(owned > keep);
    CHECK_EQ(owned_in(40, 30, 60, 40), keep);   // index 11 now: other owners dropped
    // During a draw nothing is re-read.
    fresh();
    background_stage();
    render_state.in_present = 1;
    render_state.in_draw = 1;
    from_stage_site(other, stage, patch, patch);
    render_state.in_present = 0;
    render_state.in_draw = 0;
    CHECK_EQ(present_state.fast_rows, 0u);
    wg::drawport_destroy(other);
}

// A null destination is counted as a copy and then left to the game, whose result of 0 is passed
// back. With the module inactive even the count stays at 0.
TEST_CASE(null_destination_and_inactive_module_pass_the_call_on) {
    fresh();
    CHECK(take_stage(stage, stage_owners));
    CHECK_EQ(hooked_copy(stage, nullptr, whole_stage, whole_stage), 0);   // the game's result
    CHECK_EQ(game_copies, 1);
    CHECK_EQ(present_state.copies, 1u);
    CHECK_EQ(present_state.flagged, 0u);
    CHECK_EQ(present_state.presents + present_state.source_miss + present_state.relay_attempts, 0u);
    CHECK_EQ(present_state.fast_rows, 0u);

    fresh();
    CHECK(take_stage(stage, stage_owners));
    patch_state.active = 0;
    CHECK_EQ(hooked_copy(stage, screen_port(), whole_stage, whole_stage), 1);
    Drawport *other = wg::drawport_create(320, 240, 11);
    from_stage_site(other, stage, whole_stage, whole_stage);
    patch_state.active = 1;
    CHECK_EQ(game_copies, 2);
    CHECK_EQ(present_state.copies, 0u);
    CHECK_EQ(present_state.fast_rows + present_state.background_copies, 0u);
    wg::drawport_destroy(other);
}

// ---------------------------------------------------------------------------------------

std::string work;

bool setup() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    work = std::string(temp) + "cw_present_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(work.c_str(), nullptr);
    log_path = work + "\\Chromaweavers.log";
    std::snprintf(entry_state.logpath, sizeof entry_state.logpath, "%s", log_path.c_str());
    std::snprintf(trace_log_state.startup_path, sizeof trace_log_state.startup_path, "%s\\trace.txt",
                  work.c_str());
    std::snprintf(trace_log_state.fallback_path, sizeof trace_log_state.fallback_path,
                  "%s\\trace.txt", work.c_str());
    // The hook does its work on this thread only; copies made on other threads go straight to the
    // game.
    entry_state.thread_id = GetCurrentThreadId();
    // Saved before the first fresh() puts the recording function in its place, so one case can
    // register with the real loader.
    os_real_registration = os.register_dll_notification;

    wg::install_dispatch();
    for (uint32_t i = 0; i < 256; ++i) stock[i] = wgpal::stock_colour(i);
    palette_state.stock = stock;
    set_live(stock);
    static GameObject game{};
    wg::game_object() = &game;
    if (!wg::screen_create(screen_w, screen_h)) return false;
    if (!alloc_buffers()) return false;
    stage = wg::drawport_create(320, 240, 0);
    relay = wg::drawport_create(200, 150, 0);
    background = wg::drawport_create(320, 240, 0);

    game_copy = reinterpret_cast<GameCopy>(wg::slot(WG_SLOT_XCOPY_BITS));
    // The recorder takes the game's place in the dispatch slot and the detour sits on the entry in
    // front of it. A call meets the module first, and the recorder sees only what the module
    // passes on.
    wg::slot(WG_SLOT_XCOPY_BITS) = reinterpret_cast<void *>(&recording_copy);
    // Static, because the installed detour and its trampoline are used until the process ends,
    // long after this function has returned.
    static DetourRecord record = {};
    if (!wg15_setup_detour(&record, 2, reinterpret_cast<const void *>(&copy))) return false;
    if (!wg15_install_detour(&record)) return false;
    // The module reaches the game's function through the trampoline. Calling the entry itself
    // would lead back into its own hook.
    orig_copy = reinterpret_cast<CopyFn>(record.trampoline);
    patch_state.active = 1;
    return true;
}

}  // namespace

int main() {
    if (!setup()) {
        std::printf("set-up failed\n");
        return 1;
    }
    const int result = harness::run_all();
    // The files go first, since RemoveDirectory removes only an empty directory. The result of the
    // run was stored before, so the clean-up cannot change the exit code.
    DeleteFileA(log_path.c_str());
    DeleteFileA((work + "\\trace.txt").c_str());
    RemoveDirectoryA(work.c_str());
    return result;
}
