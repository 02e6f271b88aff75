# Links every library of the table to exactly the libraries its line names, and refuses a build
# where a folder links another of the project's libraries besides them. A module, loaded by a
# program, is linked here to none of them: its folder links those it needs (static, so that it
# carries its own copy), and it may include the headers of all that its line names. The libraries named
# after the table are those of the other build (the desktop's or the browser page's), which this
# one does not make.
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

function(padstage_link_layers table)
  # A change to the table configures the build again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  padstage_read_layers(${table})
  foreach(name IN LISTS PADSTAGE_LAYERS)
    if(NOT TARGET ${name} AND name IN_LIST ARGN)
      continue()
    endif()
    if(NOT TARGET ${name})
      message(FATAL_ERROR "${table}: ${name} is not a target of the build")
    endif()
    get_target_property(type ${name} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(scope PRIVATE)
    elseif(type STREQUAL "INTERFACE_LIBRARY")
      set(scope INTERFACE)
    else()
      set(scope PUBLIC)
    endif()
    get_target_property(own ${name} LINK_LIBRARIES)
    foreach(lib IN LISTS own)
      if(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported AND NOT lib IN_LIST PADSTAGE_LAYER_${name}_USES
           AND NOT lib STREQUAL "padstage_warnings")
          message(FATAL_ERROR "${name} links ${lib}, which its line in ${table} does not name")
        endif()
        if(imported AND name IN_LIST PADSTAGE_STANDARD_ONLY)
          message(FATAL_ERROR "${name} links ${lib}, but uses the standard library alone")
        endif()
      endif()
    endforeach()
    if(PADSTAGE_LAYER_${name}_USES AND NOT type STREQUAL "MODULE_LIBRARY")
      target_link_libraries(${name} ${scope} ${PADSTAGE_LAYER_${name}_USES})
    endif()
  endforeach()
endfunction()
