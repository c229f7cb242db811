# The release archive (scripts/package.sh runs CPack over this tree): out/Chromaweavers-
# <version>-win32.zip, laid out as a player unpacks it over the game folder: the module in
# the toy folder, the two sample palettes in the palette folder, and the tools, the guides
# with their pictures and the licence in a folder Chromaweavers\ of their own.
install(TARGETS Chromaweavers RUNTIME DESTINATION Resource/Toyz)
install(FILES ${CW_KIT_SAMPLES} DESTINATION Resource/Palettes)
install(TARGETS Chromaweavers-palette Chromaweavers-check RUNTIME DESTINATION Chromaweavers)
install(FILES ${CMAKE_SOURCE_DIR}/docs/players.md ${CMAKE_SOURCE_DIR}/docs/modders.md
    ${CMAKE_SOURCE_DIR}/docs/demo.png ${CMAKE_SOURCE_DIR}/docs/palette_preview.png
    ${CMAKE_SOURCE_DIR}/docs/check_sunflower.png DESTINATION Chromaweavers)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION Chromaweavers RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Chromaweavers)
set(CPACK_PACKAGE_VENDOR "The Chromaweavers authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Chromaweavers-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES TRUE)   # the programs without their debugging information
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include(CPack)
