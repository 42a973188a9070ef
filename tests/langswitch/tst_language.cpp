// Language choice at start-up and from the menu, and the texts, grids and print marks it applies.
#include "app/Settings.h"
#include "app/gui/AboutForm.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Indicators.h"
#include "catalogue/Norms.h"
#include "tests/langswitch/FormFixture.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QToolButton>

using langtest::StartedForm;

namespace {
// Builds settings-file text in the key-line, value-line layout with CRLF endings, so
// langSetting("7") gives "Lang\r\n7\r\n"; the earlier-installation test writes the ProxyLogin key
// the same way.
QByteArray langSetting(const QByteArray& value) { return "Lang\r\n" + value + "\r\n"; }

QWidget* modeButton(const StartedForm& f) { return f->TBNumericOrColor; }
QAction* examSI(const StartedForm& f) { return f->ExamWWW_SI; }
// Looks up a menu action by its object name anywhere under the window; a misspelt name yields null
// and the test crashes on use, not a clean failure.
QAction* item(const StartedForm& f, const char* name) { return f->findChild<QAction*>(name); }
} // namespace

// Each test builds its own StartedForm, and every start resets the globals and sets CurLang to 0,
// so no language state leaks from one test into the next.
class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before every test function; the formatting is process-wide, so it is put
    // back to the comma settings here in case an earlier test or start-up changed it.
    void init() { platform::formatSettings() = platform::commaFormatSettings(); }

    void startUpChoice_data();
    void startUpChoice();
    void startUpWithDisabledItemIsEnglish();
    void menuItems();
    void menuChoice_data();
    void menuChoice();
    void aboutEditionFollowsMenu();
    void aiHintFollowsSwitchState();
    void chileHidesModeAndSiUntilAnotherLanguage();
    void sameLanguageAppliesEverythingAgain();
    void controlTexts();
    void examinationListFirstEntryOnly();
    void resultGridRowCount_data();
    void resultGridRowCount();
    void printMarksPerLanguage();
    void normsGridFollowsLanguage();
    void invalidNormsGridKeptOnLanguageChange();
    void earlierInstallationValuesKeptAcrossLanguages_data();
    void earlierInstallationValuesKeptAcrossLanguages();
};

// Every row that is not a usable language ends at 10: a missing file or key, negatives, 0, 13, 14,
// values past the last tag and non-numbers alike; only real tags such as 1, 16, 20 and 24 are
// kept.
void TestLanguage::startUpChoice_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("lang");
    QTest::newRow("no settings file") << QByteArray() << 10;
    QTest::newRow("no Lang key") << QByteArray("BT\r\n0\r\n") << 10;
    QTest::newRow("negative") << langSetting("-3") << 10;
    QTest::newRow("0") << langSetting("0") << 10;
    QTest::newRow("10") << langSetting("10") << 10;
    QTest::newRow("13, no language") << langSetting("13") << 10;
    QTest::newRow("14, UAE") << langSetting("14") << 10;
    QTest::newRow("25") << langSetting("25") << 10;
    QTest::newRow("1000") << langSetting("1000") << 10;
    QTest::newRow("not a number") << langSetting("de") << 10;
    QTest::newRow("Russian") << langSetting("1") << 1;
    QTest::newRow("Chinese") << langSetting("16") << 16;
    QTest::newRow("Spanish (Chile)") << langSetting("20") << 20;
    QTest::newRow("Greek") << langSetting("24") << 24;
}

// Calling InitUnits again for the same language must leave ParUnit unchanged, which shows that
// start-up already applied that language's units. Only tag 20 turns off the SI examination button
// and action and hides the mode button. Slot 176 is the AI tooltip for the switched-off state.
void TestLanguage::startUpChoice() {
    QFETCH(QByteArray, settings);
    QFETCH(int, lang);
    StartedForm f(settings);
    QVERIFY(f.started);
    QCOMPARE(CurLang, lang);
    QCOMPARE(PrintType, LanguagePrintType(lang));
    const auto units = ParUnit;
    InitUnits(lang);
    QCOMPARE(units, ParUnit);
    QCOMPARE(f->windowTitle(), LangMess[lang][102]);
    QVERIFY(!f->windowTitle().isEmpty());
    const bool si = lang != 20;
    QCOMPARE(f->ToolBtnWWWExamSI->isEnabled(), si);
    QCOMPARE(examSI(f)->isEnabled(), si);
    QCOMPARE(modeButton(f)->isHidden(), !si);
    QCOMPARE(f->findChild<QWidget*>("ToolBottonAI")->toolTip(), LangMess[lang][176]);
    // Saving all settings writes the language in force, never 14.
    f->SaveSettings();
    QCOMPARE(ReadIniPar("Lang"), lang);
}

// Starts on Slovenian (tag 3), then for each item writes its tag and re-reads it; once the item is
// disabled the same setting falls back to 10 and SI is enabled again. The first item stays
// disabled while the loop checks the second.
void TestLanguage::startUpWithDisabledItemIsEnglish() {
    StartedForm f(langSetting("3"));
    for (const char* name : {"Nslo", "Nspachile"}) {
        const int tag = TMainForm::LangItemTag(item(f, name));
        WriteIniPar("Lang", QString::number(tag));
        f->EnableDisableLang();
        QCOMPARE(CurLang, tag);
        item(f, name)->setEnabled(false);
        f->EnableDisableLang();
        QCOMPARE(CurLang, 10);
        QVERIFY(f->ToolBtnWWWExamSI->isEnabled());
    }
}

// Tags do not follow menu order (English is third with 10), and 13 appears nowhere among the 23
// items. Captions are compared exactly, so the trailing space in the Vietnamese one is part of
// what is checked.
void TestLanguage::menuItems() {
    StartedForm f;
    const QStringList names{"Nru",  "Nukr", "Nen",    "Nro",  "Nslo", "Nslov", "Npo",  "Nita",
                            "Nmag", "Ncz",  "Nspa",   "NspaEU", "Ngem", "Nuae", "Nind", "Nchi",
                            "Ntrk", "NViet", "Nspachile", "NSrpski", "NHrvatski", "NJP", "NGreec"};
    const QList<int> tags{1, 2, 10, 9, 3, 8, 11, 6, 5, 4, 12, 19, 7, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24};
    const QList<QAction*> actions = f->Lang_->actions();
    QCOMPARE(actions.size(), 23);
    for (int i = 0; i < 23; ++i) {
        QCOMPARE(actions[i]->objectName(), names[i]);
        QCOMPARE(TMainForm::LangItemTag(actions[i]), tags[i]);
        QVERIFY(actions[i]->isEnabled());
        QVERIFY(!actions[i]->icon().isNull());
    }
    QCOMPARE(item(f, "NViet")->text(), QString("Tiếng việt "));
    QCOMPARE(item(f, "Nspachile")->text(), QString("Español(Chile)"));
    QCOMPARE(item(f, "Nchi")->text(), QString("中文"));
    // Flags tell the languages apart.
    QVERIFY(item(f, "Nen")->icon().pixmap(20, 14).toImage() != item(f, "Ngem")->icon().pixmap(20, 14).toImage());
}

// The UAE item switches to English rather than to its own tag 14, and Chinese is checked
// separately because its item has its own handler; row names are kept as written.
void TestLanguage::menuChoice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lang");
    QTest::newRow("UAE selects English") << "Nuae" << 10;
    QTest::newRow("Chinese, own handler") << "Nchi" << 16;
    QTest::newRow("Ukrainian") << "Nukr" << 2;
    QTest::newRow("French") << "NspaEU" << 19;
}

// Starts on German (7) and records every item caption first. The chosen tag must reach the
// settings file as a plain number, PrintType, the title (slot 102), the menu title (slot 97), the
// AI tooltip and the norms grid names. A system argument of 0 matches the system a fresh start
// shows.
void TestLanguage::menuChoice() {
    QFETCH(QString, name);
    QFETCH(int, lang);
    StartedForm f(langSetting("7"));
    QCOMPARE(CurLang, 7);
    QStringList captions;
    for (QAction* a : f->Lang_->actions())
        captions << a->text();
    f->findChild<QAction*>(name)->trigger();
    QCOMPARE(f.dialogs.count("error"), 0);
    QCOMPARE(CurLang, lang);
    QCOMPARE(ReadIniStrPar("Lang"), QString::number(lang));
    QCOMPARE(PrintType, LanguagePrintType(lang));
    QCOMPARE(f->windowTitle(), LangMess[lang][102]);
    QCOMPARE(f->Lang_->title(), LangMess[lang][97]);
    QCOMPARE(f->findChild<QWidget*>("ToolBottonAI")->toolTip(), LangMess[lang][176]);
    QCOMPARE(GridCell(f->SGNorms, 1, 12), IndicatorCaption(lang, 0, 12));
    // The items keep their own captions in every interface language.
    QStringList after;
    for (QAction* a : f->Lang_->actions())
        after << a->text();
    QCOMPARE(after, captions);
}

// TAboutForm is reached through the global AboutForm, which the switch updates; the unique_ptr
// owns the box, and the global is cleared before the owner deletes it at scope end. Some items
// share a brand, for example both Spanish items.
void TestLanguage::aboutEditionFollowsMenu() {
    StartedForm f(langSetting("2"));
    AboutForm = new TAboutForm;
    const std::unique_ptr<TAboutForm> owner(AboutForm);
    QCOMPARE(AboutForm->LabelTop1->text(), QString("KELDO")); // the start-up choice leaves the box alone
    const QList<QPair<const char*, QString>> cases{
        {"Nukr", "Quendalith"}, {"Nen", "KELDO"}, {"Nspachile", "FOL-IRE"}, {"Nspa", "FOL-IRE"},
        {"Nchi", "QUB"},        {"Nuae", "KELDO"}, {"Nru", "QUB"},           {"NGreec", "KELDO"}};
    for (const auto& [name, brand] : cases) {
        item(f, name)->trigger();
        QCOMPARE(AboutForm->LabelTop1->text(), brand);
    }
    AboutForm = nullptr;
}

// Image index 39 marks the switched-on state. The tooltip follows the state at the moment of the
// switch: slot 177 while on, 176 once off.
void TestLanguage::aiHintFollowsSwitchState() {
    StartedForm f;
    f->ToolBottonAIClick(); // on
    QCOMPARE(f->ToolBottonAIImageIndex(), 39);
    item(f, "Ngem")->trigger();
    QCOMPARE(f->ToolBottonAI->toolTip(), LangMess[7][177]);
    f->ToolBottonAIClick(); // off
    item(f, "Nita")->trigger();
    QCOMPARE(f->ToolBottonAI->toolTip(), LangMess[6][176]);
}

// The SI button is disabled first, as before a login. Chile keeps it disabled, yet Polish (11)
// afterwards enables it and shows the mode button again, while the SGS button stays disabled
// through both switches.
void TestLanguage::chileHidesModeAndSiUntilAnotherLanguage() {
    StartedForm f;
    f->ToolBtnWWWExamSI->setEnabled(false); // as before a login
    item(f, "Nspachile")->trigger();
    QCOMPARE(CurLang, 20);
    QCOMPARE(ReadIniStrPar("Lang"), QString("20"));
    QVERIFY(modeButton(f)->isHidden());
    QVERIFY(!f->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(!examSI(f)->isEnabled());
    QVERIFY(!f->ToolBtnWWWExamSGS->isEnabled()); // waits for a login, whatever the language
    item(f, "Npo")->trigger();
    QCOMPARE(CurLang, 11);
    QVERIFY(!modeButton(f)->isHidden());
    QVERIFY(f->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(examSI(f)->isEnabled());
}

// Re-choosing the current language must still apply everything: stale texts, the ParName entry and
// the SI unit are all restored, and the deleted settings file is written anew holding Lang 10.
void TestLanguage::sameLanguageAppliesEverythingAgain() {
    StartedForm f;
    QCOMPARE(CurLang, 10);
    f->setWindowTitle("stale");
    f->GroupBoxTree->setTitle("stale");
    const QString name = ParName[10][1];
    ParName[10][1] = "stale";
    ParUnit[kUnitSI][1] = " stale";
    QFile::remove(SettingsFilePath());
    item(f, "Nen")->trigger();
    QCOMPARE(f->windowTitle(), LangMess[10][102]);
    QCOMPARE(f->GroupBoxTree->title(), LangMess[10][39] + " (0):");
    QCOMPARE(ParName[10][1], name);
    QVERIFY(ParUnit[kUnitSI][1] != " stale");
    QCOMPARE(ReadIniStrPar("Lang"), QString("10"));
}

// Pins each control text to its LangMess slot under German, for example the 360 interval as "360"
// plus slot 120. After a switch the five settings panels are collapsed and ExitBar holds exactly
// Exit_, so a switch never adds a second Exit.
void TestLanguage::controlTexts() {
    StartedForm f(langSetting("7"));
    auto mess = [](int slot) { return LangMess[7][slot]; };
    QCOMPARE(f->EditFind->text(), mess(32));
    QCOMPARE(f->EditFind->toolTip(), mess(51));
    QCOMPARE(f->GroupBoxExamList->title(), mess(40));
    QCOMPARE(f->GroupBoxTree->title(), mess(39) + " (0):");
    QCOMPARE(f->LabelFilter->text(), mess(103));
    QCOMPARE(f->RBtnPreriod->text(), mess(140));
    QCOMPARE(f->DateTimeFilterPacientsTill->toolTip(), mess(104));
    QCOMPARE(f->TreeMegre_->text(), mess(99));
    QCOMPARE(f->ExamWWW_SI->text(), mess(126));
    QCOMPARE(f->findChild<QLabel*>("LEdPPVLabel")->text(), mess(17));
    QCOMPARE(f->findChild<QLabel*>("ElpvppvLabel")->text(), mess(45));
    QCOMPARE(f->LEdPPV->toolTip(), mess(56));
    QCOMPARE(f->PBoxABD->toolTip(), mess(64));
    QCOMPARE(f->RGroupInterv->title(), mess(43));
    QCOMPARE(f->int360_->text(), "360" + mess(120));
    QCOMPARE(f->Stop_->text(), mess(119));
    QCOMPARE(f->findChild<QWidget*>("Chart")->toolTip(), mess(65));
    QCOMPARE(f->ToolBtnHTML->toolTip(), mess(67));
    QCOMPARE(f->HeaderControlPrint->sectionText(2), mess(22));
    QCOMPARE(f->ChBoxDiagn->text(), mess(138));
    QCOMPARE(f->LabelIzPAr->text(), mess(148));
    QCOMPARE(f->HeaderControlMPok->sectionText(0), mess(42));
    QCOMPARE(f->HeaderControlMPok->sectionText(1), mess(23));
    QCOMPARE(f->ToolBtnMegre->toolTip(), mess(99));
    QCOMPARE(f->ToolBtnWWWExamSGS->toolTip(), mess(127));
    QCOMPARE(f->CategoryPanel2->caption(), mess(141));
    QCOMPARE(f->CategPanelNorms->caption(), mess(165));
    QCOMPARE(f->BtnClrNorms->text(), mess(74));
    QCOMPARE(f->CheckBoxBold[3]->text(), mess(83));
    QCOMPARE(f->findChild<QLabel*>("LabelProxyLogin")->text(), mess(117));
    QCOMPARE(f->findChild<QLabel*>("LabelServer")->text(), mess(142));
    QCOMPARE(f->findChild<QGroupBox*>("GroupBoxProxy")->title(), mess(114));
    QCOMPARE(f->CBBasicAuthentication->text(), mess(145));
    QCOMPARE(f->findChild<QLabel*>("LabelDef")->text(), mess(82));
    QCOMPARE(f->Lang_->title(), mess(97));
    QCOMPARE(f->About_->text(), mess(107));
    QCOMPARE(f->VORNAHelp_->text(), mess(108));
    QCOMPARE(f->Exit_->text(), mess(96));
    QVERIFY(f->ExitBar->actions().contains(f->Exit_));
    QVERIFY(!f->MainMenu->actions().contains(f->Exit_));
    // The five panels of the settings page are collapsed after every change.
    f->CategPanelNorms->expand();
    item(f, "Nen")->trigger();
    for (TCategoryPanel* p : {f->CategoryPanel1, f->CategoryPanel2, f->CategoryPanel4, f->CategPanelIzbrParSet,
                              f->CategPanelNorms})
        QVERIFY(p->collapsed());
    QCOMPARE(f->Exit_->text(), LangMess[10][96]);
    QCOMPARE(f->ExitBar->actions(), QList<QAction*>{f->Exit_});
}

// Triggering with an empty list must not fail. With entries present, only the first top-level
// entry gets slot 4 of the new language and the second keeps its own text.
void TestLanguage::examinationListFirstEntryOnly() {
    StartedForm f;
    item(f, "Ngem")->trigger(); // nothing to rename in an empty list
    QCOMPARE(f->TreeExam->topLevelItemCount(), 0);
    new QTreeWidgetItem(f->TreeExam, QStringList{"first"});
    new QTreeWidgetItem(f->TreeExam, QStringList{"12.03.2024 10:00"});
    item(f, "Nita")->trigger();
    QCOMPARE(f->TreeExam->topLevelItem(0)->text(0), LangMess[6][4]);
    QCOMPARE(f->TreeExam->topLevelItem(1)->text(0), QString("12.03.2024 10:00"));
}

// The counts depend only on the language: Chinese always ends with 155 rows and Chile with 189,
// whether the grid had to grow from 5 or shrink from 300.
void TestLanguage::resultGridRowCount_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("rows");
    QTest::newRow("Chinese from fewer") << "Nchi" << 5 << 155;
    QTest::newRow("Chinese from more") << "Nchi" << 300 << 155;
    QTest::newRow("Spanish (Chile) from fewer") << "Nspachile" << 5 << 189;
    QTest::newRow("Spanish (Chile) from more") << "Nspachile" << 300 << 189;
}

void TestLanguage::resultGridRowCount() {
    QFETCH(QString, name);
    QFETCH(int, before);
    QFETCH(int, rows);
    StartedForm f;
    f->ResultGrid().setRowCount(before);
    f->findChild<QAction*>(name)->trigger();
    QCOMPARE(f->ResultGrid().rowCount(), rows);
}

// Print marks come from keys named language tag, "X", row; "16X0" is Chinese row 0. The keys are
// written while on Chinese and read only on the next switch, hence the detour through English.
void TestLanguage::printMarksPerLanguage() {
    StartedForm f;
    const TResultGrid& grid = f->ResultGrid();
    auto mark = [&grid](int row) { return grid.cell(rescol::PrintMark, row); };
    item(f, "Nchi")->trigger();
    QList<int> headings;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.isHeadingRow(r))
            headings << r;
    // At least six heading rows are required because headings[5] is read below.
    QVERIFY(headings.size() >= 6);
    QCOMPARE(headings[0], 0);
    // The fills mark indicator rows from the examination (none here); heading rows keep what the keys say.
    WriteIniPar("16X0", "*");
    WriteIniPar(QStringLiteral("16X%1").arg(headings[1]), "*X");
    WriteIniPar(QStringLiteral("16X%1").arg(headings[2]), "");
    WriteIniPar(QStringLiteral("16X%1").arg(headings[3]), "**");
    WriteIniPar(QStringLiteral("16X%1").arg(headings[5]), "*");
    item(f, "Nen")->trigger();
    // English reads its own key 10X0, which is missing, so row 0 gets the mark even though 16X0
    // holds "*".
    QCOMPARE(mark(0), QString("X")); // 10X0 missing: the same row under English is marked
    item(f, "Nchi")->trigger();
    // A heading row loses its mark only when its key holds exactly "*"; "*X", an empty value, "**"
    // and a missing key all give "X".
    QCOMPARE(mark(0), QString());                 // "*"
    QCOMPARE(mark(headings[1]), QString("X"));    // "*X"
    QCOMPARE(mark(headings[2]), QString("X"));    // empty
    QCOMPARE(mark(headings[3]), QString("X"));    // anything but "*"
    QCOMPARE(mark(headings[4]), QString("X"));    // missing
    QCOMPARE(mark(headings[5]), QString());       // "*"
    QCOMPARE(mark(1), QString());                 // an indicator row, from the examination
}

// Column 3 is filled while the grid shows SI; clicking cell (1,0) switches it to SGS, where column
// 2 is filled. After the switch the grid stays in SGS with Chinese names, and each system's value
// sits in its own table: 33 in sgsnorm.n11 and 50 in sinorm.n12 for id 20.
void TestLanguage::normsGridFollowsLanguage() {
    StartedForm f;
    SetGridCell(f->SGNorms, 3, 20, "50");
    f->SGNormsMouseDown(1, 0); // the grid shows SGS now
    QCOMPARE(GridCell(f->SGNorms, 1, 0), QString("1"));
    SetGridCell(f->SGNorms, 2, 20, "33");
    item(f, "Nchi")->trigger();
    // Stored, reloaded and refilled in its own system, with the names of the new language.
    QCOMPARE(GridCell(f->SGNorms, 1, 0), QString("1"));
    QCOMPARE(GridCell(f->SGNorms, 1, 20), IndicatorCaption(16, 1, 20));
    QCOMPARE(GridCell(f->SGNorms, 2, 20), QString("33"));
    QCOMPARE(Db().scalar("SELECT n11 FROM sgsnorm WHERE id = 20").toDouble(), 33.0);
    QCOMPARE(Db().scalar("SELECT n12 FROM sinorm WHERE id = 20").toDouble(), 50.0);
    QCOMPARE(ParNorm[20][1], 33.0); // the grid's system is in force afterwards
}

// "1,2,3" is not a valid value, so the switch leaves the grid as it was: the cell shows "!!!", the
// names stay English and nothing reaches sinorm. The valid 77 is still taken into ParNorm.
void TestLanguage::invalidNormsGridKeptOnLanguageChange() {
    StartedForm f;
    const QString englishName = GridCell(f->SGNorms, 1, 8);
    SetGridCell(f->SGNorms, 5, 8, "1,2,3");
    SetGridCell(f->SGNorms, 2, 9, "77");
    item(f, "Ngem")->trigger();
    QCOMPARE(CurLang, 7);
    QCOMPARE(GridCell(f->SGNorms, 5, 8), QString("!!!"));
    QCOMPARE(GridCell(f->SGNorms, 1, 8), englishName);
    QCOMPARE(GridCell(f->SGNorms, 2, 9), QString("77"));
    QVERIFY(Db().scalar("SELECT n11 FROM sinorm WHERE id = 9").toDouble() != 77.0);
    QCOMPARE(ParNorm[9][1], 77.0);
}

// The login column holds raw bytes as an earlier installation left them; the shown column is what
// the edit must display, including a replacement character where the UTF-8 is cut off.
void TestLanguage::earlierInstallationValuesKeptAcrossLanguages_data() {
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("login"); // ProxyLogin as the file holds it
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("item"); // the language chosen from the menu
    QTest::newRow("Russian code page, then Chinese")
        << QByteArray("1") << QByteArray("\xC8\xE2\xE0\xED\xEE\xE2") << QString::fromUtf8("Иванов") << "Nchi";
    QTest::newRow("UTF-8 cut off, then Russian")
        << QByteArray("10") << QByteArray("\xD0\x98\xD0\xB2\xD0") << QString::fromUtf8("Ив\uFFFD") << "Nru";
}

// restart stops the window and closes the database, then starts again on the same folder. Both a
// plain restart and one after close must show the same login, and at the end the file holds that
// login as UTF-8 text of what was shown.
void TestLanguage::earlierInstallationValuesKeptAcrossLanguages() {
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, login);
    QFETCH(QString, shown);
    QFETCH(QString, item);
    StartedForm f("Lang\r\n" + lang + "\r\nProxyLogin\r\n" + login + "\r\n");
    QVERIFY(f.started);
    QCOMPARE(f->EditProxyLogin->text(), shown);
    // A language from the menu, then Exit, which saves nothing: the next start shows the same.
    f->findChild<QAction*>(item)->trigger();
    f.restart();
    QCOMPARE(f->EditProxyLogin->text(), shown);
    f->close();
    f.restart();
    QCOMPARE(f->EditProxyLogin->text(), shown);
    QVERIFY(f.folder.readSettings().contains("ProxyLogin\r\n" + shown.toUtf8() + "\r\n"));
}

// QTEST_MAIN supplies main, creates the application object and runs every private slot of
// TestLanguage, calling init before each.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
