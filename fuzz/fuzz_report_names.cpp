// Fuzzes the report's formatting of names: the report is filled to within a few bytes of
// its capacity (two input bytes say how close), then the rest of the input goes in as
// names (split at NUL bytes) through logname, each followed by a labelled number. The
// buffer stays terminated and its length true; what a name adds is printable, well-formed
// text, exactly the name's printable form whenever that fits, and never more than fits.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "entry/path_text.h"
#include "entry/report_text.h"
#include "fuzz_input.h"

namespace {

// The `length` bytes at `text` are printable UTF-8: no control byte, and they convert to
// UTF-16 and back unchanged.
bool printable_text(const char *text, size_t length) {
    const std::string s(text, length);
    for (char c : s)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) return false;
    std::unique_ptr<uint16_t[]> wide(new uint16_t[length + 1]);
    const int32_t units = wgpath_to_wide(s.c_str(), wide.get(), uint32_t(length) + 1);
    if (units < 0) return false;
    std::unique_ptr<char[]> back(new char[3 * size_t(units) + 1]);
    return wgpath_from_wide(wide.get(), uint32_t(units), back.get(), 3 * uint32_t(units) + 1) ==
               int32_t(length) &&
           std::memcmp(back.get(), text, length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint32_t room = in.take(2) % 3000;   // bytes left after the filler
    log_reset();
    static const std::string filler(report_capacity - 2, 'x');
    logstr(filler.c_str() + room);
    logstr("\n");
    check(report.loglen == report_capacity - 1 - room);

    const std::string names(reinterpret_cast<const char *>(in.rest()), in.left());
    size_t at = 0;
    while (at <= names.size()) {
        size_t end = names.find('\0', at);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(at, end - at);
        at = end + 1;

        const uint32_t before = report.loglen;
        std::unique_ptr<char[]> shown(new char[name.size() + 1]);
        const uint32_t taken = wgpath_printable(name.c_str(), shown.get(), uint32_t(name.size()) + 1);
        check(taken == name.size());
        logname(name.c_str());
        const uint32_t added = report.loglen - before;
        check(report.loglen < report_capacity && report.msg[report.loglen] == '\0');
        check(std::memchr(report.msg + before, '\0', added) == nullptr);
        check(printable_text(report.msg + before, added));
        if (taken <= report_capacity - 1 - before) check(added == taken && std::memcmp(report.msg + before, shown.get(), taken) == 0);
        else check(added < taken);

        // A labelled number: each piece goes in whole, or not at all when it does not fit.
        const uint32_t labelled = report.loglen;
        line("Count: ", uint32_t(name.size()));
        loghex("Hex: ", uint32_t(name.size()));
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X\r\n", unsigned(name.size()));
        const std::string pieces[] = {"Count: ", std::to_string(name.size()), "\r\n", "Hex: ", hex};
        std::string want;
        uint32_t left = report_capacity - 1 - labelled;
        for (const std::string &piece : pieces)
            if (piece.size() <= left) want += piece, left -= uint32_t(piece.size());
        check(std::string(report.msg + labelled, report.loglen - labelled) == want);
    }
    return 0;
}
