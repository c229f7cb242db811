/*
 * Looks up entry points by kind, numbered from 1, and restates a row as a byte expectation; a
 * refused request leaves the output untouched.
 */
#include "patching/entry_signatures.h"

int entry_signature(uint32_t kind, EntrySignature *out) {
    if (out == nullptr || kind < 1 || kind > entry_kind_count) return 0;
    *out = entry_signatures[kind - 1];
    return 1;
}

int entry_expectation(uint32_t kind, SiteExpectation *out) {
    EntrySignature row;
    if (out == nullptr || !entry_signature(kind, &row)) return 0;
    *out = {Expect::bytes, row.address, row.length, row.expected, 0, row.role};
    return 1;
}
