// Runs a test body once for every processor path this machine supports, with the kernels'
// table pointed at that path, and leaves the widest one chosen again.
#pragma once
#include <cstdint>

#include "os/kernel_paths.h"

template <typename Body>
void each_kernel_path(Body body) {
    const uint32_t widest = kernel_path_supported();
    for (uint32_t path = kernel_path_sse2; path <= widest; ++path) {
        select_kernel_path(path);
        body(path);
    }
    select_kernel_path(widest);
}
