/*
 * Fills call-site rows from the game's bytes, then redirects them as a group. A row has to be
 * checked before it is rewritten, because rollback writes back the bytes that check saved.
 */
#include "patching/call_sites.h"

#include <cstring>

#include "patching/entry_gate_win32.h"
#include "patching/native_detour_win32.h"

int rewrite_call_sites(CallSitePatch *rows, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t call[branch_size];
        if (build_branch(call, op_call, rows[k].site, rows[k].handler) &&
            cloth_patch_write(rows[k].site, call, rows[k].saved))
            continue;
        // Row k has its own bytes again; the rows before it go back one by one.
        for (uint32_t j = 0; j < k; ++j) cloth_patch_write(rows[j].site, rows[j].saved, nullptr);
        return 0;
    }
    return 1;
}

int check_call_site(CallSitePatch &row, const SiteExpectation &expected, const void *handler,
                    SiteFinding &found) {
    row = {expected.address, expected.value, uint32_t(uintptr_t(handler)), {}};
    const int match = wg_check_site(game_memory, expected, &found);
    // Copied on a mismatch too, so a caller that accepts another destination can still rewrite the
    // row and roll it back.
    std::memcpy(row.saved, found.found, branch_size);
    return match;
}
