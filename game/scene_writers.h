// The scene commands of the writer map (writer_map.h) and the check of the colours the
// screen and the photos show against it (the table is in scene.cpp).
#pragma once
#include <string>

#include "scene.h"

namespace wgscene {

bool run_writermap(const Step &step, std::string &error);        // FILE
bool run_photowritermap(const Step &step, std::string &error);   // FILE
bool run_shows(const Step &step, std::string &error);            // ID PALETTE|stock
bool run_dressshows(const Step &step, std::string &error);       // N PALETTE|stock
bool run_expectwriters(const Step &step, std::string &error);
bool run_expectphotowriters(const Step &step, std::string &error);

}  // namespace wgscene
