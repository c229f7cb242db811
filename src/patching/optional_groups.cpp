#include "patching/optional_groups.h"

#include "patching/camera_group.h"

// The groups run in this fixed order; their results go to the start-up trace as each
// group's own installer writes them.
void install_optional_groups() {
    // 1. Clothing call sites.

    // 2. High-chair detours.

    // 3. Outline call sites, with their trace line.

    // 4. Trace the high-chair result.

    // 5. Trace the clothing result and any conflict.

    // 6. Camera hooks, the photo subject selection fix and the camera sprite call.
    install_camera_group();

    // 7. Texture call site.
}
