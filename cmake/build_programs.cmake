# Run by cpack before it installs the project (CPACK_INSTALL_SCRIPTS): builds
# the programs the package holds, and nothing else, on every core, or on as
# many as CMAKE_BUILD_PARALLEL_LEVEL says.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL} AND NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  set(jobs "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
message(STATUS "Building the programs for the package, ${jobs} jobs at a time")
execute_process(COMMAND ${CMAKE_COMMAND} --build "${CPACK_TREFOIL_BINARY_DIR}" --target programs
                        --parallel ${jobs}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the programs for the package failed")
endif()
