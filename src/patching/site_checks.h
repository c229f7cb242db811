// Expectations about the bytes of the game build the module knows, and the one comparison
// that decides each of them, over any source of the game's bytes: the running game's
// memory through the guarded read (the module), or the executable file's sections mapped
// at their addresses (the check tool). Platform-free.
#pragma once
#include <cstdint>

// Reads `length` bytes at game address `address` into `out`; 1 only when all were read.
struct CodeSource {
    int (*read)(const void *context, uint32_t address, void *out, uint32_t length);
    const void *context;
};

enum class Expect : uint8_t {
    bytes,    // `length` bytes equal `bytes`
    call,     // a 5-byte relative call leading to `value`
    digest,   // `length` bytes whose recognition digest is `value`
};

struct SiteExpectation {
    Expect kind;
    uint32_t address;
    uint32_t length;         // bytes compared or digested; 5 for a call
    const uint8_t *bytes;    // the expected bytes (Expect::bytes)
    uint32_t value;          // the call's destination, or the digest
    const char *role;        // what the game keeps there, in a few words
};

constexpr uint32_t longest_bytes = 256;     // of an Expect::bytes expectation
constexpr uint32_t longest_digest = 2048;   // of an Expect::digest expectation
constexpr uint32_t site_window = 12;        // bytes a finding shows

enum class SiteResult : uint8_t { match, differs, unreadable, malformed };

// What was found at a site. For bytes, `found` holds up to site_window bytes from `offset`
// (the first differing byte of a longer block, else 0); for a call, its 5 bytes. `value`
// is the destination of a call found there (0 when the bytes are no relative call) or the
// digest of the bytes found.
struct SiteFinding {
    SiteResult result;
    uint32_t offset;
    uint32_t shown;
    uint8_t found[site_window];
    uint32_t value;
};

// Reads the site's bytes from `source` and compares them with the expectation. 1 when they
// match; finding (which may be null) says what was found.
int wg_check_site(const CodeSource &source, const SiteExpectation &expectation,
                  SiteFinding *finding);

// Checks `count` expectations in order, stopping at the first that does not match; returns
// its index, or `count` when all match. findings (which may be null) gets one per check
// made.
uint32_t wg_check_sites(const CodeSource &source, const SiteExpectation *sites, uint32_t count,
                        SiteFinding *findings);
