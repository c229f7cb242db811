// Steps of the XCopyBits hook that live beside the state they change: queueing and
// dropping pending copies, and the relay capture around the game's copy.
#pragma once
#include <cstdint>

#include "render/render_types.h"

// A screen copy during a draw: counts it, drops an occupied slot and queues this copy
// when its source is the drawport being drawn.
void queue_screen_copy(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect);

// An offscreen copy during a draw into the pending copy's source drops the pending copy.
void drop_overwritten(uint32_t dst);

// Relay capture state between the two halves of a relay copy.
struct RelayCapture {
    Transfer transfer;
    PortLayout destination;   // the destination bound before the copy
};

// Before the game's copy from the stage into another offscreen drawport: counts the
// attempt, snapshots the stage, binds the destination and maps the copy; brings the stage
// planes up to date. 1 when the relay can be captured after the copy; 0 after counting
// the reject and forgetting the relay.
int relay_begin(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect,
                RelayCapture *capture);

// After the game's copy: snapshots the destination and carries the owners into the relay
// planes, or forgets the relay. Clears `in_present`.
void relay_finish(uint32_t dst, const RelayCapture *capture);
