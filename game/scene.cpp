#include "scene.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game.h"
#include "game_calls.h"

namespace wgscene {

// A command of the scene language. `args` lists its arguments, one letter each:
//   n  integer (decimal, or hexadecimal after 0x; may be negative)
//   s  size, 1..8192
//   i  palette index, 0..255
//   k  count, 1..1000000
//   c  colour RRGGBB, six hexadecimal digits, optionally after 0x
//   r  text: the rest of the line
// A '?' makes the arguments after it optional.
struct Command {
    const char *name;
    const char *args;
    const char *usage;
    bool (*run)(const Step &step, std::string &error);
};

namespace {

Drawport *stage = nullptr;

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buffer[1024];
    va_list list;
    va_start(list, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, list);
    va_end(list);
    return buffer;
}

bool need_stage(std::string &error) {
    if (stage) return true;
    error = "no stage yet (use: stage WIDTH HEIGHT)";
    return false;
}

bool run_screen(const Step &s, std::string &error) {
    if (wg::screen_create(s.number[0], s.number[1])) return true;
    error = "the screen could not be created";
    return false;
}

bool run_stage(const Step &s, std::string &error) {
    Drawport *port = wg::drawport_create(s.number[0], s.number[1],
                                         uint8_t(s.count > 2 ? s.number[2] : 0));
    if (!port) {
        error = "the stage could not be created";
        return false;
    }
    wg::drawport_destroy(stage);
    stage = port;
    return true;
}

bool run_fill(const Step &s, std::string &error) {
    if (!need_stage(error)) return false;
    WgRect r{s.number[0], s.number[1], s.number[0] + s.number[2], s.number[1] + s.number[3]};
    wgcall::fill_rect(stage, &r, uint32_t(s.number[4]));
    return true;
}

bool run_frame(const Step &s, std::string &error) {
    if (!need_stage(error)) return false;
    int frames = s.count > 0 ? s.number[0] : 1;
    WgRect whole{0, 0, stage->width, stage->height};
    for (int i = 0; i < frames; ++i) {
        if (!wgcall::xcopy_bits(stage, wg::screen_drawport(), &whole, &whole, 0)) {
            error = "the stage could not be copied to the screen";
            return false;
        }
    }
    return true;
}

bool run_screenshot(const Step &s, std::string &error) {
    if (wg::screen_write_bmp(s.text.c_str())) return true;
    error = format("cannot write %s", s.text.c_str());
    return false;
}

bool run_expect(const Step &s, std::string &error) {
    int x = s.number[0], y = s.number[1];
    if (x < 0 || y < 0 || x >= wg::screen_width() || y >= wg::screen_height()) {
        error = format("expect: (%d,%d) is outside the %dx%d screen", x, y, wg::screen_width(),
                       wg::screen_height());
        return false;
    }
    uint32_t have = wg::screen_pixels()[size_t(y) * wg::screen_width() + x] & 0xFFFFFF;
    uint32_t want = uint32_t(s.number[2]);
    if (have == want) return true;
    error = format("expect: screen pixel (%d,%d) is %06X, expected %06X", x, y, unsigned(have),
                   unsigned(want));
    return false;
}

const Command commands[] = {
    {"screen", "ss", "screen WIDTH HEIGHT", run_screen},
    {"stage", "ss?i", "stage WIDTH HEIGHT [INDEX]", run_stage},
    {"fill", "nnssi", "fill X Y WIDTH HEIGHT INDEX", run_fill},
    {"frame", "?k", "frame [COUNT]", run_frame},
    {"screenshot", "r", "screenshot FILE", run_screenshot},
    {"expect", "nnc", "expect X Y RRGGBB", run_expect},
};

const Command *find(const std::string &name) {
    for (const Command &c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool parse_integer(const std::string &token, int32_t &out) {
    const char *p = token.c_str();
    bool negative = *p == '-';
    if (negative) ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) != 0
                            : (*p >= '0' && *p <= '9');
    if (!digit) return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, base);
    if (*end || errno) return false;
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

bool parse_colour(const std::string &token, int32_t &out) {
    const char *p = token.c_str();
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    if (std::strlen(p) != 6) return false;
    for (int i = 0; i < 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
    out = int32_t(std::strtol(p, nullptr, 16));
    return true;
}

// Checks one argument against its kind; returns an empty string or what is wrong.
std::string check(char kind, const std::string &token, int32_t &value) {
    switch (kind) {
    case 'c':
        return parse_colour(token, value) ? "" : "is not a colour RRGGBB";
    case 'n':
        return parse_integer(token, value) ? "" : "is not a number";
    case 's':
        return parse_integer(token, value) && value >= 1 && value <= 8192 ? ""
                                                                       : "is not a size 1..8192";
    case 'i':
        return parse_integer(token, value) && value >= 0 && value <= 255
                   ? "" : "is not a palette index 0..255";
    case 'k':
        return parse_integer(token, value) && value >= 1 && value <= 1000000
                   ? "" : "is not a count 1..1000000";
    }
    return "has an unknown kind";
}

// Parses one line that holds a command; false with a message when it is malformed.
bool parse_line(const std::string &line, int number, Step &step, std::string &error) {
    std::vector<std::string> tokens;
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
        starts.push_back(start);
    }
    const Command *command = find(tokens[0]);
    if (!command) {
        error = format("unknown command \"%s\"", tokens[0].c_str());
        return false;
    }
    step = Step{};
    step.command = command;
    step.line = number;
    size_t given = tokens.size() - 1, arg = 0, numbers = 0;
    bool optional = false;
    for (const char *k = command->args; *k; ++k) {
        if (*k == '?') {
            optional = true;
            continue;
        }
        if (arg >= given) {
            if (optional) break;
            error = format("missing arguments (use: %s)", command->usage);
            return false;
        }
        if (*k == 'r') {   // the rest of the line, inner blanks kept
            step.text = line.substr(starts[arg + 1]);
            arg = given;
            ++step.count;
            break;
        }
        std::string problem = check(*k, tokens[arg + 1], step.number[numbers]);
        if (!problem.empty()) {
            error = format("argument %d \"%s\" %s (use: %s)", int(arg + 1), tokens[arg + 1].c_str(),
                           problem.c_str(), command->usage);
            return false;
        }
        ++numbers;
        ++arg;
        ++step.count;
    }
    if (arg < given) {
        error = format("too many arguments (use: %s)", command->usage);
        return false;
    }
    return true;
}

}  // namespace

bool parse(const std::string &name, const std::string &text, Scene &scene, std::string &error) {
    scene.name = name;
    scene.steps.clear();
    size_t at = 0;
    int number = 0;
    while (at <= text.size()) {
        ++number;
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A '#' at the start of a line or after a blank begins a comment.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) {
                line.resize(i);
                break;
            }
        while (!line.empty() && is_blank(line.back())) line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Step step;
        std::string problem;
        if (!parse_line(line, number, step, problem)) {
            error = format("%s:%d: %s", name.c_str(), number, problem.c_str());
            return false;
        }
        scene.steps.push_back(step);
    }
    return true;
}

bool load(const char *file, Scene &scene, std::string &error) {
    FILE *f = std::fopen(file, "rb");
    if (!f) {
        error = format("%s: cannot read the scene file", file);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= (1u << 20))
        text.append(buffer, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = format("%s: cannot read the scene file", file);
        return false;
    }
    if (text.size() > (1u << 20)) {
        error = format("%s: the scene file is larger than 1 MiB", file);
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        error = format("%s: the scene file is not text", file);
        return false;
    }
    return parse(file, text, scene, error);
}

bool run(const Scene &scene, std::string &error) {
    for (const Step &step : scene.steps) {
        std::string problem;
        if (!step.command->run(step, problem)) {
            error = format("%s:%d: %s", scene.name.c_str(), step.line, problem.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace wgscene
