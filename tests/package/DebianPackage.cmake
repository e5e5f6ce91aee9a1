# Run by CTest: builds the Debian package with cpack, then checks its file list (exactly
# these files, nothing left out, nothing extra), that its dependencies were read from the
# binaries, that its AppStream metadata validates and that lintian finds no error.
include(${CMAKE_CURRENT_LIST_DIR}/SameItems.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("cpack" cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK}")
set(deb "${WORK}/tessorin_${VERSION}_amd64.deb")
if(NOT EXISTS "${deb}")
  file(GLOB made "${WORK}/*.deb")
  message(FATAL_ERROR "No ${deb}; cpack made: ${made}")
endif()

run("dpkg-deb --contents" dpkg-deb --contents "${deb}")
string(REGEX MATCHALL "\n-[^\n]*" lines "\n${last_output}")
set(files)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* \\./" "/" path "${line}")
  list(APPEND files "${path}")
endforeach()
set(template /usr/share/doc/tessorin/examples/effect-template)
set(expected
  /usr/bin/tessorin
  /usr/bin/tessorin-cli
  /usr/bin/tessorin-effect-host
  /usr/include/corvexa.h
  /usr/lib/libcorvexa.so
  /usr/share/applications/tessorin.desktop
  /usr/share/cmake/Corvexa/CorvexaConfig.cmake
  /usr/share/cmake/Corvexa/CorvexaConfigVersion.cmake
  /usr/share/cmake/Corvexa/CorvexaTargets.cmake
  /usr/share/doc/tessorin/changelog.gz
  /usr/share/doc/tessorin/copyright
  ${template}/CMakeLists.txt
  ${template}/README.md
  ${template}/myeffect.c
  /usr/share/icons/hicolor/16x16/apps/tessorin.png
  /usr/share/icons/hicolor/32x32/apps/tessorin.png
  /usr/share/icons/hicolor/48x48/apps/tessorin.png
  /usr/share/man/man1/tessorin-cli.1.gz
  /usr/share/man/man1/tessorin-effect-host.1.gz
  /usr/share/man/man1/tessorin.1.gz
  /usr/share/metainfo/org.tessorin.tessorin.metainfo.xml
  /usr/share/pkgconfig/corvexa.pc)
expect_same_items("The package's files differ:" EXPECTED ${expected} ACTUAL ${files})

# Dependencies computed by dpkg-shlibdeps from the binaries: Qt and the C library at least.
run("dpkg-deb --field" dpkg-deb --field "${deb}" Depends)
foreach(needed libc6 libqt6widgets6 libqt6gui6 libqt6core6)
  if(NOT last_output MATCHES "(^|, )${needed} ")
    message(FATAL_ERROR "Depends lacks ${needed}: ${last_output}")
  endif()
endforeach()

run("dpkg-deb --extract" dpkg-deb --extract "${deb}" "${WORK}/root")
run("appstreamcli validate" appstreamcli validate --no-net
    "${WORK}/root/usr/share/metainfo/org.tessorin.tessorin.metainfo.xml")
run("desktop-file-validate" desktop-file-validate
    "${WORK}/root/usr/share/applications/tessorin.desktop")
file(READ "${WORK}/root/usr/share/applications/tessorin.desktop" entry)
if(NOT entry MATCHES "\nExec=/usr/bin/tessorin %f\n")
  message(FATAL_ERROR "The menu entry does not start /usr/bin/tessorin:\n${entry}")
endif()

# lintian exits non-zero on an error; warnings are printed for the record.
run("lintian" lintian --fail-on error --tag-display-limit 0 "${deb}")
message(STATUS "lintian: ${last_output}")
