// The companion module "Wigglings+.toy" rewrites the game's circle call site to reach a
// handler of its own; the clothing group chains to that handler when it is the known one.
#pragma once
#include <cstdint>

#include "patching/site_checks.h"

// Offset of the companion's circle handler from the module's base, the bytes recognised
// there, their recognition digest in the supported companion build, and the handler's
// inner entry that the clothing circle handler calls (a plain function taking the
// drawport, the draw block and the game routine's frame pointer; the caller removes them).
constexpr uint32_t plus_circle_offset = 0x37202D;
constexpr uint32_t plus_circle_size = 1128;
constexpr uint32_t plus_circle_digest = 0x76112E7Cu;
constexpr uint32_t plus_circle_inner = 37;

// The handler of the companion loaded at `base`, as an expectation about its bytes.
constexpr SiteExpectation plus_circle_site(uint32_t base) {
    return {Expect::digest, base + plus_circle_offset, plus_circle_size, nullptr, plus_circle_digest,
            "clothing circle handler"};
}

// 1 when `target`, found at the circle call site, is the circle handler of the supported
// companion build; clothing_state.plus_circle is then its inner entry.
int plus_circle_match(uint32_t target);
