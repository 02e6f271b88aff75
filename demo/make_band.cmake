# Makes the demo band: draws it, renders every drawing to PNG, and turns the PNGs into the
# band's pictures and layout file.
# Variables: DEMO_BAND, RSVG_CONVERT, PADSTAGE_PIC, WORK_DIR, OUTPUT_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR} ${OUTPUT_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "demo band: '${ARGN}' failed: ${status}")
  endif()
endfunction()

run(${DEMO_BAND} ${WORK_DIR})
file(GLOB drawings ${WORK_DIR}/*.svg)
foreach(svg ${drawings})
  get_filename_component(stem ${svg} NAME_WE)
  run(${RSVG_CONVERT} --format=png -o ${WORK_DIR}/${stem}.png ${svg})
endforeach()
# The band of the build before goes first: a picture it had and this one has not would
# otherwise stay in the demo folder, and go with it to the install and the page.
file(GLOB old_band ${OUTPUT_DIR}/*.rix ${OUTPUT_DIR}/*.lbm ${OUTPUT_DIR}/*.stg)
if(old_band)
  file(REMOVE ${old_band})
endif()
run(${PADSTAGE_PIC} --band=${WORK_DIR}/band.txt --output-dir=${OUTPUT_DIR})
