/*
 * Builds the fixed-size About dialog as a column of labels and three picture panels, then fills it
 * for one edition. The constructor lays everything out and runs InfoTypeKELDO. Each InfoType
 * routine afterwards rewrites the title, name, maker, representative, year and version labels and
 * their visibility. Maker and distributor texts come from the installation settings.
 * SetDeviceNumber touches only the device and USB lines and may run at any time, independent of
 * the edition shown.
 */
#include "app/gui/AboutForm.h"

#include "app/gui/PatientsUi.h"
#include "lang/LangMess.h"
#include "platform/InstallSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TAboutForm* AboutForm = nullptr;

namespace {
// Descriptive names of the device in the languages of the editions.
const QString kNameEn = QStringLiteral("Non-invasive thermal screening analyser");
const QString kNamePl = QStringLiteral("Nieinwazyjny termiczny analizator przesiewowy");
const QString kNameEs1 = QStringLiteral("Analizador térmico");
const QString kNameEs2 = QStringLiteral("de cribado no invasivo");
const QString kDescEn = QStringLiteral("Device for non-invasive thermal screening");
const QString kDescUa = QStringLiteral("Прилад для неінвазивного термічного скринінгу");
const QString kYear = QStringLiteral("2024");
const QString kVersionEn = QStringLiteral("Software version: 9.71");
const QString kVersionUa = QStringLiteral("Версія програмного забезпечення: 9.71");

// A pointSize of 0 keeps the inherited size; bold is always set, so false clears any bold the
// parent font carries.
QLabel* label(QWidget* parent, const char* name, int pointSize = 0, bool bold = false) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Device numbers and installation data are shown as they are, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    if (pointSize > 0)
        f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QLabel* picture(QWidget* parent, const char* name, const char* file, int size) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(PatientPicture(file).pixmap(size, size));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Used by the edition routines on LabelTop3, whose size differs between editions and must be set
// back each time.
void setPointSize(QLabel* l, int size) {
    QFont f = l->font();
    f.setPointSize(size);
    l->setFont(f);
}

QString install(const QString& key) { return platform::installSetting(key); }
} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setModal(true);
    // The size is fixed, so the labels wrap their words inside this width instead of widening the
    // dialog.
    setFixedSize(491, 531);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* l = new QVBoxLayout(this);
    LabelTop1 = label(this, "LabelTop1", 24, true);
    LabelTop2 = label(this, "LabelTop2", 12);
    LabelTop3 = label(this, "LabelTop3", 9);
    LabelTop4 = label(this, "LabelTop4", 11, true);
    l->addWidget(LabelTop1);
    l->addWidget(LabelTop2);
    l->addWidget(LabelTop3);
    l->addWidget(LabelTop4);

    PanelTop1 = new QWidget(this);
    PanelTop1->setObjectName(QStringLiteral("PanelTop1"));
    auto* p1 = new QHBoxLayout(PanelTop1);
    ImageDom = picture(PanelTop1, "ImageDom", "maker", 48);
    auto* domText = new QVBoxLayout;
    LabelDom1 = label(PanelTop1, "LabelDom1", 10, true);
    LabelDom2 = label(PanelTop1, "LabelDom2");
    LabelDom3 = label(PanelTop1, "LabelDom3");
    domText->addWidget(LabelDom1);
    domText->addWidget(LabelDom2);
    domText->addWidget(LabelDom3);
    p1->addWidget(ImageDom);
    p1->addLayout(domText, 1);
    l->addWidget(PanelTop1);

    PanelTop3 = new QWidget(this);
    PanelTop3->setObjectName(QStringLiteral("PanelTop3"));
    auto* p3 = new QHBoxLayout(PanelTop3);
    ImageCE1 = picture(PanelTop3, "ImageCE1", "conformity", 32);
    ImageCE2 = picture(PanelTop3, "ImageCE2", "conformity", 32);
    LabelGodVupyska = label(PanelTop3, "LabelGodVupyska", 18, true);
    ImageCE3 = picture(PanelTop3, "ImageCE3", "conformity", 32);
    // Stretches on both sides keep the three marks and the year centred in the row.
    p3->addStretch(1);
    p3->addWidget(ImageCE1);
    p3->addWidget(ImageCE2);
    p3->addWidget(LabelGodVupyska);
    p3->addWidget(ImageCE3);
    p3->addStretch(1);
    l->addWidget(PanelTop3);

    PanelTop2 = new QWidget(this);
    PanelTop2->setObjectName(QStringLiteral("PanelTop2"));
    auto* p2 = new QHBoxLayout(PanelTop2);
    ImageEC = picture(PanelTop2, "ImageEC", "conformity", 32);
    auto* ecText = new QVBoxLayout;
    LabelEC1 = label(PanelTop2, "LabelEC1");
    LabelEC2 = label(PanelTop2, "LabelEC2");
    LabelEC3 = label(PanelTop2, "LabelEC3");
    ecText->addWidget(LabelEC1);
    ecText->addWidget(LabelEC2);
    ecText->addWidget(LabelEC3);
    p2->addWidget(ImageEC);
    p2->addLayout(ecText, 1);
    PanelTop2->setVisible(false);
    l->addWidget(PanelTop2);

    LabelSoftwareVer = label(this, "LabelSoftwareVer", 14, true);
    l->addWidget(LabelSoftwareVer);
    l->addStretch(1);

    LabelDevNum = label(this, "LabelDevNum");
    LabelLimit = label(this, "LabelLimit");
    LabelProgNum = label(this, "LabelProgNum");
    LabelUSB = label(this, "LabelUSB");
    // Hidden from the start; SetDeviceNumber clears the USB line but shows neither of them.
    LabelProgNum->setVisible(false);
    LabelUSB->setVisible(false);
    l->addWidget(LabelDevNum);
    l->addWidget(LabelLimit);
    l->addWidget(LabelProgNum);
    l->addWidget(LabelUSB);

    // As designed: the KELDO lines, with the English name in the second name line.
    InfoTypeKELDO();
    // Overwrites the Polish name InfoTypeKELDO set, so at start LabelTop2 and LabelTop3 both read
    // kNameEn, at size 9, until an edition routine runs.
    LabelTop3->setText(kNameEn);
}

void TAboutForm::showMarks() {
    // Called by every edition routine, so the maker and conformity pictures are shown whatever the
    // edition.
    for (QLabel* img : {ImageDom, ImageCE1, ImageCE2, ImageCE3})
        img->setVisible(true);
}

void TAboutForm::InfoTypeKELDO() {
    LabelTop1->setText(QStringLiteral("KELDO"));
    LabelTop2->setText(kNameEn);
    LabelTop3->setText(kNamePl);
    // Set back to 9 because InfoTypeFOLIRE raises it to 14, and shown again because the QUB
    // routines hide it.
    setPointSize(LabelTop3, 9);
    LabelTop3->setVisible(true);
    LabelDom1->setText(install(platform::install::MakerName));
    LabelDom2->setText(install(platform::install::MakerAddress));
    LabelEC1->setText(install(platform::install::DistributorName));
    LabelEC2->setText(install(platform::install::DistributorAddress));
    LabelEC3->clear();
    LabelGodVupyska->setText(kYear);
    LabelSoftwareVer->setText(kVersionEn);
    ImageEC->setVisible(true);
    showMarks();
}

// The descriptive name is split over LabelTop2 and LabelTop3, the second part at the larger size
// 14.
void TAboutForm::InfoTypeFOLIRE() {
    LabelTop1->setText(QStringLiteral("FOL-IRE"));
    LabelTop2->setText(kNameEs1);
    LabelTop3->setText(kNameEs2);
    setPointSize(LabelTop3, 14);
    LabelTop3->setVisible(true);
    LabelDom1->setText(install(platform::install::MakerName));
    LabelDom2->setText(install(platform::install::MakerAddress));
    // The only fixed text of the representative block; its name and address come from the
    // installation settings.
    LabelEC1->setText(QStringLiteral("Authorized representative in Latin America"));
    LabelEC2->setText(install(platform::install::RepresentativeName));
    LabelEC3->setText(install(platform::install::RepresentativeAddress));
    LabelGodVupyska->setText(kYear);
    LabelSoftwareVer->setText(kVersionEn);
    // This edition alone hides the picture beside the representative lines.
    ImageEC->setVisible(false);
    showMarks();
}

void TAboutForm::InfoTypeQUB() {
    LabelTop1->setText(QStringLiteral("QUB"));
    LabelTop2->setText(kDescEn);
    // Hidden in this edition; InfoTypeKELDO and InfoTypeFOLIRE show it again.
    LabelTop3->setVisible(false);
    LabelDom1->setText(install(platform::install::MakerName));
    LabelDom2->setText(install(platform::install::MakerAddress));
    LabelEC1->setText(install(platform::install::DistributorName));
    LabelEC2->setText(install(platform::install::DistributorAddress));
    LabelEC3->clear();
    LabelGodVupyska->setText(kYear);
    LabelSoftwareVer->setText(kVersionEn);
    ImageEC->setVisible(true);
    showMarks();
}

void TAboutForm::InfoTypeQUB_UA() {
    LabelTop1->setText(QStringLiteral("Quendalith"));
    LabelTop2->setText(kDescUa);
    LabelTop3->setVisible(false);
    // No routine of this file fills LabelTop4 or LabelDom3; this edition clears them along with
    // the whole representative block.
    LabelTop4->clear();
    // The Ukrainian maker keys are read by this edition alone.
    LabelDom1->setText(install(platform::install::MakerNameUa));
    LabelDom2->setText(install(platform::install::MakerAddressUa));
    LabelDom3->clear();
    LabelEC1->clear();
    LabelEC2->clear();
    LabelEC3->clear();
    LabelGodVupyska->setText(kYear);
    LabelSoftwareVer->setText(kVersionUa);
    ImageEC->setVisible(true);
    showMarks();
}

void TAboutForm::SetDeviceNumber(const QString& number) {
    // The text is built once at the call, so a language chosen later changes this line only when
    // this runs again.
    LabelDevNum->setText(Mess(112) + number);
    LabelUSB->clear();
}
