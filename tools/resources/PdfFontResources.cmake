# Places the substitutes of the standard PDF fonts under
# ${CMAKE_BINARY_DIR}/Resource/Font/ as symbolic links to the URW base-35
# fonts of the system (Debian fonts-urw-base35), so a registry rooted at the
# build directory finds them. The formula fonts have no system counterpart
# and are not provided.
set(SORVEL_URW_DIRS /usr/share/fonts/opentype/urw-base35 /usr/share/fonts/type1/urw-base35)
set(SORVEL_PDF_FONT_LINKS
  "fzcom.ttf=NimbusMonoPS-Regular"
  "fzcob.ttf=NimbusMonoPS-Bold"
  "fzcobo.ttf=NimbusMonoPS-BoldItalic"
  "fzcoo.ttf=NimbusMonoPS-Italic"
  "fzhv.ttf=NimbusSans-Regular"
  "fzhvb.ttf=NimbusSans-Bold"
  "fzhvbo.ttf=NimbusSans-BoldItalic"
  "fzhvo.ttf=NimbusSans-Italic"
  "fztib.ttf=NimbusRoman-Bold"
  "fztibi.ttf=NimbusRoman-BoldItalic"
  "fztii.ttf=NimbusRoman-Italic"
  "fztir.ttf=NimbusRoman-Regular"
  "fzsy.ttf=StandardSymbolsPS"
  "fzzd.ttf=D050000L")

function(sorvel_link_pdf_fonts out_dir)
  file(MAKE_DIRECTORY ${out_dir})
  foreach(pair IN LISTS SORVEL_PDF_FONT_LINKS)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 name)
    list(GET parts 1 stem)
    set(source "")
    foreach(dir IN LISTS SORVEL_URW_DIRS)
      foreach(ext otf t1)
        if(NOT source AND EXISTS ${dir}/${stem}.${ext})
          set(source ${dir}/${stem}.${ext})
        endif()
      endforeach()
    endforeach()
    if(source)
      file(CREATE_LINK ${source} ${out_dir}/${name} SYMBOLIC)
    else()
      message(STATUS "PDF font substitute ${stem} not found; ${name} not provided")
    endif()
  endforeach()
endfunction()

# The 14 standard PDF fonts and the URW faces whose bare CFF programs stand
# in for them when a file does not embed one; written at configure time
# (python3-fonttools) into a generated source, never committed.
set(SORVEL_PDF_BASE14_PROGRAMS
  "Courier=NimbusMonoPS-Regular"
  "Courier-Bold=NimbusMonoPS-Bold"
  "Courier-BoldOblique=NimbusMonoPS-BoldItalic"
  "Courier-Oblique=NimbusMonoPS-Italic"
  "Helvetica=NimbusSans-Regular"
  "Helvetica-Bold=NimbusSans-Bold"
  "Helvetica-BoldOblique=NimbusSans-BoldItalic"
  "Helvetica-Oblique=NimbusSans-Italic"
  "Symbol=StandardSymbolsPS"
  "Times-Bold=NimbusRoman-Bold"
  "Times-BoldItalic=NimbusRoman-BoldItalic"
  "Times-Italic=NimbusRoman-Italic"
  "Times-Roman=NimbusRoman-Regular"
  "ZapfDingbats=D050000L")

function(sorvel_pdf_base14_programs out_cpp)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${CMAKE_SOURCE_DIR}/tools/resources/pdf_base14_programs.py)
  get_filename_component(out_dir ${out_cpp} DIRECTORY)
  file(MAKE_DIRECTORY ${out_dir})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${script} /usr/share/fonts/opentype/urw-base35 ${out_cpp}
            ${SORVEL_PDF_BASE14_PROGRAMS}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "writing ${out_cpp} failed: python3-fonttools is needed "
                        "(scripts/install-deps.sh)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
endfunction()
