/*
 * Builds and runs the measurement page: current temperatures with stability boxes, the pair
 * fields, hidden service fields, a chart of area and curve series with a stability frame, and a
 * progress box with the run-length choice. The run logic lives in measure:: and reaches the page
 * through Parts: Source reads the shared device text the reader's poll fills, View forwards each
 * result to a widget. TimerGetDataTimer drives one measure::MeasureTick per tick. Chart x values
 * are milliseconds counted from a fixed base, so elapsed days map onto a date-time axis.
 */
#include "app/gui/MainForm.h"

#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "catalogue/NumberFormat.h"
#include "device/DeviceLinks.h"
#include "device/DeviceState.h"
#include "device/MeasureCurve.h"
#include "device/MeasureData.h"
#include "device/MeasureExam.h"
#include "device/ReadingData.h"
#include "device/gui/MeasureUi.h"
#include "device/gui/NewExamForm.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
QLineEdit* lineEdit(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// The red-to-green strip of the stability boxes: red at the left, yellow at x = 60, green at the right.
QImage makeGradient() {
    // A box shows a 40-column slice starting at its position (0..100): position 0 shows columns
    // 0..39, mostly red, and 100 shows 100..139, the green end.
    QImage img(140, 20, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 139, 0);
    g.setColorAt(0.0, QColor(239, 26, 25));
    g.setColorAt(30.0 / 139, QColor(240, 140, 10));
    g.setColorAt(60.0 / 139, QColor(231, 230, 2));
    g.setColorAt(1.0, QColor(38, 255, 0));
    p.fillRect(img.rect(), g);
    return img;
}

// One strip column per run length (360, 180, 720), lighter at the top edge.
QImage makeStrip(const QColor& base) {
    QImage img(1, 28, QImage::Format_RGB32);
    for (int y = 0; y < 28; ++y) {
        // k peaks at row 9, drawn lighter(140); row 0 gets lighter(127) and the bottom row 27
        // lighter(114).
        const double k = 1.0 - std::abs(y - 9) / 28.0;
        img.setPixelColor(0, y, base.lighter(int(100 + 40 * k)));
    }
    return img;
}

// Keeps the progress box as large as its group box, as the main window's resize handler does.
class TFollowBoxSize final : public QObject {
public:
    // Parented to the watched box, so it is deleted with it.
    TFollowBoxSize(QWidget* box, QWidget* follower) : QObject(box), m_follower(follower) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) {
            auto* box = static_cast<QWidget*>(watched);
            // One pixel shorter than the box; the event is not consumed, so the box still handles
            // its resize.
            m_follower->resize(box->width(), box->height() - 1);
        }
        return false;
    }

private:
    QWidget* m_follower;
};

// Chart x values count milliseconds from this fixed local midnight, so the H:mm:ss time axis reads
// as the run's elapsed time.
const qint64 kChartBase = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
} // namespace

// ---------------------------------------------------------------------------------------------
// Widgets

TStabilityBox::TStabilityBox(const QString& name, const QImage* strip, QWidget* parent)
    : QWidget(parent), m_strip(strip) {
    setObjectName(name);
    // The fixed size matches what PBoxPaint fills: one dark pixel around a 40 x 20 inner area.
    setFixedSize(42, 22);
}

void TStabilityBox::setSlice(double position) {
    m_position = position;
    // Until the first slice is set, the box paints only its empty frame.
    m_slice = true;
    update();
}

void TStabilityBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TMainFormMeasure::PBoxPaint(p, this);
    if (!m_slice || !m_strip)
        return;
    // Positions above 100 show the slice of 100; 37.5 rounds up to 38 and shows gradient columns
    // 38..77.
    const int x = int(std::ceil(std::min(m_position, 100.0)));
    p.drawImage(QRect(1, 1, 40, 20), *m_strip, QRect(x, 0, 40, 20));
}

TProgressBox::TProgressBox(const std::array<QImage, 3>* strips, QWidget* parent)
    : QWidget(parent), m_strips(strips) {
    setObjectName(QStringLiteral("PBoxProg"));
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TProgressBox::setProgress(int measCount, int measLength, int imageIndex) {
    m_count = measCount;
    m_length = measLength;
    // The strip index is clamped to the three strip images.
    m_image = std::clamp(imageIndex, 0, 2);
    update();
}

QString TProgressBox::percentText() const { return measure::ProgressFigures(m_count, m_length, width()).text; }

void TProgressBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f(QStringLiteral("Tahoma"), 10);
    f.setBold(true);
    p.setFont(f);
    const measure::TProgressFigures fig = measure::ProgressFigures(m_count, m_length, width());
    const QImage& strip = (*m_strips)[m_image];
    int x = 2;
    // Strip columns run from x = 2 to barEnd - 3, one image column per pixel; the rest up to two
    // pixels from the right edge is filled with the base colour.
    for (; x < fig.barEnd - 2; ++x)
        p.drawImage(QRect(x, 1, 1, height() - 2), strip);
    if (x < width() - 2)
        p.fillRect(QRect(x, 1, width() - 2 - x, height() - 2), palette().color(QPalette::Base));
    const QFontMetrics fm(f);
    // The percentage is centred both ways, rounding up.
    const int left = int(std::ceil((width() - fm.horizontalAdvance(fig.text)) / 2.0));
    const int top = int(std::ceil((height() - fm.height()) / 2.0));
    p.setPen(Qt::black);
    p.drawText(QRect(left, top, fm.horizontalAdvance(fig.text), fm.height()), Qt::AlignLeft | Qt::AlignTop, fig.text);
}

TMeasureChartView::TMeasureChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setObjectName(QStringLiteral("Chart"));
    setRenderHint(QPainter::Antialiasing, false);
}

void TMeasureChartView::mousePressEvent(QMouseEvent* e) {
    // The right button starts a drag that scrolls the chart; other buttons keep the default
    // handling.
    if (e->button() == Qt::RightButton) {
        m_dragging = true;
        m_last = e->pos();
        e->accept();
        return;
    }
    QChartView::mousePressEvent(e);
}

void TMeasureChartView::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) {
        const QPoint d = e->pos() - m_last;
        m_last = e->pos();
        // Minus the horizontal move and plus the vertical one make the curves follow the mouse;
        // onScroll then lets ChartScroll bring the axes back inside their limits.
        chart()->scroll(-d.x(), d.y());
        if (onScroll)
            onScroll();
        e->accept();
        return;
    }
    QChartView::mouseMoveEvent(e);
}

void TMeasureChartView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && m_dragging) {
        m_dragging = false;
        e->accept();
        return;
    }
    QChartView::mouseReleaseEvent(e);
}

void TMeasureChartView::wheelEvent(QWheelEvent* e) {
    // The wheel scrolls vertically only: angleDelta is in eighths of a degree, so a usual 120-step
    // notch scrolls 15 pixels.
    chart()->scroll(0, e->angleDelta().y() / 8.0);
    if (onScroll)
        onScroll();
    e->accept();
}

// ---------------------------------------------------------------------------------------------
// The run's view of the device and of the page

struct TMainFormMeasure::Parts {
    class Source final : public measure::TMeasureSource {
    public:
        explicit Source(TMainFormMeasure& m) : m_m(m) {}
        // The run reads the globals the device reader's poll fills; ReadingTaken clears the ready
        // flag so a reading is used once, until PollDevice sets it again.
        bool DevTextReady() const override { return ::DevTextReady; }
        QString DevText() const override { return ::DevText; }
        void ReadingTaken() override { ::DevTextReady = false; }
        quint32 DevRxCount() const override { return ::DevRxCount; }
        // Waiting lets the window's events run, the poll timer among them, then blocks 50 ms.
        void WaitForData() override {
            device::processMessages();
            device::blockMs(50);
        }
        // Goes through now(), so a MeasureClock set for the run applies here too.
        double Now() const override { return m_m.now(); }

    private:
        TMainFormMeasure& m_m;
    };

    class View final : public measure::TMeasureView {
    public:
        explicit View(TMainFormMeasure& m) : m_m(m) {}
        void SetStopEnabled(bool e) override { m_m.Stop_->setEnabled(e); }
        void ShowRxCount(quint32 n) override { m_m.LabelFTDI->setText(QString::number(n)); }
        void ShowAtDText(const QString& t) override { m_m.EdAtD->setText(t); }
        void ShowChannelText(int c, const QString& t) override { m_m.TemperatureEdits()[c]->setText(t); }
        void ShowCountText(const QString& t) override { m_m.LabelCount->setText(t); }
        void RefillChart() override { m_m.refillChart(); }
        void Progress() override { m_m.Progress(); }
        void ShowStability(const measure::TStabilityView& v) override { m_m.showStability(v); }
        void ShowAverages(const measure::TAverages& a) override { m_m.showAverages(a); }
        // The timer is started only when it is off, since starting an active QTimer restarts its
        // interval and would shift the once-a-second tick.
        void SetTimerEnabled(bool e) override {
            QTimer* t = m_m.mf().TimerGetData;
            if (!e)
                t->stop();
            else if (!t->isActive())
                t->start();
        }
        void ShowMainPage() override { m_m.mf().PageCtrl->setCurrentIndex(0); }
        void ClearPrint() override { m_m.mf().ClearPrint(true); }
        void InitTemperPage() override { m_m.InitTemperPage(); }
        void ShowStoredExam() override { m_m.showStoredExam(); }

    private:
        TMainFormMeasure& m_m;
    };

    // Both keep a reference to this object and reach its widgets only when called, after
    // SetupMeasureUi has made them.
    explicit Parts(TMainFormMeasure& m) : source(m), view(m) {}
    Source source;
    View view;
};

TMainFormMeasure::TMainFormMeasure() : m_parts(std::make_unique<Parts>(*this)) {}
TMainFormMeasure::~TMainFormMeasure() = default;

TMainForm& TMainFormMeasure::mf() { return static_cast<TMainForm&>(*this); }

// MeasureClock, when set, stands in for the wall clock for every time of the run.
double TMainFormMeasure::now() const { return MeasureClock ? MeasureClock() : measure::NowDateTime(); }

// Elapsed days to chart milliseconds: 0.5 days gives the base plus 43,200,000.
double TMainFormMeasure::ChartX(double elapsedDays) { return double(kChartBase) + elapsedDays * 86400000.0; }
double TMainFormMeasure::ElapsedOfChartX(double x) { return (x - double(kChartBase)) / 86400000.0; }

// All channel arrays share one order, so index c names the same channel in each of them and in
// TempData.
std::array<QLineSeries*, 5> TMainFormMeasure::CurveSeries() const { return {SerLSA, SerPSA, SerLPV, SerPPV, SerABD}; }
std::array<QAreaSeries*, 5> TMainFormMeasure::AreaSeries() const {
    return {SerLSAlow, SerPSAlow, SerLPVlow, SerPPVlow, SerABDlow};
}
std::array<QLineEdit*, 5> TMainFormMeasure::TemperatureEdits() const { return {LEdLSA, LEdPSA, LEdLPV, LEdPPV, LEdABD}; }
std::array<TStabilityBox*, 5> TMainFormMeasure::StabilityBoxes() const {
    return {PBoxLSA, PBoxPSA, PBoxLPV, PBoxPPV, PBoxABD};
}
std::array<QLineEdit*, 5> TMainFormMeasure::DTEdits() const {
    return {LEdopLSA, LEdopPSA, LEdopLPV, LEdopPPV, LEdopABD};
}

// 0, 1 and 2 are the 180, 360 and 720 buttons; -1 when none is checked.
int TMainFormMeasure::RGroupIntervIndex() const {
    for (int i = 0; i < 3; ++i)
        if (RGroupIntervItems[i] && RGroupIntervItems[i]->isChecked())
            return i;
    return -1;
}

double TMainFormMeasure::TemperatureAxisMin() const { return ChartLeftAxis->min(); }
double TMainFormMeasure::TemperatureAxisMax() const { return ChartLeftAxis->max(); }

// ---------------------------------------------------------------------------------------------
// The page

void TMainFormMeasure::SetupMeasureUi() {
    TMainForm& f = mf();
    QWidget* page = f.TabShExam;
    ImGrad = makeGradient();
    ImageListPr = {makeStrip(QColor(40, 110, 200)), makeStrip(QColor(40, 160, 60)), makeStrip(QColor(150, 60, 170))};

    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);

    // Current temperatures with their stability boxes, then the two pairs; each caption above its field,
    // so the captions of every language leave the fields their width down to the window's smallest size.
    auto* top = new QWidget(page);
    top->setObjectName(QStringLiteral("PanelTemper"));
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    // A column is the caption EditLabel makes, then a row of the field, an optional widget beside
    // it and a stretch.
    const auto column = [top, tl](QLineEdit* edit, QWidget* beside) {
        auto* c = new QVBoxLayout;
        c->setSpacing(1);
        c->addWidget(EditLabel(top, edit));
        auto* row = new QHBoxLayout;
        row->setSpacing(3);
        row->addWidget(edit);
        if (beside)
            row->addWidget(beside);
        row->addStretch(1);
        c->addLayout(row);
        tl->addLayout(c);
    };
    const char* names[5] = {"LSA", "PSA", "LPV", "PPV", "ABD"};
    std::array<QLineEdit**, 5> edits = {&LEdLSA, &LEdPSA, &LEdLPV, &LEdPPV, &LEdABD};
    std::array<TStabilityBox**, 5> boxes = {&PBoxLSA, &PBoxPSA, &PBoxLPV, &PBoxPPV, &PBoxABD};
    for (int c = 0; c < 5; ++c) {
        QLineEdit* e = lineEdit(top, QStringLiteral("LEd") + QLatin1String(names[c]));
        e->setFixedWidth(52);
        // Each field takes its channel colour; every stability box shares the single ImGrad, which
        // therefore must outlive the boxes.
        SetBackground(e, ColorOf(measure::kChannelColors[c]));
        *edits[c] = e;
        *boxes[c] = new TStabilityBox(QStringLiteral("PBox") + QLatin1String(names[c]), &ImGrad, top);
        column(e, *boxes[c]);
    }
    Elsapsa = lineEdit(top, QStringLiteral("Elsapsa"));
    Elpvppv = lineEdit(top, QStringLiteral("Elpvppv"));
    for (QLineEdit* e : {Elsapsa, Elpvppv}) {
        e->setFixedWidth(46);
        // The pair fields get no stability box.
        column(e, nullptr);
    }
    tl->addStretch(1);
    l->addWidget(top);

    // Service fields, shown by Ctrl+Alt+S.
    auto* service = new QWidget(page);
    service->setObjectName(QStringLiteral("PanelMeasService"));
    auto* sl = new QHBoxLayout(service);
    sl->setContentsMargins(0, 0, 0, 0);
    EdAtD = lineEdit(service, QStringLiteral("EdAtD"));
    LabelFTDI = new QLabel(service);
    LabelFTDI->setObjectName(QStringLiteral("LabelFTDI"));
    LabelCount = new QLabel(service);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    LabelStab = new QLabel(service);
    LabelStab->setObjectName(QStringLiteral("LabelStab"));
    std::array<QLineEdit**, 5> dts = {&LEdopLSA, &LEdopPSA, &LEdopLPV, &LEdopPPV, &LEdopABD};
    sl->addWidget(EdAtD);
    sl->addWidget(LabelFTDI);
    sl->addWidget(LabelCount);
    sl->addWidget(LabelStab);
    for (int c = 0; c < 5; ++c) {
        *dts[c] = lineEdit(service, QStringLiteral("LEdop") + QLatin1String(names[c]));
        (*dts[c])->setFixedWidth(50);
        sl->addWidget(*dts[c]);
    }
    sl->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{EdAtD, LabelFTDI, LabelCount, LabelStab, LEdopLSA, LEdopPSA,
                                                      LEdopLPV, LEdopPPV, LEdopABD})
        w->setVisible(false);
    l->addWidget(service);

    // The chart: areas below the curves, the curves, the stability frame on top.
    auto* chart = new QChart;
    chart->setObjectName(QStringLiteral("ChartModel"));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(2, 2, 2, 2));
    // A category axis lets rebuildTemperatureLabels place labels at chosen values instead of
    // evenly spaced ticks.
    ChartLeftAxis = new QCategoryAxis(chart);
    ChartLeftAxis->setObjectName(QStringLiteral("ChartLeftAxis"));
    ChartLeftAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    ChartBottomAxis = new QDateTimeAxis(chart);
    ChartBottomAxis->setObjectName(QStringLiteral("ChartBottomAxis"));
    ChartBottomAxis->setFormat(QStringLiteral("H:mm:ss"));
    chart->addAxis(ChartLeftAxis, Qt::AlignLeft);
    chart->addAxis(ChartBottomAxis, Qt::AlignBottom);
    std::array<QAreaSeries**, 5> areas = {&SerLSAlow, &SerPSAlow, &SerLPVlow, &SerPPVlow, &SerABDlow};
    std::array<QLineSeries**, 5> curves = {&SerLSA, &SerPSA, &SerLPV, &SerPPV, &SerABD};
    for (int c = 0; c < 5; ++c) {
        // Each area has only an upper series, so it is filled down to 0; added before the curves,
        // the areas lie underneath them.
        auto* upper = new QLineSeries(chart);
        auto* a = new QAreaSeries(upper);
        a->setObjectName(QStringLiteral("Ser") + QLatin1String(names[c]) + QStringLiteral("low"));
        const QColor col = ColorOf(measure::kChannelColors[c]);
        a->setColor(col);
        a->setBorderColor(col);
        chart->addSeries(a);
        a->attachAxis(ChartLeftAxis);
        a->attachAxis(ChartBottomAxis);
        *areas[c] = a;
    }
    for (int c = 0; c < 5; ++c) {
        auto* s = new QLineSeries(chart);
        s->setObjectName(QStringLiteral("Ser") + QLatin1String(names[c]));
        QPen pen(ColorOf(measure::kChannelColors[c]));
        pen.setWidth(2);
        s->setPen(pen);
        chart->addSeries(s);
        s->attachAxis(ChartLeftAxis);
        s->attachAxis(ChartBottomAxis);
        *curves[c] = s;
    }
    SerL = new QLineSeries(chart);
    SerL->setObjectName(QStringLiteral("SerL"));
    SerR = new QLineSeries(chart);
    SerR->setObjectName(QStringLiteral("SerR"));
    // Added last, the two frame series are drawn over every curve.
    for (QLineSeries* s : {SerL, SerR}) {
        chart->addSeries(s);
        s->attachAxis(ChartLeftAxis);
        s->attachAxis(ChartBottomAxis);
    }
    Chart = new TMeasureChartView(chart, page);
    Chart->onScroll = [this] { mf().guarded([this] { ChartScroll(); }); };
    // rangeChanged also fires for ranges this part sets itself; rebuildTemperatureLabels skips
    // those through m_axisUpdating.
    QObject::connect(ChartLeftAxis, &QValueAxis::rangeChanged, Chart, [this] { rebuildTemperatureLabels(); });
    QObject::connect(chart, &QChart::plotAreaChanged, Chart, [this] {
        rebuildTemperatureLabels();
        // A new width may want another step; a time axis the operator has scrolled stays where it is.
        if (ChartBottomAxis->min().toMSecsSinceEpoch() == qint64(ChartX(0)))
            fitTimeTicks();
    });
    l->addWidget(Chart, 1);

    // Progress and the run length.
    auto* bottom = new QWidget(page);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    GrBoxPr = new QGroupBox(bottom);
    GrBoxPr->setObjectName(QStringLiteral("GrBoxPr"));
    GrBoxPr->setMinimumHeight(34);
    PBoxProg = new TProgressBox(&ImageListPr, GrBoxPr);
    // This size holds until the group box's first resize; from then on the filter installed below
    // keeps it at the box's size.
    PBoxProg->resize(200, 28);
    bl->addWidget(GrBoxPr, 1);
    RGroupInterv = new QGroupBox(bottom);
    RGroupInterv->setObjectName(QStringLiteral("RGroupInterv"));
    auto* rl = new QHBoxLayout(RGroupInterv);
    const char* lengths[3] = {"180", "360", "720"};
    for (int i = 0; i < 3; ++i) {
        RGroupIntervItems[i] = new QRadioButton(QString::fromLatin1(lengths[i]), RGroupInterv);
        RGroupIntervItems[i]->setObjectName(QStringLiteral("RGroupInterv%1").arg(i));
        rl->addWidget(RGroupIntervItems[i]);
        f.on(RGroupIntervItems[i], &QRadioButton::clicked, [this] { RGroupIntervClick(); });
    }
    // 360 is the length checked at start.
    RGroupIntervItems[1]->setChecked(true);
    bl->addWidget(RGroupInterv);
    l->addWidget(bottom);
    GrBoxPr->installEventFilter(new TFollowBoxSize(GrBoxPr, PBoxProg));

    PopMenuProgres = new QMenu(&f);
    PopMenuProgres->setObjectName(QStringLiteral("PopMenuProgres"));
    auto action = [this](const char* name, const QString& text) {
        QAction* a = PopMenuProgres->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    int180_ = action("int180_", QStringLiteral("180"));
    int360_ = action("int360_", QStringLiteral("360"));
    int720_ = action("int720_", QStringLiteral("720"));
    PopMenuProgres->addSeparator();
    Stop_ = action("Stop_", QStringLiteral("Stop"));
    Stop_->setEnabled(false);
    f.on(int180_, &QAction::triggered, [this] { int180_Click(); });
    f.on(int360_, &QAction::triggered, [this] { int360_Click(); });
    f.on(int720_, &QAction::triggered, [this] { int720_Click(); });
    f.on(Stop_, &QAction::triggered, [this] { Stop_Click(); });
    QObject::connect(PBoxProg, &QWidget::customContextMenuRequested, PBoxProg,
                     [this](const QPoint& p) { PopMenuProgres->popup(PBoxProg->mapToGlobal(p)); });

    // The temperature axis starts in the unit bFAR gives, the time axis with a 60-second span.
    SetChartAxisUnits();
    setTimeSpan(60.0 / 86400);
    // One sample a second on the PC's clock: a coarse timer may fire up to 5 % early.
    f.TimerGetData->setTimerType(Qt::PreciseTimer);
}

void TMainFormMeasure::PBoxPaint(QPainter& p, const QWidget* box) {
    // Paints the empty stability box: the dark frame, then the base-coloured inner area.
    p.fillRect(QRect(0, 0, 42, 22), box->palette().color(QPalette::Dark));
    p.fillRect(QRect(1, 1, 40, 20), box->palette().color(QPalette::Base));
}

void TMainFormMeasure::StabGradient(int iTemperature, double iPersent) {
    const auto b = StabilityBoxes();
    // Indices outside 0..4 are ignored; positions are capped at 100 here and again when painted.
    if (iTemperature >= 0 && iTemperature < 5)
        b[iTemperature]->setSlice(std::min(iPersent, 100.0));
}

void TMainFormMeasure::Progress() { PBoxProg->setProgress(MeasCount, MeasLength, ProgImageIndex); }

void TMainFormMeasure::InitTemperPage() {
    // 1
    for (QLineSeries* s : CurveSeries())
        s->clear();
    for (QAreaSeries* a : AreaSeries())
        a->upperSeries()->clear();
    SerL->clear();
    SerR->clear();
    // Black text marks live readings; showAverages colours the final values navy.
    for (QLineEdit* e : TemperatureEdits()) {
        e->clear();
        SetEditTextColor(e, Qt::black);
    }
    for (QLineEdit* e : {Elsapsa, Elpvppv}) {
        SetBackground(e, ColorOf(measure::kColorPairRed));
        e->clear();
    }
    // Position 0 sets every box on the red end of the gradient.
    for (int c = 0; c < 5; ++c)
        StabGradient(c, 0);
    // 2, 3
    measure::ResetRun(RGroupIntervIndex());
    // 4
    Progress();
    // 5, 6
    measure::ReadFarSetting();
    // Set after ReadFarSetting, so the axis unit matches the setting just read.
    SetChartAxisUnits();
}

void TMainFormMeasure::setTemperatureRange(double low, double high, double increment, const QString& format) {
    m_axisIncrement = increment;
    m_axisFormat = format;
    // Increment and format are stored first; the flag keeps the rangeChanged handler from
    // rebuilding during setRange, and the labels are rebuilt once afterwards.
    m_axisUpdating = true;
    ChartLeftAxis->setRange(low, high);
    m_axisUpdating = false;
    rebuildTemperatureLabels();
}

void TMainFormMeasure::SetChartAxisUnits() {
    // Fahrenheit 75..106 with a base step of 0.04, Celsius 24..41 with 0.02; ChartScroll clamps to
    // the same limits.
    if (bFAR)
        setTemperatureRange(75, 106, 0.04, QStringLiteral("##0.## °F"));
    else
        setTemperatureRange(24, 41, 0.02, QStringLiteral("##0.## °C"));
}

void TMainFormMeasure::rebuildTemperatureLabels() {
    if (m_axisUpdating || !ChartLeftAxis)
        return;
    // The flag also covers the setRange at the end, so the rebuild does not trigger itself.
    m_axisUpdating = true;
    const double low = ChartLeftAxis->min();
    const double high = ChartLeftAxis->max();
    for (const QString& label : ChartLeftAxis->categoriesLabels())
        ChartLeftAxis->remove(label);
    // Labels at a multiple of the increment, as many as the axis has room for. The chart shortens a label
    // to "..." once its share of the axis (the axis height over labels + 1, less the chart's 4-pixel
    // padding above and below) is lower than the text, so the step grows until every label has that room.
    const double pixels = Chart && Chart->chart()->plotArea().height() > 0 ? Chart->chart()->plotArea().height() : 300;
    const double needed = QFontMetricsF(ChartLeftAxis->labelsFont()).height() + 1 + 2 * 4 + 2;
    const auto labelCount = [&](double step) {
        // Labels at multiples of step inside low..high; the 1e-9 keeps a bound that is a multiple
        // from being lost to rounding.
        return int(std::floor(high / step + 1e-9) - std::ceil(low / step - 1e-9)) + 1;
    };
    double step = m_axisIncrement;
    const double factors[3] = {2, 2.5, 2};
    // Steps grow by 2, 2.5, 2 in turn: 0.02, 0.04, 0.1, 0.2, 0.4, 1, 2. With 300 pixels, Celsius
    // and 24 pixels needed, step 1 gives 18 labels (300 / 19 is under 24) and step 2 gives 9 (300
    // / 10 = 30), so 2 is taken. At most 60 rounds.
    for (int i = 0; pixels / (labelCount(step) + 1) < needed && i < 60; ++i)
        step *= factors[i % 3];
    ChartLeftAxis->setStartValue(low);
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high + 1e-9; v += step) {
        const QString label = FormatFloat(m_axisFormat, v);
        // Category labels must differ, so a value whose text is already present is left out.
        if (!ChartLeftAxis->categoriesLabels().contains(label))
            ChartLeftAxis->append(label, v);
    }
    // Restores the range the rebuild started from.
    ChartLeftAxis->setRange(low, high);
    m_axisUpdating = false;
}

void TMainFormMeasure::ChartScroll() {
    const double low = bFAR ? 75 : 24;
    const double high = bFAR ? 106 : 41;
    double mn = ChartLeftAxis->min();
    double mx = ChartLeftAxis->max();
    // Each end is clamped on its own, so a scroll past a limit keeps the other end and narrows the
    // visible range.
    if (mn < low)
        mn = low;
    if (mx > high)
        mx = high;
    if (mn != ChartLeftAxis->min() || mx != ChartLeftAxis->max())
        ChartLeftAxis->setRange(mn, mx);
    // The time axis may not start before elapsed 0; only its minimum moves.
    if (ChartBottomAxis->min().toMSecsSinceEpoch() < qint64(ChartX(0)))
        ChartBottomAxis->setMin(QDateTime::fromMSecsSinceEpoch(qint64(ChartX(0))));
}

void TMainFormMeasure::refillChart() {
    // Channel 0's count sets the number of points for all five channels.
    const int n = std::clamp(int(TempData.ProgT[0]), 0, measure::kMaxSamples);
    const auto curves = CurveSeries();
    const auto areas = AreaSeries();
    // Outside a falling stretch an area lies at 10 degrees, below the lowest the axis shows in either unit,
    // so only the falling stretches are drawn. At the axis minimum itself its edge would be drawn along the
    // bottom of the chart and up the first sample.
    const double floor = bFAR ? measure::ToFahrenheit(10.0) : 10.0;
    QList<QPointF> curve;
    QList<QPointF> area;
    curve.reserve(n);
    area.reserve(n);
    for (int c = 0; c < 5; ++c) {
        curve.clear();
        area.clear();
        for (int j = 0; j < n; ++j) {
            const double x = ChartX(MeasTimes[j]);
            // Samples are hundredths of a degree.
            double t = TempData.T[c][j] / 100.0;
            if (bFAR)
                t = measure::ToFahrenheit(t);
            curve.append(QPointF(x, t));
            area.append(QPointF(x, TempData.bTempDown[c][j] ? t : floor));
        }
        // Each series gets its whole point list in one replace.
        curves[c]->replace(curve);
        areas[c]->upperSeries()->replace(area);
    }
    // The time axis follows the samples.
    setTimeSpan(n > 0 ? MeasTimes[n - 1] : 0.0);
}

void TMainFormMeasure::setTimeSpan(double lastDays) {
    // The span is at least 10 seconds; 0.001 days gives 86.4.
    m_timeSpanSeconds = std::max(lastDays * 86400.0, 10.0);
    fitTimeTicks();
}

void TMainFormMeasure::fitTimeTicks() {
    if (!ChartBottomAxis)
        return;
    // Ticks on round seconds: the axis ends at the first whole step after the last sample, with as many
    // steps as the labels have room for (the chart shortens a label wider than its share, less 4 pixels
    // on each side), and no more than twelve.
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
    // Before layout, 600 pixels are assumed.
    const double width = Chart && Chart->chart()->plotArea().width() > 0 ? Chart->chart()->plotArea().width() : 600;
    const double label = QFontMetricsF(ChartBottomAxis->labelsFont()).horizontalAdvance(QStringLiteral("0:00:00"));
    const double needed = label * 1.5 + 2 * 4;
    // Example: width 600 and a 40-pixel label need 68 pixels each, so room is 8; a span of 86.4 s
    // rejects steps 1 to 10 (87, 44, 18, 9 intervals) and takes 15: 6 intervals, 7 ticks, an axis
    // from 0 to 90 s.
    const int room = std::clamp(int(width / needed), 1, 12);
    // If no step fits, the largest is kept and the interval count may exceed room.
    int step = kSteps[std::size(kSteps) - 1];
    for (int candidate : kSteps)
        if (std::ceil(m_timeSpanSeconds / candidate - 1e-9) <= room) {
            step = candidate;
            break;
        }
    const int intervals = std::max(1, int(std::ceil(m_timeSpanSeconds / step - 1e-9)));
    ChartBottomAxis->setTickCount(intervals + 1);
    ChartBottomAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(ChartX(0))),
                              QDateTime::fromMSecsSinceEpoch(qint64(ChartX(intervals * step / 86400.0))));
}

void TMainFormMeasure::showStability(const measure::TStabilityView& v) {
    // Channels without a window this tick keep the slice they showed before.
    for (int c = 0; c < 5; ++c)
        if (v.boxDrawn[c])
            StabGradient(c, v.boxPosition[c]);
    const auto dts = DTEdits();
    for (int c = 0; c < 5; ++c)
        dts[c]->setText(v.dTText[c]);
    // The stability digits go into the current examination as well as onto the page.
    CurrentExam.Stab = v.stab;
    PBoxProg->setToolTip(v.stab);
    LabelStab->setText(v.stab);
    if (!v.pairs)
        return;
    Elsapsa->setText(v.pair1Text);
    SetBackground(Elsapsa, ColorOf(v.pair1Color));
    Elpvppv->setText(v.pair2Text);
    SetBackground(Elpvppv, ColorOf(v.pair2Color));
    const double t1 = ChartX(v.t1);
    const double t2 = ChartX(v.t2);
    // Together the two series draw the rectangle between t1 and t2, bottom and top: SerL its left
    // and bottom sides, SerR its top and right sides.
    SerL->replace({QPointF(t1, v.top), QPointF(t1, v.bottom), QPointF(t2, v.bottom)});
    SerR->replace({QPointF(t1, v.top), QPointF(t2, v.top), QPointF(t2, v.bottom)});
    for (QLineSeries* s : {SerL, SerR})
        s->setColor(ColorOf(v.boxColor));
}

// The frame's top and bottom follow bFAR, as the curves do.
void TMainFormMeasure::TemperPros() { showStability(measure::TemperProsStep(TempData, MeasTimes, bFAR)); }

void TMainFormMeasure::showAverages(const measure::TAverages& a) {
    const auto edits = TemperatureEdits();
    for (int c = 0; c < 5; ++c) {
        edits[c]->setText(a.temperatureText[c]);
        // Navy marks the final averages, where live readings are black.
        SetEditTextColor(edits[c], ColorOf(measure::kColorNavy));
    }
    EdAtD->setText(a.atdText);
}

void TMainFormMeasure::TemperAtDAverage() {
    const measure::TAverages a = measure::TemperAtDAverageStep(TempData, AtDData, AtDCount);
    // The AtD mean is kept for storing the examination.
    AtDMean = a.atd;
    showAverages(a);
}

void TMainFormMeasure::showStoredExam() {
    TMainForm& f = mf();
    f.PageCtrl->setCurrentIndex(0);
    // The last top-level item of the examination tree is selected, when there is one.
    if (const int n = f.TreeExam->topLevelItemCount(); n > 0)
        f.TreeExam->setCurrentItem(f.TreeExam->topLevelItem(n - 1));
    f.TreeExam->setFocus();
}

bool TMainFormMeasure::UpdateExamAfterMeas(double _atd, double _Tlsa, double _Tpsa, double _Tlpv, double _Tppv,
                                           double _Tabd, double _Skin, const QString& _StabStr) {
    return measure::UpdateExamAfterMeas(_atd, _Tlsa, _Tpsa, _Tlpv, _Tppv, _Tabd, _Skin, _StabStr);
}

// ---------------------------------------------------------------------------------------------
// The run

void TMainFormMeasure::TimerGetDataTimer() {
    // What waited for the run's end (an examination to show) comes once the run is stored or given up.
    const auto afterRun = [this] {
        if (!MeasurementRunning())
            mf().ExamShowAfterRun();
    };
    // afterRun runs whether the tick returns or throws; the exception is then passed on unchanged.
    try {
        measure::MeasureTick(m_parts->source, m_parts->view);
    } catch (...) {
        afterRun();
        throw;
    }
    afterRun();
}

bool TMainFormMeasure::MeasurementRunning() const {
    // The sampling timer is on from the start, before the first tick sets the state, and stays on after
    // an error inside a tick; during the range question the timer is off and the state says it.
    const QTimer* timer = static_cast<const TMainForm&>(*this).TimerGetData;
    return iMeasState == 100 || (timer && timer->isActive());
}

// The run's length becomes the samples taken so far, so the progress figures show 100%.
void TMainFormMeasure::Stop_Click() { MeasLength = MeasCount; }

void TMainFormMeasure::RGroupIntervClick() { measure::SetInterval(RGroupIntervIndex()); }

void TMainFormMeasure::int180_Click() {
    // setChecked does not emit clicked, so the menu sets the interval once and only moves the
    // radio button.
    measure::SetInterval(0);
    RGroupIntervItems[0]->setChecked(true);
}

void TMainFormMeasure::int360_Click() {
    measure::SetInterval(1);
    RGroupIntervItems[1]->setChecked(true);
}

void TMainFormMeasure::int720_Click() {
    measure::SetInterval(2);
    RGroupIntervItems[2]->setChecked(true);
}

void TMainFormMeasure::FromStrToChar(const QString& S0, const QString& S1, const QString& S2, const QString& S3,
                                     const QString& S4) {
    // InitTemperPage clears the page and resets the run first; the stored curves are drawn alone,
    // with no areas and no frame.
    InitTemperPage();
    const auto points = measure::CurvePoints({S0, S1, S2, S3, S4}, bFAR);
    const auto curves = CurveSeries();
    double last = 0;
    for (int c = 0; c < 5; ++c) {
        QList<QPointF> p = points[c];
        for (QPointF& q : p) {
            // x arrives in elapsed days; the largest becomes the time span.
            last = std::max(last, q.x());
            q.setX(ChartX(q.x()));
        }
        curves[c]->replace(p);
    }
    setTimeSpan(last);
}

// ---------------------------------------------------------------------------------------------
// The start of an examination

void TMainFormMeasure::StartNewExam(bool fromMenu) {
    TMainForm& f = mf();
    // Without a logged-in user nothing happens; without a connected device the operator gets
    // warning text 7.
    if (iCurUserID <= 0)
        return;
    if (!f.ReadingData || !f.ReadingData->DeviceConnected()) {
        platform::dialogs().warningDialog(Mess(7));
        return;
    }
    if (!NewExamForm)
        NewExamForm = new TNewExamForm(&f);
    TNewExamForm& d = *NewExamForm;
    if (!fromMenu) {
        const int unit = ReadIniPar(QStringLiteral("kg_lb"));
        // The stored values -1000 and 1 choose kilograms, any other pounds.
        const bool kg = unit == -1000 || unit == 1;
        d.RadioBtnKg->setChecked(kg);
        d.RadioBtnFt->setChecked(!kg);
    }
    d.Prepare(fromMenu ? 10 : 18, 100);
    const int result = d.exec();
    const bool kg = d.RadioBtnKg->isChecked();
    // The unit is saved even when the dialog is cancelled.
    if (!fromMenu)
        WriteIniPar(QStringLiteral("kg_lb"), kg ? QStringLiteral("1") : QStringLiteral("0"));
    if (result != QDialog::Accepted)
        return;

    measure::InsertNewExam(d.LEditAge->text().toInt(), d.LEditWeigth->text().toInt(), kg, d.LEditPulse->text().toInt(),
                           d.LEditBreath->text().toInt());
    f.RefreshExam(true);
    f.StrGridPar->setRowCount(1);
    SetGridCell(f.StrGridPar, 0, 0, QString());
    SetGridCell(f.StrGridPar, 1, 0, QString());
    if (!fromMenu)
        if (const int n = f.TreeExam->topLevelItemCount(); n > 0)
            f.TreeExam->setCurrentItem(f.TreeExam->topLevelItem(n - 1));
    InitTemperPage();
    f.ClearPrint(true);
    f.PageCtrl->setCurrentIndex(1);
    // The page is reset and the start time taken before the sampling timer starts, so its first
    // tick sees a fresh run timed from MeasStartTime on the run's clock.
    MeasStartTime = now();
    f.TimerGetData->start();
}
