/*
 * Decides whether a text may serve as a palette name, and explains a refusal. check_palette_name
 * goes from cheap tests to the decisive one: length, outer blanks, characters, Windows device
 * names, and last a trial in which the name is put into a small section and read back by
 * pb_read_palette_name.
 */
#include "palette_names.h"

#include <cstring>

#include "palettes/section_palette.h"

namespace {

// One place of the capacity is kept for the terminating zero.
constexpr uint32_t longest_name = palette_name_capacity - 1;

// Names Windows keeps for devices, whatever the extension: "CON.bmp" is the console.
constexpr const char *device_names[] = {"CON", "PRN", "AUX", "NUL"};
constexpr const char *numbered_devices[] = {"COM", "LPT"};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Only `a` is folded, so `b` must be in capitals already.
bool equal_upper(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != b[i]) return false;
    return true;
}

// Only the whole name counts: "com1" is refused, while "COM10" and "COM1 b" pass.
bool device_name(const std::string &name) {
    for (const char *d : device_names)
        if (equal_upper(name, d)) return true;
    if (name.size() != 4 || name[3] < '0' || name[3] > '9') return false;
    for (const char *d : numbered_devices)
        if (equal_upper(name.substr(0, 3), d)) return true;
    return false;
}

int refuse(std::string *why, const std::string &text) {
    if (why) *why = text;
    return 0;
}

// Makes an unprintable character visible in a message: 0xC3 is shown as "the byte 0xC3", its high
// four bits giving C and the low four 3.
std::string shown(char c) {
    const uint8_t u = uint8_t(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    char hex[8];
    static const char digits[] = "0123456789ABCDEF";
    hex[0] = '0';
    hex[1] = 'x';
    hex[2] = digits[u >> 4];
    hex[3] = digits[u & 15];
    hex[4] = '\0';
    return u == ' ' ? "a blank" : std::string("the byte ") + hex;
}

}  // namespace

int check_palette_name(const std::string &name, std::string *why) {
    if (name.empty()) return refuse(why, "a palette name cannot be empty");
    if (name.size() > longest_name)
        return refuse(why, "a palette name has at most 79 characters; this one has " + std::to_string(name.size()));
    // front and back need a name that is not empty, which the first test ensures.
    if (name.front() == ' ' || name.back() == ' ')
        return refuse(why, "a palette name cannot begin or end with a blank");
    for (char c : name)
        if (!pb_name_char(uint8_t(c)))
            return refuse(why, "a palette name holds only letters A-Z and a-z, digits, blanks, '-' and '_'; " +
                                   shown(c) + " is not one of them");
    if (device_name(name)) return refuse(why, "\"" + name + "\" is a name Windows keeps for a device");
    // The module's reader is the rule: the name must come back from a section unchanged.
    const std::string section = "[Palette]\r\n" + name + "\r\n";
    char back[palette_name_capacity];
    const int r = pb_read_palette_name(reinterpret_cast<const uint8_t *>(section.data()), uint32_t(section.size()),
                                       back, palette_name_capacity);
    // Success alone is not enough: a reader that trimmed or shortened the name would return a
    // different text.
    if (r != 1 || name != back) return refuse(why, "the module would not read \"" + name + "\" back from a [Palette] section");
    return 1;
}
