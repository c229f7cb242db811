/*
 * Turns the result records of the module's readers into a Reason: a stable code for scripts and a
 * piece of sentence for people. Each reader's function picks its wording by the result, and the
 * wider ones hand over to the narrower: a palette that got no id goes through bitmap_reason to
 * bmp_reason, a toy's marker section through section_reason. On that way the inner code is kept
 * and the text gains a prefix. The texts begin in lower case and have no full stop, because
 * callers join them to a name or another clause. A successful result has an empty code, and no
 * state is kept between calls.
 */
#include "reasons.h"

#include <cstdio>

#include "entry/trace_log.h"

namespace {

std::string number(uint32_t value) { return std::to_string(value); }

// The values are those of the compression field in a BMP info header. Each name starts with a
// blank so that it can follow "compressed" directly: 1 gives "compressed (RLE8)", and a value not
// listed here leaves the bare word.
const char *compression_name(uint32_t compression) {
    switch (compression) {
        case 1: return " (RLE8)";
        case 2: return " (RLE4)";
        case 3: return " (bit fields)";
        case 4: return " (JPEG)";
        case 5: return " (PNG)";
        default: return "";
    }
}

// A control byte would be invisible in the finding or break its single line, so it is given by
// number: a tab becomes "the control byte 0x09". That text has 21 characters and fits the buffer
// with its end.
std::string quoted_character(uint8_t c) {
    if (c < 0x20 || c == 0x7F) {
        char text[32];
        std::snprintf(text, sizeof text, "the control byte 0x%02X", unsigned(c));
        return text;
    }
    return std::string("'") + char(c) + "'";
}

}  // namespace

// The capacity counts the terminating zero, so a text of exactly path_capacity - 1 bytes still
// fits.
std::string too_long_text() {
    return "longer than " + std::to_string(path_capacity - 1) + " bytes in UTF-8";
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

std::string hex_bytes(const uint8_t *bytes, uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
        // A blank and two digits with the terminating zero fill these four bytes exactly; a longer
        // format needs a larger buffer. The blank goes before each pair but the first, so the text
        // neither begins nor ends with one.
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", unsigned(bytes[i]));
        out += pair;
    }
    return out;
}

// The switch has no default, so a compiler that warns of unhandled enumerators points here when
// BmpCheck grows. The return after it answers for a value that matches no case.
Reason bmp_reason(const BmpFacts &f) {
    switch (f.check) {
        case BmpCheck::usable: return {"", "usable"};
        case BmpCheck::too_short: return {"bmp-too-short", "shorter than the 54 bytes of a bitmap's headers"};
        case BmpCheck::not_bmp: return {"bmp-not-bmp", "not a BMP file (it does not begin with \"BM\")"};
        case BmpCheck::header_size:
            return {"bmp-header-size", "its info header has " + number(f.header_size) +
                                           " bytes; only headers of 40 to 256 bytes are read"};
        case BmpCheck::header_cut: return {"bmp-header-cut", "the file ends inside its info header"};
        case BmpCheck::planes: return {"bmp-planes", number(f.planes) + " planes; a bitmap has 1"};
        case BmpCheck::not_8bit:
            return {"bmp-not-8bit", number(f.bits) + " bits per pixel; only 8-bit bitmaps are read"};
        case BmpCheck::compressed:
            return {"bmp-compressed", std::string("compressed") + compression_name(f.compression) +
                                          "; only uncompressed bitmaps are read"};
        case BmpCheck::too_many_colours:
            return {"bmp-too-many-colours",
                    "its header says " + number(f.colours_used) + " colours are used; at most 256"};
        case BmpCheck::pixels_past_end:
            return {"bmp-pixels-past-end",
                    "its pixel data would start at byte " + number(f.pixel_offset) + ", past the end of the file"};
        // With a 40-byte info header and 256 entries of 4 bytes, the table ends at byte 54 + 1024
        // = 1078. A pixel offset of 1000 would then lie inside the table and give this reason.
        case BmpCheck::table_in_pixels:
            return {"bmp-table-in-pixels", "its colour table of " + number(f.colours) + " entries ends at byte " +
                                               number(f.table_end) + ", past the start of its pixel data at byte " +
                                               number(f.pixel_offset)};
        case BmpCheck::table_cut:
            return {"bmp-table-cut", "its colour table is cut short: " + number(f.colours) +
                                         " entries need the file's bytes up to " + number(f.table_end)};
        // The width goes straight to std::to_string, since number takes a uint32_t and would show
        // -1 as 4294967295.
        case BmpCheck::width:
            return {"bmp-width", "its width is " + std::to_string(f.width) + "; it must be above 0"};
        // Only zero is named here: in a BMP file a negative height is legal and means that the
        // rows run from top to bottom.
        case BmpCheck::height: return {"bmp-height", "its height is 0"};
    }
    return {"bmp-refused", "refused"};
}

// With an empty `file` the sentence speaks of "it", for a finding that already names the bitmap;
// otherwise the path is its subject.
Reason bitmap_reason(const BitmapRead &read, const std::string &file, Listed listed) {
    const std::string it = file.empty() ? "it" : file;
    switch (read.result) {
        case BitmapResult::loaded: return {"", "loaded"};
        case BitmapResult::not_opened:
            // A failed open does not say why, so the caller's folder listing tells the three cases
            // apart: a folder of that name, a file that is there but would not open, and nothing
            // at all.
            return listed == Listed::folder ? Reason{"bitmap-folder", it + " is a folder, not a bitmap"}
                   : listed == Listed::file ? Reason{"bitmap-unopened", it + " could not be opened"}
                                            : Reason{"bitmap-missing", it + " does not exist"};
        case BitmapResult::header_unread:
            // One result covers two causes, told apart by the size: a file of 20 bytes cannot hold
            // the 54 bytes of headers, while one of 54 or more should have given them, so there
            // the read itself failed.
            return {"bitmap-short", read.size < 54 ? it + " has only " + number(read.size) +
                                                         " bytes, fewer than a bitmap's headers"
                                                   : it + " could not be read"};
        case BitmapResult::table_invalid: {
            const Reason r = bmp_reason(read.bmp);
            // The code stays that of bmp_reason, so a script sees the same bmp- code whether or
            // not the text carries a path.
            return {r.code, file.empty() ? r.text : file + ": " + r.text};
        }
    }
    return {"bitmap-refused", it + " is refused"};
}

Reason palette_add_reason(const PaletteAdd &add, const std::string &name, Listed listed) {
    const std::string file = "Resource\\Palettes\\" + name + ".bmp";
    switch (add.result) {
        case PaletteAddResult::added: return {"", "loaded"};
        case PaletteAddResult::table_full:
            return {"table-full", "the palette table is full: all 80 palette ids are given"};
        case PaletteAddResult::path_too_long:
            return {"path-too-long", "the path of " + file + " is " + too_long_text()};
        // Only this case uses `listed`; the others are settled before the bitmap matters.
        case PaletteAddResult::bitmap_refused: return bitmap_reason(add.bitmap, file, listed);
    }
    return {"palette-refused", "refused"};
}

Reason load_reason(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::none: return {"", "read"};
        case LoadFailure::not_opened: return {"load-unopened", "it could not be opened"};
        case LoadFailure::no_size: return {"load-no-size", "its size could not be read"};
        case LoadFailure::empty: return {"load-empty", "it is empty"};
        case LoadFailure::too_big: return {"load-too-big", "it is larger than 1 MiB"};
        case LoadFailure::read_short: return {"load-short", "it could not be read whole"};
    }
    return {"load-failed", "it could not be read"};
}

Reason name_reason(const NameCheck &check) {
    switch (check.fault) {
        case NameFault::none: return {"", "usable"};
        case NameFault::no_end: return {"name-no-end", "its baby name does not end within 79 characters"};
        case NameFault::empty: return {"name-empty", "its baby name is empty"};
        case NameFault::leading_blank: return {"name-leading-blank", "its baby name begins with a blank"};
        case NameFault::trailing: return {"name-trailing", "its baby name ends with '.' or a blank"};
        case NameFault::character:
            // The index counts from 0 and the reader from 1: a ':' at index 3 is reported at
            // position 4.
            return {"name-character", "its baby name holds " + quoted_character(check.character) +
                                          " at position " + number(check.at + 1) +
                                          ", which a file name cannot hold"};
    }
    return {"name-refused", "its baby name is refused"};
}

// The count decides first, as 0 or several sections explain themselves. Only a result such as -1
// goes on to the fault in `detail`: 2 gives "it holds 2 [Palette] sections", whatever the fault
// says.
Reason section_reason(int sections, const SectionDetail &detail) {
    if (sections == 0) return {"section-none", "it holds no [Palette] section"};
    if (sections > 1)
        return {"section-several", "it holds " + std::to_string(sections) + " [Palette] sections; exactly one is read"};
    switch (detail.fault) {
        case SectionFault::empty_name:
            return {"section-empty-name",
                    "its [Palette] section at byte " + number(detail.offset) + " has no name on the next line"};
        case SectionFault::too_long: return {"section-too-long", "the name of its [Palette] section is too long"};
        case SectionFault::conflict:
            return {"section-conflict", "its [Palette] sections name different palettes (another one at byte " +
                                            number(detail.offset) + " names " + detail.other + ")"};
        // No fault to name: leave the switch for the general refusal below.
        case SectionFault::none: break;
    }
    return {"section-refused", "its [Palette] section is refused"};
}

Reason marker_reason(const MarkerDetail &detail) {
    switch (detail.find) {
        case MarkerFind::none: return {"marker-none", "its file ends in no palette section"};
        case MarkerFind::no_begin:
            return {"marker-no-begin",
                    "its file ends in the end marker, but the begin marker is not within the 160 bytes before it"};
        case MarkerFind::text_length:
            return {"marker-text-length", "the section text at the end of its file has " +
                                              number(detail.text_length) + " bytes; 11 to 90 are read"};
        // The markers were found, but the text between them failed as a section. The code comes
        // from section_reason without a prefix; a caller that must tell the sources apart adds its
        // own.
        case MarkerFind::section: {
            const Reason r = section_reason(detail.sections, detail.section);
            return {r.code, "the section text at the end of its file: " + r.text};
        }
        case MarkerFind::named: return {"", "named"};
    }
    return {"marker-refused", "refused"};
}

Reason stock_reason(const StockRead &read) {
    switch (read.result) {
        case StockResult::ready: return {"", "usable"};
        case StockResult::no_resource: return {"stock-missing", "it has no \"PALETTE\" bitmap resource"};
        case StockResult::not_loaded: return {"stock-unloaded", "its \"PALETTE\" resource could not be loaded"};
        case StockResult::table_invalid: {
            const Reason r = bmp_reason(read.bmp);
            return {r.code, "its \"PALETTE\" resource: " + r.text};
        }
        // A bitmap with fewer colours can pass the table check, and a palette file may have fewer,
        // since the game's palette fills the rest. The game's own palette has nothing to fill it
        // from, so it needs all 256.
        case StockResult::short_table:
            return {"stock-short", "its \"PALETTE\" resource has " + number(read.bmp.colours) +
                                       " colours; the game's palette needs 256"};
        case StockResult::key_colour:
            return {"stock-key-colour", "entry 253 of its \"PALETTE\" resource is " + hex32(read.key) +
                                            ", not the key colour magenta (0x00FF00FF)"};
    }
    return {"stock-unusable", "unusable"};
}
