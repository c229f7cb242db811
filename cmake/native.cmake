# The native tree: platform-free kernels and parsers with their unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, benchmarks, and fuzz targets.
enable_testing()
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

set(CW_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_library(cw_pure STATIC ${CW_PURE_SOURCES})
target_include_directories(cw_pure PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(cw_pure PRIVATE -O1 -g -Wall -Wextra ${CW_SANITIZE})

# The same sources once more, optimised and unsanitized, for the benchmarks.
add_library(cw_pure_fast STATIC ${CW_PURE_SOURCES})
target_include_directories(cw_pure_fast PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(cw_pure_fast PRIVATE -O2 -msse2 -Wall -Wextra)

# The palette tool, whose library the unit tests link.
add_subdirectory(palette)
add_subdirectory(tests/native)
add_subdirectory(bench)
add_subdirectory(fuzz)
