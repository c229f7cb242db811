/*
 * Remembers address ranges already found readable while a hook call is open, so that later checks
 * can skip them; nested opens on one thread share a depth count, and while one thread has a call
 * open the functions do nothing for the others.
 */
#include "patching/page_checks.h"

#include <windows.h>

#include "patching/patch_state.h"

void open_page_checks() {
    PageChecks &c = patch_state.page_checks;
    const uint32_t thread = GetCurrentThreadId();
    if (c.depth > 0 && c.thread != thread) return;   // another thread's call is open
    if (c.depth++ == 0) {
        c.thread = thread;
        c.count = 0;
        c.next = 0;
    }
}

void close_page_checks() {
    PageChecks &c = patch_state.page_checks;
    if (c.depth == 0 || c.thread != GetCurrentThreadId()) return;
    if (--c.depth == 0) {
        c.thread = 0;
        c.count = 0;
    }
}

int pages_checked(uint64_t begin, uint64_t end) {
    const PageChecks &c = patch_state.page_checks;
    if (c.depth == 0 || c.thread != GetCurrentThreadId()) return 0;
    // The range must fit inside a single region: 0x1000..0x2000 and 0x2000..0x3000 together do not
    // answer for 0x1800..0x2800.
    for (uint32_t i = 0; i < c.count; ++i)
        if (c.regions[i].begin <= begin && end <= c.regions[i].end) return 1;
    return 0;
}

void note_checked_pages(uint64_t begin, uint64_t end) {
    PageChecks &c = patch_state.page_checks;
    if (c.depth == 0 || c.thread != GetCurrentThreadId() || end <= begin) return;
    if (c.count < checked_region_capacity) {
        c.regions[c.count++] = CheckedRegion{begin, end};
        return;
    }
    // With all 16 slots in use, next walks 0..15 and round again, so the oldest region gives way.
    c.regions[c.next] = CheckedRegion{begin, end};
    c.next = (c.next + 1) % checked_region_capacity;
}
