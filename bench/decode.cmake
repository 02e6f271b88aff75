# Decoding throughput of the player on a generated song.
padstage_bench(bench_decode ${CMAKE_CURRENT_LIST_DIR}/decode_throughput.cpp)
target_link_libraries(bench_decode PRIVATE padstage_program)
