// Counters and last-seen values of screen presentation, pending copies, relay and background.
#pragma once
#include <cstdint>

struct PresentState {
    uint32_t night_state_reads;
    uint32_t day_frames;
    uint32_t night_frames;
    uint32_t night_unknown;
    uint32_t night_display_depth;
    uint32_t background_copies;
    uint32_t background_verified_rows;
    uint32_t background_cleared;
    uint32_t background_rejects;
    uint32_t fast_rows;
    uint32_t dib_creates;
    uint32_t dib_reuses;
    uint32_t copies;
    uint32_t nested_screen;
    uint32_t queued_screen;
    uint32_t deferred_attempt;
    uint32_t deferred_success;
    uint32_t deferred_drop;
    uint32_t flagged;
    uint32_t source_miss;
    uint32_t relay_attempts;
    uint32_t relay_success;
    uint32_t relay_reject;
    uint32_t relay_present;
    uint32_t presents;
    uint32_t matches;
    uint32_t changed;
    uint32_t misses;
    uint32_t reject_layout;
    uint32_t reject_rect;
    uint32_t reject_palette;
    uint32_t reject_dib;
    uint32_t reject_empty;
    uint32_t reject_blit;
    uint32_t edge_candidates;
    uint32_t edge_success;
    uint32_t last_src;
    uint32_t last_dst;
    uint32_t last_screen;
    uint32_t last_dc;
    uint32_t last_flag;
};

extern PresentState present_state;
