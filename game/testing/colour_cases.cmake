# cmake -DWINE=wine -DGAME=dir -DWORK=dir -P colour_cases.cmake
# Colours of whole scenes end to end, by day and by night: the built game folder GAME (with
# Chromaweavers.toy and the companion) is copied to WORK and the game runs one scene per case.
# Each scene checks every screen pixel over the stage, and every pixel of its photos, against
# the colour the palette of its last writer gives it (expectwriters, expectphotowriters):
# a still toy redrawn in place, two babies of one registry entry, a stock baby in front of a
# custom one, a toy carrying a dressed baby, photos by night and past the stage's edge.
include(${CMAKE_CURRENT_LIST_DIR}/case_runner.cmake)
copy_game_folder()

# Every check of a case, after its frames: by day, the screen as the frames left it and after
# a copy of the whole stage, and a photo of the whole stage; then the same by night.
function(colour_case name width height text)
    set(whole "copy 0 0 ${width} ${height}\nexpectwriters\n")
    set(photo "photo normal 0 0 ${width} ${height}\nexpectphotowriters\nexpectphotoscreen\n")
    game_case(${name} 0 "" "${text}frame\nexpectwriters\n${whole}${photo}\
night on\nframe\nexpectwriters\nframe\n${whole}${photo}night off\nframe 2\nexpectwriters\n")
    set(failures ${failures} PARENT_SCOPE)
endfunction()

# A toy with a palette that stays where it is: each frame redraws it over its own pixels.
colour_case(still_toy 360 200 "stage 360 200 147\ntoy duck 260 40 Duck.toy\nshows duck Orchid\n")
# The same toy beside one that moves into it and away again.
colour_case(toy_into_still_toy 360 200 "stage 360 200 147\ntoy duck 260 40 Duck.toy\n\
shows duck Orchid\ntoy top 180 44 Top.toy\nshows top Mint\nvelocity top 4 0\nframe 30\n")

# Bella and BELLA: two babies that the one save of Bella names, overlapping.
colour_case(one_registry_entry 300 200 "stage 300 200 147\nbaby b1 20 20 Bella\nshows b1 Rose\n\
baby b2 50 30 BELLA\nshows b2 Rose\n")
# A stock baby drawn in front of Bella, in the same look, so with the same indices.
colour_case(stock_baby_in_front 200 150 "stage 200 150 75\nbaby b1 40 20 Bella\nshows b1 Rose\n\
baby b2 40 20 Quinn\nlook b2 0\n")
# The same with garments, one of them with a palette of its own, over both.
colour_case(dressed_in_front 200 150 "stage 200 150 75\nbaby b1 40 20 Bella\nshows b1 Rose\n\
dress b1 Sunhat.clo\ndressshows 1 Sunflower\nbaby b2 44 24 Quinn\nlook b2 0\n\
dress b2 Vest.clo\ndressshows 2 stock\n")

# The duck (Orchid) carries Bella in her sun hat (Sunflower) and vest (the game's colours),
# standing still and moving.
set(carry "stage 320 240 147\nbaby bella 100 60 Bella\nshows bella Rose\ndress bella Sunhat.clo\n\
dressshows 1 Sunflower\ndress bella Vest.clo\ndressshows 2 stock\ntoy duck 90 120 Duck.toy\n\
shows duck Orchid\ncarry duck bella\n")
colour_case(toy_carries_baby 320 240 "${carry}")
colour_case(toy_carries_baby_moving 320 240 "${carry}velocity duck 3 2\nframe 20\n")

# Photos whose rectangle runs past the stage's edge, a baby and a toy near the corner, by
# day and by night: the part on the stage shows the screen's colours.
set(corner "photo normal 200 120 200 200\nexpectphotowriters\nexpectphotoscreen\n")
game_case(photo_past_the_edge 0 "" "stage 300 200 147\nbaby b1 250 130 Bella\nshows b1 Rose\n\
toy duck 220 170 Duck.toy\nshows duck Orchid\nframe\n${corner}night on\nframe\n${corner}")

# The companion paints a banner through the palette bridge; with the areas the game saves
# under each actor restored every frame, the actors that walk over the banner give it back
# its colours as they leave.
# (The camera draws the scenery and the actors, not what was painted into the stage: the
# photos are checked against their writers only.)
set(banner "stage 320 240 147\nrestore saved\nbaby bella 20 60 Bella\nshows bella Rose\n\
toy duck 200 150 Duck.toy\nshows duck Orchid\nsprite block 40 180 block\nframe\n\
paint block 60 100 200 60 ramp 0 Sunflower\nframe\nvelocity bella 4 1\nvelocity duck -5 -1\n")
set(check "copy 0 0 320 240\nexpectwriters\nphoto normal 0 0 320 240\nexpectphotowriters\n")
game_case(paint_under_saved_restores 0 "" "${banner}frame 30\n${check}night on\nframe 5\n${check}")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} colour cases failed")
endif()
message("all colour cases passed")
