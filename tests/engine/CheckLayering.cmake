# cmake -DSOURCE_DIR=<src> -DLOWER_AREAS=a;b -DFORBIDDEN_AREAS=x;y [-DNESTED_AREAS=a/m;a/n] -P CheckLayering.cmake
# cmake -DSOURCE_DIR=<src> -DLOWER_AREAS=a;b -DALLOWED_AREAS=c;d [-DNESTED_AREAS=a/m;a/n] -P CheckLayering.cmake
#
# Fails, listing every offending line, when a source file of a lower area
# includes a header of a forbidden area ("queue/Queue.h", also written as
# "../queue/Queue.h" or with angle brackets).
#
# An area is a folder directly under SOURCE_DIR, or a folder inside one of
# those that the rule names or that is one of NESTED_AREAS, the folders with a
# rule of their own ("queue/model"). A header
# belongs to the deepest area that holds it, and the files of an area are
# those of its folder but for the nested areas inside it, so the rule of
# "queue" is not the rule of "queue/model", and allowing one allows nothing of
# the other.
#
# With ALLOWED_AREAS (which may be empty) every area that is neither a lower
# area nor allowed is forbidden, so a folder added later is forbidden too
# until the rule names it. `RULE` is the sentence the failure states.
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR LOWER_AREAS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckLayering: ${var} is not set")
  endif()
endforeach()

# A relative folder is taken from where the check runs; a folder with nothing
# in it fails, rather than finding nothing to forbid and passing.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckLayering: ${SOURCE_DIR} is not a folder")
endif()
file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(areas "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}")
    list(APPEND areas "${entry}")
  endif()
endforeach()
if(NOT areas)
  message(FATAL_ERROR "CheckLayering: no folders under ${SOURCE_DIR}")
endif()
foreach(nested IN LISTS NESTED_AREAS)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${nested}")
    message(FATAL_ERROR "CheckLayering: the nested area ${SOURCE_DIR}/${nested} does not exist")
  endif()
  list(APPEND areas "${nested}")
endforeach()
# A nested folder the rule itself names ("ui/search/page") is an area of it.
foreach(named IN LISTS LOWER_AREAS ALLOWED_AREAS FORBIDDEN_AREAS)
  if(named MATCHES "/" AND IS_DIRECTORY "${SOURCE_DIR}/${named}")
    list(APPEND areas "${named}")
  endif()
endforeach()
list(REMOVE_DUPLICATES areas)
list(SORT areas)

if(DEFINED ALLOWED_AREAS)
  if(DEFINED FORBIDDEN_AREAS)
    message(FATAL_ERROR "CheckLayering: give FORBIDDEN_AREAS or ALLOWED_AREAS, not both")
  endif()
  set(FORBIDDEN_AREAS "")
  foreach(area IN LISTS areas)
    if(NOT area IN_LIST LOWER_AREAS AND NOT area IN_LIST ALLOWED_AREAS)
      list(APPEND FORBIDDEN_AREAS "${area}")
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

# The area of an included path: the deepest area whose folder holds it, or
# nothing for a header that is not ours (<QString>).
function(area_of path out)
  set(found "")
  foreach(area IN LISTS areas)
    string(LENGTH "${area}" length)
    string(LENGTH "${found}" found_length)
    string(FIND "${path}" "${area}/" at)
    if(at EQUAL 0 AND length GREATER found_length)
      set(found "${area}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(checked 0)
set(offences "")
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*([^\">]+)[\">]")
foreach(area IN LISTS LOWER_AREAS)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${area}")
    message(FATAL_ERROR "CheckLayering: ${SOURCE_DIR}/${area} does not exist")
  endif()
  file(GLOB_RECURSE files "${SOURCE_DIR}/${area}/*.h" "${SOURCE_DIR}/${area}/*.cpp")
  # The nested areas inside this one answer to their own rules. (Compared
  # as text: a folder's path may hold characters a pattern would read.)
  set(own_files "")
  foreach(file IN LISTS files)
    set(nested_file FALSE)
    foreach(nested IN LISTS areas)
      string(FIND "${nested}" "${area}/" inside)
      string(FIND "${file}" "${SOURCE_DIR}/${nested}/" at)
      if(inside EQUAL 0 AND at EQUAL 0)
        set(nested_file TRUE)
      endif()
    endforeach()
    if(NOT nested_file)
      list(APPEND own_files "${file}")
    endif()
  endforeach()
  set(files ${own_files})
  list(SORT files)
  list(LENGTH files count)
  math(EXPR checked "${checked} + ${count}")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "include")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "${include_pattern}")
        continue()
      endif()
      area_of("${CMAKE_MATCH_2}" included)
      if(included AND included IN_LIST FORBIDDEN_AREAS)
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
