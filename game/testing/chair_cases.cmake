# cmake -DWINE=wine -DGAME=dir -DWORK=dir -P chair_cases.cmake
# The high chair and the outline composites end to end: the built game folder GAME (with
# Chromaweavers.toy and "High Chair.toy") is copied to WORK with the garment files below,
# and the game runs one scene per case. The scenes check chosen screen pixels against the
# colour the player expects there (expectshown: an index in a palette, or in the game's own
# colours), the stage indices under them, and photos against the screen; this script then
# checks the module's report.
#
# A baby is drawn in a 64 x 96 box at its position; sitting at (40, 40) in the high chair
# (frame 0) it has the chair's tray over its lap on stage rows 96..102 (130 on columns
# 40..71, 136 on 72..103) with its lower edge (94) on row 103, over the hands, the belly and
# the hips; the legs and rails are 124. Bella's palette is Rose, fern's Mint; Daisy Mae has
# none.
include(${CMAKE_CURRENT_LIST_DIR}/case_runner.cmake)
copy_game_folder()

# Garments over the figure, on the tray's rows unless said otherwise: a bib with a palette
# of its own (Cobalt) on the tray's left half; a napkin in the game's colours on its right
# half; two beads one pixel apart; a patch on the duck's body (when the baby sits in the
# duck); a row of balls over the whole tray; a stock bib in the duck's body colour 220.
set(clothes "${WORK}/Resource/Clothes")
file(WRITE "${clothes}/Bib.clo" "addball\nball 16 59 4 over\ncolour 172 129\n[Palette]\nCobalt\n")
file(WRITE "${clothes}/Napkin.clo" "addball\nball 46 59 4 over\ncolour 210 167\n")
file(WRITE "${clothes}/Beads.clo"
    "addball\nball 20 59 3 over\nball 28 59 3 over\ncolour 172 129\n[Palette]\nCobalt\n")
file(WRITE "${clothes}/Patch.clo" "addball\nball 30 24 2 over\ncolour 150 107\n[Palette]\nCobalt\n")
set(row "addball\n")
foreach(x 4 12 20 28 36 44 52 60)
    string(APPEND row "ball ${x} 58 6 over\n")
endforeach()
file(WRITE "${clothes}/Row.clo" "${row}colour 172 129\n[Palette]\nCobalt\n")
file(WRITE "${clothes}/Bib220.clo" "addball\nball 32 56 8 over\ncolour 220 220\n")

# The module rewrites its report at every thousandth presentation: a thousand small screen
# copies bring the report up to date with the counters at the end of a scene.
string(REPEAT "copy 0 0 1 1\n" 1000 report)
set(sky "screen 200 160\nstage 200 160 147\n")

# ------------------------------------------------------------------------------------------
# The tray.

# Over Bella's skin (a hand), over her overalls (Lagoon) and over her vest (stock), the tray
# shows the game's colours; the rest of her keeps hers, in the photo as on the screen.
game_case(tray_over_baby_and_garments 0 "" "${sky}baby bella 40 40 Bella\n\
dress bella Overalls.clo\ndress bella Vest.clo\nseat bella 0 High Chair.toy\nframe\n\
expectindex 50 98 130\nexpectshown 50 98 130 live\n\
expectindex 64 102 130\nexpectshown 64 102 130 live\nexpectshown 80 102 136 live\n\
expectshown 72 98 136 live\nexpectshown 64 103 94 live\nexpectshown 42 120 124 live\n\
expectshown 72 64 stage Rose\nexpectshown 64 110 stage Lagoon\nexpectshown 72 90 stage live\n\
photo normal 0 0 200 160\nexpectphotoscreen\n${report}")
log_has(tray_over_baby_and_garments "High chair hook installed: 1"
    "Scoped foreground filmstrip calls: 2" "Verified chair opaque pixels: 1664"
    "Chair mask pixels mapped: 1664" "Chair color slots used: 0")   # the frame and the photo

# The chair's key colour: over a stage of the key index itself, where the chair is clear the
# copy wrote nothing, though the stage holds the chair's source byte there: only its 832
# opaque pixels are recorded. Mirrored, the tray's halves change places and are recorded so.
game_case(tray_key_and_mirror 0 "" "screen 200 160\nstage 200 160 253\nbaby bella 40 40 Bella\n\
seat bella 0 High Chair.toy\nframe\n${report}")
log_has(tray_key_and_mirror "Verified chair opaque pixels: 832" "Chair mask pixels mapped: 832")
game_case(tray_mirrored 0 "" "${sky}baby bella 40 40 Bella\nseat bella 0 High Chair.toy\n\
mirror bella on\nframe\nexpectindex 50 98 136\nexpectshown 50 98 136 live\n\
expectindex 90 98 130\nexpectshown 90 98 130 live\nexpectshown 72 64 stage Rose\n")

# Garments over the tray: where a custom bib (Cobalt) or a stock napkin shows over it, the
# screen shows the tray's colour (the stage keeps the garment's index); beside the tray
# they keep theirs. The photo shows the same.
game_case(garments_over_the_tray 0 "" "${sky}baby bella 40 40 Bella\ndress bella Bib.clo\n\
dress bella Napkin.clo\nseat bella 0 High Chair.toy\nframe\n\
expectindex 56 99 172\nexpectshown 56 99 130 live\nexpectindex 86 99 210\nexpectshown 86 99 136 live\n\
expectindex 56 95 172\nexpectshown 56 95 stage Cobalt\nexpectindex 86 95 210\nexpectshown 86 95 stage live\n\
photo normal 0 0 200 160\nexpectphotoscreen\n${report}")
log_has(garments_over_the_tray "Chair color slots used: 3")   # 130, 136 and the edge's 94
log_matches(garments_over_the_tray "Chair garment occlusion restored: [1-9][0-9]*"
    "Stock clothing tray pixels restored: [1-9][0-9]*")

# Two beads with an outline, one pixel apart over the tray: the outline pixel between them
# takes the tray's colour, one beside a single bead keeps the baby's (Rose's 10).
game_case(outline_between_beads 0 "" "${sky}baby bella 40 40 Bella\ndress bella Beads.clo\n\
seat bella 0 High Chair.toy\noutline bella masked\nframe\n\
expectindex 64 99 10\nexpectshown 64 99 130 live\nexpectindex 56 99 10\nexpectshown 56 99 10 Rose\n\
expectindex 60 99 172\nexpectshown 60 99 130 live\n${report}")
log_matches(outline_between_beads "Chair outline pixels restored: [1-9][0-9]*")

# Another toy's sprite drawn during the baby's draw (the duck, in place of the chair) shows
# its own stock colours where it covers the baby; a garment over it keeps its own palette,
# since only the high chair's tray counts under garments.
game_case(sprite_inside_a_baby_draw 0 "" "${sky}baby bella 40 40 Bella\ndress bella Patch.clo\n\
seat bella 0 Duck.toy\nframe\nexpectindex 55 62 220\nexpectshown 55 62 220 live\n\
expectindex 60 62 220\nexpectshown 60 62 220 live\n\
expectindex 70 64 150\nexpectshown 70 64 150 Cobalt\nexpectshown 72 100 stage Rose\n${report}")
log_has(sprite_inside_a_baby_draw "Chair color slots used: 0")

# Outside a baby draw: the game's lamp, drawn from the game's own filmstrip call site over
# Bella's shoe (240, as its post) after her, and the kite over the duck's body (220 both):
# where they drew the index the stage already held, the pixels lose their owners.
game_case(sprites_over_owned_pixels 0 "" "${sky}baby bella 40 40 Bella\nlook bella 2\n\
sprite lamp 54 109 lamp\ntoy duck 100 60 Duck.toy\ntoy kite 100 60 Kite.toy\nframe\n\
expectindex 61 125 240\nexpectshown 61 125 240 live\nexpectshown 58 125 240 Rose\n\
expectindex 125 85 220\nexpectshown 125 85 220 live\nexpectshown 135 82 220 Orchid\n${report}")
log_has(sprites_over_owned_pixels "Scoped filmstrip return address: 0x0062EA74")
log_matches(sprites_over_owned_pixels "Chair owned pixels cleared: [1-9][0-9]*")

# A ramp of every index under a row of garment balls (Cobalt, index 172): the first 175
# distinct tray indices take the chair colour codes, in the order the pass meets them, left
# to right from row 96. The tray's own 172 shows where the garment drew that index (84, 98),
# so 172 takes no code: index 175 at (87, 98) is the 175th, and the 176th (176, at (88, 98))
# gets none and keeps the garment's palette.
game_case(the_176th_tray_index 0 "" "${sky}baby bella 40 40 Bella\ndress bella Row.clo\n\
seat bella 1 High Chair.toy\nframe\nexpectshown 84 98 172 live\nexpectshown 87 98 175 live\n\
expectindex 88 98 172\nexpectshown 88 98 stage Cobalt\n\
expectshown 40 96 0 live\nexpectshown 103 97 127 live\n\
photo normal 0 0 200 160\nexpectphotoscreen\n${report}")
log_has(the_176th_tray_index "Chair color slots used: 175")

# ------------------------------------------------------------------------------------------
# Outline composites.

# Bella's drawing fills a spot at (4, 4) of her box after her figure, where her figure is
# clear: that spot is not hers and shows the game's colour. The stage already held her skin's
# index (217) under part of her face at (68, 51): those pixels are hers all the same; under
# Daisy Mae (no palette, skin 210) such pixels stay the game's and are not counted.
set(spot "spot bella 4 4 3 3 60\n")
game_case(outline_ownership 0 "" "${sky}fill 68 51 4 4 217\nfill 168 51 4 4 210\n\
baby bella 40 40 Bella\nbaby daisy 140 40 Daisy Mae\n${spot}frame\n\
expectindex 45 45 60\nexpectshown 45 45 60 live\nexpectindex 69 52 217\nexpectshown 69 52 217 Rose\n\
expectindex 169 52 210\nexpectshown 169 52 210 live\nexpectshown 72 64 217 Rose\n${report}")
log_has(outline_ownership "Outline composites verified: 4" "Outline composite rejects: 0"
    "Outline false ownership removed: 9" "Outline same-index pixels recovered: 16")

# Garment pixels drawn with the index the stage held: Bella's overalls (Lagoon) over a fill of
# their colour 46 show Lagoon; a stock bib in the duck's body colour 220 over the duck
# (Orchid) shows the game's colour.
game_case(outline_garment_marks 0 "" "${sky}fill 60 104 8 8 46\ntoy duck 49 75 Duck.toy\n\
baby bella 40 40 Bella\ndress bella Overalls.clo\ndress bella Bib220.clo\nframe\n\
expectindex 62 106 46\nexpectshown 62 106 46 Lagoon\n\
expectindex 68 100 220\nexpectshown 68 100 220 live\nexpectshown 59 93 220 Orchid\n${report}")

# A composite that fails a check switches the correction off for the rest of that baby's
# draw: the spot stays Bella's. Key 0 for the layer over the figure, that layer drawn in a
# drawport that is not one of the figure's, laid one pixel to the right, or a first
# composite 513 pixels wide. The next draw with the plain composites is corrected again.
foreach(mode key0 foreign offset wide)
    game_case(outline_${mode} 0 "" "screen 640 160\nstage 640 160 147\nbaby bella 40 40 Bella\n\
${spot}outline bella ${mode}\nframe\nexpectshown 45 45 60 Rose\n\
outline bella plain\nframe\nexpectshown 45 45 60 live\n${report}")
    log_has(outline_${mode} "Outline composite rejects: 1" "Outline false ownership removed: 9")
endforeach()

# ------------------------------------------------------------------------------------------
# Every pixel of the screen and of a photo shows the colours its last writer gives it
# (expectwriters, expectphotowriters): Bella in the high chair with a custom bib and a
# stock napkin over the tray, a stock baby and fern in front of her, and the duck passing.
game_case(writers_by_day 0 "" "${sky}baby bella 40 40 Bella\ndress bella Bib.clo\n\
dress bella Napkin.clo\nseat bella 0 High Chair.toy\nbaby daisy 120 20 Daisy Mae\n\
baby fern 130 60 fern\ntoy duck 10 110 Duck.toy\nshows bella Rose\nshows fern Mint\n\
shows duck Orchid\ndressshows 1 Cobalt\nvelocity fern -2 1\nvelocity duck 3 0\nframe 4\n\
expectwriters\nphoto normal 0 0 200 160\nexpectphotowriters\n")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} chair and outline cases failed")
endif()
message("all chair and outline cases passed")
