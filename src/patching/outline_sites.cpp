/*
 * Redirects a group of call sites to the outline handlers: every row must pass its check before
 * rewrite_call_sites is reached, and the outcome is kept in patch_state.outline_installed and
 * traced.
 */
#include "patching/outline_sites.h"

#include "entry/trace_log.h"
#include "outline/outline_hooks.h"
#include "patching/patch_state.h"

CallSitePatch outline_patches[outline_site_count];

namespace {

// The handlers of rows 0..3: the plain composite's calls reach outline_copy, the masked
// composite's outline_masked.
const void *const outline_handlers[outline_site_count] = {
    reinterpret_cast<const void *>(&outline_copy), reinterpret_cast<const void *>(&outline_masked),
    reinterpret_cast<const void *>(&outline_copy), reinterpret_cast<const void *>(&outline_masked),
};

int sites_verified() {
    for (uint32_t k = 0; k < outline_site_count; ++k) {
        // The first row that fails ends the pass, and the && in install_outline_sites then skips
        // the rewrite. found is only there for the call and is dropped.
        SiteFinding found;
        if (!check_call_site(outline_patches[k], outline_call_sites[k], outline_handlers[k], found))
            return 0;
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
