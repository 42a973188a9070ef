#include "app/gui/MainForm.h"

TMainForm& TMainFormMeasure::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormMeasure::SetupMeasureUi() {}
void TMainFormMeasure::InitTemperPage() {}
void TMainFormMeasure::TimerGetDataTimer() {}
void TMainFormMeasure::SetChartAxisUnits() {}
void TMainFormMeasure::StartNewExam(bool) {}
void TMainFormMeasure::FromStrToChar(const QString&, const QString&, const QString&, const QString&, const QString&) {}
