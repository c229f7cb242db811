// Chromaweavers-palette for Linux, for players who run the game under Wine.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "command_line.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, error;
    const int status = palette_run(args, out, error);
    std::fputs(out.c_str(), stdout);
    if (!error.empty()) std::fprintf(stderr, "Chromaweavers-palette: %s\n", error.c_str());
    if (status == exit_usage) std::fputs("(Chromaweavers-palette --help shows the commands)\n", stderr);
    return status;
}
