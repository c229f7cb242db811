#include "patching/call_sites.h"

#include "patching/guarded_read_win32.h"
#include "patching/native_detour_win32.h"

int read_call_site(CallSitePatch *patch, uint32_t *destination) {
    *destination = 0;
    if (!safe(patch->site, patch->saved, branch_size) || patch->saved[0] != op_call) return 0;
    *destination = branch_destination(patch->saved, patch->site);
    return 1;
}

int rewrite_call_sites(CallSitePatch *rows, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t call[branch_size];
        if (build_branch(call, op_call, rows[k].site, rows[k].handler) &&
            cloth_patch_write(rows[k].site, call))
            continue;
        for (uint32_t j = 0; j <= k; ++j) cloth_patch_write(rows[j].site, rows[j].saved);
        return 0;
    }
    return 1;
}
