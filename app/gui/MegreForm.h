// The merge dialog: several records of one person become one; the operator picks the name kept.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class TMegreForm : public QDialog {
    Q_OBJECT
public:
    explicit TMegreForm(QWidget* parent = nullptr);

    QListWidget* ListBoxFIOs; // node texts of the patients to merge
    QListWidget* ListBoxIDs;  // hidden: their user_id, item for item
    QLabel* LabelFIO;
    QLineEdit* LEditFIO;      // read-only: the name chosen as merge target
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QTimer* TimerTest;
    /// user_id of the chosen target, 0 when none.
    int SelectedUserID = 0;

    void ListBoxFIOsClick();
    void FormActivate();
    void FormDeactivate();
    void TimerTestTimer();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

extern TMegreForm* MegreForm;
