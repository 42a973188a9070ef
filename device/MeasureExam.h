// The examination row of a measurement: the checks of the new-examination dialog, the insert of the new
// row, and the storing of a finished run with its read-back into CurrentExam. No widgets here.
#pragma once
#include <QString>

namespace measure {

/// State of one input of the new-examination dialog.
enum class TInputState { Valid, NotInteger, OutOfRange };

/// What the dialog holds when it is checked.
struct TNewExamInput {
    QString age, weight, pulse, breath;
    bool kg = true;            // "kg" checked, else "lb"
    bool narrowBreath = true;  // CBChDdiapazon checked: 16..22, else 5..50
    int skinIndex = -1;        // chosen item of ComboBoxSkin, -1 none
};

struct TNewExamCheck {
    TInputState age = TInputState::NotInteger;
    TInputState weight = TInputState::NotInteger;
    TInputState pulse = TInputState::NotInteger;
    TInputState breath = TInputState::NotInteger;
    bool skin = false;
    bool ok() const {
        return age == TInputState::Valid && weight == TInputState::Valid && pulse == TInputState::Valid &&
               breath == TInputState::Valid && skin;
    }
};

/// The checks of the validation tick: age 3..120; weight 16..200 kg or 35..440 lb; pulse 30..250;
/// breathing 16..22 (narrow) or 5..50; skin item 1 or 2.
TNewExamCheck CheckNewExam(const TNewExamInput& in);
/// One input against its range.
TInputState CheckRange(const QString& text, int low, int high);

/// Range-label texts: "(" + text slot 124 + the range part, e.g. "(permissible range: 30 - 250)".
QString RangeText(int low, int high);

/// Kilograms stored for a weight entered in pounds: pounds x 0.454, rounded to the nearest integer.
int PoundsToKg(int pounds);

/// The new examination row of the current patient (iCurUserID, iCurUserSex), in one step.
/// A weight in pounds is stored converted, with lb = 1. Throws DbError.
void InsertNewExam(int age, int weight, bool kg, int pulse, int breath);

/// Stores a finished run in the newest examination row of the current patient and reads it back into
/// CurrentExam (iCurExamID set to its id). The curves come from TempData (CurrentExam.MesData, Tb).
/// False, with @p error set, when the patient has no examination row or a database step failed (the
/// transaction is rolled back).
bool UpdateExamAfterMeas(double _atd, double _Tlsa, double _Tpsa, double _Tlpv, double _Tppv, double _Tabd,
                         double _Skin, const QString& _StabStr, QString* error = nullptr);

} // namespace measure
