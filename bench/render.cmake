# padstage-render's speed beside FluidSynth's own fast file rendering of the same song.
padstage_bench(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_speed.cpp
               ${CMAKE_CURRENT_LIST_DIR}/quiet_process.cpp
               ${PROJECT_SOURCE_DIR}/tests/render/support.cpp
               ${PROJECT_SOURCE_DIR}/tools/demo-song/smf.cpp)
target_include_directories(bench_render PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/render)
target_link_libraries(bench_render PRIVATE PkgConfig::SNDFILE)
add_dependencies(bench_render padstage-render)

# How the screen's blocks survive 4:2:0 video at each picture size.
padstage_bench(bench_chroma ${CMAKE_CURRENT_LIST_DIR}/chroma_error.cpp
               ${PROJECT_SOURCE_DIR}/tests/render/media.cpp
               ${PROJECT_SOURCE_DIR}/tests/render/support.cpp
               ${PROJECT_SOURCE_DIR}/tools/demo-song/smf.cpp)
target_include_directories(bench_chroma PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/render)
# The encoders' module is loaded by the program, so the benchmark builds its code in.
get_target_property(encoders padstage_render_encoders SOURCES)
target_sources(bench_chroma PRIVATE ${encoders})
target_link_libraries(bench_chroma PRIVATE padstage_render padstage_render_parts pc_core PkgConfig::FFMPEG
                      PkgConfig::LIBPNG PkgConfig::SNDFILE)
add_dependencies(bench_chroma padstage-render demo_files)
