/*
 * Recognises the companion's circle handler by address, owning module and byte digest, in that
 * order, and only then records its inner entry for chaining.
 */
#include "clothing/plus_circle.h"

#include <windows.h>

#include "clothing/clothing_state.h"
#include "os/os_layer.h"
#include "patching/entry_gate_win32.h"
#include "present/companion_night.h"

int plus_circle_match(uint32_t target) {
    const HMODULE companion = os.get_module_handle(companion_file_name);
    if (companion == nullptr) return 0;
    const uint32_t base = uint32_t(uintptr_t(companion));
    if (target != base + plus_circle_offset) return 0;
    HMODULE holder = nullptr;
    // The unchanged-refcount flag keeps this query from pinning the companion in memory, so
    // nothing has to be released.
    if (!os.get_module_handle_ex(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(uintptr_t(target)), &holder) ||
        holder != companion)
        return 0;
    if (!wg_check_site(game_memory, plus_circle_site(base), nullptr)) return 0;
    clothing_state.plus_circle = target + plus_circle_inner;
    return 1;
}
