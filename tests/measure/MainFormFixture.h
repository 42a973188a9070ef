// The real main window for the measurement tests: started with the device search as its login, and the
// new-examination dialog answered the way the operator fills it.
#pragma once
#include "MeasureFixture.h"

#include "app/gui/MainForm.h"
#include "device/ReadingData.h"
#include "device/gui/NewExamForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace measuretest {

/// Constructs the main window (it becomes MainForm) and runs its start-up, the login being the device search
/// over the installed simulator; @p prepare runs before the start-up. @p started: whether it is running.
inline std::unique_ptr<TMainForm> startMainForm(bool& started, const std::function<void(TMainForm&)>& prepare = {}) {
    auto form = std::make_unique<TMainForm>();
    MainForm = form.get();
    TMainForm* f = form.get();
    f->terminate = [](int) {};
    f->loginHook = [f] {
        f->ReadingData->FindDevice();
        return true;
    };
    if (prepare)
        prepare(*f);
    started = f->FormCreate() == TMainForm::StartResult::Running;
    englishTexts(); // the start-up loaded the language files
    return form;
}

struct DialogInput {
    QString age = QStringLiteral("40"), weight = QStringLiteral("70"), pulse = QStringLiteral("72"),
            breath = QStringLiteral("18");
    bool pounds = false;
    int skin = 1;
    bool ok = true;
};

/// Fills the dialog once it runs modally, then confirms or cancels it. @p seen runs first with the dialog,
/// or with null when none was up.
inline void whenNewExamShown(const DialogInput& in, std::function<void(TNewExamForm*)> seen = {}) {
    QTimer::singleShot(0, NewExamForm, [in, seen] {
        TNewExamForm* d = NewExamForm;
        const bool shown = d && d->isVisible();
        if (seen)
            seen(shown ? d : nullptr);
        if (!shown)
            return;
        d->LEditAge->setText(in.age);
        d->LEditWeigth->setText(in.weight);
        d->LEditPulse->setText(in.pulse);
        d->LEditBreath->setText(in.breath);
        if (in.pounds)
            d->RadioBtnFt->click();
        d->ComboBoxSkin->setCurrentIndex(in.skin);
        d->ComboBoxSkinSelect(in.skin);
        d->TimerTestTimer();
        if (in.ok && d->BtnOk->isEnabled())
            d->BtnOk->click();
        else
            d->BntCancel->click();
    });
}

} // namespace measuretest
