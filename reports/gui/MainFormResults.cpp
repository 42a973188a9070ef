#include "app/gui/MainForm.h"

TMainForm& TMainFormResults::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormResults::SetupResultsUi() {}
void TMainFormResults::InitResultGridLayout() {}
void TMainFormResults::DrawLogo() {}
void TMainFormResults::PrepareIzbrPar() {}
void TMainFormResults::ClearPrint(bool) {}
void TMainFormResults::PreparePrint(bool, bool) {}
void TMainFormResults::PrepareTalmoPrint(bool, bool) {}
void TMainFormResults::SaveDopDiagn() {}
void TMainFormResults::TBNumericOrColorClick() {}
