/*
 * Builds a report as text in one shared buffer. The formatters all end in logstr, which appends at
 * loglen and advances it, so the order of calls is the order of the text.
 */
#include "entry/report_text.h"

#include <cstring>

#include "entry/path_text.h"

ReportBuffer report;

namespace {

constexpr uint32_t name_piece = 768;

}  // namespace

void log_reset() {
    report.loglen = 0;
    report.msg[0] = '\0';
}

void logstr(const char *text) {
    uint32_t length = uint32_t(std::strlen(text));
    // loglen stays below report_capacity, so the subtraction cannot wrap; text that fills the
    // buffer exactly still fits.
    if (report_capacity - 1 - report.loglen < length) return;   // dropped whole
    std::memcpy(report.msg + report.loglen, text, length + 1);
    report.loglen += length;
}

void logname(const char *name) {
    char printable[name_piece];
    // A path (767 bytes at most) goes in whole; a longer name in pieces, each ending at a
    // whole character.
    while (const uint32_t n = wgpath_printable(name, printable, sizeof printable)) {
        logstr(printable);
        name += n;
    }
}

void number(uint32_t value) {
    // Ten digits for 4294967295 and the terminator, filled from the end because the lowest digit
    // comes first.
    char digits[11];
    char *p = digits + sizeof digits;
    *--p = '\0';
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    logstr(p);
}

void line(const char *label, uint32_t value) {
    logstr(label);
    number(value);
    logstr("\r\n");
}

void loghex(const char *label, uint32_t value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    char text[13] = "0x";
    // The shift falls from 28 to 0, so leading zeros are kept.
    for (int i = 0; i < 8; ++i) text[2 + i] = hex[(value >> (28 - 4 * i)) & 0xF];
    text[10] = '\r';
    text[11] = '\n';
    text[12] = '\0';
    logstr(label);
    logstr(text);
}
