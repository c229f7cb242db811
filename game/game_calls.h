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
inline uint32_t mem_size(MemObject *m) { return at<MemSizeFn>(wgmap::mem_size)(m); }
inline uint8_t *mem_lock(MemObject *m) { return at<MemLockFn>(wgmap::mem_lock)(m, 0, 0); }
inline void mem_unlock(MemObject *m) { at<MemUnlockFn>(wgmap::mem_unlock)(m); }

}  // namespace wgcall
