# Shared by the scene case scripts: a failure counter, a run of the game in WORK (with
# ${WINE}) whose exit status, standard output and error come back in three variables, a
# scene case checked by its exit status and message, a check of the module's log, and a
# fresh copy of the game folder.
set(failures 0)
macro(fail text)
    message("FAILED ${text}")
    math(EXPR failures "${failures} + 1")
endmacro()

# The game's output goes to files: a pipe would stay open for as long as Wine's own helper
# processes, which outlive the game by seconds.
function(run_game out_status out_stdout out_stderr)
    execute_process(COMMAND ${WINE} "${WORK}/Wigglings.exe" ${ARGN}
        WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
        OUTPUT_FILE "${WORK}/game-stdout.txt" ERROR_FILE "${WORK}/game-stderr.txt")
    file(READ "${WORK}/game-stdout.txt" stdout)
    file(READ "${WORK}/game-stderr.txt" stderr)
    set(${out_status} "${status}" PARENT_SCOPE)
    set(${out_stdout} "${stdout}" PARENT_SCOPE)
    set(${out_stderr} "${stderr}" PARENT_SCOPE)
endfunction()

# game_case(name status message-regex scene-text): runs the scene; the exit status must be
# the one given and the message regex must match stderr (an empty regex means stderr holds
# no message of the game). The game's stdout is left in the variable last_stdout.
function(game_case name want_status want_message text)
    file(WRITE "${WORK}/scenes/${name}.scene" "${text}")
    run_game(status stdout stderr "scenes/${name}.scene")
    if(NOT status STREQUAL "${want_status}")
        fail("${name}: exit status ${status}, expected ${want_status}: ${stderr}")
    elseif(want_message STREQUAL "" AND stderr MATCHES "Wigglings:")
        fail("${name}: unexpected message: ${stderr}")
    elseif(NOT want_message STREQUAL "" AND NOT stderr MATCHES "${want_message}")
        fail("${name}: message \"${stderr}\" does not match \"${want_message}\"")
    endif()
    set(failures ${failures} PARENT_SCOPE)
    set(last_stdout "${stdout}" PARENT_SCOPE)
endfunction()

# log_has(case text...): every text is a whole line of the module's log. (file(READ) gives
# the text without its carriage returns.)
function(log_has name)
    file(READ "${WORK}/Chromaweavers.log" log)
    foreach(line ${ARGN})
        string(FIND "${log}" "\n${line}\n" at)
        if(at EQUAL -1)
            fail("${name}: the log has no line \"${line}\"")
        endif()
    endforeach()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

# copy_game_folder(): WORK becomes a fresh copy of the laid-out game folder GAME, without the
# trace and log of the module's runs there.
function(copy_game_folder)
    file(REMOVE_RECURSE "${WORK}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DFROM=${GAME} -DTO=${WORK}
        -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/copy_game.cmake RESULT_VARIABLE copied)
    if(NOT copied EQUAL 0)
        message(FATAL_ERROR "the game folder could not be copied")
    endif()
    file(REMOVE "${WORK}/Chromaweavers_startup.txt" "${WORK}/Chromaweavers.log")
endfunction()
