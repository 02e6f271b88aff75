# The live window's CPU use on a static stage, on an X server of the benchmark's own.
if(X11_FOUND)
  padstage_bench(bench_window ${CMAKE_CURRENT_LIST_DIR}/window_cpu.cpp)
  target_compile_definitions(bench_window PRIVATE PADSTAGE_PROGRAM="$<TARGET_FILE:padstage>")
  add_dependencies(bench_window padstage demo_files)
endif()
