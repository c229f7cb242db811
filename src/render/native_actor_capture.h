// Snapshots: a bound drawport's pixels, their whole allocation checked as one guarded read
// checks it, copied row by row straight into a packed top-down plane.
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

// The snapshot with the `raw` plane's capacity as staging limit into a full-size plane.
// 1 on success; 0 after counting the failure code.
int view(uint32_t drawport, PortLayout *layout, uint8_t *plane);
