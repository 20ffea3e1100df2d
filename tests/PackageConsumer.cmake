# The library as another program uses it: installs the build into a fresh
# prefix, copies examples/invoice out of the source tree, configures and
# builds it against the installed package only, and runs it; the example
# built in the project's own tree (VZ_INTREE) runs the same way. Each run
# must write a two-page PDF with the invoice's texts.
# The consumer is built by the project's compiler with the flags the installed
# libraries need of their users (a sanitized build's sanitizer flags), if any.
#   cmake -DVZ_BUILD=<build dir> -DVZ_SOURCE=<source dir> -DVZ_WORK=<scratch dir>
#         -DVZ_INTREE=<in-tree invoice program> [-DVZ_CXX_COMPILER=<compiler>]
#         [-DVZ_CXX_FLAGS=<flags>] [-DVZ_LINK_FLAGS=<flags>] -P PackageConsumer.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${VZ_WORK})
run(${CMAKE_COMMAND} --install ${VZ_BUILD} --prefix ${VZ_WORK}/prefix)
foreach(f lib/cmake/vzprint/vzprintConfig.cmake include/vzprint/preview/vzPrev.h
          include/vzprint/preview_window/VZPREVFRM.h include/vzprint/graphics/Canvas.h lib/libvz_preview.a)
  if(NOT EXISTS ${VZ_WORK}/prefix/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

file(COPY ${VZ_SOURCE}/examples/invoice/ DESTINATION ${VZ_WORK}/src)
set(consumer_args)
if(VZ_CXX_COMPILER)
  list(APPEND consumer_args -DCMAKE_CXX_COMPILER=${VZ_CXX_COMPILER})
endif()
if(VZ_CXX_FLAGS)
  list(APPEND consumer_args "-DCMAKE_CXX_FLAGS=${VZ_CXX_FLAGS}")
endif()
if(VZ_LINK_FLAGS)
  list(APPEND consumer_args "-DCMAKE_EXE_LINKER_FLAGS=${VZ_LINK_FLAGS}")
endif()
run(${CMAKE_COMMAND} -S ${VZ_WORK}/src -B ${VZ_WORK}/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_PREFIX_PATH=${VZ_WORK}/prefix ${consumer_args})
run(${CMAKE_COMMAND} --build ${VZ_WORK}/build)
# Nothing of the project's tree may be reached from outside it.
# (The scratch folder may lie inside them; its own paths are taken out first.)
file(READ ${VZ_WORK}/build/build.ninja ninja)
string(REPLACE "${VZ_WORK}" "" ninja "${ninja}")
foreach(tree ${VZ_SOURCE} ${VZ_BUILD})
  string(FIND "${ninja}" "${tree}/" leak)
  if(NOT leak EQUAL -1)
    message(FATAL_ERROR "the consumer's build refers to ${tree}")
  endif()
endforeach()

foreach(program ${VZ_WORK}/build/invoice ${VZ_INTREE})
  string(MD5 tag ${program})
  set(pdf ${VZ_WORK}/invoice-${tag}.pdf)
  run(${program} --pdf ${pdf} --show-briefly)
  # Linking the component brings its window along.
  if(NOT out MATCHES "Window vzPrevForm__vzPrev1\n")
    message(FATAL_ERROR "${program}: no preview window:\n${out}")
  endif()
  run(pdfinfo ${pdf})
  if(NOT out MATCHES "Pages: +2\n")
    message(FATAL_ERROR "${program}: not two pages:\n${out}")
  endif()
  run(pdftotext ${pdf} -)
  foreach(text "株式会社サンプル商事" "合計" "2 / 2 頁")
    string(FIND "${out}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}: \"${text}\" missing from the PDF's text:\n${out}")
    endif()
  endforeach()
endforeach()
message(STATUS "the installed package builds and runs the invoice example")
