#include "app/gui/MainForm.h"

#include "lang/LangMess.h"

TMainForm& TMainFormLang::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormLang::SetupLangUi() {}
void TMainFormLang::SetupLangMenu() {}
void TMainFormLang::EnableDisableLang() { CurLang = 10; }
void TMainFormLang::PrepereInterface() {}
