vorna_add_test(NAME tst_langdata_trans2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_langdata_trans2.cpp
  LIBS Qt6::Core)
