# Configures and builds the project the way a user builds it for use, with
# tests and benchmarks off, in a folder of the build tree (kept between runs,
# so that later runs only rebuild what changed). Run by CTest:
#   cmake -DSOURCE=<src> -DBINARY=<dir> -DGENERATOR=<gen> [-DBUILD_TYPE=<type>] [-DLAUNCHER=ccache]
#         -P BuildWithoutTests.cmake
# The build type and the compiler launcher of the main build let a compiler
# cache serve most of the work.
foreach(var SOURCE BINARY GENERATOR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
set(args -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
    -DVZ_BUILD_TESTS=OFF -DVZ_BUILD_BENCH=OFF)
if(BUILD_TYPE)
  list(APPEND args -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
if(LAUNCHER)
  list(APPEND args -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring with VZ_BUILD_TESTS=OFF failed")
endif()
# As many jobs as the build that runs the tests was given (./dev exports it).
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL} AND NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --parallel ${jobs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building with VZ_BUILD_TESTS=OFF failed")
endif()
if(NOT EXISTS ${BINARY}/demo/vzdemo)
  message(FATAL_ERROR "the build with VZ_BUILD_TESTS=OFF made no demo program")
endif()
file(GLOB_RECURSE stray LIST_DIRECTORIES false ${BINARY}/*_tests ${BINARY}/*_bench)
if(stray)
  message(FATAL_ERROR "test or benchmark programs were built with VZ_BUILD_TESTS=OFF: ${stray}")
endif()
