// Reader of the "[Palette]" section that save, toy and garment files carry: the token in
// any case, a line break, then a bare palette name on the next line.
#include "palettes/section_palette.h"

namespace {

constexpr char token[] = "[Palette]";
// sizeof counts the terminator, so one is taken off to give the 9 characters of the token.
constexpr uint32_t token_length = sizeof token - 1;
constexpr uint32_t max_name = palette_name_capacity - 1;

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

bool blank(uint8_t c) { return c == ' ' || c == '\t'; }

// Dots, slashes and colons are excluded, so the name stays a single file name in the path
// add_palette builds. A tab also ends a name, though blank() skips it in front of one.
bool name_char(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == ' ' || c == '-' || c == '_';
}

// The caller must make sure that token_length bytes are present from p.
bool token_at(const uint8_t *data, uint32_t p) {
    for (uint32_t i = 0; i < token_length; ++i)
        if (upper(data[p + i]) != upper(uint8_t(token[i]))) return false;
    return true;
}

uint32_t skip_blanks(const uint8_t *data, uint32_t length, uint32_t at) {
    while (at < length && blank(data[at])) ++at;
    return at;
}

// Length of the line break at `at` ("\r\n", "\r" or "\n"), 0 if there is none.
uint32_t line_break(const uint8_t *data, uint32_t length, uint32_t at) {
    if (at >= length) return 0;
    if (data[at] == '\n') return 1;
    if (data[at] != '\r') return 0;
    return at + 1 < length && data[at + 1] == '\n' ? 2 : 1;
}

bool same_name(const char *a, const uint8_t *b, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (a[i] == '\0' || upper(uint8_t(a[i])) != upper(b[i])) return false;
    // Without this test a longer name would match its own beginning, such as "Rexy" against "Rex".
    return a[length] == '\0';
}

// A refusal of the section whose token starts at `offset`.
int refuse(SectionDetail *detail, SectionFault fault, uint32_t offset, const uint8_t *other = nullptr,
           uint32_t other_length = 0) {
    if (detail) {
        detail->fault = fault;
        detail->offset = offset;
        // other_length must be at most 79 to leave room for the terminator; pb_next_section keeps
        // names within that. With no other name, the field becomes empty.
        for (uint32_t i = 0; i < other_length; ++i) detail->other[i] = char(other[i]);
        detail->other[other_length] = '\0';
    }
    return -1;
}

}  // namespace

int pb_read_palette_name(const uint8_t *data, uint32_t length, char *out, uint32_t capacity) {
    return pb_read_palette_detail(data, length, out, capacity, nullptr);
}

int pb_next_section(const uint8_t *data, uint32_t length, uint32_t from, SectionSpan *span) {
    if (!data || !span) return 0;
    // The length test comes first so that the subtraction cannot wrap. The strict < leaves at
    // least one byte after the token for a line break: with 10 bytes, only p = 0 is tried.
    for (uint32_t p = from; length > token_length && p < length - token_length; ++p) {
        if (!token_at(data, p)) continue;
        uint32_t at = skip_blanks(data, length, p + token_length);
        const uint32_t brk = line_break(data, length, at);
        if (brk == 0) continue;                 // not a section header
        // Skips blanks but no second line break, so an empty line after the header gives a name of
        // length 0 instead of taking the following line.
        at = skip_blanks(data, length, at + brk);
        // The name runs to the first character not allowed in it: "Blue Cat  " followed by a line
        // break gives 8 characters, and "Rex.bmp" gives "Rex".
        const uint32_t start = at;
        while (at < length && at - start < max_name && name_char(data[at])) ++at;
        uint32_t name_length = at - start;
        while (name_length > 0 && data[start + name_length - 1] == ' ') --name_length;
        *span = {p, start, name_length};
        return 1;
    }
    return 0;
}

int pb_name_char(uint8_t c) { return name_char(c); }

int pb_read_palette_detail(const uint8_t *data, uint32_t length, char *out, uint32_t capacity,
                           SectionDetail *detail) {
    if (detail) *detail = {};
    if (!out || !data || capacity == 0) return -1;
    out[0] = '\0';
    int count = 0;
    SectionSpan s;
    // Resuming one byte past the token finds each later section without returning the same one
    // again.
    for (uint32_t p = 0; pb_next_section(data, length, p, &s); p = s.token + 1) {
        if (s.name_length == 0) return refuse(detail, SectionFault::empty_name, s.token);
        if (s.name_length >= capacity) return refuse(detail, SectionFault::too_long, s.token);
        const uint8_t *name = data + s.name;
        // The first section sets the spelling in out and later ones must match it in any case:
        // "Rex" then "REX" returns 2 with "Rex". After a conflict out still holds the first name,
        // so callers must check the result before using it.
        if (count == 0) {
            for (uint32_t i = 0; i < s.name_length; ++i) out[i] = char(name[i]);
            out[s.name_length] = '\0';
        } else if (!same_name(out, name, s.name_length)) {
            return refuse(detail, SectionFault::conflict, s.token, name, s.name_length);
        }
        ++count;
    }
    return count;
}
