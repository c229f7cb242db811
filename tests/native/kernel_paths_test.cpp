// The processor paths of the pixel kernels: the one chosen at start, the processor's flags
// as the system reports them, and the test switch to a lower path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/kernel_paths.h"
#include "photo/photo_paths.h"
#include "render/compose_paths.h"

namespace {

// The flags of the first processor in /proc/cpuinfo, each surrounded by blanks; empty
// where there is no such file.
std::string cpu_flags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("flags", 0) == 0) return " " + line.substr(line.find(':') + 1) + " ";
    return "";
}

TEST(KernelPaths, StartOnTheWidestPathTheSystemReports) {
    EXPECT_EQ(kernel_paths.path, kernel_path_supported());
    const std::string flags = cpu_flags();
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
    const auto has = [&](const char *flag) {
        return flags.find(" " + std::string(flag) + " ") != std::string::npos;
    };
    // The system lists the AVX flags only when it saves those registers.
    const uint32_t want = has("avx512f") && has("avx512bw") && has("avx512vbmi")
                              ? kernel_path_avx512
                          : has("avx2") ? kernel_path_avx2
                                        : kernel_path_sse2;
    EXPECT_EQ(kernel_path_supported(), want) << flags;
}

TEST(KernelPaths, ALowerPathCanBeChosenAndNeverAWiderOne) {
    const uint32_t widest = kernel_path_supported();
    EXPECT_EQ(select_kernel_path(kernel_path_sse2), uint32_t(kernel_path_sse2));
    EXPECT_EQ(kernel_paths.path, uint32_t(kernel_path_sse2));
    EXPECT_EQ(kernel_paths.compose_rows, &compose_rows_sse2);
    EXPECT_EQ(kernel_paths.photo_rows, &photo_rows_sse2);
    EXPECT_EQ(select_kernel_path(kernel_path_count), widest);
    EXPECT_EQ(kernel_paths.path, widest);
    if (widest == kernel_path_avx512) {
        EXPECT_EQ(select_kernel_path(kernel_path_avx2), uint32_t(kernel_path_avx2));
        EXPECT_EQ(kernel_paths.compose_rows, &compose_rows_avx2);
        EXPECT_EQ(kernel_paths.photo_rows, &photo_rows_avx2);
    }
    select_kernel_path(widest);
    EXPECT_STREQ(kernel_path_name(kernel_path_sse2), "SSE2");
    EXPECT_STREQ(kernel_path_name(kernel_path_avx2), "AVX2");
    EXPECT_STREQ(kernel_path_name(kernel_path_avx512), "AVX-512");
}

}  // namespace
