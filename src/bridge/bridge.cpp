#include "bridge/bridge.h"

#include <windows.h>

#include "bridge/bridge_state.h"
#include "bridge/pawlets_core.h"
#include "entry/entry_state.h"
#include "os/os_layer.h"
#include "palettes/palette_table.h"
#include "patching/entry_gate_win32.h"
#include "patching/guarded_read_win32.h"
#include "patching/patch_state.h"
#include "render/native_actor_capture.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"
#include "render/working_surface.h"

namespace {

// What the caller handed over, read through the guarded read before anything changes.
struct CallerData {
    PaintRequest request;
    uint32_t colours[256];   // with a palette
    uint8_t remap[256];      // without one
    int32_t width;
    int32_t height;
    uint32_t source;         // the source rows' bytes, bottom row first
    uint32_t source_length;
};

int read_request(uint32_t address, CallerData &c) {
    const PaintRequest &r = c.request;
    if (!wgpaw_read_request(game_memory, address, &c.request)) return 0;
    c.width = r.right - r.left;
    c.height = r.bottom - r.top;
    return 1;
}

// The caller's palette or index map, and where its source rows lie, which must be readable.
int read_caller_data(CallerData &c) {
    const PaintRequest &r = c.request;
    return wgpaw_read_tables(game_memory, &r, c.colours, c.remap) &&
           wgpaw_source_range(&r, &c.source, &c.source_length) &&
           range_readable(c.source, c.source_length);
}

// The source rows of the area, packed top-down into the staging plane, which nothing else
// uses until the paint is done.
int pack_source(const CallerData &c) {
    ReadableSpan span{0, 0};
    return safe_pack(c.source, c.source_length, render_state.raw, uint32_t(c.width),
                     uint32_t(c.height), uint32_t(source_pitch), &span);
}

int is_set_id(uint32_t id) {
    for (uint32_t k = 0; k < bridge_state.pawlets_count; ++k)
        if (bridge_state.pawlets_ids[k] == id) return 1;
    return 0;
}

// The palette set for the caller's colours: the one asked for, the first whose colours
// match, or a new one. 0 when there is none and none can be made.
uint8_t palette_set(uint32_t asked, const uint32_t *colours) {
    BridgeState &b = bridge_state;
    if (asked != 0) return is_set_id(asked) ? uint8_t(asked) : 0;
    for (uint32_t k = 0; k < b.pawlets_count; ++k)
        if (wgpaw_set_matches(palette_state.palettes, palette_slots + 1, b.pawlets_ids[k], colours))
            return b.pawlets_ids[k];
    if (b.pawlets_count == max_palette_sets) return 0;
    const uint8_t id = reserve_palettes(set_palettes);
    if (id == 0) return 0;
    wgpaw_fill_set(&palette_state.palettes[id], &palette_state.stock, colours);
    for (uint32_t k = 0; k < set_palettes; ++k) b.pawlets_palette_owner[id + k] = 1;
    b.pawlets_ids[b.pawlets_count++] = id;
    return id;
}

struct SetWrite {
    uint32_t address;
    uint32_t id;
};

int write_set_kernel(void *context) {
    const SetWrite &w = *static_cast<const SetWrite *>(context);
    *reinterpret_cast<volatile uint32_t *>(uintptr_t(w.address)) = w.id;
    return 1;
}

// Writes the id into the caller's request; a request that cannot be written is refused.
int write_back_set(uint32_t request, uint32_t id) {
    SetWrite w{request + offsetof(PaintRequest, palette_set), id};
    return safe_call(w.address, sizeof id, nullptr, write_set_kernel, &w);
}

// Makes the planes describe the drawport, starting a new stage surface when they describe
// another one. A new surface is started only for a paint with a palette.
int stage_surface(uint32_t drawport, const PortLayout &bound, int with_palette) {
    RenderState &s = render_state;
    if (drawport == s.stage_port && same(&bound, &s.layout)) return 1;
    if (!with_palette) return 0;
    PortLayout snapshot;
    if (!view(drawport, &snapshot, s.after)) return 0;
    adopt_surface(drawport, snapshot, s.after);
    s.actor_rows = RowRange{snapshot.height, -1};
    return 1;
}

// The underlay buffer of the current owner plane, large enough for `pixels`.
uint8_t *underlay_for(uint32_t pixels) {
    Underlay *chosen = nullptr;
    for (Underlay &u : bridge_state.pawlets_underlays)
        if (u.plane == nullptr || u.plane == render_state.owner) {
            chosen = &u;
            break;
        }
    if (chosen == nullptr) return nullptr;
    if (chosen->capacity < pixels) {
        void *block = os.virtual_alloc(nullptr, pixels, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block == nullptr) return nullptr;
        if (chosen->buffer != nullptr) os.virtual_free(chosen->buffer, 0, MEM_RELEASE);
        chosen->buffer = static_cast<uint8_t *>(block);
        chosen->capacity = pixels;
    }
    chosen->plane = render_state.owner;
    return chosen->buffer;
}

struct PaintCall {
    PaintArea area;
    PaintCount count;
};

int paint_kernel(void *context) {
    PaintCall &call = *static_cast<PaintCall *>(context);
    return wgpaw_paint(call.area, &call.count);
}

// Paints the area into the bound drawport's bitmap (rows bottom-up) and the planes (its
// width wide), the bitmap read and written under the fault guard. 0 when that faulted.
int paint_area(const CallerData &c, const PortLayout &bound, uint8_t set, uint8_t *underlay,
               PaintCount *count) {
    RenderState &s = render_state;
    const PaintRequest &r = c.request;
    const size_t at = size_t(r.top) * size_t(bound.width) + size_t(r.left);
    const uint32_t top_row =
        bound.bits + uint32_t(bound.height - 1 - r.top) * uint32_t(bound.stride) + uint32_t(r.left);
    PaintCall call{{s.raw, reinterpret_cast<uint8_t *>(uintptr_t(top_row)), -bound.stride,
                    s.owner + at, s.indices + at, underlay ? underlay + at : nullptr, bound.width,
                    c.width, c.height, set, c.remap, bridge_state.pawlets_palette_owner},
                   {0, 0, 0}};
    ReadableSpan pixels{0, 0};
    if (!safe_call(bound.bits, bound.size, &pixels, paint_kernel, &call)) return 0;
    *count = call.count;
    // In a stage draw the draw's capture compares the stage with its snapshot from before
    // the draw: what the paint wrote is that draw's starting point there.
    if (s.in_draw) {
        for (int32_t i = 0; i < c.height; ++i) {
            const uint8_t *source = s.raw + size_t(i) * size_t(c.width);
            const size_t row = at + size_t(i) * size_t(bound.width);
            for (int32_t j = 0; j < c.width; ++j)
                if (source[j] != 0) s.before[row + size_t(j)] = s.indices[row + size_t(j)];
        }
    }
    return 1;
}

// The owned-pixel count, and with a palette the row range and column spans of the current
// surface, after a paint.
void record_owners(const PaintRequest &r, const PaintCount &count, int with_palette) {
    RenderState &s = render_state;
    if (count.lost != 0 || count.gained != 0) {
        const int64_t owned = int64_t(s.claimed) - count.lost + count.gained;
        s.claimed = owned > 0 ? uint32_t(owned) : 0;
    }
    if (!with_palette || count.gained == 0) return;
    if (r.top < s.actor_rows.first) s.actor_rows.first = r.top;
    if (r.bottom - 1 > s.actor_rows.last) s.actor_rows.last = r.bottom - 1;
    widen_columns(r.top, r.bottom - 1, r.left, r.right);
}

// The export `name` of the copy of this module that went live, when this copy stays
// passive beside it; null otherwise.
FARPROC live_copy_export(const char *name) {
    if (!entry_state.other_copy || entry_state.live_copy == nullptr) return nullptr;
    return GetProcAddress(entry_state.live_copy, name);
}

}  // namespace

void release_underlays_in(const uint8_t *block, uint32_t size) {
    if (block == nullptr) return;
    for (Underlay &u : bridge_state.pawlets_underlays)
        if (u.plane != nullptr && u.plane >= block && u.plane < block + size) u.plane = nullptr;
}

extern "C" int32_t PaintVuzidovevPaletteV1(uint32_t drawport, void *request) {
    // A companion that found this passive copy by its file name is served by the live one.
    using PaintExport = int32_t(__cdecl *)(uint32_t, void *);
    if (entry_state.other_copy) {
        const FARPROC live = live_copy_export("PaintVuzidovevPaletteV1");
        return live ? reinterpret_cast<PaintExport>(reinterpret_cast<void *>(live))(drawport, request) : 0;
    }
    RenderState &s = render_state;
    if (!patch_state.active || !s.in_draw || drawport == 0 || drawport != s.draw_port ||
        GetCurrentThreadId() != entry_state.thread_id)
        return 0;
    const uint32_t address = uint32_t(uintptr_t(request));
    CallerData c;
    if (!read_request(address, c)) return 0;
    const PaintRequest &r = c.request;
    const int with_palette = r.palette != 0;
    if (!with_palette && (s.claimed == 0 || drawport != s.stage_port)) return 0;
    if (!read_caller_data(c)) return 0;

    PortLayout bound;
    if (!wg14_bind_live_indexed_xdrawport(drawport, &bound) || bound.width < r.right ||
        bound.height < r.bottom ||
        uint64_t(bound.width) * uint64_t(bound.height) > plane_capacity)
        return 0;

    uint8_t set = 0;
    if (with_palette) {
        set = palette_set(r.palette_set, c.colours);
        if (set == 0 || !write_back_set(address, set)) return 0;
    }
    if (!stage_surface(drawport, bound, with_palette)) return 0;
    uint8_t *underlay = nullptr;
    if (with_palette) {
        underlay = underlay_for(uint32_t(bound.width) * uint32_t(bound.height));
        if (underlay == nullptr) return 0;
    }
    if (!pack_source(c)) return 0;

    PaintCount count{0, 0, 0};
    if (!paint_area(c, bound, set, underlay, &count)) {
        // The drawport went away under the paint: the planes no longer describe it.
        reset();
        return 0;
    }
    record_owners(r, count, with_palette);
    s.nested_seen = 1;
    return count.painted;
}

extern "C" uint32_t PaletteBridgeVersion() {
    using VersionExport = uint32_t(__cdecl *)();
    if (const FARPROC live = live_copy_export("PaletteBridgeVersion"))
        return reinterpret_cast<VersionExport>(reinterpret_cast<void *>(live))();
    return palette_bridge_version;
}
