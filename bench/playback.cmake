# Live playback on this computer's PC: CPU use and the lateness of every message.
padstage_bench(bench_playback ${CMAKE_CURRENT_LIST_DIR}/playback_live.cpp
               ${CMAKE_CURRENT_LIST_DIR}/quiet_process.cpp)
target_include_directories(bench_playback PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_playback PRIVATE padstage_program pc_host pc_mididrv_live
                      pc_mididrv_fluid)
