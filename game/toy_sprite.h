// How a toy module offers the game a sprite it can draw.
//
// GetSprite() returns the address of a FilmSprite (game_types.h) with `abi` set to
// film_sprite_abi, whose first word is the address of a method table inside the toy module.
// GetFilmstrip() returns the address of its Filmstrip (used when the sprite's own `film` is
// 0). The game places a copy of the sprite on the stage for every toy actor, sets its
// position, and draws it through entry 0x84 of the method table: a __thiscall method
// (a1, a2, drawport, a4). The toy's draw method below draws the current frame through the
// game's filmstrip routine at 0x4ABC89, which copies it with the game's copy loops.
#pragma once
#include <cstdint>

#include "game_calls.h"
#include "game_types.h"

namespace wgtoy {

inline int __thiscall toy_no_method(void *) { return 0; }

inline int __thiscall toy_draw(FilmSprite *self, uint32_t, uint32_t, Drawport *port, uint32_t) {
    const Filmstrip *film = self->film;
    if (!film) return 0;
    wgcall::filmstrip(self, self->frame, port, uint32_t(self->x), uint32_t(self->y), film->key,
                      self->flags);
    return 1;
}

// Fills a method table whose draw entry is toy_draw.
inline void toy_methods(uint32_t (&table)[sprite_method_count]) {
    for (uint32_t &m : table) m = uint32_t(uintptr_t(reinterpret_cast<void *>(toy_no_method)));
    table[sprite_draw_entry / 4] = uint32_t(uintptr_t(reinterpret_cast<void *>(toy_draw)));
}

// Makes `sprite` a toy's sprite of `film`, drawn through `table`.
inline void toy_sprite(FilmSprite &sprite, uint32_t (&table)[sprite_method_count],
                       const Filmstrip *film) {
    toy_methods(table);
    sprite.method_table = uint32_t(uintptr_t(table));
    sprite.abi = film_sprite_abi;
    sprite.film = film;
}

}  // namespace wgtoy
