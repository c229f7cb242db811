#include "clothing/clothing_scope.h"

#include "clothing/clothing_state.h"
#include "patching/patch_state.h"

void open_cloth_scope(const PortLayout &layout) {
    ClothingState &c = clothing_state;
    c.cloth_touched = 0;
    c.cloth_frame = patch_state.clothes_ready ? 1 : 0;
    c.cloth_figure = 0;
    c.cloth_ball_count = 0;
    c.root_block = 0;
    c.root_kind = -1;
    if (patch_state.clothes_ready) {
        c.cloth_first = layout.height;
        c.cloth_port = layout;
        c.cloth_last = -1;
    }
}
