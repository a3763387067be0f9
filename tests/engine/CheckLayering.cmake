# cmake -DSOURCE_DIR=<src> -DLOWER_AREAS=a;b -DFORBIDDEN_AREAS=x;y -P CheckLayering.cmake
# cmake -DSOURCE_DIR=<src> -DLOWER_AREAS=a;b -DALLOWED_AREAS=c;d -P CheckLayering.cmake
#
# Fails, listing every offending line, when a source file of a lower area
# includes a header of a forbidden area ("queue/Queue.h", also written as
# "../queue/Queue.h" or with angle brackets).
#
# With ALLOWED_AREAS (which may be empty) every folder directly under
# SOURCE_DIR that is neither a lower area nor allowed is forbidden, so a
# folder added later is forbidden too until the rule names it.
# `RULE` is the sentence the failure states.
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR LOWER_AREAS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckLayering: ${var} is not set")
  endif()
endforeach()

if(DEFINED ALLOWED_AREAS)
  if(DEFINED FORBIDDEN_AREAS)
    message(FATAL_ERROR "CheckLayering: give FORBIDDEN_AREAS or ALLOWED_AREAS, not both")
  endif()
  set(FORBIDDEN_AREAS "")
  file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND NOT entry IN_LIST LOWER_AREAS
       AND NOT entry IN_LIST ALLOWED_AREAS)
      list(APPEND FORBIDDEN_AREAS "${entry}")
    endif()
  endforeach()
  if(NOT RULE)
    set(RULE "${LOWER_AREAS} may include only ${ALLOWED_AREAS}")
  endif()
elseif(NOT DEFINED FORBIDDEN_AREAS)
  message(FATAL_ERROR "CheckLayering: FORBIDDEN_AREAS or ALLOWED_AREAS is not set")
endif()
if(NOT RULE)
  set(RULE "${LOWER_AREAS} include nothing of ${FORBIDDEN_AREAS}")
endif()

set(checked 0)
set(offences "")
foreach(area IN LISTS LOWER_AREAS)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${area}")
    message(FATAL_ERROR "CheckLayering: ${SOURCE_DIR}/${area} does not exist")
  endif()
  file(GLOB_RECURSE files "${SOURCE_DIR}/${area}/*.h" "${SOURCE_DIR}/${area}/*.cpp")
  list(SORT files)
  list(LENGTH files count)
  math(EXPR checked "${checked} + ${count}")
  # Nothing is forbidden (every other folder allowed): the files are counted
  # but no line can offend.
  list(LENGTH FORBIDDEN_AREAS forbidden_count)
  if(forbidden_count EQUAL 0)
    continue()
  endif()
  string(REPLACE ";" "|" forbidden "${FORBIDDEN_AREAS}")
  set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(${forbidden})/")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "include")
    foreach(line IN LISTS lines)
      if(line MATCHES "${include_pattern}")
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
        string(APPEND offences "  src/${rel}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckLayering: no source files found under ${SOURCE_DIR} (${LOWER_AREAS})")
endif()
if(offences)
  # A forbidden folder is a higher floor or a sibling the rule does not name.
  list(JOIN LOWER_AREAS ", " lower_text)
  list(JOIN FORBIDDEN_AREAS ", " forbidden_text)
  message(FATAL_ERROR "Rule: ${RULE}.\nThese files of ${lower_text} include a folder the rule forbids (${forbidden_text}):\n"
                      "${offences}Move what both need down a floor, or give the lower layer a small interface of its own.")
endif()
message(STATUS "CheckLayering: ${checked} files of ${LOWER_AREAS} include nothing of ${FORBIDDEN_AREAS}")
