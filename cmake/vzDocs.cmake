# The API reference: Doxygen over the installed headers (those beside each
# directory's sources, as cmake/vzInstall.cmake installs them) into
# build/docs/html, with docs/guide.md as its front page. `./dev docs` builds
# the `docs` target. The suite checks that the headers of VZ_DOCUMENTED_HEADERS
# document every public member.
find_package(Doxygen QUIET)

set(VZ_DOCUMENTED_HEADERS
    printer_settings/vzSetPrinter.h list_report/vzQueryPrev.h labels/vzTackPrev.h
    preview/vzPrev.h preview/TextUtils.h preview_window/VZPREVFRM.h
    # The platform headers that applications include themselves: the fonts'
    # set-up, the application object and its forms, the exceptions they
    # catch, datasets and sessions, string lists, the driver's option sheet
    # and the PDF document.
    text/Fonts.h ui/Forms.h core/Exceptions.h data/Tables.h core/StringList.h
    printing/DriverSheet.h graphics/PdfDocument.h)

set(vz_docs_dirs preview preview_window printer_settings list_report labels)
file(GLOB vz_docs_platform LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/*)
set(VZ_DOCS_INPUT "${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/namespace.dox")
foreach(dir ${vz_docs_dirs} ${vz_docs_platform})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
    string(APPEND VZ_DOCS_INPUT " ${PROJECT_SOURCE_DIR}/${dir}")
  endif()
endforeach()
set(VZ_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)

if(DOXYGEN_FOUND)
  add_custom_target(docs
                    COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
                    COMMAND ${CMAKE_COMMAND} -E echo "The API reference: ${VZ_DOCS_OUTPUT}/html/index.html"
                    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                    COMMENT "Generating the API reference"
                    VERBATIM)
endif()

if(VZ_BUILD_TESTS)
  add_test(NAME docs_documented
           COMMAND ${PROJECT_SOURCE_DIR}/tools/check-docs.sh "${DOXYGEN_EXECUTABLE}"
                   ${PROJECT_BINARY_DIR}/Doxyfile ${VZ_DOCUMENTED_HEADERS})
  set_tests_properties(docs_documented PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
