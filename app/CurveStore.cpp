/*
 * Converts curve text between its in-memory form, codes 0..255 as U+0000..U+00FF, and its stored
 * form, where code 0 becomes U+0100; CurveCodeOf reads either form by keeping the low byte.
 */
#include "app/CurveStore.h"

namespace measure {
namespace {
constexpr char16_t kStoredZero = 0x0100;
}

int CurveCodeOf(QChar c) {
    const char16_t u = c.unicode();
    if (u == kStoredZero)
        return 0;
    return u & 0xFF;
}

QString CurveTextToDb(const QString& curve) {
    QString s = curve;
    for (QChar& c : s)
        c = CurveCodeOf(c) == 0 ? QChar(kStoredZero) : QChar(char16_t(CurveCodeOf(c)));
    return s;
}

QString CurveTextFromDb(const QString& stored) {
    QString s = stored;
    for (QChar& c : s)
        c = QChar(char16_t(CurveCodeOf(c)));
    return s;
}
} // namespace measure
