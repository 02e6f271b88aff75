# The program's values that the page needs, taken from their headers into the page's module
# constants.js, so that the page and the program cannot disagree. A value no longer found where
# it is looked for stops the build.
function(padstage_page_constant out header pattern)
  file(STRINGS ${PROJECT_SOURCE_DIR}/${header} line REGEX "${pattern}")
  if(NOT line MATCHES "${pattern}")
    message(FATAL_ERROR "${header}: no line matches ${pattern}, which the page's constants need")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

padstage_page_constant(default_layout pads/layout.h "DEFAULT_LAYOUT\\[\\] = \"([^\"]+)\"")
padstage_page_constant(most_read_mib pc/core/pipes.h "kMostReadBytes = ([0-9]+)L << 20")
math(EXPR most_read_bytes "${most_read_mib} << 20")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/pads/layout.h ${PROJECT_SOURCE_DIR}/pc/core/pipes.h)
file(CONFIGURE OUTPUT ${PADSTAGE_WEB_SITE}/constants.js CONTENT [[
// Made by the build from the program's headers.
// The layout the program reads when it is given none (pads/layout.h).
export const DEFAULT_LAYOUT = '@default_layout@';
// The most the program takes in one file, and so the page (pc/core/pipes.h).
export const MOST_FILE_BYTES = @most_read_bytes@;
]] @ONLY)
