// The game routines behind the clothing call sites. Platform-free.
#pragma once
#include <cstdint>

// The game routines behind the clothing call sites.
namespace cloth_routine {
constexpr uint32_t ball_texture = 0x48B33A;   // Figure::BallTexture(block, v1, v2, ball)
constexpr uint32_t circle = 0x4A5B8B;         // Drawport::Circle(block) -> int
constexpr uint32_t paint_pass = 0x48B894;     // Figure::PaintPass(drawport, ball, block, v1, v2)
constexpr uint32_t line = 0x4906FB;           // Figure::Line(drawport, v, pose, index, position*)
constexpr uint32_t polygon = 0x4902CE;        // Figure::Polygon(drawport, v, pose, index, position*)
}  // namespace cloth_routine
