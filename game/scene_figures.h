// The scene commands of seats, figure layers, spots and shown colours (the table is in
// scene.cpp).
#pragma once
#include <string>

#include "scene.h"

namespace wgscene {

bool run_seat(const Step &step, std::string &error);
bool run_outline(const Step &step, std::string &error);
bool run_spot(const Step &step, std::string &error);
bool run_expectshown(const Step &step, std::string &error);

}  // namespace wgscene
