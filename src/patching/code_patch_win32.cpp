#include "patching/code_patch_win32.h"

#include <windows.h>

#include "os/os_layer.h"
#include "patching/detour_bytes.h"
#include "patching/entry_gate_win32.h"
#include "patching/site_checks.h"

namespace {

constexpr uint32_t block_capacity = 256;

void *code_at(uint32_t address) { return reinterpret_cast<void *>(uintptr_t(address)); }

int flush_code(uint32_t address, uint32_t length) {
    return os.flush_instruction_cache(GetCurrentProcess(), code_at(address), length) ? 1 : 0;
}

}  // namespace

int code_block_replace(uint32_t address, const uint8_t *expected, const uint8_t *replacement,
                       uint32_t length) {
    if (address == 0 || expected == nullptr || replacement == nullptr || length == 0 ||
        length > block_capacity)
        return 0;
    if (!wg_check_site(game_memory, {Expect::bytes, address, length, expected, 0, nullptr}, nullptr)) return 0;
    DWORD previous = 0;
    if (!os.virtual_protect(code_at(address), length, PAGE_EXECUTE_READWRITE, &previous))
        return 0;
    bytes_copy(code_at(address), replacement, length);
    const int flushed = flush_code(address, length);
    if (!flushed) {
        bytes_copy(code_at(address), expected, length);
        flush_code(address, length);
    }
    DWORD ignored = 0;
    os.virtual_protect(code_at(address), length, previous, &ignored);
    return flushed;
}
