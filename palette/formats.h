// Palette files of common editors: GIMP (.gpl), JASC-PAL (.pal), Adobe colour tables (.act),
// Paint.NET (.txt) and the colour table of an 8-bit BMP. Platform-free.
#pragma once
#include <cstdint>
#include <string>

#include "palettes/independent_palette.h"

enum class PaletteFormat : uint8_t { unknown, gpl, jasc, act, paintnet, bmp, riff };

// Why a palette file was refused.
enum class FormatFault : uint8_t {
    none,
    unknown,      // not a format the tool reads
    riff,         // a Microsoft RIFF palette, which the tool does not read
    header,       // its first lines are not its format's header
    line,         // a line that is not a colour (a line cut short among them)
    value,        // a colour component above 255
    count,        // the colour count of its header is not 1..256
    truncated,    // fewer colours than its header says, or an Adobe table of another size
    too_many,     // more than 256 colours, or more than its header says
    no_colours,   // no colour at all
    bitmap,       // the module's colour-table reader refused the bitmap (`bmp` says why)
};

struct FormatRead {
    PaletteFormat format;
    FormatFault fault;
    uint32_t colours;   // colours the file gave, 1..256
    uint32_t line;      // the line of a fault in a text format, counted from 1
    BmpCheck bmp;       // why a bitmap was refused
};

// Sets the fault of a text format's line `line` in `read`; returns 0, for the readers'
// refusals.
int refuse_at(FormatRead &read, FormatFault why, uint32_t line);

// The readers of the five formats: 1 with the file's colours in out[0..read.colours) (the
// other entries untouched), or 0 with the fault in `read`.
int read_gpl(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read);
int read_jasc(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read);
int read_act(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read);
int read_paintnet(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read);
int read_bmp_table(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read);

// The format of a file: from its signature, or from the extension of `file_name` for the
// two formats that have none (.act, .txt).
PaletteFormat detect_format(const uint8_t *data, uint32_t size, const char *file_name);

// Reads a palette file of any of the formats, its colours taken as they are: entries the file
// does not give, and the entries the module never changes (0..9 and 246..255), are the
// game's `stock` colours. 1, or 0 with the fault in `read` and `out` untouched.
int read_palette_file(const uint8_t *data, uint32_t size, const char *file_name, const palette_t &stock,
                      palette_t &out, FormatRead &read);

// A sentence for a refused palette file, for a player.
std::string format_fault_text(const FormatRead &read);
// A sentence for a refusal of the module's colour-table reader.
std::string bmp_check_text(BmpCheck check);
