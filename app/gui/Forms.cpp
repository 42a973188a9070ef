/*
 * Creates the program's dialogs at start and deletes the parentless ones at the end.
 */
#include "app/gui/Forms.h"

#include "app/gui/AboutForm.h"
#include "app/gui/AddPatientForm.h"
#include "app/gui/GroopForm.h"
#include "app/gui/MainForm.h"
#include "app/gui/MegreForm.h"
#include "device/gui/NewExamForm.h"
#include "device/gui/ServiseForm.h"
#include "service/gui/BalansForm.h"
#include "service/gui/MessForm.h"
#include "service/gui/PassForm.h"

void CreateForms() {
    // Each form of a later subsystem is created here, in the order of the declaration's comment.
    AddPatientForm = new TAddPatientForm;
    GroopForm = new TGroopForm;
    MegreForm = new TMegreForm;
    // With MainForm as parent, these five are deleted when Qt deletes MainForm; FreeForms deletes
    // just the four created without one.
    NewExamForm = new TNewExamForm(MainForm);
    ServiseForm = new TServiseForm(MainForm);
    BalansForm = new TBalansForm(MainForm);
    PassForm = new TPassForm(MainForm);
    MessForm = new TMessForm(MainForm);
    AboutForm = new TAboutForm;
}

void FreeForms() {
    // Each pointer is set to null after its delete, so a later FreeForms call or a test of the
    // pointer finds no dangling form.
    delete AboutForm;
    AboutForm = nullptr;
    delete MegreForm;
    MegreForm = nullptr;
    delete GroopForm;
    GroopForm = nullptr;
    delete AddPatientForm;
    AddPatientForm = nullptr;
}
