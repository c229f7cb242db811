// Garments: files under "Resource\Clothes\" that a baby can wear. A flat garment covers some
// of the baby's own balls and gives them, and the limbs and body between them, its colours;
// an AddBall garment adds balls of its own to the figure. The game keeps what a figure wears
// in its garment list (game_types.h): one record per garment worn, naming the garment's
// file, and one byte per ball.
//
// The file is text, one statement a line ('#' to the end of a line is a comment):
//   flat BALL...                      the body balls it covers (0..10)
//   addball                           the balls below are added to the figure
//   ball X Y RADIUS [over] [shade|button]
//                                     one added ball: its centre in the baby's box, its
//                                     radius, drawn over the finished figure ("over", kind 20)
//                                     or with it (kind 19), and its pattern
//   colour INDEX SHADE                the garment's colour and shading (10..245)
// A "[Palette]" line and the line after it are left to the modules that read garment
// palettes.
#pragma once
#include <cstdint>
#include <string>

#include "game_types.h"

namespace wg {

// The folder garment files are read from; the game's "Resource\Clothes\" by default.
void garment_folder(const std::string &folder);

// Dresses the baby in the garment of `file` (in the garment folder). Its record carries
// `record_name`, the file name as the game knows the garment. Each garment worn in a scene
// gets the next dress number (1, 2, ...). False with a message when the file cannot be read
// or is malformed, or the figure has no room for it.
bool garment_dress(BabySprite *baby, const std::string &file, const std::string &record_name,
                   std::string &error);

// Gives the balls, limbs and body the colours of the flat garments worn, again (after the
// baby's look changed them).
void garment_restyle(Figure *figure);

// Releases what the figure wears.
void garment_forget(Figure *figure);

// Dress numbers: 0 for a body ball, the dress number of the garment that a ball belongs to,
// or garment_shared when two garments cover it.
constexpr uint8_t garment_shared = 255;
uint8_t garment_tag(const Figure *figure, uint32_t ball);

// Of a line or polygon through `n` balls: 0 when one of them is a body ball, their common
// dress number when they all have it, else garment_shared.
uint8_t garment_tag(const Figure *figure, const uint32_t *balls, int n);

}  // namespace wg
