// Counters and last-seen values of screen presentation, pending copies, relay and background;
// the pending slot, the cached DIB section and the night palettes.
#pragma once
#include <windows.h>

#include <cstdint>

#include "palettes/independent_palette.h"
#include "palettes/palette_table.h"
#include "render/compose_table.h"
#include "render/render_types.h"

// A screen copy made during a draw, to be presented again once the draw is attributed.
// The slot is occupied while src_port is non-zero.
struct PendingCopy {
    uint32_t src_port;       // source drawport; 0: empty
    uint32_t dst_port;       // destination (screen) drawport
    GameRect src_rect;       // the copy's rectangles, copied from game memory
    GameRect dst_rect;
    uint32_t digest;         // FNV-1a of the covered source rows when queued
    PortLayout src_layout;   // the source's live layout when queued
};

// The DIB section presentation composes into, kept between presentations.
struct DibCache {
    HDC cache_mem;           // memory DC compatible with the screen DC; 0: no cache
    HBITMAP cache_bm;        // the DIB section selected into cache_mem
    HGDIOBJ cache_old;       // what the selection replaced
    uint32_t *cache_pixels;  // 32-bit top-down pixels, cache_w per row
    HDC cache_dc;            // screen DC the cache was made for
    int32_t cache_w;         // multiples of 128
    int32_t cache_h;
    int32_t cache_busy;      // 1 after a successful blit from it: GDI may still read it
};

// The composition table of presentation and what its rows were last filled from; rows are
// filled again when one of these changes (compose_cache.cpp).
struct ComposeCache {
    ComposeTable table;
    int32_t filled;             // 0: fill every row at the next presentation
    palette_t base;             // the base palette
    const palette_t *palettes;  // the day or the night palette table
    uint32_t palette_count;
    ChairColors chair;
};

constexpr uint32_t saved_copy_slots = 16;
constexpr uint32_t saved_copy_pixels = 0x40000;   // the largest copy recorded

struct SavedCopy {
    uint32_t port;       // the drawport the stage was copied into; 0: the slot is free
    PortLayout layout;   // its layout then
    Transfer rect;       // where in it: dst_x, dst_y, width, height
    uint8_t *indices;    // the copied pixels, width x height, packed
    uint8_t *owner;      // and their owners
};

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
    // Copies into the stage during a stage draw: pixels they gave an owner, and the copies
    // whose pixels could not be read (they keep the owners they had). Not in the report.
    uint32_t copy_owner_pixels;
    uint32_t copy_owner_rejects;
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

    // Copies of the stage into other offscreen drawports (the areas the game saves before it
    // draws an actor, and later copies back): the pixels each copy carried, with their
    // owners, so that a copy back gives them their owners again.
    SavedCopy saved_copies[saved_copy_slots];
    uint8_t *saved_copy_block;   // the records' planes, made on first need
    uint32_t saved_copy_next;    // the slot a new record takes when no slot is free

    PendingCopy pending;
    DibCache dib;
    palette_t night_palettes[palette_slots + 1];   // slot k: night version of palette id k
    uint32_t night_prepared;                        // highest palette id converted
    palette_t current;                              // the companion's palette as last read
    int32_t modules_watched;    // 1: told of every module load and unload; -1: not available
    int32_t companion_absent;   // the last lookup found no companion and nothing loaded since
    ComposeCache compose;

    // Bytes that each pass reads and writes in its streams, counted from its geometry: the
    // floor of the frame benchmark (scripts/frame_bench.sh). Not reported.
    uint64_t reverify_bytes;   // live, index and owner bytes of the columns examined
    uint64_t present_bytes;    // live, index and owner bytes read, colours written
    uint64_t restore_bytes;    // owner bytes scanned, source and stage bytes compared
    uint64_t relay_bytes;      // stage rows refreshed, destination rows checked and carried
    uint64_t digest_bytes;     // the bytes of pending copies digested
};

extern PresentState present_state;
