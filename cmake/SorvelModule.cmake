# sorvel_module(<name> [APP_KIT] DIR <dir> [DEPS mod...] [LIBS lib...]
#               [PUBLIC_LIBS lib...] [TEST_LIBS lib...] [TEST_DEPS mod...])
#
# APP_KIT marks a kit of the app's platform (Platform/Foundation and the
# kits above it): the layering test keeps the engine off them.
# One library per module (static unless BUILD_SHARED_LIBS), made of the module folder's *.cpp files
# (tests, fuzz harnesses and benchmarks excluded). DEPS names other modules
# this one may use; they are linked PRIVATE and recorded for the layering
# test, which fails when a file includes a header of a module it does not
# declare, or a non-Header/ file of another module. *_test.cpp files of the
# folder form one test program per module. TEST_DEPS are modules only the
# tests use (a test kit standing on this module): linked to the test program,
# recorded apart, and left out of the cycle check.
set_property(GLOBAL PROPERTY SORVEL_MODULES "")

# A fuzzer only steers by the coverage of code built with these hooks, so
# with SORVEL_FUZZ every module is built with them, not just the harness.
# A fuzzer without sanitizers misses most memory faults and all undefined
# behaviour, so a fuzz build carries ASan and UBSan unless told otherwise.
option(SORVEL_FUZZ_SANITIZE "With SORVEL_FUZZ, build with ASan and UBSan" ON)
if(SORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SORVEL_FUZZ needs clang (libFuzzer): configure with "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
  if(SORVEL_FUZZ_SANITIZE AND NOT SORVEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# Drops from the list variable `var` the files under the folders of the
# given CMakeLists.txt files.
function(sorvel_drop_nested var nested)
  set(kept "")
  foreach(f IN LISTS ${var})
    set(inside FALSE)
    foreach(n IN LISTS nested)
      get_filename_component(ndir ${n} DIRECTORY)
      string(FIND "${f}" "${ndir}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

function(sorvel_module name)
  cmake_parse_arguments(M "APP_KIT" "DIR" "DEPS;LIBS;PUBLIC_DEPS;PUBLIC_LIBS;TEST_LIBS;TEST_DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(_test|_fuzz|_bench)\\.(cpp|c)$")
  # A subfolder with its own CMakeLists.txt is a module of its own.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${M_DIR}/*/CMakeLists.txt)
  sorvel_drop_nested(srcs "${nested}")
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${M_DIR})
  if(srcs)
    add_library(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${M_DEPS} ${M_LIBS})
    target_link_libraries(${name} PUBLIC ${M_PUBLIC_DEPS} ${M_PUBLIC_LIBS})
    if(BUILD_SHARED_LIBS)
      # As with archives, what links a module also links its private
      # dependencies: tests and harnesses call into them directly.
      foreach(dep IN LISTS M_DEPS M_LIBS)
        target_link_libraries(${name} INTERFACE $<LINK_ONLY:${dep}>)
      endforeach()
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${M_DEPS} ${M_PUBLIC_DEPS} ${M_LIBS} ${M_PUBLIC_LIBS})
  endif()
  set(all_deps ${M_DEPS} ${M_PUBLIC_DEPS})
  string(REPLACE ";" "," all_deps "${all_deps}")
  set(kind "")
  if(M_APP_KIT)
    set(kind "app")
  endif()
  string(REPLACE ";" "," test_deps "${M_TEST_DEPS}")
  set_property(GLOBAL APPEND PROPERTY SORVEL_MODULES "${name}|${rel}|${all_deps}|${kind}|${test_deps}")

  if(SORVEL_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${M_DIR}/*_test.cpp)
    sorvel_drop_nested(tests "${nested}")
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${M_TEST_DEPS} ${name} ${M_DEPS} ${M_PUBLIC_DEPS}
                            ${M_LIBS} ${M_PUBLIC_LIBS} ${M_TEST_LIBS} GTest::gtest GTest::gtest_main)
      target_compile_definitions(${name}_tests PRIVATE
        SORVEL_TESTDATA="${SORVEL_TESTDATA}" SORVEL_CORPUS="${SORVEL_CORPUS}"
        SORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
      # Requests never leave the machine, whatever its resolver does.
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
                           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                           PROPERTIES ENVIRONMENT SORVEL_NET_LOOPBACK_ONLY=1)
    endif()
  endif()
endfunction()

# sorvel_fuzzer(<name> SOURCE <file> MODULE <module> CORPUS <dir>)
# Builds the harness as a libFuzzer target when SORVEL_FUZZ is on, and always
# as a replay program that runs every file of the corpus as a CTest test.
function(sorvel_fuzzer name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  if(NOT IS_ABSOLUTE ${F_SOURCE})
    set(F_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/${F_SOURCE})
  endif()
  if(NOT EXISTS ${F_SOURCE})
    message(WARNING "fuzz harness ${F_SOURCE} is missing; ${name} skipped")
    return()
  endif()
  add_executable(${name}_replay ${F_SOURCE} ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  if(SORVEL_TESTS)
    add_test(NAME fuzz_replay_${name} COMMAND ${name}_replay ${F_CORPUS})
  endif()
  if(SORVEL_FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCE})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
  endif()
endfunction()

function(sorvel_write_layering_table)
  get_property(mods GLOBAL PROPERTY SORVEL_MODULES)
  set(out "")
  foreach(m IN LISTS mods)
    string(APPEND out "${m}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering.txt "${out}")
endfunction()
