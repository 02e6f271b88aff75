# The fuzz harness, shared by the fuzz build (fuzz/) and the replay of kept inputs (tests/robust).
set(PADSTAGE_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PADSTAGE_FUZZ_TARGETS song background pad layout)

if(NOT TARGET fuzz_support)
  add_library(fuzz_support STATIC
    ${PADSTAGE_FUZZ_DIR}/support/heap_balance.cpp
    ${PADSTAGE_FUZZ_DIR}/support/session.cpp
    ${PADSTAGE_FUZZ_DIR}/support/picture_files.cpp)
  target_link_libraries(fuzz_support PUBLIC padstage_program pc_sim)
endif()
