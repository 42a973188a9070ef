// The device text line: every record built into a line reads back through FindValueInStr as the
// measurement reads it, and whatever a USB device sends, the AtD text taken from it is a number.
#include "device/DeviceRecords.h"
#include "platform/FormatSettings.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
// What the measurement must read for a temperature: 1000 or less is written as 1000, and only the first
// four characters of the value are taken.
QString expectedTemperature(quint16 raw) { return raw <= 1000 ? QStringLiteral("1000") : QString::number(raw).left(4); }

// What it must read for AtD: six characters behind the label; a value written shorter is followed by a
// blank, which makes the text no number, and then no occurrence is left and "0" is read.
QString expectedAtD(quint16 raw, QChar sep) {
    QString n = raw <= 100 ? QStringLiteral("100,1") : QString::number(raw / 10.0 + 0.01, 'g', 15);
    n.replace(QLatin1Char('.'), sep);
    n.replace(QLatin1Char(','), sep);
    return n.size() >= 6 ? n.left(6) : QStringLiteral("0");
}

void checkReadsBack(const QString& text, const quint16 (&t)[5], quint16 atd, QChar sep) {
    for (int c = 0; c < device::kChannelCount; ++c)
        FUZZ_CHECK(FindValueInStr(text, device::kChannelLabels[c], 4, true) == expectedTemperature(t[c]),
                   "temperature reads back");
    const QString a = FindValueInStr(text, device::kAtDLabel, 6, false);
    FUZZ_CHECK(a == expectedAtD(atd, sep), "AtD reads back");
    ReplaceDecSepar(a); // throws (and so fails the run) when the text is no number
}

void checkAnyText(const QString& text) {
    for (const QString& label : device::kChannelLabels) {
        const QString v = FindValueInStr(text, label, 4, true);
        bool ok = false;
        v.toInt(&ok);
        FUZZ_CHECK(v.isEmpty() || v == QLatin1String("0") || (v.size() == 4 && ok), "temperature text");
    }
    const QString a = FindValueInStr(text, device::kAtDLabel, 6, false);
    if (!a.isEmpty())
        ReplaceDecSepar(a);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzInput in(data, size);
    const QChar sep = (in.byte() & 1) ? QLatin1Char(',') : QLatin1Char('.');
    platform::formatSettings().DecimalSeparator = sep;

    quint16 t[5];
    for (quint16& v : t)
        v = in.u16();
    const quint16 atd = in.u16();

    // Low Energy: the line once; classic: the line twice.
    TDevData le;
    BtDataQUB classic;
    for (int c = 0; c < 5; ++c)
        le.Temperature[c] = classic.Temperature[c] = t[c];
    le.AtD = classic.AtD = atd;
    const QString leLine = BuildDevLine(le);
    FUZZ_CHECK(leLine == BuildDevLine(t, atd), "both records build the same line");
    checkReadsBack(leLine, t, atd, sep);
    const QString classicLine = BuildDevLine(classic);
    checkReadsBack(classicLine + classicLine, t, atd, sep);

    // USB: the bytes as the device sent them, one character each, at most the last 512.
    size_t n = 0;
    const char* rest = in.take(in.left(), &n);
    QString usb = QString::fromLatin1(rest, qsizetype(n));
    if (usb.size() > 512)
        usb = usb.right(512);
    checkAnyText(usb);
    return 0;
}
