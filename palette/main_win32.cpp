// Chromaweavers-palette for Windows (and Wine): its arguments in UTF-8, then the commands.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "commands.h"
#include "command_line.h"
#include "entry/path_text.h"

int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // A UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for two
        // units), so this is enough for the text and one byte more.
        std::string arg(3 * std::wcslen(argv[i]) + 1, '\0');
        const int32_t n = wgpath_from_wide(reinterpret_cast<const uint16_t *>(argv[i]), uint32_t(std::wcslen(argv[i])),
                                           arg.data(), uint32_t(arg.size()));
        if (n < 0) {
            std::fputs("Chromaweavers-palette: an argument is not text\n", stderr);
            return exit_usage;
        }
        // Cuts the oversized buffer to the bytes written, so no trailing zeros reach the commands.
        arg.resize(size_t(n));
        args.push_back(arg);
    }
    return palette_main(args);
}
