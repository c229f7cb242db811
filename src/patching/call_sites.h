// Call-site patches: 5-byte relative calls inside game routines, checked against the
// routine they must lead to and rewritten to call a module handler instead. A group of
// sites is checked whole before anything is written and written whole or not at all.
#pragma once
#include <cstdint>

#include "patching/detour_bytes.h"
#include "patching/site_checks.h"

struct CallSitePatch {
    uint32_t site;                // address of the 5-byte call
    uint32_t expected;            // the routine the call must lead to
    uint32_t handler;             // module routine the call is redirected to
    uint8_t saved[branch_size];   // the bytes found at site, written back on rollback
};

// Rewrites the sites of rows 0..count-1 in order to call their handlers. When the write of
// row k fails, the saved bytes go back to rows 0..k in order and the result is 0.
int rewrite_call_sites(CallSitePatch *rows, uint32_t count);

// Makes `row` the patch of the call site `expected` describes, redirected to `handler`, and
// checks the game's bytes there: 1 when they are the call the row expects. The bytes found
// become row.saved either way; `found` says what was found.
int check_call_site(CallSitePatch &row, const SiteExpectation &expected, const void *handler,
                    SiteFinding &found);
