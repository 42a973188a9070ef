// The application object: routes every error that no handler caught to the main window's handler.
#pragma once
#include <QApplication>

class VornaApplication : public QApplication {
public:
    VornaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* e) override;
};
