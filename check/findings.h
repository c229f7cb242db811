// The check tool's findings: one line of output each, for people (text) or for scripts
// (tab-separated), and the counts behind its summary and exit status.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class Severity : uint8_t {
    ok,        // the module will do what the file asks
    note,      // worth knowing; nothing that names a palette is lost by it
    problem,   // something that names a palette will not show it, or the module stays out
};

struct Finding {
    const char *section;   // game, companion, palettes, saves, toys, garments, summary
    std::string subject;   // a file name, a site, a group
    Severity severity;
    const char *result;    // one word: custom, stock, differs, usable, ...
    std::string reason;    // a stable code of why, for scripts; empty when there is nothing to say
    std::string palette;   // the palette named, if any
    uint32_t id;           // the palette id it gets, 0 for none
    std::string detail;    // the explanation, for people
};

struct Findings {
    std::vector<Finding> list;
    uint32_t problems;
    uint32_t notes;
    std::string failure;   // why the check itself failed (exit status 2), for standard error
};

void add_finding(Findings &f, const char *section, const std::string &subject, Severity severity,
                 const char *result, const std::string &detail, const std::string &palette = "",
                 uint32_t id = 0, const std::string &reason = "");

enum class Format : uint8_t { text, tsv };

// Writes every finding, one a line: for text under a heading per section, for tsv as the
// columns section, subject, severity, result, reason, palette, id, detail (header line
// first).
// Names are written in their printable form: no finding can break its line or its columns.
void write_findings(FILE *out, const Findings &f, Format format);
