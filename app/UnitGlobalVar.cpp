/*
 * Holds the main program's working state, with the start values that ResetGlobalState restores,
 * and small conversions: non-digits to the decimal separator, dates and times as day numbers, and
 * conclusion text cut to the editors' limit.
 */
#include "app/UnitGlobalVar.h"

#include "platform/FormatSettings.h"
#include "platform/TextLimit.h"

TCurrentExam CurrentExam;
int CurSiSgs = 0;
bool bLbExam = false;
int iCurUserID = 0;
int iCurUserSex = 0;
int iCurExamID = 0;
QString sCurUserFIO;
QString sCurUserName;
QString sCurUserExtID;
QString sCurGroopName;
QStringList ExamIDList;
int iUserCount = 0;
int bColorMode = 0;
bool bTalmoRezim = false;
bool bBT = false;
bool bFAR = false;
QString sDevNum;
int iMeasState = 0;

QString ReplaceDecSeparStr(const QString& usStr) {
    QString out = usStr;
    const QChar sep = platform::formatSettings().DecimalSeparator;
    // Every character that is not an ASCII digit is replaced, signs and blanks too: with a comma
    // separator, "-36.6" becomes ",36,6".
    for (QChar& c : out)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = sep;
    return out;
}

// Example: 1 January 1900 gives 2.0, and earlier dates give negative numbers.
double DateToDayNumber(const QDate& date) { return double(QDate(1899, 12, 30).daysTo(date)); }

// Example: 12:00:00 is 43,200,000 ms, and dividing by 86,400,000 gives 0.5.
double TimeToDayFraction(const QTime& time) { return time.msecsSinceStartOfDay() / 86400000.0; }

// The values here must match the definitions above, so a variable added to this unit needs its
// line in both places.
void ResetGlobalState() {
    CurrentExam = TCurrentExam{};
    CurSiSgs = 0;
    bLbExam = false;
    iCurUserID = 0;
    iCurUserSex = 0;
    iCurExamID = 0;
    sCurUserFIO.clear();
    sCurUserName.clear();
    sCurUserExtID.clear();
    sCurGroopName.clear();
    ExamIDList.clear();
    iUserCount = 0;
    bColorMode = 0;
    bTalmoRezim = false;
    bBT = false;
    bFAR = false;
    sDevNum.clear();
    iMeasState = 0;
}

QString CutConclusion(const QString& text) { return platform::cutToChars(text, kConclusionMaxChars); }
