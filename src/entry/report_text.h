// The report buffer and its text formatters. Platform-free.
#pragma once
#include <cstdint>

// Room for the longest report the module can write (full tables; checked where the report
// is built) and its terminator.
constexpr uint32_t report_capacity = 0x80000;

struct ReportBuffer {
    char msg[report_capacity];   // always NUL-terminated
    uint32_t loglen;             // characters in msg, without the terminator
};

extern ReportBuffer report;

void log_reset();                                 // loglen = 0, msg = ""
void logstr(const char *text);                    // appends whole or not at all
void logname(const char *name);                   // a file name or path, printable (UTF-8)
void number(uint32_t value);                      // unsigned decimal
void line(const char *label, uint32_t value);     // label, decimal, "\r\n"
void loghex(const char *label, uint32_t value);   // label, "0x" + 8 upper-case digits, "\r\n"
