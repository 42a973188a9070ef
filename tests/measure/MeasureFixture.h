// Shared pieces of the measurement tests: a device source fed by the test, a view that records what a
// tick shows, device lines, and a database completed by the schema upkeep with one patient in it.
#pragma once
#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "app/UnitGlobalVar.h"
#include "device/DeviceRecords.h"
#include "device/MeasureData.h"
#include "device/MeasureRun.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"

#include <QStringList>
#include <array>
#include <functional>

namespace measuretest {

/// A device line with five temperatures (hundredths) and AtD 752.3, in the locale's decimal form.
inline QString line(const std::array<int, 5>& t, quint16 atd = 7523) {
    quint16 raw[5];
    for (int c = 0; c < 5; ++c)
        raw[c] = quint16(t[c]);
    // Values at or below 1000 are written as 1000 by the line builder, as by the device.
    return BuildDevLine(raw, atd);
}
inline QString steadyLine(int t = 3400) { return line({t, t, t, t, t}); }

class FakeSource final : public measure::TMeasureSource {
public:
    bool ready = true;
    QString text;
    quint32 rxCount = 0;
    double now = 45000.5; // a day at noon
    int waits = 0;
    bool DevTextReady() const override { return ready; }
    QString DevText() const override { return text; }
    void ReadingTaken() override {
        ready = false;
        ++taken;
    }
    int taken = 0;
    quint32 DevRxCount() const override { return rxCount; }
    std::function<void()> onWait; // e.g. a poll that comes while the tick waits
    void WaitForData() override {
        ++waits;
        if (onWait)
            onWait();
        now += 0.05 / 86400.0;
    }
    double Now() const override { return now; }
    void advanceSecond() { now += 1.0 / 86400.0; }
};

class RecordingView final : public measure::TMeasureView {
public:
    int intervalItem = 1;
    bool stopEnabled = false;
    bool timerEnabled = true;
    int mainPage = 0, clearPrint = 0, initPage = 0, stored = 0, chart = 0, progress = 0;
    std::array<QString, 5> channelText;
    QString atdText, countText;
    measure::TStabilityView stability;
    measure::TAverages averages;

    void SetStopEnabled(bool e) override { stopEnabled = e; }
    void ShowRxCount(quint32) override {}
    void ShowAtDText(const QString& t) override { atdText = t; }
    void ShowChannelText(int c, const QString& t) override { channelText[c] = t; }
    void ShowCountText(const QString& t) override { countText = t; }
    void RefillChart() override { ++chart; }
    void Progress() override { ++progress; }
    void ShowStability(const measure::TStabilityView& v) override { stability = v; }
    void ShowAverages(const measure::TAverages& a) override { averages = a; }
    void SetTimerEnabled(bool e) override { timerEnabled = e; }
    void ShowMainPage() override { ++mainPage; }
    void ClearPrint() override { ++clearPrint; }
    void InitTemperPage() override {
        ++initPage;
        measure::ResetRun(intervalItem);
    }
    void ShowStoredExam() override { ++stored; }
};

/// English texts of the slots the run uses.
inline void englishTexts() {
    CurLang = 10;
    LangMess[10][7] = QStringLiteral("Examination is impossible! Device KELDO is not connected!");
    LangMess[10][101] = QStringLiteral(
        "Error! Check the accuracy of microprocessors' placing and connection of cable with microprocessors!");
    LangMess[10][110] = QStringLiteral("Continue testing?");
    LangMess[10][124] = QStringLiteral("permissible range");
    LangMess[10][172] = QStringLiteral(
        "Cable with a microprocessor (s) is damaged or disconnected. The test could not be completed.");
}

/// Runs the schema upkeep on the open database.
inline void completeSchema() {
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
}

/// Empties users and exams and makes one patient current; returns its id.
inline int freshPatient(int sex = 1) {
    Db().exec(QStringLiteral("DELETE FROM exams"));
    Db().exec(QStringLiteral("DELETE FROM users"));
    Db().exec(QStringLiteral("INSERT INTO users(user_name,user_extid,user_groop_id,user_sex,user_del) "
                             "VALUES(:par_user_name,'',0,:par_user_sex,0)"),
              {{QStringLiteral("par_user_name"), QStringLiteral("Ann")}, {QStringLiteral("par_user_sex"), sex}});
    iCurUserID = Db().scalar(QStringLiteral("SELECT MAX(user_id) FROM users;")).toInt();
    iCurUserSex = sex;
    sCurUserFIO = QStringLiteral("Ann");
    return iCurUserID;
}

} // namespace measuretest
