// The dialog of a service message, with the answer that asks not to show it again.
#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TMessForm : public QDialog {
    Q_OBJECT
public:
    /// Modal results of the two buttons.
    static constexpr int kResultOk = 1;
    static constexpr int kResultHide = 5;

    explicit TMessForm(QWidget* owner);
    ~TMessForm() override;

    QPlainTextEdit* Memo;
    QWidget* Panel1;
    QPushButton* BtnOk;
    QPushButton* BtnHide;

protected:
    void showEvent(QShowEvent* e) override;
};

extern TMessForm* MessForm;
