#include "patching/optional_groups.h"

#include "entry/trace_log.h"
#include "patching/camera_group.h"
#include "patching/clothing_sites.h"
#include "patching/patch_state.h"
#include "texture/texture_import.h"

// The groups run in this fixed order; their results go to the start-up trace as each
// group's own installer writes them.
void install_optional_groups() {
    // 1. Clothing call sites.
    install_clothing_sites();

    // 2. High-chair detours.

    // 3. Outline call sites, with their trace line.

    // 4. Trace the high-chair result.

    // 5. Trace the clothing result and any conflict.
    trace_clothing_sites();

    // 6. Camera hooks, the photo subject selection fix and the camera sprite call.
    install_camera_group();

    // 7. Texture call site.
    patch_state.texture_hook = uint32_t(texture_install());
    startup(patch_state.texture_hook ? "Indexed custom texture hook installed\r\n"
                                     : "Texture hook unavailable; native texture loading retained\r\n",
            0);
}
