padstage_bench(picture_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/picture_byterun1.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture_pads.cpp)
target_link_libraries(picture_bench PRIVATE padstage_program pc_sim benchmark::benchmark_main)
