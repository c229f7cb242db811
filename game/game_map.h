// Fixed addresses of the Wigglings build (image base 0x400000): routines, call sites and
// global data words, as laid out by fixed_map.S. Platform-free: 32-bit game addresses only.
#pragma once
#include <cstdint>

#include "game_slots.h"

namespace wgmap {

constexpr uint32_t image_base = 0x400000;
constexpr uint32_t fixed_start = 0x401000;   // .wgfix
constexpr uint32_t fixed_end = 0x7C8000;     // .text starts here

// Routines reached by entry-signature kinds 1..10.
constexpr uint32_t stage_draw = 0x4F7687;       // 1  Stage::DrawActor(sprite, drawport, v)
constexpr uint32_t xcopy_bits = 0x47A2D8;       // 2  Drawport::XCopyBits(dst, srect*, drect*, mode)
constexpr uint32_t figure_prepare = 0x48C419;   // 3  Figure::Prepare(drawport)
constexpr uint32_t fill_rect = 0x47AE5D;        // 4  Drawport::FillRect(rect*, index)
constexpr uint32_t baby_draw = 0x5887A0;        // 5  BabySprite::Draw(a1, a2, drawport, a4)
constexpr uint32_t key_copy = 0x4AC5D2;         // 6  KeyCopy(src, dst, key, w, h, sskip, dskip, dir)
constexpr uint32_t plain_copy = 0x4AC650;       // 7  PlainCopy(src, dst, w, h, sskip, dskip, dir)
constexpr uint32_t filmstrip = 0x4ABC89;        // 8  Sprite::Filmstrip(frame, drawport, v1, v2, v3, flags)
constexpr uint32_t camera_draw = 0x4F66FB;      // 9  Camera::Draw(a1, rect*, background flag*)
constexpr uint32_t photo_save = 0x4768DC;       // 10 PhotoSave(photo, file)

// Routines behind call sites.
constexpr uint32_t make_dib = 0x47C946;         // Drawport::MakeDib(crop rect*) -> HGLOBAL
constexpr uint32_t ball_texture = 0x48B33A;     // Figure::BallTexture(block, v1, v2, ball)
constexpr uint32_t paint_pass = 0x48B894;       // Figure::PaintPass(drawport, ball, block, v1, v2)
constexpr uint32_t line = 0x4906FB;             // Figure::Line(drawport, v, pose, index, position*)
constexpr uint32_t polygon = 0x4902CE;          // Figure::Polygon(drawport, v, pose, index, position*)
constexpr uint32_t circle = 0x4A5B8B;           // Drawport::Circle(block) -> int
constexpr uint32_t composite = 0x478F62;        // Drawport::Composite(dst, srect*, drect*, key, v1, v2)
constexpr uint32_t masked_composite = 0x4794D4; // Drawport::MaskedComposite(dst, mask, srect*, drect*, mrect*, key, v1, v2)
constexpr uint32_t mem_size = 0x4120A0;         // MemObject::Size()
constexpr uint32_t mem_lock = 0x47E897;         // MemObject::Lock(0, 0)
constexpr uint32_t mem_unlock = 0x47E916;       // MemObject::Unlock()
constexpr uint32_t picture_load = 0x4ACAD8;     // PictureLoad(memory object, load)
constexpr uint32_t picture_convert = 0x4ACD8C;  // PictureConvert(memory object, load)
constexpr uint32_t convert = 0x4AD394;          // Convert(destination, memory object), 807 bytes
constexpr uint32_t convert_size = 807;
constexpr uint32_t select_next = 0x505960;      // Camera::SelectNext()
constexpr uint32_t select_loop = 0x505996;      // its 177-byte search loop
constexpr uint32_t select_loop_size = 177;

// Call sites (address of the 5-byte call).
constexpr uint32_t site_camera_sprite = 0x4F67C4;   // FF 92 84 00 00 00
constexpr uint32_t site_camera_bitmap = 0x4F67D6;   // -> make_dib
constexpr uint32_t site_convert = 0x4ACE96;         // -> convert
constexpr uint32_t site_picture_convert = 0x4ACB0C; // -> picture_convert, returns to 0x4ACB11
constexpr uint32_t site_texture_load = 0x4FABF2;    // -> picture_load, returns to 0x4FABF7
constexpr uint32_t site_background_stage = 0x4F576D;  // -> xcopy_bits, returns to 0x4F5772
constexpr uint32_t site_background_saved = 0x4F589D;  // -> xcopy_bits, returns to 0x4F58A2
constexpr uint32_t site_filmstrip = 0x62EA6F;       // -> filmstrip, returns to 0x62EA74

// Garment record method tables (a record's first word).
constexpr uint32_t flat_record_class = 0x6C9DA4;
constexpr uint32_t addball_record_class = 0x6C9DC4;

// Global data words.
constexpr uint32_t screen_dc = 0x7BE8C0;        // HDC
constexpr uint32_t live_palette = 0x7BE940;     // 256 x {blue, green, red, 0}
constexpr uint32_t screen_drawport = 0x7BF208;  // Drawport*, or 0
constexpr uint32_t game_object = 0x7C4858;      // GameObject*

constexpr uint32_t slot_table = WG_SLOT_TABLE;
constexpr uint32_t slot_address(uint32_t n) { return WG_SLOT_TABLE + 4 * n; }

}  // namespace wgmap
