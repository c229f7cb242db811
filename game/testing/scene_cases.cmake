# cmake -DWINE=wine -DGAME=Wigglings.exe -DPROBE=Probe.toy -DWORK=dir -P scene_cases.cmake
# Runs the game from a folder of its own, WORK, with two copies of the probe toy as its
# only toys: first checks how the game loads and calls toys, then runs a table of scenes,
# each with the exit status and the message it must give.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/Resource/Toyz" "${WORK}/scenes")
file(COPY "${GAME}" DESTINATION "${WORK}")
configure_file("${PROBE}" "${WORK}/Resource/Toyz/B Probe.toy" COPYONLY)
configure_file("${PROBE}" "${WORK}/Resource/Toyz/a probe.toy" COPYONLY)
file(WRITE "${WORK}/Resource/Toyz/not a toy.txt" "")

include(${CMAKE_CURRENT_LIST_DIR}/case_runner.cmake)

# Loading protocol: every toy is loaded (attached) in name order, ignoring case, before any
# export is called; then each toy's four exports in order; all on one thread.
file(WRITE "${WORK}/scenes/empty.scene" "")
file(REMOVE "${WORK}/probe.txt")
run_game(status stdout stderr scenes/empty.scene)
if(NOT status STREQUAL "0")
    fail("protocol: exit status ${status}: ${stderr}")
endif()
file(STRINGS "${WORK}/probe.txt" probe)
set(expected
    "a probe.toy|attach" "B Probe.toy|attach"
    "a probe.toy|GetLoadInfo" "a probe.toy|GetSprite" "a probe.toy|GetFilmstrip" "a probe.toy|GetDLLVersion"
    "B Probe.toy|GetLoadInfo" "B Probe.toy|GetSprite" "B Probe.toy|GetFilmstrip" "B Probe.toy|GetDLLVersion")
set(events)
set(threads)
foreach(line ${probe})
    string(REGEX REPLACE "\\|[0-9]+$" "" event "${line}")
    string(REGEX REPLACE "^.*\\|" "" thread "${line}")
    list(APPEND events "${event}")
    list(APPEND threads "${thread}")
endforeach()
if(NOT "${events}" STREQUAL "${expected}")
    fail("protocol: events were\n  ${events}\nexpected\n  ${expected}")
endif()
list(REMOVE_DUPLICATES threads)
list(LENGTH threads thread_count)
if(NOT thread_count EQUAL 1)
    fail("protocol: calls on ${thread_count} threads: ${threads}")
endif()
string(REGEX MATCHALL "Toy [^\n]* loaded, version 0x01020304" loaded "${stdout}")
list(LENGTH loaded loaded_count)
if(NOT loaded_count EQUAL 2)
    fail("protocol: stdout does not report both toys: ${stdout}")
endif()


game_case(comments 0 "" "# only comments\n\n   \t\n  # indented\r\n\r\n")
game_case(colours 0 ""
    "stage 4 4 250   # green\nfill 1 1 2 2 252\nframe\nexpect 0 0 00FF00\nexpect 1 1 0x0000FF\nexpect 2 2 0000ff\nexpect 3 3 00FF00\nexpect 0 3 00FF00\n")
game_case(keyed_and_negative 0 ""
    "stage 3 3 0\nfill -5 -5 6 6 253\nframe 3\nexpect 0 0 FF00FF\nexpect 1 0 000000\nexpect 2 2 000000\n")
game_case(screen_size 1 "expect: \\(4,0\\) is outside the 4x4 screen" "screen 4 4\nexpect 4 0 000000\n")
game_case(expect_fails 1 "expect_fails.scene:3: expect: screen pixel \\(0,0\\) is FF0000, expected 00FF00"
    "stage 4 4 249\nframe\nexpect 0 0 00FF00\n")
game_case(no_stage 1 "no_stage.scene:2: no stage yet" "# nothing\nframe\n")
game_case(unknown_command 2 "unknown_command.scene:2: unknown command \"fil\"" "stage 4 4\nfil 0 0 1 1 3\n")
game_case(bad_size 2 "bad_size.scene:1: argument 1 \"4x\" is not a size" "stage 4x 4\n")
game_case(zero_size 2 "argument 2 \"0\" is not a size" "stage 4 0\n")
game_case(bad_index 2 "argument 3 \"256\" is not a palette index" "stage 4 4 256\n")
game_case(bad_colour 2 "argument 3 \"FF00\" is not a colour" "expect 0 0 FF00\n")
game_case(missing_arguments 2 "missing arguments \\(use: fill X Y WIDTH HEIGHT INDEX\\)" "fill 1 2\n")
game_case(too_many_arguments 2 "too many arguments \\(use: frame \\[COUNT\\]\\)" "frame 2 3\n")
game_case(malformed_before_running 2 "malformed_before_running.scene:3:"
    "stage 2 2\nscreenshot never.bmp\nbogus\n")
if(EXISTS "${WORK}/never.bmp")
    fail("malformed_before_running: the scene ran before it was checked")
endif()

# A screenshot with a blank in its name: a 24-bit BMP of the 640 x 480 screen.
game_case(screenshot 0 "" "stage 2 2 255\nframe\nscreenshot shot one.bmp\n")
file(SIZE "${WORK}/shot one.bmp" shot_size)
if(NOT shot_size EQUAL 921654)
    fail("screenshot: size ${shot_size}")
endif()

run_game(status stdout stderr scenes/does-not-exist.scene)
if(NOT status STREQUAL "2" OR NOT stderr MATCHES "does-not-exist.scene: cannot read the scene file")
    fail("missing scene: ${status} ${stderr}")
endif()
run_game(status stdout stderr)
if(NOT status STREQUAL "2" OR NOT stderr MATCHES "usage: Wigglings.exe SCENE-FILE")
    fail("no argument: ${status} ${stderr}")
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} scene cases failed")
endif()
message("all scene cases passed")
