# cmake -DSOURCE_DIR=<src> -DRULED_AREAS=a;b [-DNESTED_AREAS=a/m] -P CheckLayeringCoverage.cmake
#
# Fails, naming them, when folders directly under SOURCE_DIR, or the nested
# folders NESTED_AREAS that answer to rules of their own, are none of
# RULED_AREAS (the lower folders of the layering rules).
cmake_minimum_required(VERSION 3.25)

if(DEFINED SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
endif()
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

foreach(nested IN LISTS NESTED_AREAS)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${nested}")
    message(FATAL_ERROR "CheckLayeringCoverage: the nested folder ${SOURCE_DIR}/${nested} does not exist")
  endif()
  list(APPEND folders "${nested}")
  if(NOT nested IN_LIST RULED_AREAS)
    list(APPEND unruled "${nested}")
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
