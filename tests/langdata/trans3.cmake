# Shipped language files 16, 18, 20..24: shape and the fixed points every translation must keep.
vorna_add_test(NAME tst_langdata_trans3
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_langdata_trans3.cpp
  LIBS Qt6::Core)
