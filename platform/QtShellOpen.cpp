/*
 * Passes a target to the desktop's default handler: text with "://" is treated as an address,
 * anything else as a local path made absolute.
 */
#include "platform/QtShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {
bool QtShellOpener::open(const QString& target, bool) {
    const QUrl url = target.contains(QLatin1String("://")) ? QUrl(target) : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}
} // namespace platform
