// Presentation of owned pixels: re-read the copied rows, compose them with the palette
// table (or its night version) into a cached 32-bit DIB section and draw it onto the
// screen DC with one BitBlt instead of the game's copy.
#include <windows.h>

#include <cstring>

#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "palettes/palette_table.h"
#include "patching/guarded_read_win32.h"
#include "present/present.h"
#include "present/present_state.h"
#include "present/relay_core.h"
#include "render/compose_table.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/visible_core.h"
#include "render/win32_native_port_bridge.h"
#include "render/working_surface.h"

namespace {

// Game words read for every presentation.
constexpr uint32_t screen_dc_word = 0x7BE8C0;
constexpr uint32_t screen_drawport_word = 0x7BF208;
constexpr uint32_t live_palette_words = 0x7BE940;
constexpr uint32_t game_object_word = 0x7C4858;
constexpr uint32_t display_depth_field = 0x5AC;

constexpr int32_t dib_granule = 128;
constexpr DWORD srccopy = 0x00CC0020;

// The copied rows of the stage where the game keeps them, and what is done with them under
// the fault guard: refreshed into the planes, and with a composition table also composed
// (into `output` when given) and counted. A fault midway leaves some 16-pixel blocks
// refreshed, each of them whole: still a true record.
struct LiveRows {
    const ComposeTable *table;   // null: refresh only
    uint8_t *indices;
    uint8_t *owner;
    int32_t plane_width, plane_height;
    const uint8_t *rows;         // the bitmap's bottom row of the transfer
    int32_t pitch;
    const Transfer *transfer;
    uint32_t *output;            // DIB row 0, or null to count only
    int32_t output_pitch;
    int32_t changed;             // pixels whose colour differs from their base colour
};

int live_rows_kernel(void *context) {
    LiveRows &j = *static_cast<LiveRows *>(context);
    if (j.table == nullptr) {
        refresh_transfer(j.indices, j.owner, j.plane_width, j.rows, j.pitch, j.transfer);
        return 1;
    }
    const Transfer &t = *j.transfer;
    const int32_t pitch = j.output != nullptr ? j.output_pitch : t.width;
    j.changed = wg26_refresh_compose(j.table, j.indices, j.owner, j.plane_width,
                                     j.plane_height, &t, j.rows, j.pitch, j.output, pitch,
                                     uint32_t(int64_t(t.height - 1) * pitch + t.width));
    return 1;
}

// 1 when the recorded owners may hold an owned pixel inside the transfer: the stage planes
// answer from their row range and column spans, the relay planes by a scan.
bool may_own(const uint8_t *owner, int32_t plane_width, const Transfer &t) {
    const RenderState &r = render_state;
    if (owner != r.owner)
        return owned_in_rows(owner, plane_width, t.src_y, t.src_y + t.height - 1, t.src_x,
                             t.width) != 0;
    for (int32_t k = 0; k < t.height; ++k)
        if (surface_row_owns(t.src_y + k, t.src_x, t.width)) return true;
    return false;
}

constexpr char submitted[] = "Custom pixels submitted via native screen copy";
constexpr char rejected[] = "Native presentation rejected; original blit retained";

// Set by the loader whenever a module is loaded or unloaded, on whichever thread does it.
volatile LONG module_events = 0;

void NTAPI module_event(ULONG, const void *, void *) { InterlockedExchange(&module_events, 1); }

// The companion module's base, or null. Under Wine asking for a module that is not loaded
// takes a millisecond, so while the loader reports no load or unload since the last lookup
// found none, the answer stands.
HMODULE companion_module() {
    PresentState &p = present_state;
    if (p.modules_watched == 0) {
        void *cookie = nullptr;
        p.modules_watched =
            os.register_dll_notification(0, module_event, nullptr, &cookie) >= 0 ? 1 : -1;
    }
    if (p.modules_watched > 0) {
        const LONG events = InterlockedExchange(&module_events, 0);
        if (p.companion_absent && events == 0) return nullptr;
    }
    HMODULE module = os.get_module_handle(companion_file_name);
    p.companion_absent = module == nullptr;
    return module;
}

// A guarded read of the companion's memory, its pages checked once per span.
int read_companion(const void *context, uint32_t address, void *out, uint32_t length) {
    return safe_in(address, out, length, static_cast<ReadableSpan *>(const_cast<void *>(context)));
}

// The night table, converting the palettes loaded since the last night.
const palette_t *night_table() {
    PresentState &p = present_state;
    const uint32_t count = palette_state.palette_count;
    for (uint32_t id = p.night_prepared + 1; id <= count && id <= palette_slots; ++id)
        night_palette(&p.night_palettes[id], &palette_state.palettes[id]);
    if (count > p.night_prepared) p.night_prepared = count;
    return p.night_palettes;
}

// The palette table for owned pixels this frame: the day table, or after the companion
// reports night with its known palette, the night table with `base` replaced by the
// companion's palette. `game_words` holds the pages of the game's words found readable
// earlier in this presentation.
const palette_t *frame_table(palette_t *base, ReadableSpan *game_words) {
    PresentState &p = present_state;
    const palette_t *day = palette_state.palettes;
    HMODULE module = companion_module();
    if (module == nullptr) return day;
    const uint32_t at = uint32_t(uintptr_t(module));

    uint32_t game = 0, depth = 0;
    if (safe_in(game_object_word, &game, 4, game_words) && game != 0 &&
        safe(game + display_depth_field, &depth, 4))
        p.night_display_depth = depth;
    // The companion's pages, checked once for its three reads.
    ReadableSpan companion{0, 0};
    const CodeSource memory{read_companion, &companion};
    const NightRead night = wg_companion_night(memory, at, &p.current);
    if (night != NightRead::unknown) ++p.night_state_reads;
    switch (night) {
    case NightRead::day:
        ++p.day_frames;
        return day;
    case NightRead::night:
        *base = p.current;
        ++p.night_frames;
        return night_table();
    default:
        ++p.night_unknown;
        return day;
    }
}

}  // namespace

const palette_t *photo_palette_table() {
    HMODULE module = companion_module();
    if (module == nullptr) return palette_state.palettes;
    ReadableSpan companion{0, 0};
    const CodeSource memory{read_companion, &companion};
    palette_t current;
    return wg_companion_night(memory, uint32_t(uintptr_t(module)), &current) == NightRead::night
               ? night_table()
               : palette_state.palettes;
}

namespace {

// 1 when the cached DIB section was made for `dc` and holds a w x h image.
bool dib_fits(HDC dc, int32_t w, int32_t h) {
    const DibCache &c = present_state.dib;
    return c.cache_mem != nullptr && c.cache_dc == dc && w <= c.cache_w && h <= c.cache_h;
}

// Makes the cache that fits writable: GDI has finished reading it. 1, or 0 with the cache
// released.
int dib_writable() {
    DibCache &c = present_state.dib;
    if (c.cache_busy && !os.gdi_flush()) {
        release_dib();
        return 0;
    }
    c.cache_busy = 0;
    return 1;
}

// Makes a new cache for a w x h image on `dc`. 1, or 0 with the cache released.
int dib_create(HDC dc, int32_t w, int32_t h) {
    PresentState &p = present_state;
    DibCache &c = p.dib;
    release_dib();
    const int32_t W = (w + dib_granule - 1) / dib_granule * dib_granule;
    const int32_t H = (h + dib_granule - 1) / dib_granule * dib_granule;
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = W;
    info.bmiHeader.biHeight = -H;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    c.cache_mem = CreateCompatibleDC(dc);
    if (c.cache_mem == nullptr) return 0;
    void *pixels = nullptr;
    c.cache_bm = os.create_dib_section(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    c.cache_pixels = static_cast<uint32_t *>(pixels);
    if (c.cache_bm == nullptr || c.cache_pixels == nullptr) {
        release_dib();
        return 0;
    }
    c.cache_old = SelectObject(c.cache_mem, c.cache_bm);
    if (c.cache_old == nullptr || c.cache_old == HGDI_ERROR) {
        c.cache_old = nullptr;
        release_dib();
        return 0;
    }
    ++p.dib_creates;
    c.cache_w = W;
    c.cache_h = H;
    c.cache_dc = dc;
    return 1;
}

void reject(uint32_t &counter) {
    ++counter;
    ++present_state.misses;
}

}  // namespace

void release_dib() {
    DibCache &c = present_state.dib;
    if (c.cache_busy) os.gdi_flush();
    c.cache_busy = 0;
    if (c.cache_old != nullptr) SelectObject(c.cache_mem, c.cache_old);
    if (c.cache_bm != nullptr) DeleteObject(c.cache_bm);
    if (c.cache_mem != nullptr) DeleteDC(c.cache_mem);
    c.cache_old = nullptr;
    c.cache_bm = nullptr;
    c.cache_mem = nullptr;
    c.cache_dc = nullptr;
    c.cache_pixels = nullptr;
    c.cache_h = 0;
    c.cache_w = 0;
}

int native_present(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect) {
    PresentState &p = present_state;
    RenderState &r = render_state;

    // 1. Which recorded planes describe the source.
    uint8_t *indices, *owner;
    const PortLayout *reference;
    if (src == r.relay_port && r.relay_claimed != 0) {
        ++p.relay_present;
        indices = r.relay_indices;
        owner = r.relay_owner;
        reference = &r.relay_layout;
    } else if (src == r.stage_port && r.claimed != 0) {
        indices = r.indices;
        owner = r.owner;
        reference = &r.layout;
    } else {
        ++p.source_miss;
        return 0;
    }

    // 2. The copy must go to the game's screen.
    // The game's words share their pages; one check covers those already found readable.
    ReadableSpan game_words{0, 0};
    uint32_t dc_word = 0, screen = 0;
    if (!safe_in(screen_dc_word, &dc_word, 4, &game_words) || dc_word == 0) return 0;
    if (!safe_in(screen_drawport_word, &screen, 4, &game_words)) return 0;
    p.last_dc = dc_word;
    p.last_screen = screen;
    if (screen != 0 && screen != dst) return 0;
    ++p.presents;
    HDC dc = reinterpret_cast<HDC>(uintptr_t(dc_word));

    int result = 0;
    bool edge = false;
    GameRect srect, drect;
    PortLayout bound;
    ReadableSpan pixels{0, 0}, rects{0, 0};
    Transfer t;
    palette_t base;
    int32_t count;
    do {
        // 3. Rectangles and the source's live layout.
        if (!safe_in(src_rect, &srect, sizeof srect, &rects) ||
            !safe_in(dst_rect, &drect, sizeof drect, &rects) ||
            !bind_live_port(src, &bound, &pixels) || !same(&bound, reference)) {
            reject(p.reject_layout);
            break;
        }
        // 4. A destination that starts left of or above the screen.
        if (drect.left < 0 || drect.top < 0) {
            ++p.edge_candidates;
            edge = true;
        }
        // 5. Clip to the source plane.
        if (!wg17_clip_transfer(&srect, &drect, bound.origin_x, bound.origin_y, bound.width,
                                bound.height, &t)) {
            reject(p.reject_rect);
            break;
        }
        // 6. The copied rows as they are now, read where the game keeps them under the
        //    fault guard; pixels changed since they were attributed lose their owners.
        uint32_t start = 0, length = 0;
        if (!port_row_block(bound, int64_t(t.src_y) + t.height - 1, t.height, raw_capacity,
                            &start, &length)) {
            reject(p.reject_layout);
            break;
        }
        const uint32_t rows_at = bound.bits + start;
        LiveRows job{nullptr, indices, owner, reference->width, reference->height,
                     reinterpret_cast<const uint8_t *>(uintptr_t(rows_at)), bound.stride, &t,
                     nullptr, 0, 0};
        const auto run = [&](uint32_t *output) {
            job.output = output;
            job.changed = 0;
            // Live, index and owner bytes read (and some written), colours written.
            p.present_bytes += transfer_bytes(t, output != nullptr ? 7 : 3);
            return safe_call(rows_at, length, &pixels, live_rows_kernel, &job) != 0;
        };
        //    A copy without a recorded owner cannot show a custom colour: it is refreshed
        //    and refused before the palettes are looked at.
        if (!may_own(owner, reference->width, t)) {
            if (!run(nullptr)) {
                reject(p.reject_layout);
                break;
            }
            reject(p.reject_empty);
            break;
        }
        // 7. The live palette is the base palette. Without one the copy is refused, once
        //    the planes are refreshed as for any copy that gets this far.
        uint8_t live[1024];
        const bool readable = safe_in(live_palette_words, live, sizeof live, &game_words);
        if (readable) palette_from_bgrx(&base, live);
        if (!readable || base[key_index] != key_colour) {
            reject(run(nullptr) ? p.reject_palette : p.reject_layout);
            break;
        }
        // 8. Day or night, and the composition table for it.
        job.table = composition_table(base, frame_table(&base, &game_words));
        // 9 to 11. Refresh, count and composition in one pass over the copied pixels,
        //    straight into a DIB section that fits (step 10 counts its reuse once the copy
        //    proves to hold custom colours). A DIB that must be made first, or one GDI
        //    cannot hand back, waits for the count.
        DibCache &c = p.dib;
        const bool reuse = dib_fits(dc, t.width, t.height);
        const bool writable = reuse && dib_writable();
        job.output_pitch = c.cache_w;
        if (!run(writable ? c.cache_pixels : nullptr)) {
            reject(p.reject_layout);
            break;
        }
        count = job.changed;
        if (count == 0) {
            reject(p.reject_empty);
            break;
        }
        if (writable) {
            ++p.dib_reuses;
        } else if (reuse || !dib_create(dc, t.width, t.height)) {
            reject(p.reject_dib);
            break;
        } else {
            p.present_bytes += transfer_bytes(t, 6);
            wg26_compose_table(job.table, indices, owner, reference->width, reference->height,
                               &t, c.cache_pixels, c.cache_w,
                               uint32_t(int64_t(t.height - 1) * c.cache_w + t.width));
        }
        // 12. One blit to the screen.
        const BOOL blitted =
            os.bit_blt(dc, t.dst_x, t.dst_y, t.width, t.height, c.cache_mem, 0, 0, srccopy);
        c.cache_busy = blitted ? 1 : 0;
        if (!blitted) {
            reject(p.reject_blit);
            break;
        }
        if (edge) ++p.edge_success;
        ++p.matches;
        p.changed += uint32_t(count);
        result = 1;
    } while (false);

    // 13. The status report at the first presentations, every thousandth, and the first
    //     success.
    if (p.presents <= 4 || p.presents % 1000 == 0)
        flushlog(result ? submitted : rejected);
    else if (result && p.matches == 1)
        flushlog(submitted);
    return result;
}
