# padstage-kit's input-to-frame and input-to-sound latency, beside the plain fluidsynth program,
# through a JACK server of the benchmark's own; it shares the kit tests' JACK client and band.
if(TARGET kit_test)
  set(kit_tests ${PROJECT_SOURCE_DIR}/tests/kit)
  padstage_bench(bench_kit ${CMAKE_CURRENT_LIST_DIR}/kit_latency.cpp ${kit_tests}/kit_session.cpp
    ${kit_tests}/jack_rig.cpp)
  target_include_directories(bench_kit PRIVATE ${PROJECT_SOURCE_DIR} ${kit_tests})
  target_compile_definitions(bench_kit PRIVATE PADSTAGE_KIT="$<TARGET_FILE:padstage-kit>"
    KIT_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/host/lsan.supp")
  target_link_libraries(bench_kit PRIVATE pc_mididrv_fluid PkgConfig::JACK)
  add_dependencies(bench_kit padstage-kit)
endif()
