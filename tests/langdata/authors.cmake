# Every shipped language file names the method's authors in its credit line and window caption.
vorna_add_test(NAME tst_langdata_authors
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_langdata_authors.cpp
  LIBS Qt6::Core)
