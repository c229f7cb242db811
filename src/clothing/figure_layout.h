// Where the game keeps a baby's figure, its garments, its draw blocks and its pose: the
// offsets of the supported game build. Platform-free.
#pragma once
#include <cstdint>

namespace figure_field {
constexpr uint32_t data = 0x184;          // figure object: pointer to the figure data
constexpr uint32_t scratch = 0xD904;      // figure object: its two scratch drawports
}  // namespace figure_field

namespace figure_data {
constexpr uint32_t body_balls = 0x08;     // N, 1..645
constexpr uint32_t extra_balls = 0x0C;    // M; N + M at most 645
constexpr uint32_t ball_kinds = 0x74;     // u32 per ball
constexpr uint32_t garment_list = 0x3EC8; // pointer, may be 0
constexpr uint32_t lines = 0x453C;        // 40-byte records: two endpoint balls first
constexpr uint32_t line_size = 40;
constexpr uint32_t polygons = 0x10ED0;    // 44-byte records: four corner balls first
constexpr uint32_t polygon_size = 44;
constexpr uint32_t last_line = 1199;      // highest line or polygon index read
constexpr uint32_t garment_ball_kind = 19;
constexpr uint32_t overlay_ball_kind = 20;
}  // namespace figure_data

namespace garment_list {
constexpr uint32_t flat_first = 0x00;     // first flat record (contiguous array)
constexpr uint32_t flat_count = 0x04;
constexpr uint32_t add_first = 0x0C;      // first AddBall record
constexpr uint32_t add_count = 0x10;
constexpr uint32_t vectors_size = 0x18;   // the two record vectors
constexpr uint32_t ball_bytes = 0x18;     // one byte per ball; non-zero: a garment ball
constexpr uint32_t most_records = 64;     // per vector
}  // namespace garment_list

namespace garment_record {
constexpr uint32_t class_word = 0x00;
constexpr uint32_t name = 0x08;           // NUL-terminated, possibly with a directory
constexpr uint32_t object = 0xC8;         // garment object; 0 marks an empty slot
constexpr uint32_t flat_class = 0x6C9DA4;
constexpr uint32_t add_class = 0x6C9DC4;
constexpr uint32_t flat_size = 272;
constexpr uint32_t add_size = 296;
constexpr uint32_t flat_list = 0xE0;      // flat: pointer to the ball list
constexpr uint32_t flat_entries = 0xE4;   // flat: number of 48-byte list entries
constexpr uint32_t add_count = 0x104;     // AddBall: ball count C
constexpr uint32_t add_first = 0x10C;     // AddBall: first ball F, counted from ball N
constexpr uint32_t object_figure = 0x0C;  // garment object: its figure object
}  // namespace garment_record

namespace draw_block {
constexpr uint32_t box = 0x20;            // left, top, right, bottom (exclusive)
}  // namespace draw_block

namespace pose_field {
constexpr uint32_t ball_sizes = 0x170;    // int16 per ball
constexpr uint32_t positions = 0x67C;     // pointer: 10 bytes per ball, int16 x, y first
constexpr uint32_t position_size = 10;
}  // namespace pose_field
