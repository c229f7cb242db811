# Shared by the scene case scripts: a failure counter and a run of the game in WORK (with
# ${WINE}) whose exit status, standard output and error come back in three variables.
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
