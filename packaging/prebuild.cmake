# Run by CPack on the staged files before it packs them: drops the sections
# that Debian's own packaging drops as well (the compiler's version notes),
# which no program reads.
file(GLOB_RECURSE py_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(py_file IN LISTS py_staged)
  if(IS_SYMLINK "${py_file}")
    continue()
  endif()
  file(READ "${py_file}" py_magic LIMIT 4 HEX)
  if(py_magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_PY_STRIP}" --remove-section=.comment --remove-section=.note "${py_file}"
                    RESULT_VARIABLE py_rc)
    if(NOT py_rc EQUAL 0)
      message(FATAL_ERROR "could not strip ${py_file}")
    endif()
  endif()
endforeach()
