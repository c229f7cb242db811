// What the AVX-512 kernels share: the intrinsics, the warnings GCC's headers give once they
// are inlined, and the lane numbers the kernels' masks for a row's last pixels come from.
// Included only where CW_X86 holds; each kernel carries its own target attribute.
#pragma once
#include <immintrin.h>

#include <cstdint>

// GCC's AVX-512 headers start some results from an undefined vector, which its flow
// analysis reports once the intrinsics are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Byte i holds i.
alignas(64) inline constexpr uint8_t lane_numbers[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
