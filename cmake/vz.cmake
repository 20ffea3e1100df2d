# Helpers shared by every directory of the project.

# Warnings for our own code only.
function(vz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# vz_library(NAME SOURCES... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per directory. Headers are included as "dir/Header.h"
# relative to the project root or to platform/. PRIVATE_DEPS are the
# libraries that only the sources use, never a public header.
function(vz_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_SOURCES)
    # A directory whose sources are still to come: keep the target linkable.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(A_SOURCES ${stub})
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform>
                                            $<INSTALL_INTERFACE:include/vzprint>)
  # The installed package names it vzprint::<name without vz_>; so does the
  # build tree, for the examples.
  string(REGEX REPLACE "^vz_" "" short ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${short})
  add_library(vzprint::${short} ALIAS ${name})
  set_property(GLOBAL APPEND PROPERTY VZ_LIBRARIES ${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(A_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
  endif()
  vz_warnings(${name})
  vz_record_layer(${name} DEPS ${A_DEPS} PRIVATE_DEPS ${A_PRIVATE_DEPS})
endfunction()

# The layering check (tools/check-layering.sh) reads, from layering.txt in the
# build directory, which source directories (layers) each library is built
# from and which libraries it links (publicly, or privately: those reach only
# its own sources). A library built from several directories
# lists them bottom-up: a directory may include the ones before it, never
# those after it.
function(vz_record_layer name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY VZ_LAYERS "dir ${name} ${dir}")
  if(A_DEPS)
    list(JOIN A_DEPS " " deps)
    set_property(GLOBAL APPEND PROPERTY VZ_LAYERS "deps ${name} ${deps}")
  endif()
  if(A_PRIVATE_DEPS)
    list(JOIN A_PRIVATE_DEPS " " deps)
    set_property(GLOBAL APPEND PROPERTY VZ_LAYERS "private ${name} ${deps}")
  endif()
endfunction()

# Also where each Qt module's headers are ("qt Qt6::Widgets DIR"), so the
# check can tell which module a #include <Q...> comes from.
function(vz_write_layers)
  get_property(lines GLOBAL PROPERTY VZ_LAYERS)
  foreach(module Core Gui Widgets Sql Svg Test)
    if(NOT TARGET Qt6::${module})
      continue()
    endif()
    get_target_property(dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS dirs)
      if(dir MATCHES "/Qt${module}$")
        list(APPEND lines "qt Qt6::${module} ${dir}")
        break()
      endif()
    endforeach()
  endforeach()
  list(JOIN lines "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/layering.txt "${text}\n")
endfunction()

# vz_dir_sources(TARGET [DEPS ...]): builds every .cpp in src/ (and the
# headers) of the current directory into TARGET, a library of a directory
# below. A directory is a layer, not a link unit: the preview window is built
# into the preview component's library, so linking the component brings it.
function(vz_dir_sources target)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  target_sources(${target} PRIVATE ${srcs})
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  vz_record_layer(${target} DEPS ${A_DEPS})
endfunction()

# vz_test(NAME SOURCES... DEPS ... [LABELS ...] [ENV ...] [X11])
# A GoogleTest program registered with CTest. GUI tests run offscreen; with
# X11 the program runs only on a real X server (see vz_x11_run).
function(vz_test name)
  if(NOT VZ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "X11" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE VZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  vz_warnings(${name})
  if(A_X11)
    vz_x11_run(${name} ENV ${A_ENV})
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${A_ENV}"
    TIMEOUT ${A_TIMEOUT}
    LABELS "${A_LABELS}")
endfunction()

# vz_dir_library(NAME DEPS ... [PRIVATE_DEPS ...]): a library from every .cpp
# in src/ of the current directory (new files are picked up at the next build).
function(vz_dir_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  vz_library(${name} SOURCES ${srcs} DEPS ${A_DEPS} PRIVATE_DEPS ${A_PRIVATE_DEPS})
endfunction()

# vz_bench(NAME FILE DEPS...): a Google Benchmark program under bench/.
function(vz_bench name file)
  add_executable(${name} ${file})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/tests)
  vz_warnings(${name})
endfunction()

# vz_fuzz(NAME SOURCE file DEPS ... [SECONDS n] [SEEDS dir] [REGRESSIONS dir])
# A libFuzzer target over a reader of outside data. In the project's own
# build it is a CTest entry that runs cmake/run_fuzz.sh: the script builds
# every target in a clang build tree of its own (VZ_FUZZ=ON, ASan+UBSan),
# replays the inputs of REGRESSIONS (each a fault found before), then fuzzes
# for SECONDS on the generated seeds and those of SEEDS. Skipped when clang's
# fuzzer runtime is missing.
if(VZ_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(vz_fuzz_targets)
endif()
function(vz_fuzz name)
  cmake_parse_arguments(A "" "SOURCE;SECONDS;SEEDS;REGRESSIONS" "DEPS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 15)
  endif()
  if(VZ_FUZZ)
    add_executable(${name} ${A_SOURCE})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/tests)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    vz_warnings(${name})
    add_dependencies(vz_fuzz_targets ${name})
  elseif(VZ_BUILD_TESTS)
    add_test(NAME ${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/fuzz
              ${name} ${A_SECONDS} "${A_SEEDS}" "${A_REGRESSIONS}")
    # The first runner also builds the clang tree: generous, not tight.
    set_tests_properties(${name} PROPERTIES TIMEOUT 2400 SKIP_RETURN_CODE 77 LABELS fuzz)
  endif()
endfunction()

# vz_x11_run(TARGET [ENV ...]): runs the GoogleTest program TARGET (made by
# vz_test) once more, as test TARGET_x11, on a real X server
# with Qt's xcb platform: a private Xvfb with a window manager, started for
# the run by tests/support/run-under-xvfb.sh on a display number of its own.
function(vz_x11_run target)
  if(NOT VZ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "ENV" ${ARGN})
  add_test(NAME ${target}_x11
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/run-under-xvfb.sh $<TARGET_FILE:${target}>)
  set_tests_properties(${target}_x11 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb;${A_ENV}" TIMEOUT 600 LABELS x11)
endfunction()
