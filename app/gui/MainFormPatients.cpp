#include "app/gui/MainForm.h"

TMainForm& TMainFormPatients::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormPatients::SetupPatientsUi() {}
void TMainFormPatients::InitDateFilterToday() {}
void TMainFormPatients::RefreshTree() {}
void TMainFormPatients::FreeTreeRecords() { mf().TreeView->clear(); }
void TMainFormPatients::TreeExamClick() {}
