# Shared build rules: warnings, sanitizers, one static library per module, one test executable per test class.

# GCC/Clang warnings beyond -Wall -Wextra.
set(PARLUNE_STRICT_WARNINGS -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wundef -Wformat=2 -Wcast-align)
# Qt definitions for every compiler.
set(PARLUNE_QT_DEFINITIONS QT_NO_KEYWORDS QT_NO_CAST_TO_ASCII QT_STRICT_ITERATORS QT_DISABLE_DEPRECATED_BEFORE=0x060400)

function(parlune_compile_options target)
  if(MSVC)
    # Sources hold French and Arabic text in UTF-8.
    target_compile_options(${target} PRIVATE /W4 /utf-8 /permissive-)
    target_compile_definitions(${target} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra ${PARLUNE_STRICT_WARNINGS})
  endif()
  if(PARLUNE_WERROR)
    target_compile_options(${target} PRIVATE $<IF:$<BOOL:${MSVC}>,/WX,-Werror>)
  endif()
  target_compile_definitions(${target} PRIVATE ${PARLUNE_QT_DEFINITIONS})
  if(PARLUNE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis under the sanitizers reports optional/variant members as maybe-uninitialized.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(PARLUNE_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(PARLUNE_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# parlune_module(<name> SOURCES ... LINKS ...): static library parlune_<name> with src/ on the include path.
function(parlune_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(parlune_${name} STATIC ${ARG_SOURCES})
  target_include_directories(parlune_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(parlune_${name} PUBLIC ${ARG_LINKS})
  parlune_compile_options(parlune_${name})
endfunction()

# Under an emulator (Wine) a test's bound is this many times its native one: every file lock and wait
# goes through the one Wine server that the tests running side by side share (ten times the native run
# time was seen on a loaded machine).
set(PARLUNE_EMULATED_TIMEOUT_FACTOR 3 CACHE STRING "Factor of the test time-outs under an emulator")

# parlune_test(<name> SOURCES ... LINKS ... [TIMEOUT s]): one Qt Test class in its own executable test_<name>,
# registered with CTest as <name>, so that `ctest -R <name>` and `test_<name> <function>[:<tag>]` run it alone.
function(parlune_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE Qt6::Test ${ARG_LINKS})
  parlune_compile_options(test_${name})
  if(NOT MSVC)
    # Every test class links the static modules once more: lld does it several times faster than ld.bfd.
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld PARLUNE_HAVE_LLD)
    if(PARLUNE_HAVE_LLD)
      target_link_options(test_${name} PRIVATE -fuse-ld=lld)
    endif()
  endif()
  add_test(NAME ${name} COMMAND test_${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${PARLUNE_EMULATED_TIMEOUT_FACTOR}")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT ${ARG_TIMEOUT})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The wrapper stops the program a little before CTest would stop the wrapper, so that what the
    # test logged up to then is still printed.
    math(EXPR wrapper_timeout "${ARG_TIMEOUT} - 20")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINE_RUN_TIMEOUT=${wrapper_timeout}")
  endif()
  if(PARLUNE_TEST_FONT_DIR)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QT_QPA_FONTDIR=${PARLUNE_TEST_FONT_DIR}")
  endif()
  if(PARLUNE_SANITIZE STREQUAL "thread")
    # Qt and glibc are not instrumented: their own locking is invisible to the sanitizer (see the file).
    # QProcess forks from a threaded test, which the sanitizer refuses unless told otherwise.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp die_after_fork=0")
  endif()
endfunction()

# parlune_bench(<name> SOURCES ... LINKS ...): a benchmark executable, built with the project, run by `make bench`.
function(parlune_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LINKS})
  parlune_compile_options(bench_${name})
  set_property(GLOBAL APPEND PROPERTY PARLUNE_BENCHES bench_${name})
endfunction()
