// The game routines behind the outline call sites. Platform-free.
#pragma once
#include <cstdint>

// Methods of the source drawport; the routine removes its arguments.
namespace outline_routine {
constexpr uint32_t plain = 0x478F62;    // Composite(dst, srect*, drect*, key, v1, v2)
constexpr uint32_t masked = 0x4794D4;   // MaskedComposite(dst, mask, srect*, drect*, mrect*, key, v1, v2)
}  // namespace outline_routine
