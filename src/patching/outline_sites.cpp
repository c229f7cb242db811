#include "patching/outline_sites.h"

#include "entry/trace_log.h"
#include "outline/outline_hooks.h"
#include "patching/patch_state.h"

CallSitePatch outline_patches[outline_site_count];

namespace {

const CallSiteRow outline_sites[outline_site_count] = {
    {0x48C22A, outline_routine::plain, reinterpret_cast<const void *>(&outline_copy)},
    {0x48C271, outline_routine::masked, reinterpret_cast<const void *>(&outline_masked)},
    {0x48C319, outline_routine::plain, reinterpret_cast<const void *>(&outline_copy)},
    {0x48C398, outline_routine::masked, reinterpret_cast<const void *>(&outline_masked)},
};

int sites_verified() {
    for (uint32_t k = 0; k < outline_site_count; ++k) {
        CallSitePatch &row = outline_patches[k];
        row = call_site_patch(outline_sites[k]);
        uint32_t destination = 0;
        if (!read_call_site(&row, &destination) || destination != row.expected) return 0;
    }
    return 1;
}

}  // namespace

void install_outline_sites() {
    patch_state.outline_installed =
        sites_verified() && rewrite_call_sites(outline_patches, outline_site_count) ? 1 : 0;
    startup(patch_state.outline_installed
                ? "Native outline ownership call sites installed\r\n"
                : "Outline ownership call sites unavailable; previous renderer retained\r\n",
            0);
}
