// The reading records exchanged with the Bluetooth link layers, the device text line built from them,
// and the rule by which a value is taken back out of a device text.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <stdexcept>

/// Bluetooth-classic reading record: 64 bytes, little-endian on the wire.
struct BtDataQUB {
    quint32 FlagValidData = 0;   // not read
    quint16 Temperature[5] = {}; // T1..T5, hundredths of a degree Celsius
    quint8 Error[5] = {};        // not read
    quint8 Rsv = 0;
    quint8 FlagVUSB = 0;       // > 0: running on USB power
    quint8 FlagChargering = 0; // battery level: 3600 + 3 x value millivolts
    quint16 AtD = 0;           // tenths
    quint32 Rnd = 0;
    quint32 SN = 0;
    quint16 Version = 0;
    quint8 b[30] = {};
};

/// Bluetooth Low Energy reading record: 20 bytes, little-endian on the wire.
struct TDevData {
    quint16 Temperature[5] = {}; // T1..T5, hundredths of a degree Celsius
    quint16 AtD = 0;             // tenths
    qint32 packegeNum = 0;       // not read
    qint32 reconn = 0;           // 1: the link to the device is lost
};

// Both records are naturally aligned, so the in-memory layout is the wire layout on a little-endian host.
static_assert(sizeof(BtDataQUB) == 64);
static_assert(offsetof(BtDataQUB, FlagValidData) == 0);
static_assert(offsetof(BtDataQUB, Temperature) == 4);
static_assert(offsetof(BtDataQUB, Error) == 14);
static_assert(offsetof(BtDataQUB, Rsv) == 19);
static_assert(offsetof(BtDataQUB, FlagVUSB) == 20);
static_assert(offsetof(BtDataQUB, FlagChargering) == 21);
static_assert(offsetof(BtDataQUB, AtD) == 22);
static_assert(offsetof(BtDataQUB, Rnd) == 24);
static_assert(offsetof(BtDataQUB, SN) == 28);
static_assert(offsetof(BtDataQUB, Version) == 32);
static_assert(offsetof(BtDataQUB, b) == 34);
static_assert(sizeof(TDevData) == 20);
static_assert(offsetof(TDevData, Temperature) == 0);
static_assert(offsetof(TDevData, AtD) == 10);
static_assert(offsetof(TDevData, packegeNum) == 12);
static_assert(offsetof(TDevData, reconn) == 16);

namespace device {
inline constexpr int kChannelCount = 5;
/// Labels of T1..T5 in the device text, in channel order.
inline const std::array<QString, kChannelCount> kChannelLabels = {QStringLiteral("T1 = "), QStringLiteral("T2 = "),
                                                                  QStringLiteral("T3 = "), QStringLiteral("T4 = "),
                                                                  QStringLiteral("T5 = ")};
inline const QString kAtDLabel = QStringLiteral("AtD - ");

/// Decodes a wire record (any host byte order). False when @p wire is shorter than the record.
bool decodeRecord(QByteArrayView wire, BtDataQUB& out);
bool decodeRecord(QByteArrayView wire, TDevData& out);
/// Encodes a record in its wire form (the simulator and the link layers' own tests use it).
QByteArray encodeRecord(const BtDataQUB& rec);
QByteArray encodeRecord(const TDevData& rec);
} // namespace device

/// One device text line from five raw temperatures and the raw AtD: 1000 or less is written as 1000,
/// an AtD of 100 or less as "AtD - 100,1 ", any other AtD as raw / 10 + 0.01 with the decimal separator.
QString BuildDevLine(const quint16 (&temperature)[5], quint16 atd);
/// The line of a Bluetooth-classic record (the reader writes it twice into DevText).
QString BuildDevLine(const BtDataQUB& rec);
/// The line of a Low Energy record.
QString BuildDevLine(const TDevData& rec);

/// The value behind label @p ValName in @p STR: the first occurrence whose @p iValLenth characters form a
/// valid integer (@p bCeloe) or, with every non-digit turned into the decimal separator, a valid decimal.
/// "0" when no valid occurrence remains; empty for a text of 9 characters or fewer, or when the last
/// occurrence tried starts within the last 9 characters.
QString FindValueInStr(const QString& STR, const QString& ValName, int iValLenth, bool bCeloe);

/// Raised by ReplaceDecSepar when a text is no number.
class DeviceConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The number in @p usStr after every non-digit was turned into the decimal separator.
/// @throws DeviceConvertError when the result is no decimal number.
double ReplaceDecSepar(const QString& usStr);
