# Shared helpers of the build.

# Locales of the operators' machines that the tests of dates, reports and file names also run under:
# a short date with dots (de_DE) and one with slashes (en_US). They are made with localedef into the
# build's own folder, so the tests need no locale installed on the machine, and found through LOCPATH.
set(VORNA_TEST_LOCALES de_DE en_US)
set(VORNA_LOCALE_DIR ${CMAKE_BINARY_DIR}/tests/locales)
find_program(VORNA_LOCALEDEF localedef REQUIRED)
set(_vorna_locale_files)
foreach(loc ${VORNA_TEST_LOCALES})
  add_custom_command(OUTPUT ${VORNA_LOCALE_DIR}/${loc}.UTF-8/LC_TIME
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VORNA_LOCALE_DIR}
    COMMAND ${VORNA_LOCALEDEF} -i ${loc} -f UTF-8 ${VORNA_LOCALE_DIR}/${loc}.UTF-8
    COMMENT "Making the test locale ${loc}.UTF-8"
    VERBATIM)
  list(APPEND _vorna_locale_files ${VORNA_LOCALE_DIR}/${loc}.UTF-8/LC_TIME)
endforeach()
add_custom_target(vorna_test_locales DEPENDS ${_vorna_locale_files})

# vorna_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LOCALES])
# One QtTest executable registered with ctest, run headless with a pinned locale. With LOCALES it is
# registered once more for each of VORNA_TEST_LOCALES (<name>_<locale>), run with that system locale.
function(vorna_add_test)
  cmake_parse_arguments(T "LOCALES" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE vorna_testsupport ${T_LIBS} Qt6::Test)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(common "QT_QPA_PLATFORM=offscreen;VORNA_PROGRAM_DIR=${VORNA_PROGRAM_DIR};ASAN_OPTIONS=detect_leaks=0")
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${common};LANG=C.UTF-8;LC_ALL=C.UTF-8")
  if(T_LOCALES)
    add_dependencies(${T_NAME} vorna_test_locales)
    foreach(loc ${VORNA_TEST_LOCALES})
      add_test(NAME ${T_NAME}_${loc} COMMAND ${T_NAME})
      set_tests_properties(${T_NAME}_${loc} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${common};LANG=${loc}.UTF-8;LC_ALL=${loc}.UTF-8;LOCPATH=${VORNA_LOCALE_DIR}")
    endforeach()
  endif()
endfunction()
