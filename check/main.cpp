// Chromaweavers-check [GAME-FOLDER] [--pictures DIR] [--format text|tsv]
// Says what the module will do in a game folder, and why: one finding a line. Reads only;
// with --pictures it writes one PNG per usable palette into DIR. Exit status 0 when
// everything that names a palette will show it, 1 when something will not, 2 when the
// folder is not a game folder or cannot be read (or the arguments are wrong).
#include <cstdio>
#include <cwchar>
#include <string>

#include "check.h"
#include "entry/path_text.h"

namespace {

constexpr char usage[] =
    "usage: Chromaweavers-check [GAME-FOLDER] [--pictures DIR] [--format text|tsv]\n"
    "  GAME-FOLDER  the folder of Wigglings.exe (default: the current folder)\n"
    "  --pictures   write a PNG of every usable palette into DIR\n"
    "  --format     text for people (default), tsv for scripts\n";

bool utf8(const wchar_t *text, std::string &out) {
    char buffer[4096];
    const int32_t n = wgpath_from_wide(reinterpret_cast<const uint16_t *>(text), uint32_t(std::wcslen(text)),
                                       buffer, sizeof buffer);
    if (n < 0) return false;
    out.assign(buffer, size_t(n));
    return true;
}

int refuse(const char *message) {
    std::fprintf(stderr, "Chromaweavers-check: %s\n%s", message, usage);
    return check_no_game;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    CheckOptions options;
    Format format = Format::text;
    bool folder_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        std::string value;
        if (a == L"--help" || a == L"-h") {
            std::fputs(usage, stdout);
            return check_clean;
        }
        if (a == L"--pictures" || a == L"--format") {
            if (i + 1 >= argc || !utf8(argv[++i], value)) return refuse("an option lacks its value");
            if (a == L"--pictures") options.pictures = value;
            else if (value == "text") format = Format::text;
            else if (value == "tsv") format = Format::tsv;
            else return refuse("the format is text or tsv");
        } else if (a.rfind(L"--", 0) == 0) {
            return refuse("unknown option");
        } else if (folder_given || !utf8(argv[i], value)) {
            return refuse("one game folder at most");
        } else {
            options.folder = value;
            folder_given = true;
        }
    }
    Findings findings;
    const int status = run_check(options, findings);
    write_findings(stdout, findings, format);
    std::fflush(stdout);
    if (!findings.failure.empty()) std::fprintf(stderr, "Chromaweavers-check: %s\n", findings.failure.c_str());
    return status;
}
