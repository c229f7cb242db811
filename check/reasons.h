// The reasons the module's readers give: a stable code for scripts and a sentence for
// players and modders.
#pragma once
#include <string>

#include "palettes/baby_names.h"
#include "palettes/independent_palette.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"
#include "palettes/toy_files.h"

// What a folder listing finds at a path.
enum class Listed : uint8_t { absent, file, folder };

struct Reason {
    const char *code;   // bmp-not-8bit, bitmap-missing, table-full, ...
    std::string text;
};

// "longer than 767 bytes in UTF-8": the limit of every path the module uses.
std::string too_long_text();

std::string hex32(uint32_t value);                              // 0x0048BD02
std::string hex_bytes(const uint8_t *bytes, uint32_t count);   // 55 8B EC

// Why the colour-table reader refused a bitmap.
Reason bmp_reason(const BmpFacts &facts);
// Why a palette bitmap gave no palette; `file` is its path relative to the game folder,
// or empty when the finding names it already; `listed` what its folder lists there.
Reason bitmap_reason(const BitmapRead &read, const std::string &file, Listed listed);
// Why the palette `name` got no id.
Reason palette_add_reason(const PaletteAdd &add, const std::string &name, Listed listed);
// Why a whole file was not read.
Reason load_reason(LoadFailure failure);
// Why a baby name was refused.
Reason name_reason(const NameCheck &check);
// What the section reader found, for a result other than one agreeing section: `sections`
// is its result (0, -1 or more than 1).
Reason section_reason(int sections, const SectionDetail &detail);
// What the marker search found at the end of a toy file.
Reason marker_reason(const MarkerDetail &detail);
// Why the game's own palette is unusable.
Reason stock_reason(const StockRead &read);
