// The service's text coding: encoding then decoding gives back any valid Unicode text (less the control
// characters the decoder drops), and no decoded text carries a control character but tab and, in
// texts other than names, CR and LF; a name holds no line break of any kind.
#include "platform/TextLimit.h"
#include "platform/TextRules.h"
#include "service/ServiceText.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
bool allowed(QChar c, bool lineBreaks) {
    if (!lineBreaks && platform::isLineBreak(c))
        return false; // a name is one line
    if (c.category() != QChar::Other_Control || c == QLatin1Char('\t'))
        return true;
    return lineBreaks && (c == QLatin1Char('\n') || c == QLatin1Char('\r'));
}

bool clean(const QString& s, bool lineBreaks) {
    for (QChar c : s)
        if (!allowed(c, lineBreaks))
            return false;
    return true;
}

QString withoutControls(const QString& s, bool lineBreaks) {
    QString out;
    for (QChar c : s)
        if (allowed(c, lineBreaks))
            out += c;
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // As the reply carries it (percent codes, "%u" codes, anything else) ...
    const QString wire = QString::fromUtf8(bytes);
    FUZZ_CHECK(clean(DecodeServiceText(wire), true), "decoded text: no controls but tab and line breaks");
    FUZZ_CHECK(clean(DecodeServiceName(wire), false), "decoded name: no controls but tab");
    // Decoding only what is shown of a message, or kept of a conclusion, gives what decoding all of it and cutting gives.
    for (qsizetype max : {0, 3, 40}) {
        FUZZ_CHECK(DecodeServiceTextCut(wire, max) == CutServiceText(DecodeServiceText(wire), max), "cut message");
        FUZZ_CHECK(DecodeServiceTextTo(wire, max) == platform::cutToChars(DecodeServiceText(wire), max), "cut to a limit");
    }
    // ... and the same bytes as a text of our own (valid Unicode) sent to the service and back.
    const QString encoded = EncodeUriParam(wire);
    for (QChar c : encoded)
        FUZZ_CHECK(c.unicode() > 32 && c.unicode() <= 128, "an encoded value holds no blank, no code below it and none above 128");
    FUZZ_CHECK(DecodeServiceText(encoded) == withoutControls(wire, true), "text round trip");
    FUZZ_CHECK(DecodeServiceName(encoded) == withoutControls(platform::oneLine(wire), false), "name round trip");
    // A one-line text cleaned only as far as it is shown gives what cleaning all and cutting gives.
    for (qsizetype max : {0, 3, 40})
        FUZZ_CHECK(CleanServiceLineCut(wire, max) == CutServiceText(CleanServiceText(wire, false), max), "cut line");
    return 0;
}
