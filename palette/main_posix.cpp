// Chromaweavers-palette for Linux, for players who run the game under Wine.
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return palette_main(args);
}
