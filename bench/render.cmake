# padstage-render's speed beside FluidSynth's own fast file rendering of the same song.
padstage_bench(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_speed.cpp
               ${CMAKE_CURRENT_LIST_DIR}/quiet_process.cpp
               ${PROJECT_SOURCE_DIR}/tests/render/support.cpp
               ${PROJECT_SOURCE_DIR}/tools/demo-song/smf.cpp)
target_include_directories(bench_render PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/render)
target_link_libraries(bench_render PRIVATE PkgConfig::SNDFILE)
add_dependencies(bench_render padstage-render)
