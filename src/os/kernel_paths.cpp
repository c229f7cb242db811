#include "os/kernel_paths.h"

#include "clothing/cloth_paths.h"
#include "photo/photo_paths.h"
#include "render/capture_paths.h"
#include "render/compose_paths.h"

#if CW_X86
#include <cpuid.h>
#endif

namespace {

#if CW_X86
// CPUID leaf 1, ECX: the system uses XSAVE; AVX.
constexpr uint32_t osxsave_bit = 1u << 27;
constexpr uint32_t avx_bit = 1u << 28;
// CPUID leaf 7, EBX and ECX.
constexpr uint32_t avx2_bit = 1u << 5;          // EBX
constexpr uint32_t avx512f_bit = 1u << 16;      // EBX
constexpr uint32_t avx512bw_bit = 1u << 30;     // EBX
constexpr uint32_t avx512vl_bit = 1u << 31;     // EBX
constexpr uint32_t avx512vbmi_bit = 1u << 1;    // ECX
// XCR0: the register state the system saves and restores.
constexpr uint32_t xcr0_avx = 0x06;      // SSE and the upper halves of the 256-bit registers
constexpr uint32_t xcr0_avx512 = 0xE6;   // and the masks and 512-bit registers

uint32_t saved_state() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}
#endif

// The clothing kernels' rows are a few dozen pixels wide: AVX2 runs them as SSE2 does, and
// AVX-512 takes a row in one masked vector.
constexpr KernelPaths paths[kernel_path_count] = {
    {kernel_path_sse2, compose_rows_sse2, photo_rows_sse2, capture_row_sse2,
     cloth_copy_rows_sse2, cloth_marks_sse2, cloth_merge_row_sse2},
    {kernel_path_avx2, compose_rows_avx2, photo_rows_avx2, capture_row_avx2,
     cloth_copy_rows_sse2, cloth_marks_sse2, cloth_merge_row_sse2},
    {kernel_path_avx512, compose_rows_avx512, photo_rows_avx512, capture_row_avx512,
     cloth_copy_rows_avx512, cloth_marks_avx512, cloth_merge_row_avx512},
};

constexpr const char *names[kernel_path_count] = {"SSE2", "AVX2", "AVX-512"};

}  // namespace

uint32_t kernel_path_supported() {
#if CW_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return kernel_path_sse2;
    if ((c & osxsave_bit) == 0 || (c & avx_bit) == 0) return kernel_path_sse2;
    const uint32_t state = saved_state();
    if ((state & xcr0_avx) != xcr0_avx) return kernel_path_sse2;
    if (__get_cpuid_max(0, nullptr) < 7) return kernel_path_sse2;
    __cpuid_count(7, 0, a, b, c, d);
    if ((b & avx2_bit) == 0) return kernel_path_sse2;
    const bool avx512 = (b & avx512f_bit) != 0 && (b & avx512bw_bit) != 0 &&
                        (b & avx512vl_bit) != 0 &&
                        (c & avx512vbmi_bit) != 0 && (state & xcr0_avx512) == xcr0_avx512;
    return avx512 ? kernel_path_avx512 : kernel_path_avx2;
#else
    return kernel_path_sse2;
#endif
}

uint32_t select_kernel_path(uint32_t path) {
    const uint32_t supported = kernel_path_supported();
    const uint32_t chosen = path < supported ? path : supported;
    kernel_paths = paths[chosen];
    return chosen;
}

const char *kernel_path_name(uint32_t path) {
    return path < kernel_path_count ? names[path] : "unknown";
}

// Chosen when the program starts: before the module's first call, before any test.
KernelPaths kernel_paths = paths[kernel_path_supported()];
