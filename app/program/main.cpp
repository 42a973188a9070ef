// VORNA_WWW: the operator program of the device.
#include "app/gui/VornaApplication.h"
#include "app/program/Program.h"

int main(int argc, char** argv) {
    PrepareProgramProcess();
    VornaApplication app(argc, argv);
    return RunProgram(app);
}
