# The fuzz harness, shared by the fuzz build (fuzz/) and the replay of kept inputs (tests/robust).
set(PADSTAGE_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PADSTAGE_FUZZ_TARGETS song background pad layout png)

# What a target needs beyond the harness: padstage-pic's converter for the PNG path.
function(padstage_fuzz_link target name)
  target_link_libraries(${target} PRIVATE fuzz_support)
  if(name STREQUAL "png")
    target_link_libraries(${target} PRIVATE padstage_pic_lib)
  endif()
endfunction()

if(NOT TARGET fuzz_support)
  add_library(fuzz_support STATIC
    ${PADSTAGE_FUZZ_DIR}/support/heap_balance.cpp
    ${PADSTAGE_FUZZ_DIR}/support/session.cpp
    ${PADSTAGE_FUZZ_DIR}/support/picture_files.cpp)
  target_link_libraries(fuzz_support PUBLIC padstage_program pc_sim test_support)
endif()
