#include "catalogue/Catalogue.h"

int PrintType = 0;

void InitData() {}
void LoadLanguageCatalogue(int) {}
