// Snapshots: a bound drawport's pixels copied, in one guarded read, into a staging buffer
// and converted into a packed top-down plane.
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
// and snapshots it into `plane`. Returns 0 or a failure code; the plane is written only on
// success.
int wg17_snapshot_indexed_port(uint32_t drawport, PortLayout *layout, uint8_t *staging,
                               uint32_t staging_capacity, uint8_t *plane,
                               uint32_t plane_capacity_bytes);

// The snapshot through the `raw` plane into a full-size plane. 1 on success; 0 after
// counting the failure code.
int view(uint32_t drawport, PortLayout *layout, uint8_t *plane);
