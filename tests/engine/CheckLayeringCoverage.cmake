# cmake -DSOURCE_DIR=<src> -DRULED_AREAS=a;b -P CheckLayeringCoverage.cmake
#
# Fails, naming them, when folders directly under SOURCE_DIR are none of
# RULED_AREAS (the lower folders of the layering rules).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckLayeringCoverage: SOURCE_DIR is not a folder")
endif()

file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(SORT entries)
set(folders "")
set(unruled "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}")
    list(APPEND folders "${entry}")
    if(NOT entry IN_LIST RULED_AREAS)
      list(APPEND unruled "${entry}")
    endif()
  endif()
endforeach()

if(NOT folders)
  message(FATAL_ERROR "CheckLayeringCoverage: no folders under ${SOURCE_DIR}")
endif()
if(unruled)
  list(JOIN unruled " " unruled)
  message(FATAL_ERROR "These folders of src have no layering rule: ${unruled}.\n"
                      "Give each a layering_check naming what it may include.")
endif()
list(LENGTH folders count)
message(STATUS "CheckLayeringCoverage: each of the ${count} folders has a layering rule")
