# Build helpers shared by every module.

set(TARNHOF_WARNINGS -Wall -Wextra -Wpedantic)
# CI builds keep the project's own code at zero warnings.
if(DEFINED ENV{CI})
  set(werror_default ON)
else()
  set(werror_default OFF)
endif()
option(TARNHOF_WERROR "Treat warnings in the project's own code as errors" ${werror_default})
if(TARNHOF_WERROR)
  list(APPEND TARNHOF_WARNINGS -Werror)
endif()
# A 32-bit system (Debian 12's armhf, built natively or across) has a 32-bit time_t
# and off_t unless asked: stat then fails (EOVERFLOW) for a file stamped after
# 2038-01-19T03:14:07Z, which the write checks would take for a file they cannot
# see, and a file past 2 GiB could not be opened. The C library's 64-bit forms, on
# every module, tool and test alike.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()
set(TARNHOF_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

# The clang build of `./run fuzz` (fuzz/libfuzzer): every module is compiled with
# libFuzzer's coverage instrumentation and under the sanitizers.
option(TARNHOF_LIBFUZZER "Build the libFuzzer targets (clang only)" OFF)
if(TARNHOF_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link ${TARNHOF_SANITIZE_FLAGS})
  add_link_options(${TARNHOF_SANITIZE_FLAGS})
endif()

# Adds every immediate subfolder of DIR that holds a CMakeLists.txt.
function(tarnhof_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tarnhof_module(NAME [DEPS lib...] [QT Core ...])
# A static library from every .cpp of the calling folder. Besides NAME it builds
# NAME_san, the same sources under AddressSanitizer and UndefinedBehaviorSanitizer,
# linked to the _san form of every tarnhof_ dependency; the fuzz tests use it. NAME_san
# is built only when a target that is built links it.
function(tarnhof_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(variant "" "_san")
    set(target ${name}${variant})
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${TARNHOF_WARNINGS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    set(deps "")
    foreach(dep ${M_DEPS})
      list(APPEND deps ${dep}${variant})
    endforeach()
    target_link_libraries(${target} PUBLIC ${deps} ${M_LIBS} Qt6::Core Threads::Threads)
    if(variant STREQUAL "_san")
      target_compile_options(${target} PUBLIC ${TARNHOF_SANITIZE_FLAGS})
      target_link_options(${target} PUBLIC ${TARNHOF_SANITIZE_FLAGS})
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()

# tarnhof_test(NAME SOURCES f.cpp... [LIBS lib...] [LABELS l...] [TIMEOUT s] [GUI])
# One GoogleTest executable; every test in it becomes a ctest test. The shared
# test main installs the real clock and event pump and a QCoreApplication; with GUI
# a QApplication on the offscreen platform, for windows and drawing.
function(tarnhof_test name)
  cmake_parse_arguments(T "NO_MAIN;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TARNHOF_WARNINGS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
  elseif(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} tarnhof_gui_test_main GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} tarnhof_test_main GTest::gtest)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tarnhof_bench(NAME SOURCES f.cpp... [LIBS lib...])
# A benchmark program; `./run bench` runs every one of them and prints their figures.
function(tarnhof_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_compile_options(${name} PRIVATE ${TARNHOF_WARNINGS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS})
endfunction()
