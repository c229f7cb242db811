#include "render/native_actor_capture.h"

#include <cstring>

#include "patching/guarded_read_win32.h"
#include "render/native_frame_core.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"
#include "render/working_surface.h"

namespace {

// Binds the drawport and checks its pixels against the capacities a snapshot needs.
int bind_for_snapshot(uint32_t drawport, PortLayout *layout, uint32_t staging_capacity,
                      uint32_t plane_capacity_bytes, ReadableSpan *pixels) {
    if (!bind_live_port(drawport, layout, pixels)) return snapshot_layout;
    if (uint64_t(plane_capacity_bytes) < uint64_t(layout->width) * uint64_t(layout->height))
        return snapshot_pixel_capacity;
    if (staging_capacity < layout->size) return snapshot_raw_capacity;
    return snapshot_ok;
}

// A capture whose after rows are read where the game keeps them.
struct InPlaceCapture {
    RenderState *state;
    const uint8_t *top;   // the bitmap's top row, its last row in memory
    int32_t step;
    int32_t width, height;
    uint8_t value;
};

int capture_in_place_kernel(void *context) {
    const InPlaceCapture &c = *static_cast<const InPlaceCapture *>(context);
    RenderState &s = *c.state;
    s.claimed = uint32_t(capture_rows_stepped(s.owner, s.indices, s.before, c.top, c.step,
                                              c.width, c.height, c.value, &s.actor_rows,
                                              s.columns));
    return 1;
}

// The after-snapshot and the capture of a draw into the current surface in one pass over
// the live pixels, which are checked and guarded as a snapshot's are. Failures are counted
// under the snapshot's codes.
int capture_in_place(uint32_t drawport, const PortLayout &before_layout, uint8_t value) {
    RenderState &s = render_state;
    PortLayout after;
    ReadableSpan pixels{0, 0};
    const int code = bind_for_snapshot(drawport, &after, raw_capacity, plane_capacity, &pixels);
    if (code != snapshot_ok) {
        ++s.snapshot_errors[code];
        return 0;
    }
    if (!same(&after, &before_layout)) return 0;
    const uint32_t top = after.bits + uint32_t(after.height - 1) * uint32_t(after.stride);
    InPlaceCapture c{&s, reinterpret_cast<const uint8_t *>(uintptr_t(top)), -after.stride,
                     after.width, after.height, value};
    s.capture_bytes += plane_bytes(after, 3);
    if (!safe_call(after.bits, after.size, &pixels, capture_in_place_kernel, &c)) {
        ++s.snapshot_errors[snapshot_read];
        return 0;
    }
    return 1;
}

}  // namespace

int wg17_snapshot_indexed_port(uint32_t drawport, PortLayout *layout, uint8_t *staging,
                               uint32_t staging_capacity, uint8_t *plane,
                               uint32_t plane_capacity_bytes) {
    if (staging == nullptr || plane == nullptr || layout == nullptr) return snapshot_layout;
    ReadableSpan pixels{0, 0};
    const int code =
        bind_for_snapshot(drawport, layout, staging_capacity, plane_capacity_bytes, &pixels);
    if (code != snapshot_ok) return code;
    // The whole allocation is checked as one guarded read would check it; the rows then go
    // straight into the packed top-down plane (the bitmap is bottom-up), in one pass.
    if (!safe_pack(layout->bits, layout->size, plane, uint32_t(layout->width),
                   uint32_t(layout->height), uint32_t(layout->stride), &pixels))
        return snapshot_read;
    return snapshot_ok;
}

// Bytes a pass moves over `streams` planes of the layout's pixels.
uint64_t plane_bytes(const PortLayout &layout, uint32_t streams) {
    return uint64_t(streams) * uint64_t(layout.width) * uint64_t(layout.height);
}

int view(uint32_t drawport, PortLayout *layout, uint8_t *plane) {
    const int code = wg17_snapshot_indexed_port(drawport, layout, render_state.raw,
                                                raw_capacity, plane, plane_capacity);
    if (code == snapshot_ok) {
        render_state.snapshot_bytes += plane_bytes(*layout, 2);
        return 1;
    }
    ++render_state.snapshot_errors[code];
    return 0;
}

int capture_draw(uint32_t drawport, const PortLayout &before_layout, uint8_t value) {
    RenderState &s = render_state;
    if (drawport == s.stage_port && same(&s.layout, &before_layout))
        return capture_in_place(drawport, before_layout, value);
    PortLayout after;
    if (!view(drawport, &after, s.after) || !same(&after, &before_layout)) return 0;
    adopt_surface(drawport, after, s.before);
    s.capture_bytes += plane_bytes(after, 6);   // the planes set up, then the capture
    s.claimed = uint32_t(capture_rows_stepped(s.owner, s.indices, s.before, s.after,
                                              after.width, after.width, after.height, value,
                                              &s.actor_rows, s.columns));
    return 1;
}

int capture_since_record(uint32_t drawport, uint8_t value) {
    RenderState &s = render_state;
    if (drawport == 0 || drawport != s.stage_port) return 0;
    const size_t count = size_t(s.layout.width) * size_t(s.layout.height);
    std::memcpy(s.before, s.indices, count);
    s.capture_bytes += plane_bytes(s.layout, 2);
    return capture_in_place(drawport, s.layout, value);
}
