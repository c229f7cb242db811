/*
 * Translates the scene's painting and texture commands into calls to wgpaint and wgtexture, which
 * do the work and supply the messages. Optional arguments get their defaults here, and actors are
 * looked up by id just before each call.
 */
#include "scene_paint.h"

#include "bridge_paint.h"
#include "textures.h"
#include "world.h"

namespace wgscene {

// paint ID|none X Y WIDTH HEIGHT ramp|solid INDEX PALETTE [SOURCE-X [SOURCE-ROW [SIZE [SET]]]]
bool run_paint(const Step &s, std::string &error) {
    wgpaint::PaintSpec spec;
    spec.left = s.number[0];
    spec.top = s.number[1];
    spec.width = s.number[2];
    spec.height = s.number[3];
    spec.image = s.number[4] == 0 ? wgpaint::Image::ramp : wgpaint::Image::solid;
    spec.index = uint8_t(s.number[5]);
    // A choice fills a word as well as a number, so ramp|solid is word 1 and the palette word 2.
    spec.palette = s.word[2];
    // The count covers all arguments, and the first 8 are required. With 9 given, SOURCE-X is read
    // and the row falls back to HEIGHT - 1, so 19 for a height of 20.
    spec.source_x = s.count > 8 ? s.number[6] : 0;
    spec.source_row = s.count > 9 ? s.number[7] : spec.height - 1;
    spec.record_size = s.count > 10 ? uint32_t(s.number[8]) : 44;
    spec.palette_set = s.count > 11 ? uint32_t(s.number[9]) : 0;
    wg::Actor *in = s.word[0] == "none" ? nullptr : wg::world_actor(s.word[0]);
    return wgpaint::paint(in, spec, error);
}

bool run_paintmode(const Step &s, std::string &) {
    wgpaint::set_alpha(s.number[0] == 1);
    return true;
}

bool run_expectpaint(const Step &s, std::string &error) {
    // The flag tells a missing second number from a given 0.
    return wgpaint::expect_result(s.number[0], s.count > 1, uint32_t(s.count > 1 ? s.number[1] : 0),
                                  error);
}

bool run_expectpainted(const Step &, std::string &error) { return wgpaint::expect_painted(error); }

// Differs from run_picture only in the path it asks for.
bool run_texture(const Step &s, std::string &error) {
    return wgtexture::hold(wg::world_actor(s.word[0]), s.number[0], s.number[1],
                           wgtexture::Path::texture, s.text, error);
}

bool run_picture(const Step &s, std::string &error) {
    return wgtexture::hold(wg::world_actor(s.word[0]), s.number[0], s.number[1],
                           wgtexture::Path::picture, s.text, error);
}

bool run_expecttexture(const Step &s, std::string &error) {
    // Word 1 is the choice, already passed as the flag, so the name is word 2.
    return wgtexture::expect(wg::world_actor(s.word[0]), s.number[0] == 0, s.word[2], error);
}

}  // namespace wgscene
