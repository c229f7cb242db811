// The one comparison behind every check of the game's bytes, over an image of game memory
// made here: bytes, calls and digests, what a finding shows, and the group tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "patching/entry_signatures.h"
#include "patching/group_sites.h"
#include "patching/site_checks.h"
#include "texture/texture_sites.h"
#include "patching/recognition_digest.h"

namespace {

// Game memory from `base` on; reads outside it fail.
struct Memory {
    // bytes[0] stands for address `base`.
    uint32_t base;
    std::vector<uint8_t> bytes;
};

// Reads succeed whole or not at all. The sum is taken in 64 bits so that a large length cannot
// wrap past the check. With base 0x401000 and size 0x1000, six bytes at 0x401FFB need 0xFFB + 6 =
// 0x1001 bytes and fail.
int read_memory(const void *context, uint32_t address, void *out, uint32_t length) {
    const Memory &m = *static_cast<const Memory *>(context);
    if (address < m.base || uint64_t(address - m.base) + length > m.bytes.size()) return 0;
    std::memcpy(out, m.bytes.data() + (address - m.base), length);
    return 1;
}

// The factor 13 is odd, so 256 consecutive bytes are all different and a read from a wrong address
// is unlikely to match by chance.
Memory memory(uint32_t base, uint32_t size) {
    Memory m{base, std::vector<uint8_t>(size)};
    for (uint32_t i = 0; i < size; ++i) m.bytes[i] = uint8_t(i * 13 + 7);
    return m;
}

// There is no bounds check: the caller must keep the address and all the bytes inside the memory.
void put(Memory &m, uint32_t address, const std::vector<uint8_t> &b) {
    std::memcpy(m.bytes.data() + (address - m.base), b.data(), b.size());
}

// The source keeps a pointer to `m`, so the Memory must outlive it, and later changes to its bytes
// are seen by the next check.
CodeSource source(const Memory &m) { return {read_memory, &m}; }

TEST(SiteChecks, BytesMatchDifferOrCannotBeRead) {
    Memory m = memory(0x401000, 0x1000);
    const uint8_t prologue[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x78};
    put(m, 0x401100, {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x78});
    put(m, 0x401200, {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x7C});
    SiteFinding f;
    EXPECT_EQ(wg_check_site(source(m), {Expect::bytes, 0x401100, 6, prologue, 0, "x"}, &f), 1);
    EXPECT_EQ(f.result, SiteResult::match);
    EXPECT_EQ(wg_check_site(source(m), {Expect::bytes, 0x401200, 6, prologue, 0, "x"}, &f), 0);
    EXPECT_EQ(f.result, SiteResult::differs);
    // The difference is in byte 5, yet the finding starts at offset 0: a site this short is shown
    // whole.
    EXPECT_EQ(f.offset, 0u);
    EXPECT_EQ(f.shown, 6u);
    EXPECT_EQ(f.found[5], 0x7C);
    // The last byte lies outside the memory.
    EXPECT_EQ(wg_check_site(source(m), {Expect::bytes, 0x401FFB, 6, prologue, 0, "x"}, &f), 0);
    EXPECT_EQ(f.result, SiteResult::unreadable);
    // A length of zero or missing expected bytes is a fault in the expectation itself, reported
    // apart from a difference in the memory.
    EXPECT_EQ(wg_check_site(source(m), {Expect::bytes, 0x401100, 0, prologue, 0, "x"}, &f), 0);
    EXPECT_EQ(f.result, SiteResult::malformed);
    EXPECT_EQ(wg_check_site(source(m), {Expect::bytes, 0x401100, 6, nullptr, 0, "x"}, &f), 0);
    EXPECT_EQ(f.result, SiteResult::malformed);
}

TEST(SiteChecks, ALongBlockShowsItsFirstDifference) {
    // Index 0x100 + n in m.bytes is byte n of the block at 0x500100.
    Memory m = memory(0x500000, 0x1000);
    std::vector<uint8_t> block(177);
    for (uint32_t i = 0; i < 177; ++i) block[i] = uint8_t(0xC0 ^ i);
    put(m, 0x500100, block);
    const SiteExpectation e{Expect::bytes, 0x500100, 177, block.data(), 0, "block"};
    SiteFinding f;
    EXPECT_EQ(wg_check_site(source(m), e, &f), 1);
    m.bytes[0x100 + 93] ^= 0xFF;
    EXPECT_EQ(wg_check_site(source(m), e, &f), 0);
    // For a block longer than the window, the finding begins at the first differing byte, so
    // found[0] is that byte and found[1] the one after it.
    EXPECT_EQ(f.offset, 93u);
    EXPECT_EQ(f.shown, site_window);
    EXPECT_EQ(f.found[0], uint8_t(block[93] ^ 0xFF));
    EXPECT_EQ(f.found[1], block[94]);
    // The first change is undone, or offset 93 would still be reported. With the difference at
    // 176, only 177 - 176 = 1 byte is left to show.
    m.bytes[0x100 + 93] ^= 0xFF;
    m.bytes[0x100 + 176] ^= 1;
    EXPECT_EQ(wg_check_site(source(m), e, &f), 0);
    EXPECT_EQ(f.offset, 176u);
    EXPECT_EQ(f.shown, 1u);
}

// The target is the site + 5 + the displacement: 0x48BD07 + 0x49F4 = 0x4906FB. For a call
// elsewhere the finding still gives the decoded target, which tells where it leads.
TEST(SiteChecks, ACallMustLeadToItsRoutine) {
    Memory m = memory(0x480000, 0x20000);
    put(m, 0x48BD02, {0xE8, 0xF4, 0x49, 0x00, 0x00});   // to 0x4906FB
    put(m, 0x48BD50, {0xE8, 0x00, 0x00, 0x00, 0x10});   // elsewhere
    put(m, 0x48BD89, {0xE9, 0x6D, 0x49, 0x00, 0x00});   // a jump to the routine
    const auto call = [&](uint32_t site, SiteFinding *f) {
        return wg_check_site(source(m), {Expect::call, site, 5, nullptr, 0x4906FB, "line"}, f);
    };
    SiteFinding f;
    EXPECT_EQ(call(0x48BD02, &f), 1);
    EXPECT_EQ(f.value, 0x4906FBu);
    EXPECT_EQ(call(0x48BD50, &f), 0);
    EXPECT_EQ(f.value, 0x48BD55u + 0x10000000u);
    EXPECT_EQ(f.found[0], 0xE8);
    // The jump reaches the same routine, 0x48BD8E + 0x496D = 0x4906FB, but its opcode is not a
    // call, so it fails and no target is reported.
    EXPECT_EQ(call(0x48BD89, &f), 0);
    EXPECT_EQ(f.value, 0u);   // no call
    // A call site must be exactly five bytes long.
    EXPECT_EQ(wg_check_site(source(m), {Expect::call, 0x48BD02, 6, nullptr, 0x4906FB, "x"}, &f), 0);
    EXPECT_EQ(f.result, SiteResult::malformed);
}

TEST(SiteChecks, ADigestComparesTheRecognitionDigest) {
    Memory m = memory(0x4AD000, 0x1000);
    // Address 0x4AD394 lies 0x394 bytes after the base. The vector is not resized later, so the
    // pointer stays valid.
    const uint8_t *routine = m.bytes.data() + 0x394;
    const uint32_t digest = wgdigest::recognition_digest(routine, 807);
    const SiteExpectation e{Expect::digest, 0x4AD394, 807, nullptr, digest, "routine"};
    SiteFinding f;
    EXPECT_EQ(wg_check_site(source(m), e, &f), 1);
    EXPECT_EQ(f.value, digest);
    m.bytes[0x394 + 806] ^= 1;   // the last byte changes the digest taken before its multiply
    EXPECT_EQ(wg_check_site(source(m), e, &f), 0);
    EXPECT_EQ(f.value, digest ^ 1u);
    // This length also runs past the memory, yet the result is malformed rather than unreadable,
    // so the length is judged before the read.
    EXPECT_EQ(wg_check_site(source(m), {Expect::digest, 0x4AD394, 807 + 0x1000, nullptr, 0, "x"}, &f), 0);
    EXPECT_EQ(f.result, SiteResult::malformed);
}

TEST(SiteChecks, ARunStopsAtTheFirstMismatch) {
    Memory m = memory(0x401000, 0x100);
    const uint8_t a[] = {m.bytes[0x10], m.bytes[0x11]};
    // Zeros cannot match here: the byte at index 0x20 is 0x20 * 13 + 7 = 423, which is 0xA7 after
    // the cut to a byte.
    const uint8_t b[] = {0, 0};
    const SiteExpectation sites[] = {{Expect::bytes, 0x401010, 2, a, 0, "a"},
                                     {Expect::bytes, 0x401020, 2, b, 0, "b"},
                                     {Expect::bytes, 0x401010, 2, a, 0, "a"}};
    SiteFinding f[3];
    // Preset to a value that a check of this site would replace, so finding it unchanged proves
    // the run stopped earlier.
    f[2].result = SiteResult::malformed;
    // The result is the index of the first site that fails. When it equals the count, every site
    // matched, as in the last call, which also passes no findings.
    EXPECT_EQ(wg_check_sites(source(m), sites, 3, f), 1u);
    EXPECT_EQ(f[0].result, SiteResult::match);
    EXPECT_EQ(f[1].result, SiteResult::differs);
    EXPECT_EQ(f[2].result, SiteResult::malformed);   // not checked
    EXPECT_EQ(wg_check_sites(source(m), sites, 1, nullptr), 1u);
}

TEST(GroupSites, TablesHoldTheKnownBuildsSites) {
    // gate_sites must follow the order of gate_kinds and point to the same signature arrays, so
    // that a gate and its entry cannot expect different bytes.
    for (uint32_t i = 0; i < 3; ++i) {
        SiteExpectation e;
        ASSERT_EQ(entry_expectation(gate_kinds[i], &e), 1);
        EXPECT_EQ(gate_sites[i].address, e.address);
        EXPECT_EQ(gate_sites[i].bytes, e.bytes);
    }
    EXPECT_EQ(gate_sites[0].address, stage_draw_entry);
    EXPECT_EQ(gate_sites[1].address, baby_draw_entry);
    EXPECT_EQ(gate_sites[2].address, xcopy_entry);
    EXPECT_EQ(chair_entry_sites[2].length, 9u);
    EXPECT_EQ(outline_call_sites[3].address, 0x48C398u);
    EXPECT_EQ(outline_call_sites[3].value, 0x4794D4u);
    // The row constants are indexes into their tables. Inserting or moving a row without updating
    // its constant makes these lookups land on another site.
    EXPECT_EQ(texture_sites[texture_convert_row].address, texture_site::convert_call);
    EXPECT_EQ(clothing_call_sites[clothing_circle_row].address, 0x48D9EBu);
    EXPECT_EQ(clothing_call_sites[clothing_circle_row].value, 0x4A5B8Bu);
    EXPECT_EQ(camera_sites[camera_draw_row].address, photo_draw_entry);
    EXPECT_EQ(camera_sites[camera_selection_row].length, 177u);
    EXPECT_EQ(camera_sites[camera_sprite_row].bytes[1], 0x92);
    SiteExpectation none;
    EXPECT_EQ(entry_expectation(0, &none), 0);
    EXPECT_EQ(entry_expectation(11, &none), 0);
    for (const SiteGroup &g : site_groups)
        for (uint32_t i = 0; i < g.count; ++i) EXPECT_NE(g.sites[i].role, nullptr) << g.name;
}

}  // namespace
