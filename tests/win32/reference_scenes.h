// Scenes made from a seed for the whole-scene reference check: stages and screens of random
// sizes, custom and stock babies (two of them sometimes of one registry entry), garments,
// toys still, moving and carrying babies, props, seats, outline modes, night, the relay,
// nested copies, drawports and photos. Every scene declares, with `shows` and `dressshows`,
// the palette each actor and garment of it must show, from what the sample files of the game
// folder give them; its `expectwriters` and `expectphotowriters` lines check every screen and
// photo pixel against those palettes.
#pragma once
#include <cstdint>
#include <string>

// The text of the scene of `seed`; the same seed always gives the same text.
std::string reference_scene(uint32_t seed);

// The extra files the scenes rely on besides the sample folder, as (path relative to the game
// folder, contents) pairs, and how many there are.
struct ReferenceFile {
    const char *path;
    const char *text;
};
extern const ReferenceFile reference_files[];
extern const int reference_file_count;
