# cmake -DGROFF=groff -DFILES=a.1;b.1 -P check_man.cmake: fails when groff
# warns about a man page, or when a page lacks its NAME or SYNOPSIS section.
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "missing: ${file}")
  endif()
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${file}"
    RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${file}: groff reports:\n${warnings}")
  endif()
  file(READ "${file}" text)
  foreach(section NAME SYNOPSIS DESCRIPTION)
    if(NOT text MATCHES "\n\\.SH ${section}")
      message(FATAL_ERROR "${file}: no section ${section}")
    endif()
  endforeach()
  message(STATUS "ok: ${file}")
endforeach()
