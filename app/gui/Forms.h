// Creation of the program's forms in their fixed order.
#pragma once

/// Creates the forms after the main window, in order: AddPatientForm, GroopForm, MegreForm, NewExamForm,
/// PrintForm, ServiseForm, BalansForm, PassForm, MessForm, AboutForm. Each subsystem adds its own line.
void CreateForms();
/// Releases the forms CreateForms made (program end, tests).
void FreeForms();
