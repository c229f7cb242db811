#include "os/os_layer.h"

static constexpr OsLayer os_real = {
    VirtualAlloc, VirtualFree, VirtualProtect, VirtualQuery, FlushInstructionCache,
    GetModuleHandleExA, BitBlt, GdiFlush, GlobalAlloc, GlobalFree,
};

OsLayer os = os_real;

void os_reset() { os = os_real; }
