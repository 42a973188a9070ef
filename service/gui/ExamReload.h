// After a calculation: the examination on show read again from the database into the summary grid
// and the current examination, and the print page prepared in the unit system used.
#pragma once

class TMainForm;

void ReloadExamAfterCalc(TMainForm& m, int sisgs);
