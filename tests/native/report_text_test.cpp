/*
 * Checks the text that number, line, loghex and logstr append to one global buffer, `report`. They
 * share its length, loglen, so a test calls log_reset before it compares the whole text. A zero
 * byte follows the text, which leaves report_capacity - 1 bytes for characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "entry/report_text.h"

namespace {

// Takes loglen bytes instead of stopping at the zero, so a wrong length shows as well as wrong
// text.
std::string text() { return std::string(report.msg, report.loglen); }

TEST(ReportText, NumbersAndHex) {
    struct Case { uint32_t value; const char *decimal; const char *hex; };
    const Case cases[] = {
        {0, "0", "0x00000000"},
        {7, "7", "0x00000007"},
        {10, "10", "0x0000000A"},
        {0x4F7687, "5207687", "0x004F7687"},
        {8847360, "8847360", "0x00870000"},
        {0xFFFFFFFF, "4294967295", "0xFFFFFFFF"},
    };
    for (const Case &c : cases) {
        log_reset();
        number(c.value);
        EXPECT_EQ(text(), c.decimal);
        log_reset();
        line("L: ", c.value);
        EXPECT_EQ(text(), std::string("L: ") + c.decimal + "\r\n");
        log_reset();
        loghex("Entry address: ", c.value);
        EXPECT_EQ(text(), std::string("Entry address: ") + c.hex + "\r\n");
    }
}

TEST(ReportText, StringsThatDoNotFitAreDroppedWhole) {
    log_reset();
    // Leaves room for exactly ten characters, with one byte kept for the closing zero.
    std::string filler(report_capacity - 1 - 10, 'x');
    logstr(filler.c_str());
    ASSERT_EQ(report.loglen, report_capacity - 11);
    logstr("eleven char");                     // 11 > 10 left: dropped
    // A dropped string moves neither the length nor the zero, so a shorter one can still follow.
    EXPECT_EQ(report.loglen, report_capacity - 11);
    EXPECT_EQ(report.msg[report.loglen], '\0');
    logstr("ten chars!");                      // exactly fits
    EXPECT_EQ(report.loglen, report_capacity - 1);
    EXPECT_EQ(text().substr(filler.size()), "ten chars!");
    EXPECT_EQ(report.msg[report_capacity - 1], '\0');
    logstr("x");                               // buffer full: nothing more
    EXPECT_EQ(report.loglen, report_capacity - 1);
}

TEST(ReportText, ResetEmptiesTheBuffer) {
    logstr("something");
    log_reset();
    EXPECT_EQ(report.loglen, 0u);
    EXPECT_STREQ(report.msg, "");
}

}  // namespace
