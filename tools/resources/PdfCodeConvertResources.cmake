# Places the PDF code-page converter's tables under
# ${CMAKE_BINARY_DIR}/Resource/CodeConvert/: the Adobe-GB1 and Adobe-CNS1
# CID-to-Unicode tables written from Debian's poppler-data, and the committed
# PDFDocEncoding table. No EU-to-GBK table exists to be shipped.
set(SORVEL_CID_TO_UNICODE_DIR /usr/share/poppler/cidToUnicode)

function(sorvel_pdf_code_convert_resources out_dir)
  file(MAKE_DIRECTORY ${out_dir})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(pair "Adobe-GB1=GB1-CIDToUnicode.dat" "Adobe-CNS1=CNS1-CIDToUnicode.dat")
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 collection)
    list(GET parts 1 name)
    set(source ${SORVEL_CID_TO_UNICODE_DIR}/${collection})
    if(EXISTS ${source})
      execute_process(
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/resources/cid_to_unicode.py
                ${source} ${out_dir}/${name}
        RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(WARNING "writing ${name} from ${source} failed")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    else()
      message(STATUS "poppler-data ${collection} not found; ${name} not provided")
    endif()
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/Resource/CodeConvert/DocEncoding.dat
                 ${out_dir}/DocEncoding.dat COPYONLY)
endfunction()
