# Song loading: the reader through the driver's byte input from a real file.
padstage_bench(bench_load ${CMAKE_CURRENT_LIST_DIR}/load_song.cpp)
target_link_libraries(bench_load PRIVATE padstage_program pc_sim)
