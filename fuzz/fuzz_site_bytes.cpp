// Fuzzes the checks of the bytes read at patch sites, and the detour bytes built from them,
// against a random image of game memory read through the guarded-read interface. Input:
// the site (one byte: an index into every expectation the module checks), how far before
// the site the image starts (one byte), a flag byte (bit 0: the expected bytes are planted
// at the site; bit 1: then one of them, the next byte's choice, is changed), a detour's
// destination (four bytes), then the image's bytes. A site matches exactly when its bytes,
// its call's destination or its digest are the expected ones, and the finding shows what
// was read; a detour's patch and trampoline over those bytes lead where they must.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"
#include "patching/group_sites.h"
#include "patching/recognition_digest.h"
#include "patching/site_checks.h"

namespace {

std::vector<SiteExpectation> every_site() {
    std::vector<SiteExpectation> all;
    for (uint32_t kind = 1; kind <= entry_kind_count; ++kind) {
        SiteExpectation e;
        check(entry_expectation(kind, &e) == 1);
        all.push_back(e);
    }
    for (const SiteGroup &g : site_groups) all.insert(all.end(), g.sites, g.sites + g.count);
    all.insert(all.end(), gate_sites, gate_sites + 3);
    return all;
}

const std::vector<SiteExpectation> sites = every_site();

void check_finding(const MemoryImage &image, const SiteExpectation &e, int matched,
                   const SiteFinding &f) {
    check(matched == (f.result == SiteResult::match ? 1 : 0));
    if (!image.holds(e.address, e.length)) {
        check(f.result == SiteResult::unreadable && matched == 0);
        return;
    }
    const uint8_t *found = image.at(e.address);
    check(f.result == SiteResult::match || f.result == SiteResult::differs);
    check(f.shown <= site_window && f.offset + f.shown <= e.length);
    check(f.shown == (e.length - f.offset < site_window ? e.length - f.offset : site_window));
    check(std::memcmp(f.found, found + f.offset, f.shown) == 0);
    switch (e.kind) {
        case Expect::bytes: {
            uint32_t first = 0;
            while (first < e.length && found[first] == e.bytes[first]) ++first;
            check(matched == (first == e.length ? 1 : 0));
            check(f.offset == (e.length <= site_window || matched ? 0 : first));
            break;
        }
        case Expect::call: {
            const uint32_t to = found[0] == op_call ? branch_destination(found, e.address) : 0;
            check(f.value == to && matched == (found[0] == op_call && to == e.value ? 1 : 0));
            break;
        }
        case Expect::digest:
            check(f.value == wgdigest::recognition_digest(found, e.length));
            check(matched == (f.value == e.value ? 1 : 0));
            break;
    }
}

// The patch over an entry's prologue and the trampoline that replays it.
void check_detour(const uint8_t *prologue, uint32_t length, uint32_t target, uint32_t handler) {
    uint8_t patch[saved_capacity];
    check(build_patch(patch, target, handler, length) == 1);
    check(jump_matches(patch, target, handler) == 1 && branch_destination(patch, target) == handler);
    for (uint32_t i = branch_size; i < length; ++i) check(patch[i] == op_nop);
    uint8_t block[trampoline_block_size];
    const uint32_t at = handler ^ 0x5A5A5A5A;   // where the trampoline lives
    check(build_trampoline(block, at, prologue, length, target) == 1);
    check(std::memcmp(block, prologue, length) == 0);
    check(jump_matches(block + length, at + length, target + length) == 1);
    check(block[length + branch_size] == op_int3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const SiteExpectation &e = sites[in.take(1) % sites.size()];
    const uint32_t before = in.take(1);
    const uint32_t flags = in.take(1);
    const uint32_t changed = in.take(1);
    const uint32_t handler = in.take(4);
    MemoryImage image(e.address - before, in.rest(), in.left());
    if ((flags & 1) && e.kind == Expect::bytes && image.holds(e.address, e.length)) {
        std::memcpy(image.at(e.address), e.bytes, e.length);
        if (flags & 2) image.at(e.address)[changed % e.length] ^= uint8_t(1 + (changed >> 4));
    }
    const CodeSource memory = image.source();

    SiteFinding f;
    const int matched = wg_check_site(memory, e, &f);
    check_finding(image, e, matched, f);
    check(wg_check_site(memory, e, nullptr) == matched);

    // The site's group stops at its first site that does not match.
    for (const SiteGroup &g : site_groups) {
        std::vector<SiteFinding> findings(g.count);
        const uint32_t stop = wg_check_sites(memory, g.sites, g.count, findings.data());
        check(stop <= g.count);
        for (uint32_t i = 0; i < stop; ++i) check(findings[i].result == SiteResult::match);
        if (stop < g.count) check(findings[stop].result != SiteResult::match);
    }

    // An entry's prologue as read: the detour built over it.
    for (uint32_t kind = 1; kind <= entry_kind_count; ++kind) {
        EntrySignature s;
        check(entry_signature(kind, &s) == 1 && s.length >= prologue_min && s.length <= prologue_max);
        if (s.address == e.address && image.holds(s.address, s.length))
            check_detour(image.at(s.address), s.length, s.address, handler);
    }
    EntrySignature none;
    check(entry_signature(0, &none) == 0 && entry_signature(entry_kind_count + 1, &none) == 0);
    return 0;
}
