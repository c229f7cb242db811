// Screen presentation: pending screen copies, the native presentation of owned pixels,
// ownership across offscreen copies (relay, background restore, unrelated changes) and the
// XCopyBits hook that chooses among them. Game thread only.
#pragma once
#include <cstdint>

#include "palettes/independent_palette.h"
#include "present/companion_night.h"
#include "render/render_types.h"

struct ComposeTable;

// The game's Drawport::XCopyBits as the hook sees it: a method of the source drawport
// (object in ECX) with four stack arguments that it removes itself.
using CopyFn = int(__attribute__((thiscall)) *)(uint32_t src, uint32_t dst, uint32_t src_rect,
                                                uint32_t dst_rect, int32_t mode);

// The way into the game's own XCopyBits (its detour trampoline); set by installation.
extern CopyFn orig_copy;

// The XCopyBits detour: same object, arguments and stack clean-up as the game's routine.
// Returns the game routine's result where it ran, 1 when the module presented the copy.
int __attribute__((thiscall)) copy(uint32_t src, uint32_t dst, uint32_t src_rect,
                                   uint32_t dst_rect, int32_t mode);

// Return addresses of the game's two XCopyBits calls that restore a background.
constexpr uint32_t background_stage_return = 0x4F5772;
constexpr uint32_t background_saved_return = 0x4F58A2;

// Pending screen copies.
// Empties the pending slot.
void clear_pending();
// Binds the source drawport into `layout`, clips the copy and digests the source rows it
// covers (FNV-1a, bottom row first). 1 with both outputs filled, or 0.
int pending_digest(uint32_t src, const GameRect *src_rect, const GameRect *dst_rect,
                   PortLayout *layout, uint32_t *digest);
// Completes (presents again with custom colours) or drops the pending copy; clears
// `draw_port`. Called after each bracketed stage draw once its capture is done.
void finish_pending();

// Native presentation. Rectangle arguments are addresses of four int32, read guarded.
// Non-zero when custom pixels reached the screen and the game's copy must not run.
int native_present(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect);
// Releases the cached DIB section and its memory DC.
void release_dib();
// The palette table a photo taken now composes owned pixels with: the night table while the
// companion reports night with its known palette (the photo's own colour table then holds
// the night colours, as the screen's base palette does), else the day table. Counts nothing.
const palette_t *photo_palette_table();

// The composition table for the palette table in use (day or night) over `base`, filled
// again where the base palette, the table, the palette count or the chair colours changed
// since the last presentation.
const ComposeTable *composition_table(const palette_t &base, const palette_t *palettes);
// Makes the next presentation fill the whole composition table again: for a change that
// the comparisons above cannot see, such as new colours in a palette slot already in use.
void composition_stale();

// Ownership across copies. Both run after the game's copy.
// Clears owners of stage rows that now hold exactly the copied background.
void background_restore(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect);
// Re-reads the owned rows of the stage drawport and drops owners of changed pixels; a
// stage that no longer matches its record is forgotten.
void reconcile_unrelated(uint32_t drawport);
// Forgets what a copy of the stage left in `port`: something else was copied into it.
void forget_saved_copy(uint32_t port);
// After the game copied the stage into another offscreen drawport outside any draw (an
// area it saves before it draws an actor, say): records the pixels the copy carried and
// their owners, so that a background restore from that drawport gives them back. Forgets
// the drawport's earlier record in any case.
void record_saved_copy(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect);
// After the game copied another drawport into the stage during a stage draw: every stage
// pixel the copy wrote (it now holds the source's byte) takes owner `id` (0 where that byte
// is the key), whether or not its index changed, and its index is recorded.
void copy_into_stage(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect,
                     uint8_t id);

