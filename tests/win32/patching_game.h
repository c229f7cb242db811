// Shared by the test programs that hold the stand-in game's fixed-address code: calling its
// routines with their own conventions, slot functions that record what the routines pass
// on, and small helpers for the game's code bytes.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "game/game_slots.h"
#include "patching/camera_group.h"
#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"

namespace game {

inline uint8_t *code(uint32_t address) { return reinterpret_cast<uint8_t *>(uintptr_t(address)); }
inline uint32_t addr(const void *p) { return uint32_t(uintptr_t(p)); }
inline volatile uint32_t *slot(int n) {
    return reinterpret_cast<volatile uint32_t *>(uintptr_t(WG_SLOT_ADDR(n)));
}

// Writes bytes into game code the way another module would (not through the module).
inline bool poke(uint32_t address, const uint8_t *bytes, uint32_t count) {
    DWORD previous = 0;
    if (!VirtualProtect(code(address), count, PAGE_EXECUTE_READWRITE, &previous)) return false;
    std::memcpy(code(address), bytes, count);
    VirtualProtect(code(address), count, previous, &previous);
    FlushInstructionCache(GetCurrentProcess(), code(address), count);
    return true;
}

// The game's code that the camera group rewrites (its entry, the camera sprite call, the
// DIB call and the selection loop): kept before any installation, put back between cases.
struct CodeBlock {
    uint32_t address;
    uint32_t length;
    uint8_t bytes[photo_selection_size];
};
inline CodeBlock camera_code[] = {{photo_draw_entry, 6, {}},
                                  {camera_sprite_site, camera_sprite_size, {}},
                                  {photo_make_site, 5, {}},
                                  {photo_selection_site, photo_selection_size, {}}};
enum CameraBlock { block_entry, block_sprite, block_bitmap, block_selection };

inline void keep_camera_code() {
    for (CodeBlock &b : camera_code) std::memcpy(b.bytes, code(b.address), b.length);
}

inline bool restore_camera_code() {
    bool restored = true;
    for (const CodeBlock &b : camera_code) restored = poke(b.address, b.bytes, b.length) && restored;
    return restored;
}

// Where the call at `site` leads; 0 when the site holds no call.
inline uint32_t call_destination(uint32_t site) {
    return code(site)[0] == op_call ? branch_destination(code(site), site) : 0;
}

// Writes a call at `site` to `destination`, as poke does.
inline bool write_call(uint32_t site, uint32_t destination) {
    uint8_t call[branch_size];
    build_branch(call, op_call, site, destination);
    return poke(site, call, branch_size);
}

inline DWORD protection(uint32_t address) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(code(address), &info, sizeof info) != sizeof info) return 0xFFFFFFFF;
    return info.Protect;
}

// What the game routine passed on to C++: the object (or first argument) and the rest.
struct Seen {
    int calls;
    uint32_t first;
    uint32_t args[8];
};
inline Seen seen;
inline int seen_arity = 0;   // arguments after `first` that the slot reads

inline uint32_t result_of(uint32_t first, const uint32_t *args, int arity) {
    uint32_t r = 0xC0DE0000u ^ first;
    for (int i = 0; i < arity; ++i) r += args[i] * uint32_t(2 * i + 3);
    return r;
}

// A slot function: cdecl(first, args...), records them and returns result_of them.
extern "C" inline uint32_t record_slot(uint32_t first, ...) {
    ++seen.calls;
    seen.first = first;
    va_list list;
    va_start(list, first);
    for (int i = 0; i < seen_arity; ++i) seen.args[i] = va_arg(list, uint32_t);
    va_end(list);
    return result_of(first, seen.args, seen_arity);
}

// The camera routine asks its set-up slot first (0: nothing to photograph) and then its
// result slot, whose value it returns.
extern "C" inline uint32_t camera_begin(uint32_t camera, uint32_t a1, uint32_t a2, uint32_t a3,
                                        uint32_t, uint32_t) {
    ++seen.calls;
    seen.first = camera;
    seen.args[0] = a1;
    seen.args[1] = a2;
    seen.args[2] = a3;
    return 0;
}
extern "C" inline uint32_t camera_finish(uint32_t camera, uint32_t handle) {
    return handle == 0 ? result_of(camera, seen.args, 3) : 0;
}

// One entry kind as the tests drive it.
struct Routine {
    uint32_t kind;
    int slot;
    int arity;       // stack arguments
    bool thiscall;   // object in ECX, callee removes the arguments; else cdecl
};

inline constexpr Routine routines[10] = {
    {1, WG_SLOT_STAGE_DRAW, 3, true},   {2, WG_SLOT_XCOPY_BITS, 4, true},
    {3, WG_SLOT_FIGURE_PREPARE, 1, true}, {4, WG_SLOT_FILL_RECT, 2, true},
    {5, WG_SLOT_BABY_DRAW, 4, true},    {6, WG_SLOT_KEY_COPY, 8, false},
    {7, WG_SLOT_PLAIN_COPY, 7, false},  {8, WG_SLOT_FILMSTRIP, 6, true},
    {9, WG_SLOT_CAMERA_BEGIN, 3, true}, {10, WG_SLOT_PHOTO_SAVE, 2, false},
};

// Points the routine's slots at the recorders.
inline void prepare(const Routine &r) {
    std::memset(&seen, 0, sizeof seen);
    if (r.kind == 9) {
        *slot(WG_SLOT_CAMERA_BEGIN) = addr(reinterpret_cast<void *>(&camera_begin));
        *slot(WG_SLOT_CAMERA_FINISH) = addr(reinterpret_cast<void *>(&camera_finish));
        seen_arity = 3;
    } else {
        *slot(r.slot) = addr(reinterpret_cast<void *>(&record_slot));
        // cdecl routines pass all their arguments on; the first is `first`.
        seen_arity = r.thiscall ? r.arity : r.arity - 1;
    }
}

using T1 = uint32_t(__thiscall *)(void *, uint32_t);
using T2 = uint32_t(__thiscall *)(void *, uint32_t, uint32_t);
using T3 = uint32_t(__thiscall *)(void *, uint32_t, uint32_t, uint32_t);
using T4 = uint32_t(__thiscall *)(void *, uint32_t, uint32_t, uint32_t, uint32_t);
using T6 = uint32_t(__thiscall *)(void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t);
using C2 = uint32_t(__cdecl *)(uint32_t, uint32_t);
using C7 = uint32_t(__cdecl *)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t);
using C8 = uint32_t(__cdecl *)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t);

// Calls the routine at `at` (its entry, or a trampoline) with the routine's convention.
// For a method, `self` is the object; a plain function gets args only.
inline uint32_t call(const Routine &r, uint32_t at, void *self, const uint32_t *a) {
    void *p = reinterpret_cast<void *>(uintptr_t(at));
    if (r.thiscall) {
        switch (r.arity) {
        case 1: return reinterpret_cast<T1>(p)(self, a[0]);
        case 2: return reinterpret_cast<T2>(p)(self, a[0], a[1]);
        case 3: return reinterpret_cast<T3>(p)(self, a[0], a[1], a[2]);
        case 4: return reinterpret_cast<T4>(p)(self, a[0], a[1], a[2], a[3]);
        case 6: return reinterpret_cast<T6>(p)(self, a[0], a[1], a[2], a[3], a[4], a[5]);
        }
    } else {
        switch (r.arity) {
        case 2: return reinterpret_cast<C2>(p)(a[0], a[1]);
        case 7: return reinterpret_cast<C7>(p)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        case 8: return reinterpret_cast<C8>(p)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        }
    }
    return 0xDEADDEAD;
}

// What a call with these arguments must return, and what the slot must have seen.
inline uint32_t expected_result(const Routine &r, void *self, const uint32_t *a) {
    return r.thiscall ? result_of(addr(self), a, r.arity) : result_of(a[0], a + 1, r.arity - 1);
}

inline bool seen_matches(const Routine &r, void *self, const uint32_t *a) {
    uint32_t first = r.thiscall ? addr(self) : a[0];
    const uint32_t *rest = r.thiscall ? a : a + 1;
    int n = r.kind == 9 ? 3 : (r.thiscall ? r.arity : r.arity - 1);
    if (seen.first != first) return false;
    for (int i = 0; i < n; ++i)
        if (seen.args[i] != rest[i]) return false;
    return true;
}

}  // namespace game
