#include "app/gui/PatientsUi.h"

#include "app/gui/MainForm.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QWidget>

static void initPatientResources() { Q_INIT_RESOURCE(patients); }

namespace {
QIcon loadIcon(const QString& file) {
    static bool loaded = false;
    if (!loaded) {
        initPatientResources();
        loaded = true;
    }
    return QIcon(QStringLiteral(":/patients/icons/") + file + QStringLiteral(".png"));
}
} // namespace

QIcon PatientImage(int index) {
    static QHash<int, QIcon> icons;
    if (icons.isEmpty()) {
        icons.insert(0, loadIcon(QStringLiteral("female")));
        icons.insert(1, loadIcon(QStringLiteral("male")));
        icons.insert(2, loadIcon(QStringLiteral("group")));
        icons.insert(11, loadIcon(QStringLiteral("exam-new")));
        icons.insert(17, loadIcon(QStringLiteral("exam-measured")));
        icons.insert(22, loadIcon(QStringLiteral("exam-sgs")));
        icons.insert(23, loadIcon(QStringLiteral("exam-si")));
    }
    return icons.value(index);
}

QIcon PatientPicture(const char* name) { return loadIcon(QString::fromLatin1(name)); }

void SetItemImage(QTreeWidgetItem* item, int index) {
    item->setData(0, kImageIndexRole, index);
    item->setIcon(0, PatientImage(index));
}

void PaintCream(QWidget* w, bool cream) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, cream ? CreamColor() : QApplication::palette(w).color(QPalette::Base));
    w->setPalette(p);
}

void RunGuarded(const std::function<void()>& handler) {
    if (MainForm)
        MainForm->guarded(handler);
    else
        handler();
}
