# The live window's CPU use on a static stage, on an X server of the benchmark's own.
find_package(X11)
if(X11_FOUND)
  set(host_tests ${PROJECT_SOURCE_DIR}/tests/host)
  padstage_bench(bench_window ${CMAKE_CURRENT_LIST_DIR}/window_cpu.cpp
    ${host_tests}/child_process.cpp ${host_tests}/virtual_display.cpp ${host_tests}/window_user.cpp)
  target_include_directories(bench_window PRIVATE ${host_tests})
  target_link_libraries(bench_window PRIVATE X11::X11)
  target_compile_definitions(bench_window PRIVATE PADSTAGE_PROGRAM="$<TARGET_FILE:padstage>")
  add_dependencies(bench_window padstage demo_files)
endif()
