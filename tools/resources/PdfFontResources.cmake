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
