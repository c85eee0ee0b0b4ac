# Places the typesetting kit's hyphenation files under
# ${CMAKE_BINARY_DIR}/Resource/Hyphen/: the pattern files are written at
# configure time from Debian's hyphen-en-us and texlive-lang-german, the
# English exception list is copied from the repository.
set(SORVEL_HYPHEN_SOURCES
  "en.pattern=/usr/share/hyphen/hyph_en_US.dic"
  "de.pattern=/usr/share/texlive/texmf-dist/tex/generic/hyph-utf8/patterns/txt/hyph-de-1996.pat.txt"
  "de-traditional.pattern=/usr/share/texlive/texmf-dist/tex/generic/hyph-utf8/patterns/txt/hyph-de-1901.pat.txt")

function(sorvel_write_hyphen_resources out_dir)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/resources/gen_hyphen_patterns.py
            ${out_dir} ${SORVEL_HYPHEN_SOURCES}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(WARNING "hyphenation patterns could not be written (${rc})")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/Resource/Hyphen/en.exception ${out_dir}/en.exception COPYONLY)
  configure_file(${CMAKE_SOURCE_DIR}/Resource/Hyphen/NOTICE ${out_dir}/NOTICE COPYONLY)
endfunction()
