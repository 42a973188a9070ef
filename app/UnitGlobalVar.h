// Process-wide working state of the main program: the examination on show, the current selection,
// display flags and the records of the patient tree. Touched on the window thread only.
#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>

/// The most of a conclusion (`exam_diagn`, `exam_podsk`) the conclusion editors hold, in characters as
/// the database counts them. A longer text, from the service or stored before, is cut to it before it is
/// stored or shown: laying out millions of characters stalls the window for minutes.
inline constexpr qsizetype kConclusionMaxChars = 4999;
/// @p text cut to kConclusionMaxChars between whole characters (the whole text when it fits).
QString CutConclusion(const QString& text);

/// The examination on show, loaded together from one `exams` row.
struct TCurrentExam {
    double Sex = 0, Age = 0, Weight = 0, Pulse = 0, Breath = 0, AtD = 0;
    double LSA = 0, PSA = 0, LPV = 0, PPV = 0, ABD = 0; // averaged temperatures, degrees Celsius
    double Skin = 0;                                    // 0 light, 1 dark
    QString PatientName;
    QString Stab;          // five stability digits
    QString DateTimeText;  // date and time texts of the locale joined by one blank
    QDate Date;
    QTime Time;
    std::array<QString, 5> MesData{};    // the five stored temperature curves
    std::array<double, 141> Values{};    // [1..140]
    std::array<int, 141> PrintMarks{};   // [1..140], 1 = print
    QStringList HintLines;               // exam_podsk
    QStringList DiagnLines;              // exam_diagn, the conclusion
};

/// A patient node of the tree.
struct NodeData {
    int GorU = 1;
    int ID = 0;
    int Sex = 0;
    QString Name;
    QString ExtId;
};

/// A group node of the tree.
struct GroopData {
    int GorU = 0;
    int gID = 0;
    int gUserCount = 0;
    QString gName;
    int gExt = 0;
    bool bProcessed = false;
};

// Examination on show.
extern TCurrentExam CurrentExam;
extern int CurSiSgs;   // 0 SI, 1 SGS
extern bool bLbExam;   // weight entered in pounds

// Current selection of the main window.
extern int iCurUserID;
extern int iCurUserSex;
extern int iCurExamID;
extern QString sCurUserFIO;
extern QString sCurUserName;
extern QString sCurUserExtID;
extern QString sCurGroopName;
extern QStringList ExamIDList;
extern int iUserCount;

// Display and device flags.
extern int bColorMode;     // -1 colour blocks, 0 numbers
extern bool bTalmoRezim;
extern bool bBT;
extern bool bFAR;
extern QString sDevNum;

/// Measurement state: 0 before the first run, 100 measuring, 120 finished, 131 given up.
extern int iMeasState;

/// Title of the application, also the caption of some message boxes.
inline constexpr const char* kAppTitle = "VORNA 9";

/// A copy of @p usStr in which every character other than an ASCII digit becomes the decimal separator.
QString ReplaceDecSeparStr(const QString& usStr);

/// Delphi-style date/time numbers: days since 30 December 1899 and the fraction of a day.
double DateToDayNumber(const QDate& date);
double TimeToDayFraction(const QTime& time);

/// Resets every variable of this unit to its start value (tests).
void ResetGlobalState();
