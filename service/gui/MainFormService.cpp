#include "app/gui/MainForm.h"

TMainForm& TMainFormService::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormService::SetupServiceUi() {}
void TMainFormService::CreateHttpClient() {}
void TMainFormService::CreateLoginForm() {}
void TMainFormService::EnableServerImportButton() {}
bool TMainFormService::ShowLoginForm() { return true; }
void TMainFormService::TimerBuildMessTimer() {}
void TMainFormService::VORNAHelp_Click() {}
void TMainFormService::ReleaseHttpObjects() {}
void TMainFormService::ExamWWWClick(int) {}
