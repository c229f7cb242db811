// The scene commands of bridge paints and textures (the table is in scene.cpp).
#pragma once
#include <string>

#include "scene.h"

namespace wgscene {

bool run_paint(const Step &step, std::string &error);
bool run_paintmode(const Step &step, std::string &error);
bool run_expectpaint(const Step &step, std::string &error);
bool run_expectpainted(const Step &step, std::string &error);
bool run_texture(const Step &step, std::string &error);
bool run_picture(const Step &step, std::string &error);
bool run_expecttexture(const Step &step, std::string &error);

}  // namespace wgscene
