// The names a palette may have: those the module's "[Palette]" reader gives back unchanged,
// so that the name a file carries names exactly the bitmap the tool wrote, which then lies
// in Resource\Palettes and nowhere else. Platform-free.
#pragma once
#include <string>

// 1 when `name` is a palette name; otherwise 0 with the rule it breaks in *why.
int check_palette_name(const std::string &name, std::string *why);
