# cmake -DFROM=dir -DTO=dir -P copy_game.cmake: a fresh copy of a game folder for one test
# (without the build system's own files that share the folder).
file(REMOVE_RECURSE "${TO}")
file(MAKE_DIRECTORY "${TO}")
file(GLOB entries RELATIVE "${FROM}" "${FROM}/*")
foreach(entry ${entries})
    if(NOT entry MATCHES "^(CMakeFiles|cmake_install\\.cmake|CTestTestfile\\.cmake)$")
        file(COPY "${FROM}/${entry}" DESTINATION "${TO}")
    endif()
endforeach()
if(NOT EXISTS "${TO}/Wigglings.exe")
    message(FATAL_ERROR "no Wigglings.exe in ${FROM}")
endif()
