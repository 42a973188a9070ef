// The login dialog of the calculation service; its connection-type choice starts the device search.
#pragma once
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* owner);
    ~TLoginForm() override;

    QLabel* LELoginLabel;
    QLineEdit* LELogin; // read-only: the device number found by the search
    QLabel* LEPassLabel;
    QLineEdit* LEPass;
    QComboBox* ComboBox1; // connection type
    QPushButton* Button2; // "Enter"
    QPushButton* Button1; // "Save", never enabled

    /// The device search for connection type 0..4 (4 = USB); returns the device number text.
    /// Wired by the device reader (it may do so before the dialog exists); unset, a choice only
    /// moves the focus.
    static inline std::function<QString(int connectionType)> findDevice;
    /// Bluetooth name prefix of connection types 0..3; empty for USB, which keeps the prefix in force.
    static QString BTNamePrefixFor(int connectionType);

    /// Every time the dialog opens: the device number as login, the password emptied.
    void FormActivate();
    /// A connection type was chosen.
    void ComboBox1Change(int index);

protected:
    void showEvent(QShowEvent* e) override;
};

/// The one login dialog, created by the main window at start-up.
extern TLoginForm* LoginForm;
