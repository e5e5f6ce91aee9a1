# Run by CTest: see CMakeLists.txt beside this file.
set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file include/corvexa.h share/pkgconfig/corvexa.pc share/cmake/Corvexa/CorvexaConfig.cmake
             share/cmake/Corvexa/CorvexaConfigVersion.cmake
             share/cmake/Corvexa/CorvexaTargets.cmake
             share/doc/tessorin/examples/effect-template/myeffect.c)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "The kit lacks ${file}")
  endif()
endforeach()

set(template "${prefix}/share/doc/tessorin/examples/effect-template")
set(ENV{PKG_CONFIG_PATH} "${prefix}/share/pkgconfig")
run("pkg-config" pkg-config --cflags corvexa)
if(NOT last_output MATCHES "-I${prefix}/share/pkgconfig/../../include")
  message(FATAL_ERROR "pkg-config --cflags corvexa gave: ${last_output}")
endif()

# find_package first; then without the CMake package, so the pkg-config route is taken.
# The first is configured as the template's README says, without a build type, and must come
# out optimised; the second names a build type of its own, which must be kept.
foreach(route find_package pkg-config)
  set(build "${WORK}/${route}")
  set(extra "")
  set(expected_type Release)
  if(route STREQUAL "pkg-config")
    set(extra -DCMAKE_DISABLE_FIND_PACKAGE_Corvexa=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    set(expected_type RelWithDebInfo)
  endif()
  run("configuring the template (${route})" "${CMAKE_COMMAND}" -S "${template}" -B "${build}"
      -G "${GENERATOR}" -DCMAKE_PREFIX_PATH=${prefix} ${extra})
  if(route STREQUAL "find_package" AND last_output MATCHES "Checking for module 'corvexa'")
    message(FATAL_ERROR "find_package(Corvexa) was not used:\n${last_output}")
  endif()
  file(STRINGS "${build}/CMakeCache.txt" build_type REGEX "^CMAKE_BUILD_TYPE:")
  if(NOT build_type MATCHES ":STRING=${expected_type}$")
    message(FATAL_ERROR "The template (${route}) was configured as ${build_type}, "
                        "not ${expected_type}")
  endif()
  run("building the template (${route})" "${CMAKE_COMMAND}" --build "${build}")
  run("tessorin-cli --check (${route})" "${prefix}/bin/tessorin-cli" --check --library
      "${build}/libmyeffect.so")
  if(NOT last_output MATCHES "All [0-9]+ promises held")
    message(FATAL_ERROR "--check on the template said:\n${last_output}")
  endif()
  message(STATUS "${route}: ${last_output}")
endforeach()
