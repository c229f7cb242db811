// The command line of Chromaweavers-palette:
//   make NAME [--game DIR] [--from-stock | --from FILE] [--range A-B] [--hue DEG]
//        [--saturation F] [--lightness F] [--force]
//   assign FILE NAME
//   unassign FILE
//   preview NAME --out FILE.png [--game DIR]
//   --help, --version
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "recolour.h"

// Exit statuses.
constexpr int exit_done = 0;      // the command did what it says (or found nothing to do)
constexpr int exit_refused = 1;   // refused, with the reason on one line
constexpr int exit_usage = 2;     // wrong arguments

enum class Verb : uint8_t { help, version, make, assign, unassign, preview };

struct Command {
    Verb verb;
    std::string name;    // the palette
    std::string file;    // assign, unassign: the save, garment or toy
    std::string game;    // make, preview: the game folder ("": the current folder)
    std::string from;    // make: the palette file whose colours it takes ("": the game's palette)
    std::string out;     // preview: the PNG file
    bool force;          // make: replace an existing bitmap
    Adjustment adjustments[adjustment_capacity];
    uint32_t adjustment_count;   // 0: the game's palette as it is
};

// 1 with the command in *command, or 0 with what is wrong in *error.
int parse_command(const std::vector<std::string> &args, Command *command, std::string *error);

extern const char usage_text[];
