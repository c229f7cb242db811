// The processor paths of the pixel kernels and the one table of their entry points. The
// table is set once when the module (or any program holding the kernels) starts, for the
// widest path that the processor offers and the operating system saves the registers of;
// SSE2 is the path every player has. Tests and benchmarks may point it at a lower path.
// Platform-free: built in both trees.
#pragma once
#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#define CW_X86 1
#else
#define CW_X86 0
#endif

struct ComposeRows;
struct PhotoRows;
struct CaptureRow;
struct ClothRows;
struct ClothMarks;
struct ClothMergeRow;
struct ClothMerged;

enum KernelPath : uint32_t {
    kernel_path_sse2 = 0,     // 128-bit vectors
    kernel_path_avx2 = 1,     // 256-bit vectors
    kernel_path_avx512 = 2,   // 512-bit vectors with byte permutes (F, BW, VL, VBMI)
    kernel_path_count = 3
};

// Every path gives the same results; only the time differs.
struct KernelPaths {
    uint32_t path;
    int32_t (*compose_rows)(const ComposeRows &rows);
    uint32_t (*photo_rows)(const PhotoRows &rows);
    int32_t (*capture_row)(const CaptureRow &row);
    void (*cloth_copy_rows)(const ClothRows &rows);
    int32_t (*cloth_marks)(const ClothMarks &marks);
    void (*cloth_merge_row)(const ClothMergeRow &row, ClothMerged *merged);
};

extern KernelPaths kernel_paths;

// The widest path this processor and operating system support (CPUID, and XGETBV for the
// register state the system saves).
uint32_t kernel_path_supported();

// Points the table at `path`, or at the widest supported path below it, and returns the
// path chosen.
uint32_t select_kernel_path(uint32_t path);

// "SSE2", "AVX2" or "AVX-512".
const char *kernel_path_name(uint32_t path);
