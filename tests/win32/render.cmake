# Render core under Wine: arena, drawport binding and snapshots, working surfaces, and the
# kernels as built for the game.
foreach(name render_port_test render_surface_test render_kernels_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE cw_core)
  target_compile_options(${name} PRIVATE ${CW_WIN32_FLAGS})
  target_link_options(${name} PRIVATE ${CW_STATIC_RUNTIME})
  add_wine_test(${name})
endforeach()
