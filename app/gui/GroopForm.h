// The groups dialog: add, rename and delete patient groups.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TGroopForm : public QDialog {
    Q_OBJECT
public:
    explicit TGroopForm(QWidget* parent = nullptr);

    QListWidget* ListBoxGroops;
    QLabel* LabelGroop;
    QLineEdit* LEditGroop;
    QPushButton* ButtonAdd;
    QPushButton* ButtonRename;
    QPushButton* ButtonDel;
    QPushButton* ButtonExit;

    void ButtonAddClick();
    void ButtonRenameClick();
    void ButtonDelClick();
    void ButtonExitClick();
    void FormActivate();
    void ListBoxGroopsClick();
    /// Empties the list and the name field and refills the list with every group name.
    void FillGroopList();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TGroopForm* GroopForm;
