/*
 * Fills the table of system services with the real functions and keeps a constant copy, from which
 * os_reset restores every entry at once. A call through `os` reaches Windows directly unless an
 * entry was replaced.
 */
#include "os/os_layer.h"

namespace {

using RegisterDllNotification = LONG(NTAPI *)(ULONG, void(NTAPI *)(ULONG, const void *, void *),
                                              void *, void **);

LONG NTAPI register_dll_notification(ULONG flags, void(NTAPI *callback)(ULONG, const void *, void *),
                                     void *context, void **cookie) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Looked up at run time, so a missing export becomes a negative status for the caller.
    FARPROC entry = ntdll ? GetProcAddress(ntdll, "LdrRegisterDllNotification") : nullptr;
    if (entry == nullptr) return LONG(0xC0000002);   // STATUS_NOT_IMPLEMENTED
    return reinterpret_cast<RegisterDllNotification>(entry)(flags, callback, context, cookie);
}

}  // namespace

// Positional: the order must match the fields of OsLayer.
static constexpr OsLayer os_real = {
    VirtualAlloc, VirtualFree, VirtualProtect, VirtualQuery, FlushInstructionCache,
    GetModuleHandleExA, BitBlt, GdiFlush, GlobalAlloc, GlobalFree, GlobalLock, GlobalUnlock,
    GlobalSize, GetModuleHandleA, CreateDIBSection, register_dll_notification, GetModuleFileNameW,
    CreateThread, WaitForSingleObject, WriteFile,
};

OsLayer os = os_real;

void os_reset() { os = os_real; }
