vorna_add_test(NAME tst_langdata_trans1 SOURCES tst_langdata_trans1.cpp LIBS Qt6::Core)
