// Snapshots: a bound drawport's pixels, their whole allocation checked as one guarded read
// checks it, copied row by row straight into a packed top-down plane; and the capture of a
// draw from its before-snapshot and the live pixels.
#pragma once
#include <cstdint>

#include "render/render_types.h"

// Failure codes of a snapshot; render_state.snapshot_errors counts them by code.
enum SnapshotCode : int {
    snapshot_ok = 0,
    snapshot_layout = 1,          // missing argument or bind failed
    snapshot_pixel_capacity = 2,  // width * height above the destination capacity
    snapshot_raw_capacity = 3,    // allocation larger than the staging buffer
    snapshot_read = 4,            // the pixel memory could not be read
};

// Binds the drawport into `layout` (kept filled after a successful bind whatever follows)
// and snapshots it into `plane`. Returns 0 or a failure code. The staging buffer is only
// checked against the allocation size; it is not written. The plane is not touched unless
// every page of the pixel memory was found readable; only a page taken away by another
// thread during the copy can then leave it part-written (code 4).
int wg17_snapshot_indexed_port(uint32_t drawport, PortLayout *layout, uint8_t *staging,
                               uint32_t staging_capacity, uint8_t *plane,
                               uint32_t plane_capacity_bytes);

// Bytes that a pass moving `streams` planes of the layout's pixels reads and writes.
uint64_t plane_bytes(const PortLayout &layout, uint32_t streams);

// The snapshot with the `raw` plane's capacity as staging limit into a full-size plane.
// 1 on success; 0 after counting the failure code.
int view(uint32_t drawport, PortLayout *layout, uint8_t *plane);

// After a bracketed draw into `drawport`, whose before-snapshot with layout `before_layout`
// is in the `before` plane: takes the after-snapshot and gives what the draw changed to
// `value`, filling `claimed` and `actor_rows`. A draw into another drawport than the
// current surface, or with another geometry, first re-initialises the surface for it; a
// draw into the current surface is captured straight from the live pixels, with no copy.
// 0 when the after-snapshot failed or its layout is not the same as `before_layout`:
// nothing is attributed then, but a capture into the current surface may have updated
// part of it, so the caller forgets that surface (reset) as it does for a failed snapshot.
int capture_draw(uint32_t drawport, const PortLayout &before_layout, uint8_t value);

// Part of a draw into the current surface has been attributed already (a baby drawn within
// it was captured): gives what changed since the surface was last recorded to `value`,
// straight from the live pixels. 0 when `drawport` is not the current surface or the
// capture failed (the caller then forgets the surface, as after capture_draw).
int capture_since_record(uint32_t drawport, uint8_t value);
