/*
 * Collects the check's results and prints them at the end. Checks call add_finding, which appends
 * one entry and keeps the counts by severity; write_findings then walks that list in the order it
 * was filled, as tab-separated rows or as text under headings. Subjects, details and palette names
 * pass through printable on their way out, while section, result and reason are written as they
 * stand, so callers must keep those free of tabs and line breaks.
 */
#include "findings.h"

#include <algorithm>
#include <cstring>

#include "entry/path_text.h"

namespace {

// Indexed by the numeric value of Severity, so the order must follow the enum.
constexpr const char *severity_words[] = {"ok", "note", "problem"};

// The printable form of a field: control characters (tabs and line breaks among them) and
// bytes that are no UTF-8 become '?'.
std::string printable(const std::string &text) {
    // One byte more than the text leaves room for a terminator; the returned count then cuts the
    // string to what was written.
    std::string out(text.size() + 1, '\0');
    const uint32_t n = wgpath_printable(text.c_str(), out.data(), uint32_t(out.size()));
    out.resize(n);
    return out;
}

const char *heading(const char *section) {
    struct Heading {
        const char *section;
        const char *title;
    };
    static const Heading headings[] = {
        {"game", "Game build (Wigglings.exe)"},
        {"companion", "Companion (Resource\\Toyz\\Wigglings+.toy)"},
        {"palettes", "Palette bitmaps (Resource\\Palettes)"},
        {"saves", "Adopted saves, in the order the module reads them (Adopted Wigglings)"},
        {"toys", "Toys (Resource\\Toyz)"},
        {"garments", "Garments (Resource\\Clothes)"},
        {"summary", "Summary"},
    };
    // A section without a row here is headed by its own key.
    for (const Heading &h : headings)
        if (std::strcmp(h.section, section) == 0) return h.title;
    return section;
}

}  // namespace

void add_finding(Findings &f, const char *section, const std::string &subject, Severity severity,
                 const char *result, const std::string &detail, const std::string &palette,
                 uint32_t id, const std::string &reason) {
    // The braces follow the member order of Finding, where reason comes before palette and id,
    // unlike the parameters.
    f.list.push_back({section, subject, severity, result, reason, palette, id, detail});
    if (severity == Severity::problem) ++f.problems;
    if (severity == Severity::note) ++f.notes;
}

void write_findings(FILE *out, const Findings &f, Format format) {
    if (format == Format::tsv) {
        std::fputs("section\tsubject\tseverity\tresult\treason\tpalette\tid\tdetail\n", out);
        for (const Finding &x : f.list)
            std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\t%u\t%s\n", x.section, printable(x.subject).c_str(),
                         severity_words[uint32_t(x.severity)], x.result, x.reason.c_str(), printable(x.palette).c_str(),
                         unsigned(x.id), printable(x.detail).c_str());
        return;
    }
    // The result column fits its longest word.
    int width = 10;
    for (const Finding &x : f.list) width = std::max(width, int(std::strlen(x.result)));
    const char *section = "";
    for (const Finding &x : f.list) {
        // A heading is written whenever the section changes from one finding to the next, so the
        // findings of a section must be added together or its heading appears twice.
        if (std::strcmp(section, x.section) != 0) {
            section = x.section;
            std::fprintf(out, "%s\n", heading(section));
        }
        const char *mark = x.severity == Severity::problem ? "!" : x.severity == Severity::note ? "~" : " ";
        std::fprintf(out, " %s %-*s %s: %s\n", mark, width, x.result, printable(x.subject).c_str(),
                     printable(x.detail).c_str());
    }
}
