# Checks each .ts file in TS_FILES against the sources listed in SOURCE_LIST: lupdate (with
# OPTIONS, as the update_translations target runs it) writes a copy in WORK, which must not
# differ from the file; and no entry may be left untranslated.
set(failed FALSE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(ts IN LISTS TS_FILES)
  get_filename_component(name ${ts} NAME)
  set(copy ${WORK}/${name})
  configure_file(${ts} ${copy} COPYONLY)
  execute_process(COMMAND ${LUPDATE} @${SOURCE_LIST} ${OPTIONS} -ts ${copy}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}:\n${output}")
  endif()
  file(READ ${ts} kept)
  file(READ ${copy} current)
  if(NOT kept STREQUAL current)
    execute_process(COMMAND diff -u ${ts} ${copy} OUTPUT_VARIABLE changes)
    message(SEND_ERROR "${name} is out of date with the sources. Run\n"
      "  cmake --build build --target update_translations\n"
      "and translate what is new. What lupdate changes:\n${changes}")
    set(failed TRUE)
  endif()
  # An untranslated entry: its source text, then a translation marked unfinished.
  string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<[a-z]+>[^<]*</[a-z]+>[^<]*)*<translation type=\"unfinished\""
         untranslated "${current}")
  if(untranslated)
    string(REGEX REPLACE "<translation type=\"unfinished\"" "\n" untranslated "${untranslated}")
    message(SEND_ERROR "${name} has untranslated texts:\n${untranslated}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "The translations are incomplete.")
endif()
