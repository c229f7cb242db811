#include "patching/code_patch_win32.h"

#include "patching/entry_gate_win32.h"
#include "patching/native_detour_win32.h"
#include "patching/site_checks.h"

namespace {

constexpr uint32_t block_capacity = 256;

}  // namespace

int code_block_replace(uint32_t address, const uint8_t *expected, const uint8_t *replacement,
                       uint32_t length) {
    if (address == 0 || expected == nullptr || replacement == nullptr || length == 0 ||
        length > block_capacity)
        return 0;
    if (!wg_check_site(game_memory, {Expect::bytes, address, length, expected, 0, nullptr}, nullptr)) return 0;
    // A failed flush puts the expected bytes back within the same protection change.
    return code_write_or_undo(address, replacement, expected, length);
}
