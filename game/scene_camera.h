// Scene commands of the camera: photos, their checks, the camera's bitmap format, its
// subject, and the screen compared with an earlier screenshot.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene.h"

namespace wgscene {

bool run_photo(const Step &s, std::string &error);               // normal|background X Y W H
bool run_photoshot(const Step &s, std::string &error);           // FILE
bool run_expectphoto(const Step &s, std::string &error);         // X Y RRGGBB
bool run_expectphotoformat(const Step &s, std::string &error);   // 8|24 W H [COLOURS]
bool run_expectphotoscreen(const Step &s, std::string &error);
bool run_camera(const Step &s, std::string &error);   // standard|colours16|bits24|changed
bool run_phototime(const Step &s, std::string &error);           // [COUNT]
bool run_candidates(const Step &s, std::string &error);          // [ID ...]
bool run_subject(const Step &s, std::string &error);             // ID|none
bool run_select(const Step &s, std::string &error);
bool run_expectsubject(const Step &s, std::string &error);       // ID|none
bool run_expectscreen(const Step &s, std::string &error);        // FILE

// The colours (0x00RRGGBB) of the scene's photo, top-down, width per row; false with a
// message that names the command when there is no readable photo.
bool photo_colours(const char *command, int &width, int &height, std::vector<uint32_t> &colours,
                   std::string &error);

}  // namespace wgscene
