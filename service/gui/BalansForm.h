// The dialog that shows the account balance of the calculation service.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

class TBalansForm : public QDialog {
    Q_OBJECT
public:
    explicit TBalansForm(QWidget* owner);
    ~TBalansForm() override;

    QLabel* Image1;
    QLabel* Label1; // the balance line, shown as plain text
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* e) override;
};

extern TBalansForm* BalansForm;
