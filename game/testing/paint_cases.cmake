# cmake -DWINE=wine -DGAME=dir -DVARIANTS=dir -DWORK=dir -P paint_cases.cmake
# The built module in a copy (WORK) of the laid-out game folder GAME, with its sample saves,
# palettes, toys, textures and the companion: scenes in which the companion paints through
# the module's palette bridge and actors hold textures loaded through the game's texture
# path, each checked pixel by pixel with the scenes' expect lines and by the module's log.
#
# The sample saves give palette ids 1..3 at start-up (Rose for Bella first), so the first
# palette a scene brings in gets id 4: a toy's, or a palette set's 4..7.
# Stock colours: 98C4F0 sky (147).
include(${CMAKE_CURRENT_LIST_DIR}/case_runner.cmake)
copy_game_folder()

function(trace_has name text)
    file(READ "${WORK}/Chromaweavers_startup.txt" trace)
    string(FIND "${trace}" "${text}" at)
    if(at EQUAL -1)
        fail("${name}: the trace has no \"${text}\"")
    endif()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

# The module rewrites its report at every thousandth presentation: a thousand small screen
# copies bring the report up to date with the counters at the end of a scene.
string(REPEAT "copy 0 0 1 1\n" 1000 report)

# A sky, and a block whose stage draws the paints are made in.
set(sky "stage 640 480 147\nsprite holder 10 10 block\nframe\n")

# ------------------------------------------------------------------------------------------
# Palette bridge.

# Every painted pixel in the caller's colour, its reserved indices 1..9 and 246..255 too
# (source 3 stands at stage index 13, source 250 at 24, both in the set's second palette).
game_case(bridge_palette 0 "" "${sky}\
paint holder 100 100 32 32 ramp 0 Orchid\nframe\nexpectpaint 1020 4\nexpectpainted\n\
expectindex 103 131 13\nexpectindex 110 116 24\nexpect 99 100 98C4F0\nframe 3\nexpectpainted\n")

# Over the same index: shifted by 118 (index 158 for 40); twice in one draw over one
# rectangle: compared with what lay under the first paint, so 158 again.
game_case(bridge_same_index 0 "" "${sky}fill 200 100 16 16 40\nfill 300 100 16 16 40\n\
paint holder 200 100 16 16 solid 40 Orchid\n\
paint holder 300 100 16 16 solid 40 Orchid\npaint holder 300 100 16 16 solid 40 Orchid\nframe\n\
expectindex 205 105 158\nexpectindex 315 115 158\nexpectpainted\nexpectpaint 256 4\n")

# Without a palette: the index map's index in its stock colour, ownership gone; refused
# while nothing on the stage is owned.
game_case(bridge_index_map 0 "" "${sky}\
paint holder 100 100 32 32 ramp 0 none\nframe\nexpectpaint 0\nexpectindex 100 100 147\n\
paint holder 100 100 32 32 ramp 0 Orchid\nframe\nexpectpainted\n\
paint holder 100 100 16 32 ramp 0 none\nframe\nexpectpaint 510\nexpectpainted\n\
expectindex 101 131 254\nexpect 101 131 00FFFF\n")

# Eight distinct palettes make eight sets (ids 4, 8, .. 32); a ninth is refused. (A ramp
# from 1 over 16 x 16 pixels holds one 0, which is transparent: 255 pixels are painted.)
set(eight "")
set(set_id 4)
foreach(p Rose Lagoon Sunflower Mint Tangerine Cobalt Orchid Dusk)
    string(APPEND eight "paint holder 100 100 16 16 ramp 1 ${p}\nframe\nexpectpaint 255 ${set_id}\n")
    math(EXPR set_id "${set_id} + 4")
endforeach()
game_case(bridge_ninth_palette 0 "" "${sky}${eight}\
paint holder 200 100 16 16 ramp 1 Meadow\nframe\nexpectpaint 0\nexpectindex 200 100 147\n\
paint holder 200 100 16 16 ramp 1 Cobalt\nframe\nexpectpaint 255 24\nexpectpainted\n")

# A palette equal in colours 1..255 (colour 0 and the top bytes differ) reuses the set and
# writes its id back; another palette then takes the next ids (nothing was made for it).
game_case(bridge_reuse 0 "" "${sky}\
paint holder 100 100 16 16 ramp 1 Orchid\nframe\nexpectpaint 255 4\n\
paintmode alpha\npaint holder 140 100 16 16 ramp 1 Orchid\nframe\nexpectpaint 255 4\nexpectpainted\n\
paintmode plain\npaint holder 180 100 16 16 ramp 1 Rose\nframe\nexpectpaint 255 8\n\
paint holder 220 100 16 16 ramp 1 Rose 0 15 44 8\nframe\nexpectpaint 255 8\nexpectpainted\n\
paint holder 220 100 16 16 ramp 1 Rose 0 15 44 7\nframe\nexpectpaint 0 7\n")

# Refused, with nothing changed: request sizes 40 and 48, source_x + width 769, source_row
# one too small, and asked outside any draw; the bounds themselves are accepted. The first
# paint that succeeds gets the first set.
set(unchanged "expectindex 100 100 147\nexpectindex 131 131 147\nexpect 100 100 98C4F0\n")
game_case(bridge_refusals 0 "" "${sky}\
paint holder 100 100 32 32 ramp 1 Orchid 0 31 40\nframe\nexpectpaint 0\n${unchanged}\
paint holder 100 100 32 32 ramp 1 Orchid 0 31 48\nframe\nexpectpaint 0\n${unchanged}\
paint holder 100 100 32 32 ramp 1 Orchid 737\nframe\nexpectpaint 0\n${unchanged}\
paint holder 100 100 32 32 ramp 1 Orchid 0 30\nframe\nexpectpaint 0\n${unchanged}\
paint none 100 100 32 32 ramp 1 Orchid\nexpectpaint 0\nframe\n${unchanged}\
paint holder 100 100 32 32 ramp 1 Orchid 736 767\nframe\nexpectpaint 1020 4\nexpectpainted\n")

# Painted from a baby's stage draw over a baby and a toy with palettes of their own: the
# painted pixels take the caller's colours, also while the painting baby walks on.
game_case(bridge_over_actors 0 "" "stage 640 480 147\nbaby bella 100 100 Bella\n\
toy duck 160 120 Duck.toy\nbaby fern 400 300 fern\nframe\n\
paint fern 110 110 96 40 ramp 7 Dusk\nframe\nexpectpainted\n\
velocity fern 3 0\nframe 5\nexpectpainted\n")

# A renamed copy of the module beside it: "Chromaweavers - Copy.toy" sorts first and goes
# live, "Chromaweavers.toy" stays passive; the companion finds the bridge by the second name
# and its paint is served by the live copy.
file(COPY_FILE "${WORK}/Resource/Toyz/Chromaweavers.toy" "${WORK}/Resource/Toyz/Chromaweavers - Copy.toy")
game_case(bridge_through_passive_copy 0 "" "${sky}\
paint holder 100 100 32 32 ramp 0 Orchid\nframe\nexpectpaint 1020 4\nexpectpainted\nframe 3\nexpectpainted\n")
trace_has(bridge_through_passive_copy "Chromaweavers is already active from ")
trace_has(bridge_through_passive_copy "Chromaweavers - Copy.toy; its copy ")
file(REMOVE "${WORK}/Resource/Toyz/Chromaweavers - Copy.toy")

# ------------------------------------------------------------------------------------------
# Textures. The duck's palette is Orchid (id 4 once it is drawn).
set(duck "stage 640 480 147\ntoy duck 300 300 Duck.toy\nframe\n")

# A texture whose colour table is the duck's palette keeps its own indices 10..245 and the
# game's conversion elsewhere; it shows exactly its own colours, also when the duck moves.
game_case(texture_own_colours 0 "" "${duck}\
texture duck 0 40 Resource\\Textures\\Orchid.bmp\nframe\nexpecttexture duck own Orchid\n\
velocity duck -4 0\nframe 10\nexpecttexture duck own Orchid\n\
baby bella 100 100 Bella\nframe\ntexture bella 0 100 Resource\\Textures\\Rose.bmp\nframe\n\
expecttexture bella own Rose\n${report}")
log_has(texture_own_colours "Texture import calls: 2" "Matched texture palettes: 2"
    "Texture layout rejects: 0" "Texture palette misses: 0" "Last texture palette ID: 1"
    "Preserved texture pixels: 2974")

# Through the plain picture load: converted by the game and nothing else, nothing counted.
game_case(texture_plain_picture 0 "" "${duck}\
picture duck 0 40 Resource\\Textures\\Orchid.bmp\nframe\nexpecttexture duck converted Orchid\n${report}")
log_has(texture_plain_picture "Texture import calls: 0" "Matched texture palettes: 0")

# The game's own colours match no custom palette; 16-colour, 4-bit and 24-bit pictures are
# not accepted; a 5-pixel-wide texture keeps its row padding as the game left it.
game_case(texture_misses_and_rejects 0 "" "${duck}toy top 100 300 Top.toy\n\
toy kite 100 100 Kite.toy\ntoy boat 400 100 Boat.toy\ntoy duck2 500 300 Duck.toy\nframe\n\
texture kite 0 40 Resource\\Textures\\Stock.bmp\ntexture duck 0 40 Resource\\Textures\\Orchid16.bmp\n\
texture top 0 40 Resource\\Textures\\Orchid4.bmp\ntexture boat 0 40 Resource\\Textures\\Orchid24.bmp\n\
texture duck2 0 40 Resource\\Textures\\Narrow.bmp\nframe\n\
expecttexture kite converted stock\nexpecttexture duck converted Orchid\n\
expecttexture top converted Mint\nexpecttexture boat converted stock\n\
expecttexture duck2 own Orchid\n${report}")
log_has(texture_misses_and_rejects "Texture import calls: 5" "Texture palette misses: 1"
    "Texture layout rejects: 3" "Matched texture palettes: 1" "Preserved texture pixels: 52")

# Equal to two palettes, the first a palette set's (made by a paint in the Meadow palette,
# whose system colours are the game's): the texture matches the kite's Meadow, id 8.
file(WRITE "${WORK}/Resource/Palettes/Kite.toy.palette.txt" "[Palette]\r\nMeadow\r\n")
game_case(texture_two_palettes 0 "" "${sky}\
paint holder 100 100 16 16 ramp 1 Meadow\nframe\nexpectpaint 255 4\n\
toy kite 300 100 Kite.toy\nframe\ntexture kite 0 60 Resource\\Textures\\Meadow.bmp\nframe\n\
expecttexture kite own Meadow\n${report}")
log_has(texture_two_palettes "Matched texture palettes: 1" "Last texture palette ID: 8")
file(REMOVE "${WORK}/Resource/Palettes/Kite.toy.palette.txt")

# A game whose conversion routine differs in one byte: the call site stays as it is and
# textures are the game's own; everything else works (a bridge paint, custom babies).
file(COPY_FILE "${WORK}/Wigglings.exe" "${WORK}/released.exe")
file(COPY_FILE "${VARIANTS}/badconvert/Wigglings.exe" "${WORK}/Wigglings.exe")
game_case(texture_other_conversion 0 "" "${duck}\
texture duck 0 40 Resource\\Textures\\Orchid.bmp\nframe\nexpecttexture duck converted Orchid\n\
sprite holder 10 60 block\nframe\npaint holder 100 100 32 32 ramp 0 Orchid\nframe\n\
expectpaint 1020 5\nexpectpainted\nbaby bella 100 200 Bella\nframe\nexpect 132 218 CF2A5E\n${report}")
log_has(texture_other_conversion "Texture index hook installed: 0" "Texture import calls: 0")
trace_has(texture_other_conversion
    "Render buffers allocated\nNative outline ownership call sites installed\n\
Shared filmstrip and pixel copy entry hooks installed\nNative clothing call sites installed\n\
Native photo selection count fix installed\nCamera sprite call wrapper installed\n\
Native photo hooks installed (direct RGB camera return)\n\
Texture hook unavailable; native texture loading retained\nRender hooks installed\n")
file(RENAME "${WORK}/released.exe" "${WORK}/Wigglings.exe")

# The colours every pixel shows follow from who wrote it last (expectwriters): paints with
# a palette, one through the index map only and one over a baby, by day and by night.
game_case(writers_paints 0 "" "${sky}baby bella 300 100 Bella\nshows bella Rose\n\
paint holder 100 100 32 32 ramp 0 Orchid\npaint holder 150 100 32 32 ramp 0 none\n\
paint holder 290 120 40 20 solid 77 Dusk\nframe\nexpectwriters\nnight on\nframe\nexpectwriters\n")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} paint and texture cases failed")
endif()
message("all paint and texture cases passed")
