/*
 * Recognises toy files by their path, builds the path of a toy's sidecar, and gets a palette name
 * from the end of a toy file or from resource text. The sidecar builder runs the path test first,
 * so it refuses whatever that test refuses. Both name readers hand their text to the section
 * reader but judge its result differently: the marker search wants exactly one section, while the
 * resource reader passes the count on. Nothing is kept between calls.
 */
#include "palettes/toy_files.h"

#include <cstring>

#include "palettes/section_palette.h"

namespace {

constexpr char begin_marker[] = "\r\nChromaweavers-Toy-v1\r\n";
constexpr char end_marker[] = "\r\nEnd-Chromaweavers-Toy\r\n";
constexpr uint32_t begin_size = sizeof begin_marker - 1;   // 24
constexpr uint32_t end_size = sizeof end_marker - 1;       // 25
// Wider than the marker and the longest text together (24 + 90 = 114), so a text of 91 to 136
// bytes is reported as text_length, not as no_begin.
constexpr uint32_t begin_reach = 160;   // earliest begin marker, before the end marker
constexpr uint32_t shortest_file = 51;
constexpr uint32_t shortest_text = 11;
constexpr uint32_t longest_text = 90;
constexpr uint32_t longest_resource = 1023;

constexpr char palettes_folder[] = "Resource\\Palettes\\";
constexpr char sidecar_suffix[] = ".palette.txt";

// The part of path after folder, or null when path does not begin with folder.
const char *after_folder(const char *folder, const char *path) {
    for (; *folder; ++folder, ++path)
        if (*path == '\0' || lower(*folder) != lower(*path)) return nullptr;
    return path;
}

}  // namespace

char lower(char character) {
    if (character == '/') return '\\';
    if (character >= 'A' && character <= 'Z') return char(character + ('a' - 'A'));
    return character;
}

int wg20_toy_path(const char *folder, const char *path) {
    if (!folder || !path) return 0;
    const char *name = after_folder(folder, path);
    // A separator left in the name means a subfolder, or a folder given without its closing
    // separator; both are refused.
    if (!name || std::strpbrk(name, "/\\:")) return 0;
    const size_t length = std::strlen(name);
    // Refuses a bare ".toy" and keeps the extension pointer inside the name.
    if (length <= 4) return 0;
    const char *extension = name + length - 4;
    return extension[0] == '.' && lower(extension[1]) == 't' && lower(extension[2]) == 'o' &&
           lower(extension[3]) == 'y';
}

int wg22_toy_sidecar(const char *folder, const char *path, char *out, uint32_t capacity) {
    if (!out || !wg20_toy_path(folder, path)) return 0;
    // The folder matched character for character, so its length is also where the file name starts
    // in path.
    const size_t j = std::strlen(path) - std::strlen(folder);
    // The suffix size includes the terminator: "ball.toy" needs 18 + 8 + 13 = 39 bytes.
    if (capacity < j + sizeof palettes_folder - 1 + sizeof sidecar_suffix) return 0;
    char *at = out;
    std::memcpy(at, palettes_folder, sizeof palettes_folder - 1);
    at += sizeof palettes_folder - 1;
    std::memcpy(at, path + std::strlen(folder), j);
    at += j;
    std::memcpy(at, sidecar_suffix, sizeof sidecar_suffix);
    return 1;
}

int wg20_toy_metadata(const uint8_t *data, uint32_t length, char *out, uint32_t capacity) {
    return wg20_toy_metadata_detail(data, length, out, capacity, nullptr);
}

int wg20_toy_metadata_detail(const uint8_t *data, uint32_t length, char *out, uint32_t capacity,
                             MarkerDetail *detail) {
    MarkerDetail d{};
    d.find = MarkerFind::none;
    int result = 0;
    if (data && out && capacity != 0 && length >= shortest_file) {
        // The end marker must be the file's last 25 bytes. The length test above keeps this
        // subtraction from wrapping.
        const uint32_t e = length - end_size;
        if (std::memcmp(data + e, end_marker, end_size) == 0) {
            d.find = MarkerFind::no_begin;
            // Subtracts the reach without going below 0: e = 500 starts at 340, e = 100 starts at
            // 0.
            const uint32_t from = (e > begin_reach ? e : begin_reach) - begin_reach;
            // The strict bound keeps the comparison before the end marker and leaves at least one
            // byte of text.
            for (uint32_t i = from; i + begin_size < e; ++i) {
                if (std::memcmp(data + i, begin_marker, begin_size) != 0) continue;
                d.text_length = e - (i + begin_size);
                if (d.text_length < shortest_text || d.text_length > longest_text) {
                    d.find = MarkerFind::text_length;
                } else {
                    d.sections = pb_read_palette_detail(data + i + begin_size, d.text_length, out,
                                                        capacity, &d.section);
                    // Two sections that agree on the name are refused here as well, although the
                    // section reader accepts them.
                    d.find = d.sections == 1 ? MarkerFind::named : MarkerFind::section;
                }
                // The first begin marker within reach decides; later ones are not tried, even when
                // its section is invalid.
                result = d.find == MarkerFind::named ? 1 : -1;
                break;
            }
        }
    }
    if (detail) *detail = d;
    return result;
}

int wg20_toy_resource(const uint8_t *text, uint32_t size, char *out, uint32_t capacity, SectionDetail *detail) {
    if (detail) *detail = {};
    if (!text || size < 1 || size > longest_resource) return -1;
    // Returns the section count unchanged, so a caller must take any positive value as success,
    // not just 1.
    return pb_read_palette_detail(text, size, out, capacity, detail);
}
