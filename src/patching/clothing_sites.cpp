/*
 * Redirects the clothing calls in two passes: the first checks the rows and saves their bytes
 * without writing, the second rewrites them together. A failure in either pass ends in
 * group_failed. trace_clothing_sites reports from the state the installation leaves behind, so it
 * has to run afterwards.
 */
#include "patching/clothing_sites.h"

#include "clothing/clothing_hooks.h"
#include "clothing/clothing_state.h"
#include "clothing/plus_circle.h"
#include "entry/report_text.h"
#include "entry/trace_log.h"
#include "patching/patch_state.h"

CallSitePatch cloth_patches[cloth_site_count];

namespace {

// The handlers of rows 0..7 (the sites and the routines they must lead to are the rows of
// clothing_call_sites).
const void *const cloth_handlers[cloth_site_count] = {
    reinterpret_cast<const void *>(&cloth_texture), cloth_circle,
    reinterpret_cast<const void *>(&cloth_paint),   reinterpret_cast<const void *>(&cloth_line),
    reinterpret_cast<const void *>(&cloth_line),    reinterpret_cast<const void *>(&cloth_line),
    reinterpret_cast<const void *>(&cloth_line),    reinterpret_cast<const void *>(&cloth_polygon),
};

// plus_circle is cleared along with the ready flag because the trace tests it on its own: a value
// kept after a later row failed would report a chained handler for a group that is not installed.
void group_failed() {
    clothing_state.plus_circle = 0;
    patch_state.clothes_ready = 0;
}

}  // namespace

void install_clothing_sites() {
    clothing_state.plus_circle = 0;
    for (uint32_t k = 0; k < cloth_site_count; ++k) {
        CallSitePatch &row = cloth_patches[k];
        SiteFinding found;
        const int match = check_call_site(row, clothing_call_sites[k], cloth_handlers[k], found);
        // found.value: where a call found there leads, 0 when it is none or unreadable.
        if (match || (k == clothing_circle_row && found.value != 0 && plus_circle_match(found.value)))
            continue;
        // The loop stops at the first mismatch. No site has been written yet, so there is nothing
        // to roll back.
        patch_state.cloth_conflict_site = row.site;
        patch_state.cloth_conflict_target = found.value;
        group_failed();
        return;
    }
    if (!rewrite_call_sites(cloth_patches, cloth_site_count)) {
        group_failed();
        return;
    }
    patch_state.clothes_ready = 1;
}

void trace_clothing_sites() {
    startup(patch_state.clothes_ready
                ? "Native clothing call sites installed\r\n"
                : "Clothing call sites unavailable; baseline renderer retained\r\n",
            0);
    if (clothing_state.plus_circle != 0)
        startup("Verified Wigglings+ clothing circle handler chained (native frame preserved)\r\n",
                0);
    // A conflict is recorded by the check pass alone; a failed rewrite adds no lines here.
    if (patch_state.cloth_conflict_site != 0) {
        log_reset();
        loghex("Clothing conflict site: ", patch_state.cloth_conflict_site);
        loghex("Clothing conflict target: ", patch_state.cloth_conflict_target);
        startup(report.msg, 0);
    }
}
