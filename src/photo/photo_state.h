// Counters of the camera hooks and the photo composition.
#pragma once
#include <cstdint>

struct PhotoState {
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
    uint32_t photo_lock_busy;
};

extern PhotoState photo_state;
