# Run by CTest: each program's manual page names exactly the long options its --help
# lists, so a new option cannot be added to one and forgotten in the other.
include(${CMAKE_CURRENT_LIST_DIR}/SameItems.cmake)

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
  expect_same_items("docs/man/${program}.1 is out of step with ${program} --help:"
                    EXPECTED ${from_help} ACTUAL ${from_page}
                    EXPECTED_ONLY "in --help, not in the page"
                    ACTUAL_ONLY "in the page, not in --help")
  list(REMOVE_DUPLICATES from_help)
  message(STATUS "${program}: ${from_help}")
endforeach()
