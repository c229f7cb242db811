// Scene files: plain-text scripts the game runs after start-up (format in the README).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wgscene {

struct Command;

// One parsed line: its command and its arguments, already checked against the command's
// argument list.
struct Step {
    const Command *command;
    int line;
    int count;                // arguments given
    int32_t number[12];       // numeric, colour and choice arguments, in order
    std::string word[4];      // ids, names and choice words, in order
    std::string text;         // a text argument (the rest of the line)
};

struct Scene {
    std::string name;
    std::vector<Step> steps;
};

// Reads and checks a whole scene file. On failure returns false with a message
// "FILE:LINE: ..." (or "FILE: ..." when the file cannot be read).
bool load(const char *file, Scene &scene, std::string &error);
bool parse(const std::string &name, const std::string &text, Scene &scene, std::string &error);

// Runs the steps in order; stops at the first one that fails, with its message.
bool run(const Scene &scene, std::string &error);

// printf into a string of at most 1023 characters, for messages.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace wgscene
