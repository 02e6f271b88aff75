# The host machine in real time: the timer's lateness and the cost of a halted main line.
padstage_bench(bench_host_timer ${CMAKE_CURRENT_LIST_DIR}/host_timer.cpp)
target_link_libraries(bench_host_timer PRIVATE pc_host)
