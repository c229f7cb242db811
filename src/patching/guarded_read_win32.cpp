#include "patching/guarded_read_win32.h"

#include <cstddef>

#include "os/os_layer.h"
#include "patching/page_checks.h"

// guarded_copy(destination, source, count), cdecl. Only the moves between
// guarded_copy_begin and guarded_copy_end touch the caller's memory; a fault there is
// resumed at guarded_copy_failed with the stack as it was, which returns 0. Fewer than 64
// bytes (most guarded reads: a word, a box, a few fields) go a word and then a byte at a
// time, since a string move's start-up costs more than such a copy.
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
    cld
_guarded_copy_begin:
    movl %ecx, %edx
    shrl $2, %ecx
    andl $3, %edx
    cmpl $16, %ecx
    jb 2f
    rep movsl
    movl %edx, %ecx
    rep movsb
    jmp 3f
2:
    testl %ecx, %ecx
    jz 4f
1:
    movl (%esi), %eax
    movl %eax, (%edi)
    addl $4, %esi
    addl $4, %edi
    decl %ecx
    jnz 1b
4:
    testl %edx, %edx
    jz 3f
5:
    movb (%esi), %al
    movb %al, (%edi)
    incl %esi
    incl %edi
    decl %edx
    jnz 5b
3:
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

// guarded_pack(plane, first, width, rows, stride), cdecl: plane row i (width bytes, packed)
// receives the bytes at first - i * stride, 64 and 16 bytes at a time (SSE2), the last few
// with a string move. The rows run backwards through memory, which the processor does not
// fetch ahead, so each row first asks for the one two rows on (a prefetch never faults). Only the moves between guarded_pack_begin and guarded_pack_end touch
// the caller's memory; a fault there resumes at
// guarded_pack_failed with the stack as it was, which returns 0.
asm(R"(
    .text
    .p2align 4
    .globl _guarded_pack
    .globl _guarded_pack_begin
    .globl _guarded_pack_end
    .globl _guarded_pack_failed
_guarded_pack:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %edi
    movl 24(%esp), %ebx
    movl 28(%esp), %edx
    movl 32(%esp), %ebp
    cld
    testl %ebp, %ebp
    jz 2f
_guarded_pack_begin:
1:
    movl %ebx, %eax
    subl 36(%esp), %eax
    subl 36(%esp), %eax
    movl %edx, %ecx
8:
    prefetcht0 (%eax)
    addl $64, %eax
    subl $64, %ecx
    ja 8b
    movl %ebx, %esi
    movl %edx, %ecx
    shrl $6, %ecx
    jz 4f
3:
    movdqu (%esi), %xmm0
    movdqu 16(%esi), %xmm1
    movdqu 32(%esi), %xmm2
    movdqu 48(%esi), %xmm3
    movdqu %xmm0, (%edi)
    movdqu %xmm1, 16(%edi)
    movdqu %xmm2, 32(%edi)
    movdqu %xmm3, 48(%edi)
    addl $64, %esi
    addl $64, %edi
    decl %ecx
    jnz 3b
4:
    movl %edx, %ecx
    andl $63, %ecx
    shrl $4, %ecx
    jz 6f
5:
    movdqu (%esi), %xmm0
    movdqu %xmm0, (%edi)
    addl $16, %esi
    addl $16, %edi
    decl %ecx
    jnz 5b
6:
    movl %edx, %ecx
    andl $15, %ecx
    jz 7f
    rep movsb
7:
    subl 36(%esp), %ebx
    decl %ebp
    jnz 1b
_guarded_pack_end:
2:
    movl $1, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
_guarded_pack_failed:
    xorl %eax, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

// guarded_call(frame, kernel, context), cdecl: runs kernel(context) (cdecl) after storing
// in frame->resume the stack pointer with the callee-saved registers pushed. A fault that
// the filter gives to the frame resumes at guarded_call_failed with that stack pointer,
// which restores the registers and returns 0, as a longjmp would.
asm(R"(
    .text
    .p2align 4
    .globl _guarded_call
    .globl _guarded_call_failed
_guarded_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %esp, 8(%eax)
    movl 24(%esp), %ecx
    pushl 28(%esp)
    call *%ecx
    addl $4, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
_guarded_call_failed:
    xorl %eax, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

static_assert(offsetof(GuardFrame, resume) == 8, "guarded_call stores the stack pointer at +8");

// The thread's innermost guarded call, or null; TLS_OUT_OF_INDEXES until the filter is
// registered.
static DWORD guard_slot = TLS_OUT_OF_INDEXES;

namespace {

// A fault of the calling thread on memory that its innermost guarded call declared.
int fault_in_guarded_call(const EXCEPTION_RECORD *record, CONTEXT *context) {
    if (guard_slot == TLS_OUT_OF_INDEXES || record->NumberParameters < 2) return 0;
    const DWORD error = GetLastError();   // TlsGetValue clears it; the thread keeps its own
    const GuardFrame *frame = static_cast<const GuardFrame *>(TlsGetValue(guard_slot));
    SetLastError(error);
    if (frame == nullptr || frame->resume == 0) return 0;
    const uint32_t at = uint32_t(record->ExceptionInformation[1]);
    if (at - frame->low >= frame->length && at - frame->other_low >= frame->other_length)
        return 0;
    context->Esp = frame->resume;
    context->Eip = DWORD(uintptr_t(guarded_call_failed));
    return 1;
}

}  // namespace

LONG CALLBACK guarded_copy_filter(EXCEPTION_POINTERS *info) {
    if (info == nullptr || info->ExceptionRecord == nullptr || info->ContextRecord == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_GUARD_PAGE &&
        code != EXCEPTION_IN_PAGE_ERROR)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD eip = info->ContextRecord->Eip;
    if (eip >= DWORD(uintptr_t(guarded_copy_begin)) && eip < DWORD(uintptr_t(guarded_copy_end))) {
        info->ContextRecord->Eip = DWORD(uintptr_t(guarded_copy_failed));
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (eip >= DWORD(uintptr_t(guarded_pack_begin)) && eip < DWORD(uintptr_t(guarded_pack_end))) {
        info->ContextRecord->Eip = DWORD(uintptr_t(guarded_pack_failed));
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (fault_in_guarded_call(info->ExceptionRecord, info->ContextRecord))
        return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

// 0 not registered, 1 being registered or removed, 2 registered.
static volatile LONG filter_state = 0;
static PVOID filter_handle = nullptr;

int guarded_copy_ready() {
    // Already registered, as on every read after the first: a plain read of the state
    // answers as the exchange below would, without a locked instruction per guarded read.
    if (filter_state == 2) return 1;
    for (;;) {
        LONG state = InterlockedCompareExchange(&filter_state, 1, 0);
        if (state == 2) return 1;
        if (state == 0) {
            if (guard_slot == TLS_OUT_OF_INDEXES) guard_slot = TlsAlloc();
            filter_handle = AddVectoredExceptionHandler(1, guarded_copy_filter);
            InterlockedExchange(&filter_state, filter_handle != nullptr ? 2 : 0);
            return filter_handle != nullptr ? 1 : 0;
        }
        Sleep(0);   // another thread is registering or removing it
    }
}

void guarded_copy_release() {
    if (InterlockedCompareExchange(&filter_state, 1, 2) != 2) return;
    RemoveVectoredExceptionHandler(filter_handle);
    filter_handle = nullptr;
    if (guard_slot != TLS_OUT_OF_INDEXES) TlsFree(guard_slot);
    guard_slot = TLS_OUT_OF_INDEXES;
    InterlockedExchange(&filter_state, 0);
}

static constexpr DWORD readable_protect = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                          PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                          PAGE_EXECUTE_WRITECOPY;

int range_readable(uint32_t address, uint32_t length) {
    return range_readable_in(address, length, nullptr);
}

int range_readable_in(uint32_t address, uint32_t length, ReadableSpan *span) {
    if (length == 0) return 0;
    uint64_t end = uint64_t(address) + length;
    if (end > (uint64_t(1) << 32)) return 0;
    // Pages that one query of this operation, or of this hook call, already found readable
    // need no second query.
    if (span != nullptr && span->begin <= address && end <= span->end) return 1;
    if (pages_checked(address, end)) return 1;
    uint64_t at = address;
    uint64_t first = address;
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
        if (at == address) first = uint64_t(uintptr_t(info.BaseAddress));
        at = next;
    }
    // Every region from the first one's base to `at` was queried and is readable.
    if (first > address) first = address;
    if (span != nullptr) {
        span->begin = first;
        span->end = at;
    }
    note_checked_pages(first, at);
    return 1;
}

int safe_read(uint32_t address, void *buffer, uint32_t length) {
    return safe_read_in(address, buffer, length, nullptr);
}

int safe_read_in(uint32_t address, void *buffer, uint32_t length, ReadableSpan *span) {
    if (buffer == nullptr || length == 0) return 0;
    if (!range_readable_in(address, length, span)) return 0;
    if (!guarded_copy_ready()) return 0;
    // The pages may still change before the copy (another thread frees or protects them);
    // the copy then faults and the filter turns that into 0.
    return guarded_copy(buffer, reinterpret_cast<const void *>(uintptr_t(address)), length);
}

int safe(uint32_t address, void *buffer, uint32_t length) {
    if (address == 0) return 0;
    return safe_read(address, buffer, length);
}

int safe_in(uint32_t address, void *buffer, uint32_t length, ReadableSpan *span) {
    if (address == 0) return 0;
    return safe_read_in(address, buffer, length, span);
}

int safe_pack(uint32_t address, uint32_t length, uint8_t *plane, uint32_t width,
              uint32_t rows, uint32_t stride, ReadableSpan *span) {
    if (plane == nullptr || length == 0) return 0;
    if (rows != 0 && (width == 0 || uint64_t(rows - 1) * stride + width > length)) return 0;
    if (!range_readable_in(address, length, span)) return 0;
    if (!guarded_copy_ready()) return 0;
    const uint32_t first = rows == 0 ? address : address + (rows - 1) * stride;
    return guarded_pack(plane, reinterpret_cast<const void *>(uintptr_t(first)), width, rows,
                        stride);
}

namespace {

// Runs the kernel with the frame's ranges guarded as the thread's innermost guarded call.
int guarded_run(GuardFrame &frame, int (*kernel)(void *), void *context) {
    if (!guarded_copy_ready() || guard_slot == TLS_OUT_OF_INDEXES) return 0;
    frame.outer = static_cast<GuardFrame *>(TlsGetValue(guard_slot));
    if (!TlsSetValue(guard_slot, &frame)) return 0;
    // The pages may still change before or while the kernel reads them; a fault on them
    // ends the kernel and gives 0.
    const int result = guarded_call(&frame, kernel, context);
    TlsSetValue(guard_slot, frame.outer);
    return result;
}

}  // namespace

int safe_call(uint32_t address, uint32_t length, ReadableSpan *span, int (*kernel)(void *),
              void *context) {
    if (kernel == nullptr) return 0;
    if (!range_readable_in(address, length, span)) return 0;
    GuardFrame frame{address, length, 0, nullptr, 0, 0};
    return guarded_run(frame, kernel, context);
}

int safe_call_pair(uint32_t address, uint32_t length, ReadableSpan *span, uint32_t other,
                   uint32_t other_length, ReadableSpan *other_span, int (*kernel)(void *),
                   void *context) {
    if (kernel == nullptr) return 0;
    if (!range_readable_in(address, length, span) ||
        !range_readable_in(other, other_length, other_span))
        return 0;
    GuardFrame frame{address, length, 0, nullptr, other, other_length};
    return guarded_run(frame, kernel, context);
}
