// The game's camera: Camera::Draw (0x4F66FB) draws the scene into the camera's own drawport
// (the scenery, then every actor through the sprite call at 0x4F67C4, in drawing order) and
// returns a packed DIB of a crop rectangle made by Drawport::MakeDib (called at 0x4F67D6);
// Camera::SelectNext (0x505960) moves the camera's subject to the next candidate.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "game_types.h"

namespace wg {

// How the camera's MakeDib makes the photo: the game's own 8-bit DIB; one whose colour table
// has 16 colours (indices taken modulo 16); a 24-bit DIB in the live colours; or the 8-bit
// DIB with one pixel changed by the camera after it was made, before it is returned.
enum class DibFormat { standard, colours16, bits24, changed };
void camera_format(DibFormat format);

// Takes a photo of the stage rectangle (a background photo: the scenery only) through the
// camera routine and keeps the block it returns as the photo, freeing the one before. The
// camera's drawport has the stage's size. false with a message when there is no stage,
// more actors than the camera can draw, or no photo came back.
bool camera_photo(bool background, const WgRect &rect, std::string &error);

// The photo kept by the last camera_photo (0: none), and the rectangle it was taken of.
HGLOBAL camera_last_photo();
WgRect camera_last_rect();

// Times `count` photos of the whole stage; mean milliseconds per camera call.
bool camera_time(int count, double &ms, std::string &error);

// True while the camera routine runs (the drawport it draws into: camera_port()).
bool camera_drawing();
Drawport *camera_port();

// Subject selection over the actors: the subject table holds the actor numbers in creation
// order, the candidates are indices into it (0..4 of them).
void camera_candidates(const int *numbers, int count);
void camera_subject(uint32_t number);          // 0: none
uint32_t camera_current_subject();
bool camera_select_next(std::string &error);   // runs Camera::SelectNext

// Forgets the camera's drawport and photo.
void camera_reset();

// Bodies of the fixed-address routines (dispatch slots).
int __cdecl camera_begin(Camera *camera, uint32_t a1, const WgRect *rect,
                         const uint8_t *background, Drawport **port, WgRect *crop);
CameraShot *__cdecl camera_sprite(Camera *camera, uint32_t index);
HGLOBAL __cdecl camera_finish(Camera *camera, HGLOBAL photo);
HGLOBAL __cdecl make_dib(Drawport *port, const WgRect *crop);
int __cdecl select_prepare(Camera *camera, SelectFrame *frame);
void __cdecl select_done(Camera *camera, SelectFrame *frame);

}  // namespace wg
