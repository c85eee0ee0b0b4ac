# The PDF engine's font data made at configure time from Debian packages:
# the glyph list (python3-fonttools) and standard-14 widths (fonts-urw-base35)
# as a generated source, and the predefined CMaps and CID-to-Unicode tables
# (poppler-data) under ${CMAKE_BINARY_DIR}/Resource/.
set(SORVEL_POPPLER_CMAP_DIR /usr/share/poppler/cMap)
set(SORVEL_POPPLER_CID_DIR /usr/share/poppler/cidToUnicode)
set(SORVEL_URW_AFM_DIR /usr/share/fonts/type1/urw-base35)

function(sorvel_pdf_glyph_data encodings_cpp out_cpp)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${CMAKE_SOURCE_DIR}/tools/resources/pdf_glyph_data.py)
  get_filename_component(out_dir ${out_cpp} DIRECTORY)
  file(MAKE_DIRECTORY ${out_dir})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${script} ${encodings_cpp} ${SORVEL_URW_AFM_DIR} ${out_cpp}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "writing ${out_cpp} failed: python3-fonttools and "
                        "fonts-urw-base35 are needed (scripts/install-deps.sh)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${encodings_cpp})
endfunction()

function(sorvel_pdf_cmap_resources out_dir)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${CMAKE_SOURCE_DIR}/tools/resources/pdf_cmap_resources.py)
  if(NOT IS_DIRECTORY ${SORVEL_POPPLER_CMAP_DIR} OR NOT IS_DIRECTORY ${SORVEL_POPPLER_CID_DIR})
    message(STATUS "poppler-data not found; predefined CMaps not provided")
    return()
  endif()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${script} ${SORVEL_POPPLER_CMAP_DIR} ${SORVEL_POPPLER_CID_DIR}
            ${out_dir}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(WARNING "writing the predefined CMaps into ${out_dir} failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
endfunction()
