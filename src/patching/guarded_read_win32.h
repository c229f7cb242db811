// Guarded reads of memory in the module's own process: they return 0 instead of faulting
// on memory that is unmapped, reserved, decommitted, inaccessible or a guard page, on
// Windows and under Wine alike (where ReadProcessMemory on the own process is no guard).
#pragma once
#include <windows.h>
#include <cstdint>

// 0 at once for address 0; otherwise as safe_read.
int safe(uint32_t address, void *buffer, uint32_t length);

// Copies `length` (at least 1) bytes at `address` into `buffer`; 1 only when every byte was
// copied. On 0 the buffer's content is not to be used.
int safe_read(uint32_t address, void *buffer, uint32_t length);

// 1 when VirtualQuery shows every page of the range committed, readable and no guard page.
int range_readable(uint32_t address, uint32_t length);

// Pages found readable by an earlier check of the same guarded operation (a bind and the
// reads of the pixels it bound, say): a range inside them is not queried again. Start with
// {0, 0}; keep it no longer than the one operation.
struct ReadableSpan {
    uint64_t begin;
    uint64_t end;
};

// As range_readable; a range inside `span` (when given) passes without a query, and a range
// that was queried and found readable becomes the span.
int range_readable_in(uint32_t address, uint32_t length, ReadableSpan *span);

// As safe_read and safe, with the page check of range_readable_in.
int safe_read_in(uint32_t address, void *buffer, uint32_t length, ReadableSpan *span);
int safe_in(uint32_t address, void *buffer, uint32_t length, ReadableSpan *span);

// Checks the `length` bytes at `address` as safe_read does, then copies `rows` rows of
// `width` bytes, the last row of the range first: plane row i (packed, `width` bytes) gets
// the bytes at address + (rows - 1 - i) * stride. 1 only when every byte was copied; the
// rows must lie within the checked range. On 0 after the check, the plane may hold part of
// the rows.
int safe_pack(uint32_t address, uint32_t length, uint8_t *plane, uint32_t width,
              uint32_t rows, uint32_t stride, ReadableSpan *span);

// Checks the `length` bytes at `address` as safe_read does, then runs kernel(context) with
// those bytes guarded: a fault of this thread on them ends the kernel at once and gives 0.
// Otherwise returns the kernel's result (1 or 0). The kernel may read the range in place;
// it must hold nothing that needs releasing (no lock, no allocation), since a fault leaves
// it midway, and what it wrote until then stays written.
int safe_call(uint32_t address, uint32_t length, ReadableSpan *span, int (*kernel)(void *),
              void *context);

// As safe_call over two ranges, both checked and both guarded: for kernels that read two
// blocks of game memory in place (a source and a destination, say).
int safe_call_pair(uint32_t address, uint32_t length, ReadableSpan *span, uint32_t other,
                   uint32_t other_length, ReadableSpan *other_span, int (*kernel)(void *),
                   void *context);

// One guarded call in progress on a thread: the ranges it guards and where to resume.
struct GuardFrame {
    uint32_t low;
    uint32_t length;
    uint32_t resume;      // stack pointer to resume with after a fault; set by guarded_call
    GuardFrame *outer;    // the thread's enclosing guarded call, or null
    uint32_t other_low;   // a second range (safe_call_pair); length 0 when none
    uint32_t other_length;
};

// The call behind safe_call; the frame must be the thread's innermost one.
extern "C" int guarded_call(GuardFrame *frame, int (*kernel)(void *), void *context);
extern "C" const uint8_t guarded_call_failed[];

// The copy routine behind safe_read: 1 when all bytes were copied, 0 when it faulted.
// Only its own faults are caught, and only once the handler is registered.
extern "C" int guarded_copy(void *destination, const void *source, uint32_t count);

// Registers the vectored handler for guarded_copy (once per process); 1 when it is in place.
int guarded_copy_ready();

// Removes the vectored handler and frees the thread slot of the guarded calls, when they are
// in place; a later guarded read registers them again. A module that can be unloaded (it
// stayed passive, or it is being unloaded) must call it, or the next exception anywhere in
// the process would enter code that is no longer there.
void guarded_copy_release();

// The vectored handler: resumes a fault inside guarded_copy at its failure return.
LONG CALLBACK guarded_copy_filter(EXCEPTION_POINTERS *info);

// Bounds of guarded_copy's faulting instructions and its failure return (for tests).
extern "C" const uint8_t guarded_copy_begin[];
extern "C" const uint8_t guarded_copy_end[];
extern "C" const uint8_t guarded_copy_failed[];

// The row copy behind safe_pack: plane row i gets `width` bytes at first - i * stride.
extern "C" int guarded_pack(uint8_t *plane, const void *first, uint32_t width, uint32_t rows,
                            uint32_t stride);
extern "C" const uint8_t guarded_pack_begin[];
extern "C" const uint8_t guarded_pack_end[];
extern "C" const uint8_t guarded_pack_failed[];
