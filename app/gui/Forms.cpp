#include "app/gui/Forms.h"

#include "app/gui/MainForm.h"
#include "device/gui/ServiseForm.h"

void CreateForms() {
    // Each form of a later subsystem is created here, in the order of the declaration's comment.
    ServiseForm = new TServiseForm(MainForm);
}

void FreeForms() {}
