#include "app/gui/MainForm.h"

TMainForm& TMainFormNorms::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormNorms::SetupNormsUi() {}
void TMainFormNorms::LoadNormsAtStart() {}
void TMainFormNorms::SetupNormsGrid() {}
void TMainFormNorms::StoreNormsGrid() {}
