// The patient dialog: add a patient or change one; checks its fields with a timer.
#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TAddPatientForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddPatientForm(QWidget* parent = nullptr);

    QLabel* LabelFIO;
    QLineEdit* LEditFIO;     // name, at most 250 characters (code points, as the database counts them)
    QCheckBox* ChkBoxUseID;
    QLineEdit* LEditExtID;   // extra identifier, at most 20 characters
    QLabel* LabelGroop;
    QComboBox* CbBoxGroop;   // editable list of group names
    QLabel* LabelSex;
    QLineEdit* LEditSex;     // read-only; its tag (SexTag) holds the sex
    QPushButton* BitBtnFemale;
    QPushButton* BitBtnMale;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QTimer* TimerTest;

    /// Fills the group list with @p names, each shown on one line, none chosen.
    void FillGroops(const QStringList& names);
    /// The group the box names: its text, or the stored name of the entry shown so when no group is
    /// named exactly as the text.
    QString GroopText() const;

    /// The sex of the sex field: 0 female, 1 male. Kept between uses of the dialog.
    int SexTag() const;
    void SetSexTag(int sex);

    void BitBtnFemaleClick();
    void BitBtnMaleClick();
    void BtnCancelClick();
    void ChkBoxUseIDClick();
    void FormActivate();
    void FormDeactivate();
    void TimerTestTimer();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

extern TAddPatientForm* AddPatientForm;
