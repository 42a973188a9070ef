#include "app/gui/Forms.h"

#include "app/gui/MainForm.h"
#include "service/gui/BalansForm.h"
#include "service/gui/MessForm.h"
#include "service/gui/PassForm.h"

void CreateForms() {
    // Each form of a later subsystem is created here, in the order of the declaration's comment.
    BalansForm = new TBalansForm(MainForm);
    PassForm = new TPassForm(MainForm);
    MessForm = new TMessForm(MainForm);
}

void FreeForms() {}
