/*
 * Tells whether another build-identical module already owns the game's stage draw entry. It
 * follows the jump found there to the module that holds its destination, then compares two offsets
 * with this module's own before reporting the file name and handle.
 */
#include "patching/module_copy_win32.h"

#include <cstring>

#include "entry/entry.h"
#include "entry/file_names.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "patching/detour_bytes.h"
#include "patching/entry_gate_win32.h"
#include "patching/entry_signatures.h"
#include "patching/guarded_read_win32.h"
#include "render/stage_draw_hook.h"

namespace {

uint32_t address_of(const void *pointer) { return uint32_t(uintptr_t(pointer)); }

// The module holding `address`, without taking a reference to it.
HMODULE module_at(uint32_t address) {
    HMODULE module = nullptr;
    // No reference is taken, so the handle holds only while that module stays loaded.
    if (!os.get_module_handle_ex(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(uintptr_t(address)), &module))
        return nullptr;
    return module;
}

}  // namespace

int active_copy(HMODULE self, char *file, HMODULE *live) {
    if (self == nullptr || file == nullptr || game_base() != game_image_base) return 0;
    uint8_t entry[branch_size];
    if (!safe(stage_draw_entry, entry, branch_size) || entry[0] != op_jump) return 0;
    const uint32_t destination = branch_destination(entry, stage_draw_entry);
    const HMODULE other = module_at(destination);
    if (other == nullptr || other == self || other == GetModuleHandleA(nullptr)) return 0;
    const uint32_t own_base = address_of(self), other_base = address_of(other);
    // Bases differ between copies, offsets do not: with `draw` at 0x10005000 in a module based at
    // 0x10000000, a copy at 0x20000000 must be entered at 0x20005000.
    if (destination - other_base != address_of(reinterpret_cast<const void *>(&draw)) - own_base)
        return 0;
    const FARPROC load_info = GetProcAddress(other, "GetLoadInfo");
    if (load_info == nullptr ||
        address_of(reinterpret_cast<const void *>(load_info)) - other_base !=
            address_of(reinterpret_cast<const void *>(&GetLoadInfo)) - own_base)
        return 0;
    char name[path_capacity];
    const uint32_t length = module_file_name(other, name);
    if (length == 0) return 0;
    // Reached only after every test has passed, which keeps the outputs untouched on 0; length + 1
    // takes the NUL along.
    std::memcpy(file, name, length + 1);
    if (live != nullptr) *live = other;
    return 1;
}
