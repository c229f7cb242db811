/*
 * Brings the render hooks up in a fixed order: recognising the game, allocating buffers, pinning
 * the module, detouring the three essential routines, then the optional groups. A failed step logs
 * its reason and returns 0, freeing the buffers if they had been allocated. The optional groups
 * return no result, so they cannot stop the start-up. The active flag is set last, after the code
 * changes.
 */
#include "patching/render_install.h"

#include <windows.h>

#include "entry/entry.h"
#include "entry/report_text.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "patching/entry_gate_win32.h"
#include "patching/native_detour_win32.h"
#include "patching/optional_groups.h"
#include "patching/patch_state.h"
#include "present/present.h"
#include "render/baby_draw_hook.h"
#include "render/render_arena.h"
#include "render/stage_draw_hook.h"

namespace {

// These values index both essentials and hooks, so their order must stay that of the records in
// patch_state; essential_hooks is the count, 3.
enum EssentialHook { hook_stage, hook_baby, hook_copy, essential_hooks };

const DetourSpec essentials[essential_hooks] = {
    {1, reinterpret_cast<const void *>(&draw)},
    {5, reinterpret_cast<const void *>(&baby)},
    {2, reinterpret_cast<const void *>(&copy)},
};

// The trampoline of an installed record becomes the handler's way into the game.
void adopt_trampoline(uint32_t index) {
    uint8_t *trampoline = hooks[index].trampoline;
    switch (index) {
    case hook_stage: orig_draw = reinterpret_cast<StageDrawRoutine>(trampoline); break;
    case hook_baby: orig_baby = reinterpret_cast<BabyDrawRoutine>(trampoline); break;
    case hook_copy: orig_copy = reinterpret_cast<CopyFn>(trampoline); break;
    }
}

// Keeps the module loaded for the rest of the process, so that the handlers the game's
// code jumps to stay valid.
int pin_module() {
    HMODULE module = nullptr;
    // The address of GetLoadInfo stands for this module, whatever its file is called.
    return os.get_module_handle_ex(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               reinterpret_cast<LPCSTR>(reinterpret_cast<const void *>(&GetLoadInfo)),
               &module) != 0;
}

}  // namespace

int install_render_hooks() {
    if (!build_gate()) {
        flushlog("Native entry signatures differ; no hooks installed");
        gate_diagnostic();
        startup(report.msg, 0);
        return 0;
    }

    if (!alloc_buffers()) {
        startup("Render buffer allocation failed\r\n", 0);
        flushlog("Render buffer allocation failed");
        return 0;
    }
    startup("Render buffers allocated\r\n", 0);

    // The pin comes before any detour, so there is no moment at which the game's code jumps into a
    // module that could still be unloaded.
    if (!pin_module()) {
        free_buffers();
        startup("Module pin failed\r\n", 0);
        flushlog("Module pin failed");
        return 0;
    }

    DetourGroupFault fault = DetourGroupFault::none;
    if (!install_detour_group(hooks, essentials, essential_hooks, adopt_trampoline, &fault)) {
        free_buffers();
        flushlog(fault == DetourGroupFault::setup ? "Hook preparation failed"
                                                  : "Hook installation failed; rolled back");
        return 0;
    }

    install_optional_groups();

    patch_state.active = 1;
    startup("Render hooks installed\r\n", 0);
    flushlog("Installed native stage, baby draw, XCopyBits. Dynamic baby name matching.");
    return 1;
}
