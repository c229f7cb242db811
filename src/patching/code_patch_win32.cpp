#include "patching/code_patch_win32.h"

#include <windows.h>

#include <cstring>

#include "os/os_layer.h"
#include "patching/detour_bytes.h"
#include "patching/guarded_read_win32.h"

namespace {

constexpr uint32_t block_capacity = 256;

void *code_at(uint32_t address) { return reinterpret_cast<void *>(uintptr_t(address)); }

int flush_code(uint32_t address, uint32_t length) {
    return os.flush_instruction_cache(GetCurrentProcess(), code_at(address), length) ? 1 : 0;
}

}  // namespace

int call_site_check(CallSitePatch *patch, uint32_t *destination) {
    if (destination != nullptr) *destination = 0;
    if (patch == nullptr || patch->site == 0) return 0;
    if (!safe(patch->site, patch->saved, branch_size) || patch->saved[0] != op_call) return 0;
    const uint32_t leads_to = branch_destination(patch->saved, patch->site);
    if (destination != nullptr) *destination = leads_to;
    return leads_to == patch->expected;
}

int code_block_replace(uint32_t address, const uint8_t *expected, const uint8_t *replacement,
                       uint32_t length) {
    if (address == 0 || expected == nullptr || replacement == nullptr || length == 0 ||
        length > block_capacity)
        return 0;
    uint8_t live[block_capacity];
    if (!safe(address, live, length) || std::memcmp(live, expected, length) != 0) return 0;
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
