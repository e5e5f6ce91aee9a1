# Run by CTest: each program's manual page names exactly the long options its --help
# lists, so a new option cannot be added to one and forgotten in the other.
foreach(program tessorin tessorin-cli tessorin-effect-host)
  execute_process(COMMAND "${BIN_DIR}/${program}" --help
                  RESULT_VARIABLE status OUTPUT_VARIABLE help ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --help failed (${status}): ${err}")
  endif()
  string(REGEX MATCHALL "--[a-z][a-z0-9-]*" from_help "${help}")
  file(READ "${MAN_DIR}/${program}.1" page)
  # In roff a hyphen is written \-.
  string(REGEX MATCHALL "\\\\-\\\\-[a-z][a-z0-9\\\\-]*" from_page "${page}")
  list(TRANSFORM from_page REPLACE "\\\\-" "-")
  list(REMOVE_DUPLICATES from_help)
  list(REMOVE_DUPLICATES from_page)
  list(SORT from_help)
  list(SORT from_page)
  if(NOT from_help STREQUAL from_page)
    set(missing ${from_help})
    list(REMOVE_ITEM missing ${from_page})
    set(extra ${from_page})
    list(REMOVE_ITEM extra ${from_help})
    message(FATAL_ERROR "docs/man/${program}.1 is out of step with ${program} --help:\n"
                        "  in --help, not in the page: ${missing}\n"
                        "  in the page, not in --help: ${extra}")
  endif()
  message(STATUS "${program}: ${from_help}")
endforeach()
