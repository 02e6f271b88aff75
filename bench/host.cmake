# The host machine in real time: the timer's lateness and the cost of a halted main line.
padstage_bench(host_bench ${CMAKE_CURRENT_LIST_DIR}/host_timer.cpp)
target_link_libraries(host_bench PRIVATE pc_host)
