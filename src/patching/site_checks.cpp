/*
 * Compares the code at an address with what is expected there, in one of three ways: byte for
 * byte, by the destination of a call, or by a digest. Bytes are fetched through the reader in
 * CodeSource, so the checks do not depend on where the code is kept. A check refuses an ill-formed
 * expectation first, then reads, then compares.
 */
#include "patching/site_checks.h"

#include <cstring>

#include "patching/detour_bytes.h"
#include "patching/recognition_digest.h"

namespace {

uint32_t capacity_of(Expect kind) {
    switch (kind) {
        case Expect::bytes: return longest_bytes;
        case Expect::call: return branch_size;
        case Expect::digest: return longest_digest;
    }
    // A kind outside the switch gets a capacity of 0, which well_formed refuses for every length.
    return 0;
}

bool well_formed(const CodeSource &source, const SiteExpectation &e) {
    if (source.read == nullptr || e.length == 0 || e.length > capacity_of(e.kind)) return false;
    if (e.kind == Expect::call) return e.length == branch_size;
    return e.kind != Expect::bytes || e.bytes != nullptr;
}

// The window of found bytes: a short site whole, a long block from its first difference.
void show(SiteFinding &f, const uint8_t *found, uint32_t length, uint32_t difference) {
    // If the window were 16 bytes, a 40-byte block that first differs at byte 30 would show the 10
    // bytes from 30 on.
    f.offset = length <= site_window ? 0 : difference;
    f.shown = length - f.offset < site_window ? length - f.offset : site_window;
    std::memcpy(f.found, found + f.offset, f.shown);
}

}  // namespace

int wg_check_site(const CodeSource &source, const SiteExpectation &e, SiteFinding *finding) {
    SiteFinding f{};
    uint8_t found[longest_digest];
    if (!well_formed(source, e)) {
        f.result = SiteResult::malformed;
    } else if (!source.read(source.context, e.address, found, e.length)) {
        f.result = SiteResult::unreadable;
    } else if (e.kind == Expect::bytes) {
        uint32_t difference = 0;
        while (difference < e.length && found[difference] == e.bytes[difference]) ++difference;
        f.result = difference == e.length ? SiteResult::match : SiteResult::differs;
        show(f, found, e.length, difference == e.length ? 0 : difference);
    } else if (e.kind == Expect::call) {
        // value is 0 when the first byte is not a call, so the opcode is tested again below;
        // otherwise an expected value of 0 would match by accident.
        f.value = found[0] == op_call ? branch_destination(found, e.address) : 0;
        f.result = found[0] == op_call && f.value == e.value ? SiteResult::match : SiteResult::differs;
        show(f, found, e.length, 0);
    } else {
        f.value = wgdigest::recognition_digest(found, e.length);
        f.result = f.value == e.value ? SiteResult::match : SiteResult::differs;
        // A digest does not tell which byte differs, so the window starts at the beginning of the
        // block.
        show(f, found, e.length, 0);
    }
    if (finding) *finding = f;
    return f.result == SiteResult::match;
}

// Returns the index of the first site that fails, so success is a result equal to count. Findings
// after that index are left unwritten.
uint32_t wg_check_sites(const CodeSource &source, const SiteExpectation *sites, uint32_t count,
                        SiteFinding *findings) {
    if (sites == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!wg_check_site(source, sites[i], findings ? &findings[i] : nullptr)) return i;
    return count;
}
