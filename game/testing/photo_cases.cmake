# cmake -DWINE=wine -DGAME=dir -DMODS=dir -DWORK=dir -P photo_cases.cmake
# Photos end to end: the built game folder GAME (with Chromaweavers.toy) is copied to WORK
# and the game runs one scene per case. The scenes check the photo the camera returns (its
# format, chosen pixels, and every pixel against the screen) and the screen; this script
# then checks the module's report and trace. MODS holds the two builds of another mod that
# takes over a camera call (Camera Bitmap Mod.toy, Camera Sprite Mod.toy).
include(${CMAKE_CURRENT_LIST_DIR}/case_runner.cmake)
copy_game_folder()

# RRGGBB of entry `index` of a palette bitmap in the game folder.
function(palette_colour out name index)
    math(EXPR at "54 + 4 * ${index}")
    file(READ "${WORK}/Resource/Palettes/${name}.bmp" bgr OFFSET ${at} LIMIT 3 HEX)
    string(SUBSTRING "${bgr}" 0 2 b)
    string(SUBSTRING "${bgr}" 2 2 g)
    string(SUBSTRING "${bgr}" 4 2 r)
    string(TOUPPER "${r}${g}${b}" rgb)
    set(${out} "${rgb}" PARENT_SCOPE)
endfunction()

# expect_status(case status): the report's second line.
function(expect_status name status)
    file(STRINGS "${WORK}/Chromaweavers.log" lines LIMIT_COUNT 2)
    list(GET lines 1 have)
    string(STRIP "${have}" have)
    if(NOT have STREQUAL "${status}")
        fail("${name}: the report's status is \"${have}\", expected \"${status}\"")
    endif()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

# expect_trace(case count text): the trace holds the line `text` exactly `count` times.
function(expect_trace name count text)
    file(STRINGS "${WORK}/Chromaweavers_startup.txt" lines)
    set(n 0)
    foreach(line ${lines})
        string(STRIP "${line}" line)
        if(line STREQUAL "${text}")
            math(EXPR n "${n} + 1")
        endif()
    endforeach()
    if(NOT n EQUAL count)
        fail("${name}: the trace holds \"${text}\" ${n} times, expected ${count}")
    endif()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

# Bella (palette Rose) stands at (100, 100) with the skin index 217 at (132, 118); the duck
# (palette Orchid) at (300, 300) with its body's index 220 at (330, 326); fern (Mint) stands
# over the duck, Daisy Mae (no palette) and the kite (none) over Bella, a block and a cloud
# of the game's own. The actors are subjects 1 to 7 in this order.
palette_colour(rose_skin Rose 217)
palette_colour(orchid_body Orchid 220)
set(stock_skin F0C498)
set(stock_body F0F014)
set(cast "screen 640 480\nstage 640 480 147\nfill 0 360 640 120 64\nfill 420 330 60 40 250\n\
sprite cloud 80 60 cloud\nsprite block 560 300 block\ntoy duck 300 300 Duck.toy\n\
toy kite 120 150 Kite.toy\nbaby bella 100 100 Bella\nbaby daisy 140 130 Daisy Mae\n\
baby fern 280 230 fern\nframe 3\nexpectindex 132 118 217\nexpectindex 330 326 220\n")

# Every photo pixel shows exactly what the screen shows there, custom colours included,
# and the returned block is the documented 24-bit DIB: widths 1, 3, 64 and the whole stage.
game_case(custom 0 "" "${cast}expect 132 118 ${rose_skin}\nexpect 330 326 ${orchid_body}\n\
photo normal 0 0 640 480\nexpectphotoformat 24 640 480\nexpectphotoscreen\n\
expectphoto 132 118 ${rose_skin}\nexpectphoto 330 326 ${orchid_body}\nphotoshot custom.bmp\n\
photo normal 132 110 1 20\nexpectphotoformat 24 1 20\nexpectphotoscreen\nexpectphoto 0 8 ${rose_skin}\n\
photo normal 131 110 3 20\nexpectphotoformat 24 3 20\nexpectphotoscreen\n\
photo normal 290 280 64 52\nexpectphotoformat 24 64 52\nexpectphotoscreen\n\
expectphoto 40 46 ${orchid_body}\n")
expect_status(custom "Native camera returned custom 24-bit RGB")
log_has(custom "Photo hooks installed: 1" "Photo selection fix installed: 1"
    "Photo toy hook installed: 1" "Native camera calls: 4" "Custom photo captures: 4"
    "Photo publish attempts: 4" "Custom RGB DIBs returned: 4" "Photo capture rejects: 0"
    "Photo native bitmap calls: 4" "Photo snapshot lock busy: 0")
expect_trace(custom 4 "Photo camera: verified 24-bit RGB DIB returned to caller")
file(SIZE "${WORK}/custom.bmp" size)
if(NOT size EQUAL 921654)   # 14 + 40 + 1920 * 480: the 24-bit photo as a file
    fail("custom: the written photo has ${size} bytes")
endif()

# Clothed babies: Bella in a sun hat with a palette of its own (Sunflower, its crown's index
# 172 at (132, 109)) and a vest in the game's colours, Daisy Mae in overalls with a palette
# of their own (Lagoon). The photo shows every garment as the screen does.
palette_colour(sunflower_hat Sunflower 172)
game_case(clothed 0 "" "${cast}dress bella Sunhat.clo\ndress bella Vest.clo\n\
dress daisy Overalls.clo\nframe 2\nexpectindex 132 109 172\nexpect 132 109 ${sunflower_hat}\n\
photo normal 0 0 640 480\nexpectphotoformat 24 640 480\nexpectphotoscreen\n\
expectphoto 132 109 ${sunflower_hat}\nexpectindex 108 160 217\nexpectphoto 108 160 ${rose_skin}\n")
log_has(clothed "Clothing hooks installed: 1" "Custom RGB DIBs returned: 1")

# The trace names the first 32 photos, then says once that the log counts the rest (the
# timing takes one more photo first).
game_case(many_photos 0 "" "${cast}phototime 40\n")
expect_trace(many_photos 32 "Photo camera: verified 24-bit RGB DIB returned to caller")
expect_trace(many_photos 1 "Photo camera: further 24-bit RGB DIBs are counted in the log only")
log_has(many_photos "Native camera calls: 41" "Custom RGB DIBs returned: 41")

# After photos of every kind the next frames are the frames of the same scene without them.
set(walk "velocity bella 3 1\nvelocity fern -2 1\nvelocity duck 2 0\nvelocity kite 1 1\n")
game_case(frames_without_photos 0 "" "${cast}${walk}frame 12\nscreenshot without.bmp\n")
game_case(frames_after_photos 0 "" "${cast}${walk}frame 6\nphoto normal 0 0 640 480\n\
photo background 0 0 640 480\nphoto normal 600 440 100 80\ncamera changed\nphoto normal 0 0 320 240\n\
camera standard\nphoto normal 0 0 640 480\nframe 6\nexpectscreen without.bmp\n")
log_has(frames_after_photos "Native camera calls: 5" "Custom RGB DIBs returned: 2")
# The same with the relay on: the relay drawport holds owned pixels while the photos are taken.
set(detour "relay on\n")
game_case(relay_without_photos 0 "" "${cast}${detour}${walk}frame 12\nscreenshot relay_without.bmp\n")
game_case(relay_after_photos 0 "" "${cast}${detour}${walk}frame 6\nphoto normal 0 0 640 480\n\
expectphotoscreen\nphoto background 0 0 640 480\nframe 6\nexpectscreen relay_without.bmp\n")
log_has(relay_after_photos "Native camera calls: 2" "Custom RGB DIBs returned: 1")

# A background photo is the game's own.
game_case(background 0 "" "${cast}photo background 0 0 640 480\nexpectphotoformat 8 640 480\n\
expectphoto 132 118 98C4F0\n")
expect_status(background "Background photo uses original path (21E)")
log_has(background "Background photo skips: 1" "Native camera calls: 1" "Custom RGB DIBs returned: 0")

# A camera call inside a stage draw (Bella takes a photo of herself in each frame) is passed on.
game_case(inside_a_draw 0 "" "${cast}nested bella photo\nframe 2\nexpectphotoformat 8 64 96\n\
expectphoto 32 18 ${stock_skin}\n")
log_has(inside_a_draw "Photo draw bypasses: 2" "Native camera calls: 0")

# No custom pixel in the photo: only Daisy Mae and the kite.
game_case(no_custom_pixel 0 "" "stage 320 240 147\nbaby daisy 40 40 Daisy Mae\n\
toy kite 150 60 Kite.toy\nframe\nphoto normal 0 0 320 240\nexpectphotoformat 8 320 240\n")
expect_status(no_custom_pixel "Native camera returned original image")
log_has(no_custom_pixel "Photo no ownership: 1" "Photo capture rejects: 1")

# The duck carries Bella: the duck's pixels show its palette and Bella's hers, as on the
# screen.
game_case(toy_with_a_baby 0 "" "${cast}carry duck bella\nframe\nphoto normal 0 0 640 480\n\
expectphotoformat 24 640 480\nexpectphotoscreen\nexpectphoto 330 326 ${orchid_body}\n")
log_has(toy_with_a_baby "Photo toy capture rejects: 0" "Custom RGB DIBs returned: 1")

# A rectangle running past the stage's edge: the game makes the DIB of its part on the
# stage, which shows the screen's colours.
game_case(crop 0 "" "${cast}photo normal -20 -10 200 160\nexpectphotoformat 24 180 150\n\
expectphotoscreen\nexpectphoto 132 118 ${rose_skin}\n")
log_has(crop "Photo invalid crop: 0" "Custom RGB DIBs returned: 1")

# DIBs the module does not take: 16 colours used, 24 bits; and one the game changed.
game_case(dib_16_colours 0 "" "${cast}camera colours16\nphoto normal 100 100 64 96\n\
expectphotoformat 8 64 96 16\n")
log_has(dib_16_colours "Photo invalid DIB: 1" "Custom RGB DIBs returned: 0")
game_case(dib_24_bits 0 "" "${cast}camera bits24\nphoto normal 100 100 64 96\n\
expectphotoformat 24 64 96\nexpectphoto 32 18 ${stock_skin}\n")
log_has(dib_24_bits "Photo invalid DIB: 1" "Custom RGB DIBs returned: 0")
game_case(dib_changed 0 "" "${cast}camera changed\nphoto normal 100 100 64 96\n\
expectphotoformat 8 64 96\nexpectphoto 32 18 ${stock_skin}\n")
log_has(dib_changed "Photo publish attempts: 1" "Photo publish mismatch: 1"
    "Custom RGB DIBs returned: 0")
expect_status(dib_changed "Native camera returned original image")

# The camera's subject (Bella 5, Daisy Mae 6, fern 7): with the corrected loop the number of
# candidates decides, and with no candidate the subject stays.
game_case(subjects 0 "" "${cast}candidates daisy fern\nsubject daisy\nselect\nexpectsubject fern\n\
select\nexpectsubject daisy\ncandidates daisy\nsubject bella\nselect\nexpectsubject daisy\n\
candidates\nsubject fern\nselect\nexpectsubject fern\n")

# Another mod redirected the DIB call: no camera hook at all, neither byte patch examined.
# The game's own selection loop takes the number of subjects (three here) as the number of
# candidates: with one candidate it finds the subject among the unused entries and keeps it;
# with none it picks the first subject.
set(three "stage 320 240 147\nbaby bella 10 10 Bella\nbaby daisy 100 10 Daisy Mae\n\
baby fern 200 10 fern\nframe\n")
file(COPY "${MODS}/Camera Bitmap Mod.toy" DESTINATION "${WORK}/Resource/Toyz")
game_case(bitmap_call_taken 0 "" "${three}photo normal 0 0 320 240\nexpectphotoformat 8 320 240\n\
expectphoto 42 28 ${stock_skin}\ncandidates daisy\nsubject bella\nselect\nexpectsubject bella\n\
candidates\nsubject fern\nselect\nexpectsubject bella\n")
file(REMOVE "${WORK}/Resource/Toyz/Camera Bitmap Mod.toy")
expect_trace(bitmap_call_taken 1 "Native photo hooks unavailable")
expect_trace(bitmap_call_taken 0 "Native photo selection count fix installed")
expect_trace(bitmap_call_taken 0 "Native photo selection bytes differ; original retained")
expect_trace(bitmap_call_taken 0 "Camera sprite call wrapper installed")
expect_trace(bitmap_call_taken 0 "Camera sprite call differs; toy photo capture unavailable")
log_has(bitmap_call_taken "Photo hooks installed: 0" "Photo selection fix installed: 0"
    "Photo toy hook installed: 0" "Native camera calls: 0")
# The same scene with the corrected loop.
game_case(three_subjects 0 "" "${three}candidates daisy\nsubject bella\nselect\nexpectsubject daisy\n\
candidates\nsubject fern\nselect\nexpectsubject fern\n")

# Another mod wrapped the sprite call: the camera hooks install without the toy hook, so
# the babies keep their palettes in the photo and the duck shows its stock colours.
file(COPY "${MODS}/Camera Sprite Mod.toy" DESTINATION "${WORK}/Resource/Toyz")
game_case(sprite_call_taken 0 "" "${cast}photo normal 0 0 640 480\nexpectphotoformat 24 640 480\n\
expectphoto 132 118 ${rose_skin}\nexpectphoto 330 326 ${stock_body}\n")
file(REMOVE "${WORK}/Resource/Toyz/Camera Sprite Mod.toy")
expect_trace(sprite_call_taken 1 "Native photo selection count fix installed")
expect_trace(sprite_call_taken 1 "Camera sprite call differs; toy photo capture unavailable")
expect_trace(sprite_call_taken 1 "Native photo hooks installed (direct RGB camera return)")
log_has(sprite_call_taken "Photo hooks installed: 1" "Photo selection fix installed: 1"
    "Photo toy hook installed: 0" "Photo custom toy draw calls: 0" "Custom RGB DIBs returned: 1")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} photo cases failed")
endif()
message("all photo cases passed")
