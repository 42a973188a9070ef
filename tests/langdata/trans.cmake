# Every shipped translation: shape and the fixed points it must keep, against the English row.
vorna_add_test(NAME tst_langdata_trans
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_langdata_trans.cpp
  LIBS Qt6::Core)
