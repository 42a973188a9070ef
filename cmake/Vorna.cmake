# Shared helpers of the build.

# vorna_add_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# One QtTest executable registered with ctest, run headless with a pinned locale.
function(vorna_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE vorna_testsupport ${T_LIBS} Qt6::Test)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;VORNA_PROGRAM_DIR=${VORNA_PROGRAM_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()
