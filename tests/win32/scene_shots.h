// Helpers of the end-to-end programs: copies of the built game folder, the bitmaps a scene
// writes (screens, stages, writer maps), palette bitmaps and the module's log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Creates the folder and any missing folder above it; false when it does not exist after.
bool make_folders(const std::string &folder);

// Copies a game folder, leaving out what the build tree or an earlier run left at its top
// (the module's trace and log, CMake files, bitmaps).
bool copy_game_folder(const std::string &from, const std::string &to);

// A bitmap as the scene writes it: 24-bit screens, 8-bit stages (colour table: the live
// palette) and 8-bit maps.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;     // top-down; 0x00RRGGBB, or the index for 8 bits
    std::vector<uint32_t> colours;    // 8 bits: the colour table
};
bool read_bmp(const std::string &file, Image &image);

// The scene lines that write shot n: "shot<n>_screen.bmp", "shot<n>_stage.bmp" and the
// writer map "shot<n>_writers.bmp".
std::string shot_lines(int n);

// A pixel of the writer map: the number of the actor whose drawing wrote the stage pixel
// last (0 the scenery), and the dress line of the garment that wrote it (shared_garments
// for two garments at once, 0 for the actor's own drawing or its seat).
constexpr uint32_t shared_garments = 255;
uint32_t writer_actor(uint32_t writer);
uint32_t writer_dress(uint32_t writer);

// The colour table of "Resource\Palettes\<name>.bmp" under the game folder; empty when it
// cannot be read.
std::vector<uint32_t> palette_of(const std::string &folder, const std::string &name);

// The status line of the module's log in the folder, and the value of one of its rows
// (0xFFFFFFFF when the row is missing).
std::string log_status(const std::string &folder);
uint32_t log_counter(const std::string &folder, const std::string &label);
