#pragma once
#include <QString>

/// A plain message of the service commands: OK only, no icon, the program's title as caption.
void ServiceNotice(const QString& text);
