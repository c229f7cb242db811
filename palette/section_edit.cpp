#include "section_edit.h"

#include "palettes/section_palette.h"

namespace {

constexpr uint32_t line_tail_limit = 256;   // plain text after a name that goes with it

bool line_break_byte(uint8_t c) { return c == '\r' || c == '\n'; }
bool blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool plain_text(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; }

// The end of the whole run of name characters at `name`, without its trailing blanks: the
// reader takes at most 79 of them, but a longer run is replaced whole.
uint32_t name_end(const std::vector<uint8_t> &f, uint32_t name) {
    uint32_t end = name;
    while (end < f.size() && pb_name_char(f[end])) ++end;
    while (end > name && f[end - 1] == ' ') --end;
    return end;
}

// Length of the line break at `at`, 0 when there is none.
uint32_t break_at(const std::vector<uint8_t> &f, uint32_t at) {
    if (at >= f.size() || !line_break_byte(f[at])) return 0;
    return f[at] == '\r' && at + 1 < f.size() && f[at + 1] == '\n' ? 2 : 1;
}

// Length of the line break that ends just before `at`, 0 when there is none.
uint32_t break_before(const std::vector<uint8_t> &f, uint32_t at) {
    if (at >= 2 && f[at - 2] == '\r' && f[at - 1] == '\n') return 2;
    return at >= 1 && line_break_byte(f[at - 1]) ? 1 : 0;
}

// Where a section to be removed ends: after its name and blanks, the rest of the line when
// it is plain text (".bmp" after a name), then the line break.
uint32_t section_end(const std::vector<uint8_t> &f, const SectionSpan &s) {
    uint32_t end = s.name;
    while (end < f.size() && pb_name_char(f[end])) ++end;
    while (end < f.size() && blank(f[end])) ++end;
    uint32_t tail = end;
    while (tail < f.size() && tail - end < line_tail_limit && plain_text(f[tail])) ++tail;
    if (tail == f.size() || line_break_byte(f[tail])) end = tail;
    return end + break_at(f, end);
}

std::vector<SectionSpan> sections_of(const std::vector<uint8_t> &f) {
    std::vector<SectionSpan> found;
    if (f.size() > 0xFFFFFFFFu) return found;
    SectionSpan s;
    for (uint32_t p = 0; pb_next_section(f.data(), uint32_t(f.size()), p, &s); p = s.token + 1) found.push_back(s);
    return found;
}

}  // namespace

std::string section_block(const std::string &name) { return "\r\n[Palette]\r\n" + name + "\r\n"; }

std::vector<uint8_t> section_assign(const std::vector<uint8_t> &file, const std::string &name, uint32_t *sections) {
    const std::vector<SectionSpan> found = sections_of(file);
    if (sections) *sections = uint32_t(found.size());
    std::vector<uint8_t> out = file;
    if (found.empty()) {
        const std::string block = section_block(name);
        out.insert(out.end(), block.begin(), block.end());
        return out;
    }
    // From the last to the first, so that the offsets of those before stay right.
    for (size_t k = found.size(); k-- > 0;) {
        const uint32_t start = found[k].name, end = name_end(file, start);
        out.erase(out.begin() + start, out.begin() + end);
        out.insert(out.begin() + start, name.begin(), name.end());
    }
    return out;
}

std::vector<uint8_t> section_remove(const std::vector<uint8_t> &file, uint32_t *removed) {
    std::vector<uint8_t> out = file;
    uint32_t count = 0;
    // One section at a time, the first first: a section's line may hold the next header,
    // and taking one out may join the bytes around it into a header of its own, which lies
    // on the line of the join and goes too.
    SectionSpan s;
    for (uint32_t from = 0; out.size() <= 0xFFFFFFFFu && pb_next_section(out.data(), uint32_t(out.size()), from, &s);) {
        uint32_t start = s.token;
        const uint32_t end = section_end(out, s);
        if (end == out.size()) start -= break_before(out, start);
        out.erase(out.begin() + start, out.begin() + end);
        ++count;
        from = start;
        while (from > 0 && !line_break_byte(out[from - 1])) --from;
    }
    if (removed) *removed = count;
    return out;
}
