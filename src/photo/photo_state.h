// State of the camera hooks and the photo composition: the gate, the photo buffers, the
// column spans of the camera's private surface, and the counters.
#pragma once
#include <cstdint>

#include "render/render_types.h"

struct PhotoState {
    // 1 while a camera call is being handled; taken and released with atomic operations.
    int32_t photo_gate;

    // The 24-bit photo composed for the game's 8-bit DIB `photo_handle` (0: none).
    uint32_t photo_handle;
    uint8_t *photo_original;        // module copy of that DIB: header, colour table, rows
    uint32_t photo_original_len;
    uint8_t *photo_rgb;             // the composed 24-bit DIB
    uint32_t photo_rgb_len;

    uint32_t photo_calls;
    uint32_t photo_toy_calls;
    uint32_t photo_toy_captures;
    uint32_t photo_toy_rejects;
    uint32_t photo_bg_skips;
    uint32_t photo_captures;
    uint32_t photo_pixels;
    uint32_t photo_rejects;
    uint32_t photo_publish_attempts;
    uint32_t photo_published;
    uint32_t photo_publish_mismatch;
    uint32_t photo_publish_alloc_fail;
    uint32_t photo_publish_free_fail;
    uint32_t photo_draw_bypasses;
    uint32_t photo_make_calls;
    uint32_t photo_make_misses;
    uint32_t photo_no_owner;
    uint32_t photo_header_reject;
    uint32_t photo_crop_reject;
    uint32_t photo_no_rgb;
    uint32_t photo_copy_reject;
    uint32_t photo_lock_busy;       // incremented atomically
    uint32_t photo_traced;          // photos returned in 24-bit RGB that the trace names

    // What camera calls cost beyond the game's own call, counted from their geometry: the
    // floor of the photo benchmark (scripts/photo_bench.sh). Not reported.
    uint64_t photo_fresh_pages;     // pages of new blocks written: private planes, copies, photo
    uint64_t photo_bytes;           // bytes the copies, composition and hand-back read and write
};

// The pages that `bytes` from the start of a new block span.
constexpr uint64_t photo_pages(uint64_t bytes) { return (bytes + 0xFFF) / 0x1000; }

extern PhotoState photo_state;

// Column spans of the camera's private surface, which stand in for the stage surface's
// while the game's camera routine runs.
extern ColumnSpan photo_columns[max_port_side];
