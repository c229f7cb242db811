// Calls from the game's C++ into its fixed-address routines, with their conventions:
// methods __thiscall (object in ECX, callee clean-up), plain functions __cdecl. Going
// through the fixed addresses keeps every call visible to code that patches them.
#pragma once
#include <windows.h>

#include <cstdint>

#include "game_map.h"
#include "game_types.h"

// Call-site routines laid out in fixed_map.S: each holds one of the game's call sites and
// has the convention of the routine it calls.
extern "C" {
extern const uint8_t wg_site_line_0[], wg_site_line_1[], wg_site_line_2[], wg_site_line_3[];
extern const uint8_t wg_site_polygon[];
extern const uint8_t wg_site_outline_0[], wg_site_outline_1[], wg_site_outline_2[],
    wg_site_outline_3[];
extern const uint8_t wg_site_ball_texture[], wg_site_circle[], wg_site_paint[];
extern const uint8_t wg_site_background_stage[], wg_site_background_saved[];
extern const uint8_t wg_site_filmstrip[];
extern const uint8_t wg_texture_load[], wg_plain_picture_load[];
extern const uint8_t wg_select_loop[];
extern const uint8_t wg_flat_record_class[], wg_addball_record_class[];
extern void *wg_slots[WG_SLOT_COUNT];
}

namespace wgcall {

template <typename Fn> inline Fn at(uint32_t address) { return reinterpret_cast<Fn>(address); }
template <typename Fn> inline Fn at(const uint8_t *routine) { return reinterpret_cast<Fn>(routine); }

using XCopyBitsFn = int(__thiscall *)(Drawport *src, Drawport *dst, const WgRect *srect,
                                      const WgRect *drect, int32_t mode);
using FillRectFn = void(__thiscall *)(Drawport *port, const WgRect *rect, uint32_t index);
using MakeDibFn = HGLOBAL(__thiscall *)(Drawport *port, const WgRect *crop);
using CameraDrawFn = HGLOBAL(__thiscall *)(void *camera, uint32_t a1, const WgRect *rect,
                                           const uint8_t *background);
using SelectNextFn = void(__thiscall *)(void *camera);
using StageDrawFn = void(__thiscall *)(void *stage, void *sprite, Drawport *port, uint32_t v);
using BabyDrawFn = int(__thiscall *)(void *baby, uint32_t a1, uint32_t a2, Drawport *port,
                                     uint32_t a4);
using FilmstripFn = void(__thiscall *)(void *sprite, int32_t frame, Drawport *port, uint32_t v1,
                                       uint32_t v2, uint32_t v3, uint32_t flags);
using MemSizeFn = uint32_t(__thiscall *)(MemObject *m);
using MemLockFn = uint8_t *(__thiscall *)(MemObject *m, uint32_t a, uint32_t b);
using MemUnlockFn = void(__thiscall *)(MemObject *m);
using PictureLoadFn = void(__cdecl *)(MemObject *m, PictureLoad *load);
using PhotoSaveFn = int(__cdecl *)(HGLOBAL photo, const char *file);

inline int xcopy_bits(Drawport *src, Drawport *dst, const WgRect *srect, const WgRect *drect,
                      int32_t mode) {
    return at<XCopyBitsFn>(wgmap::xcopy_bits)(src, dst, srect, drect, mode);
}
inline void fill_rect(Drawport *port, const WgRect *rect, uint32_t index) {
    at<FillRectFn>(wgmap::fill_rect)(port, rect, index);
}
using SpriteDrawFn = int(__thiscall *)(void *sprite, uint32_t a1, uint32_t a2, Drawport *port,
                                        uint32_t a4);
using FigurePrepareFn = void(__thiscall *)(Figure *figure, Drawport *port);
using BallTextureFn = void(__thiscall *)(Figure *figure, DrawBlock *block, uint32_t v1, uint32_t v2,
                                         uint32_t ball);
using CircleFn = int(__thiscall *)(Drawport *port, DrawBlock *block);
using PaintPassFn = void(__thiscall *)(Figure *figure, Drawport *port, uint32_t ball,
                                       DrawBlock *block, uint32_t v1, uint32_t v2);
using LineFn = void(__thiscall *)(Figure *figure, Drawport *port, uint32_t v, Pose *pose,
                                  uint32_t index, int32_t *position);
using CompositeFn = void(__thiscall *)(Drawport *src, Drawport *dst, const WgRect *srect,
                                      const WgRect *drect, uint32_t key, uint32_t v1, uint32_t v2);
using KeyCopyFn = void(__cdecl *)(const uint8_t *src, uint8_t *dst, uint32_t key, int32_t w,
                                  int32_t h, int32_t src_skip, int32_t dst_skip, int32_t direction);
using PlainCopyFn = void(__cdecl *)(const uint8_t *src, uint8_t *dst, int32_t w, int32_t h,
                                    int32_t src_skip, int32_t dst_skip, int32_t direction);

// The draw method of a sprite: entry 0x84 of the method table its first word points to.
inline int sprite_draw(void *sprite, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4) {
    const uint32_t *methods = *reinterpret_cast<const uint32_t *const *>(sprite);
    return at<SpriteDrawFn>(methods[sprite_draw_entry / 4])(sprite, a1, a2, port, a4);
}
inline void stage_draw(Stage *stage, void *sprite, Drawport *port, uint32_t v) {
    at<StageDrawFn>(wgmap::stage_draw)(stage, sprite, port, v);
}
inline int baby_draw(BabySprite *baby, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4) {
    return at<BabyDrawFn>(wgmap::baby_draw)(baby, a1, a2, port, a4);
}
inline void figure_prepare(Figure *figure, Drawport *port) {
    at<FigurePrepareFn>(wgmap::figure_prepare)(figure, port);
}
inline void filmstrip(void *sprite, int32_t frame, Drawport *port, uint32_t v1, uint32_t v2,
                      uint32_t v3, uint32_t flags) {
    at<FilmstripFn>(wgmap::filmstrip)(sprite, frame, port, v1, v2, v3, flags);
}
inline void key_copy(const uint8_t *src, uint8_t *dst, uint32_t key, int32_t w, int32_t h,
                     int32_t src_skip, int32_t dst_skip, int32_t direction) {
    at<KeyCopyFn>(wgmap::key_copy)(src, dst, key, w, h, src_skip, dst_skip, direction);
}
inline void plain_copy(const uint8_t *src, uint8_t *dst, int32_t w, int32_t h, int32_t src_skip,
                       int32_t dst_skip, int32_t direction) {
    at<PlainCopyFn>(wgmap::plain_copy)(src, dst, w, h, src_skip, dst_skip, direction);
}

// The baby renderer's call sites: each call goes through the routine that holds the site,
// so the routine it leads to sees the site's return address.
inline void site_ball_texture(Figure *f, DrawBlock *block, uint32_t v1, uint32_t v2, uint32_t ball) {
    at<BallTextureFn>(wg_site_ball_texture)(f, block, v1, v2, ball);
}
inline int site_circle(Drawport *port, DrawBlock *block) {
    return at<CircleFn>(wg_site_circle)(port, block);
}
inline void site_paint(Figure *f, Drawport *port, uint32_t ball, DrawBlock *block, uint32_t v1,
                       uint32_t v2) {
    at<PaintPassFn>(wg_site_paint)(f, port, ball, block, v1, v2);
}
inline void site_line(int site, Figure *f, Drawport *port, uint32_t v, Pose *pose, uint32_t index,
                      int32_t *position) {
    const uint8_t *const sites[4] = {wg_site_line_0, wg_site_line_1, wg_site_line_2, wg_site_line_3};
    at<LineFn>(sites[site & 3])(f, port, v, pose, index, position);
}
inline void site_polygon(Figure *f, Drawport *port, uint32_t v, Pose *pose, uint32_t index,
                         int32_t *position) {
    at<LineFn>(wg_site_polygon)(f, port, v, pose, index, position);
}
// The plain composites of the outline pass: a scratch drawport onto the figure's drawport,
// from the first (site 0, 0x48C22A) or the third (site 2, 0x48C319) composite call site.
inline void site_composite(int site, Drawport *src, Drawport *dst, const WgRect *srect,
                           const WgRect *drect, uint32_t key) {
    at<CompositeFn>(site == 0 ? wg_site_outline_0 : wg_site_outline_2)(src, dst, srect, drect, key, 0, 0);
}
// Background restores into the stage: from the stage's scenery (returns to 0x4F5772) and
// from an area saved before an actor was drawn (returns to 0x4F58A2).
inline int background_stage(Drawport *src, Drawport *dst, const WgRect *srect, const WgRect *drect,
                            int32_t mode) {
    return at<XCopyBitsFn>(wg_site_background_stage)(src, dst, srect, drect, mode);
}
inline int background_saved(Drawport *src, Drawport *dst, const WgRect *srect, const WgRect *drect,
                            int32_t mode) {
    return at<XCopyBitsFn>(wg_site_background_saved)(src, dst, srect, drect, mode);
}

inline uint32_t mem_size(MemObject *m) { return at<MemSizeFn>(wgmap::mem_size)(m); }
inline uint8_t *mem_lock(MemObject *m) { return at<MemLockFn>(wgmap::mem_lock)(m, 0, 0); }
inline void mem_unlock(MemObject *m) { at<MemUnlockFn>(wgmap::mem_unlock)(m); }

}  // namespace wgcall
