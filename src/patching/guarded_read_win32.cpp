#include "patching/guarded_read_win32.h"

#include "os/os_layer.h"

// guarded_copy(destination, source, count), cdecl. Only the two string moves between
// guarded_copy_begin and guarded_copy_end touch the caller's memory; a fault there is
// resumed at guarded_copy_failed with the stack as it was, which returns 0.
asm(R"(
    .text
    .p2align 4
    .globl _guarded_copy
    .globl _guarded_copy_begin
    .globl _guarded_copy_end
    .globl _guarded_copy_failed
_guarded_copy:
    pushl %esi
    pushl %edi
    movl 12(%esp), %edi
    movl 16(%esp), %esi
    movl 20(%esp), %ecx
    movl %ecx, %edx
    shrl $2, %ecx
    andl $3, %edx
    cld
_guarded_copy_begin:
    rep movsl
    movl %edx, %ecx
    rep movsb
_guarded_copy_end:
    movl $1, %eax
    popl %edi
    popl %esi
    ret
_guarded_copy_failed:
    xorl %eax, %eax
    popl %edi
    popl %esi
    ret
)");

LONG CALLBACK guarded_copy_filter(EXCEPTION_POINTERS *info) {
    if (info == nullptr || info->ExceptionRecord == nullptr || info->ContextRecord == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_GUARD_PAGE &&
        code != EXCEPTION_IN_PAGE_ERROR)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD eip = info->ContextRecord->Eip;
    if (eip < DWORD(uintptr_t(guarded_copy_begin)) || eip >= DWORD(uintptr_t(guarded_copy_end)))
        return EXCEPTION_CONTINUE_SEARCH;
    info->ContextRecord->Eip = DWORD(uintptr_t(guarded_copy_failed));
    return EXCEPTION_CONTINUE_EXECUTION;
}

// 0 not registered, 1 being registered, 2 registered.
static volatile LONG filter_state = 0;

int guarded_copy_ready() {
    for (;;) {
        LONG state = InterlockedCompareExchange(&filter_state, 1, 0);
        if (state == 2) return 1;
        if (state == 0) {
            PVOID handle = AddVectoredExceptionHandler(1, guarded_copy_filter);
            InterlockedExchange(&filter_state, handle != nullptr ? 2 : 0);
            return handle != nullptr ? 1 : 0;
        }
        Sleep(0);   // another thread is registering it
    }
}

static constexpr DWORD readable_protect = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                          PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                          PAGE_EXECUTE_WRITECOPY;

int range_readable(uint32_t address, uint32_t length) {
    if (length == 0) return 0;
    uint64_t end = uint64_t(address) + length;
    if (end > (uint64_t(1) << 32)) return 0;
    uint64_t at = address;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (os.virtual_query(reinterpret_cast<LPCVOID>(uintptr_t(at)), &info, sizeof info) !=
            sizeof info)
            return 0;
        if (info.State != MEM_COMMIT) return 0;
        if ((info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) return 0;
        if ((info.Protect & readable_protect) == 0) return 0;
        uint64_t next = uint64_t(uintptr_t(info.BaseAddress)) + info.RegionSize;
        if (next <= at) return 0;
        at = next;
    }
    return 1;
}

int safe_read(uint32_t address, void *buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) return 0;
    if (!range_readable(address, length)) return 0;
    if (!guarded_copy_ready()) return 0;
    // The pages may still change before the copy (another thread frees or protects them);
    // the copy then faults and the filter turns that into 0.
    return guarded_copy(buffer, reinterpret_cast<const void *>(uintptr_t(address)), length);
}

int safe(uint32_t address, void *buffer, uint32_t length) {
    if (address == 0) return 0;
    return safe_read(address, buffer, length);
}
