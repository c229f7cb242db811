/*
 * Turns the words after the program's name into a Command, or into one sentence saying what is
 * wrong with them. parse_command picks the verb from the first word and hands the list to that
 * verb's parser, which fills a local Command that reaches the caller once it is complete. For
 * make, MakeParse carries state from word to word, because --hue, --saturation and --lightness act
 * on the range given last, so their order matters. Refusals go through fail, whose false result
 * travels back up and ends the parsing.
 */
#include "command_line.h"

#include <cmath>
#include <cstdlib>

const char usage_text[] =
    "usage:\n"
    "  Chromaweavers-palette make NAME [--game DIR] [--from-stock | --from FILE]\n"
    "        [--range A-B] [--hue DEG] [--saturation F] [--lightness F] [--force]\n"
    "      writes Resource\\Palettes\\NAME.bmp: the game's palette with each range of indices\n"
    "      (default 10-245; several --range, each followed by its own adjustments) turned by\n"
    "      DEG degrees of hue, its colourfulness and lightness times F; or the colours of a\n"
    "      palette file (GIMP .gpl, JASC-PAL .pal, Adobe .act, Paint.NET .txt, 8-bit .bmp).\n"
    "      Indices 0-9 and 246-255 always keep the game's colours.\n"
    "  Chromaweavers-palette assign FILE NAME\n"
    "      gives an adopted save (Adopted Wigglings\\*.baby), a garment (Resource\\Clothes\\*.clo)\n"
    "      or a toy (Resource\\Toyz\\*.toy) the palette NAME; the original is kept as a backup\n"
    "  Chromaweavers-palette unassign FILE\n"
    "      takes the palette away again\n"
    "  Chromaweavers-palette preview NAME --out FILE.png [--game DIR]\n"
    "      the game's palette and NAME side by side, ramp by ramp\n"
    "  --game DIR  the folder of Wigglings.exe (default: the current folder)\n"
    "  --help, --version\n"
    "exit status: 0 done, 1 refused (the reason on one line), 2 wrong arguments\n";

namespace {

// Both bounds are inclusive. They are also written out in usage_text and in parse_range's
// messages, so a change here has to be made there too.
constexpr uint32_t first_free = 10, last_free = 245;   // the indices a palette may change

// A null error drops the text, but the refusal still counts.
bool fail(std::string *error, const std::string &text) {
    if (error) *error = text;
    return false;
}

// Accepts the text only if strtod consumes it to the end: "1.5" passes, "1.5x" stops at the x and
// is refused. *value is written only on success.
bool number(const std::string &text, double *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also understands "inf" and "nan", and gives infinity for a number too large for a
    // double. isfinite keeps these out, which matters because a NaN would pass every range
    // comparison in adjust.
    if (*end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool index_number(const std::string &text, uint32_t *value) {
    // Three digits at most keep v at 999 or below, so the sum cannot overflow; the caller does the
    // real range check.
    if (text.empty() || text.size() > 3) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    *value = v;
    return true;
}

bool parse_range(const std::string &text, Adjustment *a, std::string *error) {
    // Splits at the first dash. "-5-20" leaves an empty first part and "10-20-30" leaves "20-30"
    // as the second, and index_number refuses both.
    const size_t dash = text.find('-');
    uint32_t first = 0, last = 0;
    if (dash == std::string::npos || !index_number(text.substr(0, dash), &first) ||
        !index_number(text.substr(dash + 1), &last))
        return fail(error, "--range takes two indices, A-B, as in 10-245");
    if (first < first_free || last > last_free || first > last)
        return fail(error, "--range " + text + ": a range lies within 10-245, its first index not above its last "
                           "(0-9 and 246-255 always keep the game's colours)");
    *a = default_adjustment;
    // Only the bounds come from the text; hue, saturation and lightness keep the default values
    // until adjust changes them.
    a->first = first;
    a->last = last;
    return true;
}

// The options of make.
struct MakeParse {
    Command *c;
    bool implicit = false;      // the adjustments given before any --range
    // Indexed by range, then by 0 hue, 1 saturation, 2 lightness, as adjust's `which`; it tells a
    // value given twice from a default still in place.
    bool set[adjustment_capacity][3] = {};
    bool adjusted = false;
};

// Applies one value to the range added last. The value is checked before anything in the command
// changes, and lightness, unlike saturation, may not be 0.
bool adjust(MakeParse &m, int which, const std::string &option, const std::string &value, std::string *error) {
    double v = 0;
    if (!number(value, &v)) return fail(error, option + " takes a number, not \"" + value + "\"");
    if (which == 0 && std::fabs(v) > 3600) return fail(error, "--hue takes degrees, -3600 to 3600");
    if (which == 1 && (v < 0 || v > 10)) return fail(error, "--saturation takes a factor from 0 to 10");
    if (which == 2 && (v <= 0 || v > 10)) return fail(error, "--lightness takes a factor above 0, at most 10");
    Command &c = *m.c;
    // With no --range so far, the value opens an adjustment over the default range. From then on
    // implicit makes add_range refuse any --range, so "--hue 30 --range 10-50" is an error rather
    // than two overlapping adjustments.
    if (c.adjustment_count == 0) {
        c.adjustments[c.adjustment_count++] = default_adjustment;
        m.implicit = true;
    }
    const uint32_t k = c.adjustment_count - 1;
    if (m.set[k][which]) return fail(error, option + " is given twice for one range");
    m.set[k][which] = true;
    m.adjusted = true;
    Adjustment &a = c.adjustments[k];
    if (which == 0) a.hue = v;
    else if (which == 1) a.saturation = v;
    else a.lightness = v;
    return true;
}

// Appends a range that later adjustments will act on, after checking that there is room and that
// it shares no index with an earlier one.
bool add_range(MakeParse &m, const std::string &value, std::string *error) {
    Command &c = *m.c;
    if (m.implicit) return fail(error, "--hue, --saturation and --lightness follow the --range they adjust");
    if (c.adjustment_count == adjustment_capacity) return fail(error, "at most 16 ranges");
    Adjustment a;
    if (!parse_range(value, &a, error)) return false;
    // Two inclusive ranges overlap when each starts no later than the other ends. After 10-50, the
    // range 50-80 is refused (50 <= 50 and 10 <= 80), while 51-80 is accepted.
    for (uint32_t k = 0; k < c.adjustment_count; ++k)
        if (a.first <= c.adjustments[k].last && c.adjustments[k].first <= a.last)
            return fail(error, "--range " + value + " overlaps another range");
    c.adjustments[c.adjustment_count++] = a;
    return true;
}

bool parse_make(const std::vector<std::string> &args, Command *c, std::string *error) {
    MakeParse m{c};
    bool from_stock = false, named = false, ranged = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A valued option takes the next word whatever it looks like, so "--hue -30" works and a
        // value starting with dashes is not mistaken for an option.
        const bool valued = a == "--game" || a == "--from" || a == "--range" || a == "--hue" ||
                            a == "--saturation" || a == "--lightness";
        if (valued && i + 1 >= args.size()) return fail(error, a + " lacks its value");
        const std::string value = valued ? args[++i] : "";
        bool ok = true;
        if (a == "--game") {
            c->game = value;
        } else if (a == "--from") {
            c->from = value;
        } else if (a == "--from-stock") {
            from_stock = true;
        } else if (a == "--force") {
            c->force = true;
        } else if (a == "--range") {
            ok = add_range(m, value, error);
            // Kept apart from m.adjusted because a --range with no adjustment after it must still
            // clash with --from.
            ranged = true;
        } else if (a == "--hue" || a == "--saturation" || a == "--lightness") {
            ok = adjust(m, a == "--hue" ? 0 : a == "--saturation" ? 1 : 2, a, value, error);
        } else if (a.rfind("--", 0) == 0) {
            ok = fail(error, "make has no option " + a);
        } else if (named) {
            ok = fail(error, "make takes one palette name (put a name with blanks in quotes)");
        } else {
            c->name = a;
            named = true;
        }
        if (!ok) return false;
    }
    // These checks wait for the end of the loop because the name and the options may come in any
    // order.
    if (!named) return fail(error, "make needs the palette's NAME");
    if (from_stock && !c->from.empty()) return fail(error, "--from-stock and --from exclude each other");
    if (!c->from.empty() && (m.adjusted || ranged))
        return fail(error, "--from takes the file's colours as they are; --range, --hue, --saturation and "
                           "--lightness go with the game's palette");
    return true;
}

// Same scheme as parse_make, but with two valued options and no state between words; --out is
// required.
bool parse_preview(const std::vector<std::string> &args, Command *c, std::string *error) {
    bool named = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--out" || a == "--game") {
            if (i + 1 >= args.size()) return fail(error, a + " lacks its value");
            (a == "--out" ? c->out : c->game) = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            return fail(error, "preview has no option " + a);
        } else if (named) {
            return fail(error, "preview takes one palette name");
        } else {
            c->name = a;
            named = true;
        }
    }
    if (!named) return fail(error, "preview needs the palette's NAME");
    if (c->out.empty()) return fail(error, "preview needs --out FILE.png");
    return true;
}

// assign FILE NAME, unassign FILE.
bool parse_files(const std::vector<std::string> &args, Command *c, std::string *error) {
    // Relies on parse_command having set the verb already; it decides whether one word or two are
    // expected.
    const bool assign = c->verb == Verb::assign;
    std::vector<std::string> words;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) == 0) return fail(error, args[0] + " has no option " + args[i]);
        words.push_back(args[i]);
    }
    if (words.size() != (assign ? 2u : 1u))
        return fail(error, assign ? "assign takes FILE and NAME (put names with blanks in quotes)"
                                  : "unassign takes one FILE (put a name with blanks in quotes)");
    c->file = words[0];
    if (assign) c->name = words[1];
    return true;
}

}  // namespace

// Works on a local Command, so after a refusal *command is as the caller left it.
int parse_command(const std::vector<std::string> &args, Command *command, std::string *error) {
    Command c{};
    // Help wins wherever it stands, even after a wrong verb or in the place of an option's value,
    // so this scan runs before any other check.
    for (const std::string &a : args) {
        if (a == "--help" || a == "-h") {
            *command = {};
            command->verb = Verb::help;
            return 1;
        }
    }
    if (args.empty()) return fail(error, "no command: make, assign, unassign or preview");
    const std::string &verb = args[0];
    bool ok = false;
    if (verb == "--version") {
        c.verb = Verb::version;
        // fail returns false, so the || both stores the message and leaves ok false when words
        // follow.
        ok = args.size() == 1 || fail(error, "--version takes nothing more");
    } else if (verb == "make") {
        c.verb = Verb::make;
        ok = parse_make(args, &c, error);
    } else if (verb == "assign" || verb == "unassign") {
        c.verb = verb == "assign" ? Verb::assign : Verb::unassign;
        ok = parse_files(args, &c, error);
    } else if (verb == "preview") {
        c.verb = Verb::preview;
        ok = parse_preview(args, &c, error);
    } else {
        ok = fail(error, "unknown command \"" + verb + "\": make, assign, unassign or preview");
    }
    if (ok) *command = c;
    return ok;
}
