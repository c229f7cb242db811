# cmake -DWINE=wine -DGAME=Wigglings.exe -DTOYS=dir -DCOMPANION=dir -DWORK=dir -P world_cases.cmake
# Runs the game without Chromaweavers, from a folder of its own, WORK, whose toy folder holds
# the scene toys of TOYS; COMPANION holds the companion's builds (known/, unknown-palette/,
# wrong-marker/), one of which a case may put into the toy folder. Each case is a scene with
# the exit status and the message it must give; the scenes check the screen and the stage
# with their expect lines. Stock colours: 98C4F0 sky (147), 409814 grass (64), F0C498 a
# baby's skin in its first look (217), F0F014 the duck's body (220).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/Resource/Toyz" "${WORK}/scenes")
file(COPY "${GAME}" DESTINATION "${WORK}")
file(GLOB toys "${TOYS}/*.toy")
file(COPY ${toys} DESTINATION "${WORK}/Resource/Toyz")

include(${CMAKE_CURRENT_LIST_DIR}/case_runner.cmake)

# companion(build): the toy folder holds that build of Wigglings+.toy, or none.
function(companion build)
    file(REMOVE "${WORK}/Resource/Toyz/Wigglings+.toy")
    if(NOT build STREQUAL "none")
        file(COPY "${COMPANION}/${build}/Wigglings+.toy" DESTINATION "${WORK}/Resource/Toyz")
    endif()
endfunction()


companion(none)

# A crowd at 800 x 600 that moves for many frames, over each other and over the toys: the
# screen must always show the stage in the live palette's colours.
set(crowd "screen 800 600\nstage 800 600 147\nfill 0 440 800 160 64\n\
sprite c1 120 60 cloud\nsprite k1 560 400 block\nsprite s1 300 500 star\n\
baby b1 100 300 Bella\nbaby b2 240 180 Bob\nbaby b3 380 320 fern\nbaby b4 520 260 Daisy Mae\n\
toy t1 200 470 Duck.toy\ntoy t2 600 150 Kite.toy\ntoy t3 420 90 Top.toy\ntoy t4 60 520 Boat.toy\n\
velocity b1 7 3\nvelocity b2 -5 6\nvelocity b3 -6 -4\nvelocity b4 4 -3\n\
velocity t1 -6 2\nvelocity t2 -3 5\nvelocity t3 5 4\nvelocity t4 2 -3\nmirror t4 on\n")
foreach(mode "relay off" "relay on" "restore saved")
    string(REPLACE " " "_" tag "${mode}")
    game_case(crowd_${tag} 0 ""
        "${crowd}${mode}\nframe\nexpectstage\nframe 60\nexpectstage\nframe 90\nexpectstage\n")
    if(NOT last_stdout MATCHES "Frames: 151, mean frame time: [0-9]+\\.[0-9][0-9][0-9] ms")
        fail("crowd_${tag}: no frame time: ${last_stdout}")
    endif()
endforeach()

# One baby walks away: the background is back where it was, on the stage and on screen;
# the baby is where it went. The duck stands still beside it.
set(walk "stage 640 480 147\nbaby b1 100 100 Bella\ntoy t1 300 300 Duck.toy\nframe\n\
expectindex 132 118 217\nexpect 132 118 F0C498\nexpect 330 326 F0F014\nvelocity b1 4 0\nframe 50\n")
foreach(mode "relay off" "relay on" "restore saved")
    string(REPLACE " " "_" tag "${mode}")
    game_case(walk_${tag} 0 ""
        "${mode}\n${walk}expectindex 132 118 147\nexpect 132 118 98C4F0\nexpectindex 332 118 217\n\
expect 332 118 F0C498\nexpect 330 326 F0F014\nexpectstage\n")
endforeach()
game_case(walk_fails_where_the_baby_was 1 "expectindex: stage pixel \\(132,118\\) is 147, expected 217"
    "${walk}expectindex 132 118 217\n")

# Stage sizes up to 1024 x 768, and one of 2048 x 4320 pixels (0x870000).
game_case(stage_1024 0 ""
    "screen 1024 768\nstage 1024 768 147\nbaby b1 900 600 Bella\ntoy t1 10 10 Top.toy\n\
velocity b1 9 9\nvelocity t1 -7 5\nframe 40\nexpectstage\n")
game_case(stage_limit 0 ""
    "screen 2048 4320\nstage 2048 4320 147\nfill 0 4000 2048 320 64\nbaby b1 1000 4200 Bella\n\
toy t1 2000 10 Kite.toy\nvelocity b1 5 11\nvelocity t1 13 -4\nframe 10\nexpectstage\n\
expect 2047 4319 409814\n")

# Screen copies from inside the draws, drawing through another drawport, babies carried by a
# baby and by a toy: the screen still ends up showing the stage.
game_case(nested_via_carry 0 ""
    "stage 640 480 147\ndrawport portrait 64 96 0\nbaby b1 20 30 Bella\nbaby b2 120 40 Bob\n\
baby b3 200 40 fern\ntoy t1 300 150 Duck.toy\nbaby b4 310 140 Daisy Mae\nsprite s1 400 300 star\n\
nested b1 copy\nnested b2 twice\nnested t1 change\nnested s1 other\nvia b1 portrait\n\
carry b2 b3\ncarry t1 b4\nvelocity b1 3 2\nvelocity t1 -2 3\nvelocity b2 1 1\nframe 30\nexpectstage\n\
expectindex 232 58 174\n")

# The actor map: who drew each stage pixel last.
game_case(actor_map 0 ""
    "stage 320 240 147\nbaby b1 100 100 Bella\ntoy t1 20 20 Duck.toy\nbaby b2 150 20 Bob\n\
carry t1 b2\nframe\nexpectactor 132 118 b1\nexpectactor 50 46 t1\nexpectactor 182 38 b2\n\
expectactor 5 5 none\nvelocity b1 50 0\nframe\nexpectactor 132 118 none\nexpectactor 182 118 b1\n\
actormap actors.bmp\nstageshot stage.bmp\n")
file(SIZE "${WORK}/stage.bmp" stage_size)
file(SIZE "${WORK}/actors.bmp" actors_size)
if(NOT stage_size EQUAL 77878 OR NOT actors_size EQUAL 77878)   # 54 + 1024 + 320 x 240
    fail("actor_map: stage.bmp ${stage_size} bytes, actors.bmp ${actors_size} bytes")
endif()
game_case(actor_map_fails 1 "expectactor: stage pixel \\(132,118\\) was drawn by actor 1, expected none \\(0\\)"
    "stage 320 240 147\nbaby b1 100 100 Bella\nframe\nexpectactor 132 118 none\n")

# Copies of a stage rectangle to the screen outside any draw, and the copy's timing.
game_case(copy_and_time 0 ""
    "stage 320 240 250\nfill 10 10 20 20 249\nscreen 320 240\ncopy 10 10 20 20 100 50\n\
expect 100 50 FF0000\nexpect 99 50 000000\ncopy 0 0 40 40 -20 -20\nexpect 0 0 FF0000\n\
expect 15 15 00FF00\ncopytime 5\n")
if(NOT last_stdout MATCHES "Full-stage copy 320x240 to the screen: XCopyBits [0-9.]+ ms, game's own copy [0-9.]+ ms \\(mean of 5\\)")
    fail("copy_and_time: ${last_stdout}")
endif()

# Night and day with each companion build: the live palette and so the screen darken with
# the companion's palette (the released one makes the sky 455A7A).
set(sky "stage 200 100 147\nbaby b1 0 0 Bella\nframe\n")
companion(known)
game_case(night_known 0 ""
    "${sky}expect 190 90 98C4F0\nnight on\nframe\nexpect 190 90 455A7A\nexpectstage\n\
night off\nframe\nexpect 190 90 98C4F0\nexpectstage\n")
companion(unknown-palette)
game_case(night_unknown_palette 0 "" "${sky}night on\nframe\nexpect 190 90 3B4D83\nexpectstage\n")
companion(wrong-marker)
game_case(night_wrong_marker 0 "" "${sky}night on\nframe\nexpect 190 90 455A7A\n")
companion(none)
game_case(night_without_companion 1 "night_without_companion.scene:4: the companion Wigglings\\+.toy is not loaded"
    "${sky}night on\n")

# Scene lines that are malformed before anything runs, and failures while running.
game_case(undeclared_actor 2 "undeclared_actor.scene:2: argument 1 \"b9\" is not an actor declared before"
    "baby b1 0 0 Bella\nmove b9 1 1\n")
game_case(declared_twice 2 "argument 1 \"b1\" is already an actor" "baby b1 0 0 A\ntoy b1 0 0 Duck.toy\n")
game_case(carry_not_a_baby 2 "argument 2 \"t1\" is not a baby declared before"
    "toy t1 0 0 Duck.toy\nbaby b1 0 0 A\ncarry b1 t1\n")
game_case(bad_choice 2 "argument 4 \"tree\" is not one of block\\|star\\|cloud" "sprite s1 0 0 tree\n")
game_case(bad_window 2 "argument 2 \"tag\" is not one of tagged\\|length\\|plain\\|none"
    "baby b1 0 0 A\nwindow b1 tag\n")
game_case(long_name 2 "is not a name of 1..79 characters"
    "baby b1 0 0 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n")
game_case(undeclared_drawport 2 "argument 2 \"p\" is not a drawport declared before"
    "baby b1 0 0 A\nvia b1 p\n")
game_case(missing_toy 1 "missing_toy.scene:1: no toy Train.toy was loaded" "toy t1 0 0 Train.toy\n")
game_case(window_too_far 1 "the name does not fit the window" "baby b1 0 0 Bella\nwindow b1 plain 91\n")
game_case(frame_without_stage 1 "no stage yet" "baby b1 0 0 A\nframe\n")
game_case(photo_without_stage 1 "photo_without_stage.scene:2: no stage yet"
    "baby b1 0 0 A\nphoto normal 0 0 8 8\n")
game_case(seat_not_a_baby 1 "t1 is not a baby" "toy t1 0 0 Duck.toy\nseat t1 0 Duck.toy\n")
game_case(seat_missing_toy 1 "no toy Chair.toy was loaded" "baby b1 0 0 A\nseat b1 0 Chair.toy\n")
game_case(seat_frame_too_far 1 "the toy Duck.toy has 1 frames" "baby b1 0 0 A\nseat b1 1 Duck.toy\n")
game_case(seat_negative_frame 1 "the frame is not 0 or more" "baby b1 0 0 A\nseat b1 -1 Duck.toy\n")
game_case(bad_outline 2 "argument 2 \"dashed\" is not one of plain\\|masked" "baby b1 0 0 A\noutline b1 dashed\n")
game_case(expectshown_fails 1 "expectshown: screen pixel \\(0,0\\) is 98C4F0, index 10 in live is 141414"
    "stage 20 20 147\nframe\nexpectshown 0 0 10 live\n")
game_case(expectshown_bad_index 1 "\"256\" is not an index 0..255 or stage"
    "stage 20 20 147\nframe\nexpectshown 0 0 256 live\n")

# A baby sitting in a toy's sprite (the duck), its figure and what it wears over it laid on
# with outlines, a spot over its figure, and the game's lamp: on the stage as on the screen.
# The duck covers the baby's head at (20, 30); the dark ring of the outline lies right of the
# head (49, 18 from the baby's corner); the spot fills (2, 2); the lamp's post (index 240)
# stands at (107, 52).
game_case(seated_outlined 0 "" "stage 160 140 147\nbaby b1 0 0 Bella\nseat b1 0 Duck.toy\n\
outline b1 masked\nspot b1 2 2 3 3 60\nsprite l1 100 40 lamp\nframe\nexpectindex 20 30 220\n\
expectindex 49 18 10\nexpectindex 3 3 60\nexpectindex 107 52 240\nexpectactor 20 30 b1\n\
expectactor 49 18 b1\nexpectstage\nmirror b1 on\nframe\nexpectindex 19 30 220\nexpectstage\n")

# The camera: a photo of a stage rectangle in the game's own colours, as the 8-bit DIB of
# the documented layout (or in another format the camera is set to), written to a file;
# the camera's subject moved by the game's own selection loop, which takes the number of
# subjects (three) as the number of candidates.
set(camera "stage 320 240 147\nbaby b1 10 10 Bella\nbaby b2 100 10 Daisy Mae\n\
toy t1 200 100 Duck.toy\nframe\n")
game_case(camera_photo 0 "" "${camera}photo normal 0 0 320 240\nexpectphotoformat 8 320 240\n\
expectphoto 42 28 F0C498\nexpectphoto 230 126 F0F014\nexpectphotoscreen\nphotoshot photo.bmp\n\
photo normal 41 27 3 2\nexpectphotoformat 8 3 2\nexpectphoto 1 1 F0C498\n\
photo background 0 0 320 240\nexpectphoto 42 28 98C4F0\nexpectphoto 230 126 98C4F0\n\
photo normal 300 220 40 40\nexpectphotoformat 8 20 20\n\
camera colours16\nphoto normal 0 0 5 4\nexpectphotoformat 8 5 4 16\n\
camera bits24\nphoto normal 40 26 5 4\nexpectphotoformat 24 5 4\nexpectphoto 2 2 F0C498\n\
camera changed\nphoto normal 0 0 4 4\nexpectphoto 0 3 98C4C4\n")
file(SIZE "${WORK}/photo.bmp" photo_size)
if(NOT photo_size EQUAL 77878)   # 14 + 40 + 1024 + 320 * 240
    fail("camera_photo: the written photo has ${photo_size} bytes")
endif()
game_case(camera_subjects 0 "" "${camera}candidates b2\nsubject b1\nselect\nexpectsubject b1\n\
candidates\nsubject t1\nselect\nexpectsubject b1\ncandidates b1 b2 t1\nsubject b2\nselect\n\
expectsubject t1\nselect\nexpectsubject b1\n")
game_case(camera_nested 0 "" "${camera}nested b1 photo\nframe\nexpectphotoformat 8 64 96\n\
expectphoto 32 18 F0C498\n")
game_case(expectphoto_fails 1 "expectphoto: photo pixel \\(0,0\\) is 98C4F0, expected 000000"
    "${camera}photo normal 0 0 8 8\nexpectphoto 0 0 000000\n")
game_case(expectphotoformat_fails 1 "expectphotoformat: the photo has 8 bits per pixel, expected 24"
    "${camera}photo normal 0 0 8 8\nexpectphotoformat 24 8 8\n")
game_case(no_photo 1 "no_photo.scene:6: expectphoto: there is no photo" "${camera}expectphoto 0 0 000000\n")
game_case(expectscreen 0 "" "${camera}screenshot screen.bmp\nexpectscreen screen.bmp\n")
game_case(expectscreen_fails 1 "expectscreen: 64 screen pixels differ from screen.bmp"
    "${camera}fill 0 0 8 8 250\nframe\nexpectscreen screen.bmp\n")
game_case(expectscreen_missing 1 "expectscreen: missing.bmp is no 24-bit BMP"
    "${camera}expectscreen missing.bmp\n")

# Textures as the game loads them by itself: converted to the nearest live colours on both
# paths, so no pixel keeps an index of its own. Paints need the companion, and its bridge.
get_filename_component(textures "${GAME}" DIRECTORY)
set(textures "${textures}/Resource/Textures")
set(duck "stage 320 240 147\ntoy t1 100 100 Duck.toy\nframe\n")
game_case(texture_converted 0 "" "${duck}texture t1 0 40 ${textures}/Orchid.bmp\nframe\n\
expecttexture t1 converted stock\npicture t1 0 80 ${textures}/Orchid24.bmp\nframe\n\
expecttexture t1 converted stock\n")
game_case(texture_not_own 1 "expecttexture: [0-9]+ wrong in .*Orchid.bmp, the first loaded pixel"
    "${duck}texture t1 0 40 ${textures}/Orchid.bmp\nframe\nexpecttexture t1 own stock\n")
game_case(texture_missing 1 "texture_missing.scene:4: cannot read Nowhere.bmp"
    "${duck}texture t1 0 40 Nowhere.bmp\n")
game_case(paint_without_companion 1 "paint_without_companion.scene:1: the companion Wigglings\\+.toy is not loaded"
    "paint none 0 0 4 4 ramp 0 none\n")
companion(known)
game_case(paint_without_bridge 1 "the companion found no palette bridge of the version it knows"
    "stage 8 8\npaint none 0 0 4 4 ramp 0 none\nexpectpaint 0\n")
companion(none)
game_case(paint_bad_image 2 "argument 6 \"swirl\" is not one of ramp\\|solid"
    "paint none 0 0 4 4 swirl 0 none\n")

# ------------------------------------------------------------------------------------------
# The writer map: who wrote each pixel last, whether or not the index changed. Its BMP gives
# each pixel as red the actor (0 the scenery), green the part (0 the actor's own drawing, a
# dress line, 126 two garments, 127 the seat; bit 7 the over-seat flag) and blue the seat's
# index under it. The game's own high chair and a few garments of these cases join the folder.
get_filename_component(game_folder "${GAME}" DIRECTORY)
file(COPY "${game_folder}/Resource/Toyz/High Chair.toy" DESTINATION "${WORK}/Resource/Toyz")
file(COPY "${game_folder}/Resource/Palettes/Rose.bmp" DESTINATION "${WORK}/Resource/Palettes")
set(clothes "${WORK}/Resource/Clothes")
file(WRITE "${clothes}/Hat.clo" "addball\nball 32 9 9 over\ncolour 172 129\n")
file(WRITE "${clothes}/Pants.clo" "flat 3 4 7 8\ncolour 46 22\n")
file(WRITE "${clothes}/Vest.clo" "flat 0 1 2\ncolour 236 230\n")
file(WRITE "${clothes}/Sash.clo" "flat 0\ncolour 200 157\n")
file(WRITE "${clothes}/Bib.clo" "addball\nball 16 59 4 over\ncolour 172 129\n")
file(WRITE "${clothes}/Patch.clo" "addball\nball 30 24 2 over\ncolour 150 107\n")

# hex_le32(hex byte-offset out): the little-endian 32-bit word at that byte of a hex string.
function(hex_le32 hex at out)
    set(word "")
    foreach(k 3 2 1 0)
        math(EXPR p "(${at} + ${k}) * 2")
        string(SUBSTRING "${hex}" ${p} 2 byte)
        string(APPEND word "${byte}")
    endforeach()
    math(EXPR word "0x${word}")
    set(${out} ${word} PARENT_SCOPE)
endfunction()

# expect_writers(case file "X Y RED/GREEN/BLUE" ...): the writer map pixels, (0, 0) the top
# left, in decimal.
function(expect_writers name file)
    file(READ "${WORK}/${file}" head LIMIT 26 HEX)
    hex_le32("${head}" 10 offset)
    hex_le32("${head}" 18 width)
    hex_le32("${head}" 22 height)
    math(EXPR row "(${width} * 3 + 3) / 4 * 4")
    foreach(spec ${ARGN})
        string(REPLACE " " ";" spec "${spec}")
        list(GET spec 0 x)
        list(GET spec 1 y)
        list(GET spec 2 want)
        math(EXPR at "${offset} + (${height} - 1 - ${y}) * ${row} + 3 * ${x}")
        file(READ "${WORK}/${file}" pixel OFFSET ${at} LIMIT 3 HEX)
        string(SUBSTRING "${pixel}" 0 2 blue)
        string(SUBSTRING "${pixel}" 2 2 green)
        string(SUBSTRING "${pixel}" 4 2 red)
        math(EXPR red "0x${red}")
        math(EXPR green "0x${green}")
        math(EXPR blue "0x${blue}")
        if(NOT "${red}/${green}/${blue}" STREQUAL "${want}")
            fail("${name}: ${file} (${x},${y}) is ${red}/${green}/${blue}, expected ${want}")
        endif()
    endforeach()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

# A duck drawn over another in the same place, and one over a fill of its own body colour
# (220): where they changed no index the actor map keeps the first duck and the scenery, but
# the writer map the duck that drew last, also after the next frame draws all three again
# in place. Where a duck is clear (its key colour) the scenery stays the writer.
game_case(writers_same_index 0 "" "stage 200 120 147\nfill 100 20 40 32 220\n\
toy d1 20 20 Duck.toy\ntoy d2 20 20 Duck.toy\ntoy d3 100 20 Duck.toy\nframe\n\
expectactor 43 48 d1\nexpectactor 123 48 none\nwritermap first.bmp\nframe\nwritermap again.bmp\n")
foreach(map first.bmp again.bmp)
    expect_writers(writers_same_index ${map} "43 48 2/0/0" "123 48 3/0/0" "20 20 0/0/0"
        "100 20 0/0/0" "5 5 0/0/0")
endforeach()

# A baby's garments, drawn into its scratch drawports and laid onto the stage by the keyed
# composites: a pixel of the hat (dress line 1, the layer over the figure) and of the pants
# (line 2, the figure's layer) carries its line; the belly, covered by the vest (line 3)
# and the sash (line 4), two garments at once; the face the baby's own; the box's clear
# corner the scenery. Moved away, the background restore gives the scenery back.
game_case(writers_garments 0 "" "stage 200 140 147\nbaby b1 10 10 Bella\ndress b1 Hat.clo\n\
dress b1 Pants.clo\ndress b1 Vest.clo\ndress b1 Sash.clo\nframe\nwritermap dressed.bmp\n\
velocity b1 80 0\nframe\nwritermap moved.bmp\n")
expect_writers(writers_garments dressed.bmp "42 19 1/1/0" "34 78 1/2/0" "40 66 1/126/0"
    "42 36 1/0/0" "10 10 0/0/0")
expect_writers(writers_garments moved.bmp "42 19 0/0/0" "34 78 0/0/0" "122 19 1/1/0")

# A baby in the high chair with a bib over the tray: the bib's pixel over the tray has the
# over-seat flag and the tray's index (130) under it, and keeps both when a spot of the
# same draw covers it again; the tray and the chair's legs are the seat's. The photo's
# writer map is the camera's, at the photo's size (clipped to the stage).
game_case(writers_seat 0 "" "screen 200 160\nstage 200 160 147\nbaby bella 40 40 Bella\n\
dress bella Bib.clo\nseat bella 0 High Chair.toy\nspot bella 15 58 1 1 60\nframe\n\
writermap seat.bmp\nphoto normal 30 30 100 100\nphotowritermap photo.bmp\n\
photo normal 150 120 100 100\nphotowritermap corner.bmp\n")
expect_writers(writers_seat seat.bmp "56 99 1/129/130" "55 98 1/128/130" "80 99 1/127/0"
    "42 120 1/127/0" "72 64 1/0/0" "0 0 0/0/0")
expect_writers(writers_seat photo.bmp "26 69 1/129/130" "25 68 1/128/130" "50 69 1/127/0")
file(SIZE "${WORK}/photo.bmp" photo_map)
file(SIZE "${WORK}/corner.bmp" corner_map)
if(NOT photo_map EQUAL 30054 OR NOT corner_map EQUAL 6134)   # 54 + 300 x 100, 54 + 152 x 40
    fail("writers_seat: photo.bmp ${photo_map} bytes, corner.bmp ${corner_map} bytes")
endif()

# The check of the screen and the photos against the writers: without the module every
# pixel shows the game's colours, which the writers give where no palette is declared, and
# also where one is for pixels the module leaves to the game: a baby drawn through another
# drawport, a background photo, a photo made during a stage draw.
set(bella "stage 200 150 147\nbaby b1 10 10 Bella\nframe\n")
game_case(writers_stock 0 "" "${bella}expectwriters\nphoto normal 0 0 200 150\nexpectphotowriters\n\
drawport portrait 64 96 0\nvia b1 portrait\nshows b1 Rose\nvelocity b1 60 20\nframe\nexpectwriters\n\
photo background 0 0 200 150\nexpectphotowriters\nnested b1 photo\nframe\nexpectphotowriters\n")
game_case(writers_wrong_palette 1 "expectwriters: 2885 pixels differ from their writers' colours: \
\\(38,12\\) index 217 writer 1/0 expected CF2A5E, shown F0C498; \\(39,12\\) index 217 writer 1/0 \
expected CF2A5E, shown F0C498; [^\n]*; \\(45,12\\) index 217 writer 1/0 expected CF2A5E, shown F0C498\n"
    "${bella}shows b1 Rose\nexpectwriters\n")
game_case(writers_photo_wrong_palette 1 "expectphotowriters: 2885 pixels differ from their writers' colours: \\(38,12\\)"
    "${bella}shows b1 Rose\nphoto normal 0 0 200 150\nexpectphotowriters\n")
# The high chair's tray shows over a garment the game draws over it (the module's rule):
# without the module the bib shows its own colour there.
game_case(writers_tray_rule 1 "expectwriters: 64 pixels differ from their writers' colours: \
\\(53,96\\) index 172 writer 1/1/over 130 expected 986C14, shown C49814; "
    "screen 200 160\nstage 200 160 147\nbaby bella 40 40 Bella\ndress bella Bib.clo\n\
seat bella 0 High Chair.toy\nframe\nexpectwriters\n")
# Over a seat that is not the high chair (the duck), a garment keeps its own colours: the
# pixel has the over-seat flag and the duck's index under it all the same.
game_case(writers_other_seat 0 "" "screen 200 160\nstage 200 160 147\nbaby bella 40 40 Bella\n\
dress bella Patch.clo\nseat bella 0 Duck.toy\nframe\nwritermap duck.bmp\nexpectwriters\n")
expect_writers(writers_other_seat duck.bmp "70 64 1/129/220" "75 64 1/127/0")
game_case(writers_no_photo 1 "writers_no_photo.scene:5: expectphotowriters: there is no photo"
    "${bella}expectwriters\nexpectphotowriters\n")
game_case(writers_bad_dress_line 1 "dressshows: 126 is not a dress line 1..125"
    "dressshows 126 Rose\n")
game_case(writers_missing_palette 1 "cannot read Resource.Palettes.Nowhere.bmp"
    "baby b1 0 0 Bella\nshows b1 Nowhere\n")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} world cases failed")
endif()
message("all world cases passed")
