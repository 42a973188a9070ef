#include "app/gui/MainForm.h"

TMainForm& TMainFormReports::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormReports::SetupReportsUi() {}
int TMainFormReports::ToolBottonAIImageIndex() const { return 38; }
