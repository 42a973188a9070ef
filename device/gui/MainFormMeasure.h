// Main window part: the measurement page, the new-examination start and the sampling run.
#pragma once
#include "device/MeasureRun.h"

#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QAreaSeries;
class QCategoryAxis;
class QChart;
class QDateTimeAxis;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QPainter;
class QRadioButton;
class QWidget;
class TMainForm;
class TStabilityBox;
class TProgressBox;
class TMeasureChartView;

class TMainFormMeasure {
public:
    TMainFormMeasure();
    ~TMainFormMeasure();
    TMainFormMeasure(const TMainFormMeasure&) = delete;
    TMainFormMeasure& operator=(const TMainFormMeasure&) = delete;

    /// Builds the measurement page `TabShExam` (called once by the main window's constructor).
    void SetupMeasureUi();
    /// Start-up step 22, both examination starts, a restart and FromStrToChar: resets the page and the run.
    void InitTemperPage();
    /// Every 1000 ms while a measurement runs: one sample.
    void TimerGetDataTimer();
    /// A measurement run is in progress: from its start until it is stored or given up, its dialogs
    /// included. While it is, nothing else in the window may reset the run or change what it stores.
    bool MeasurementRunning() const;
    /// The chart's left axis in degrees Fahrenheit or Celsius after `bFAR` changed (Ctrl+Alt+F).
    void SetChartAxisUnits();
    /// The start of a new examination from the examination list: its first entry (@p fromMenu false) or
    /// the command "Add" of its context menu (@p fromMenu true).
    void StartNewExam(bool fromMenu);
    /// The context-menu command "Add".
    void ExamAdd_Click() { StartNewExam(true); }
    /// Draws the five stored temperature curves of an opened examination.
    void FromStrToChar(const QString& S0, const QString& S1, const QString& S2, const QString& S3, const QString& S4);

    // Run commands.
    void Stop_Click();
    void RGroupIntervClick();
    void int180_Click();
    void int360_Click();
    void int720_Click();
    /// Keeps the chart inside the temperature and time ranges after the operator scrolled it.
    void ChartScroll();
    /// Stores the finished run (see measure::UpdateExamAfterMeas).
    bool UpdateExamAfterMeas(double _atd, double _Tlsa, double _Tpsa, double _Tlpv, double _Tppv, double _Tabd,
                             double _Skin, const QString& _StabStr);

    // Stability and progress.
    /// The stability step of a tick: digits, boxes, pairs and the chart box.
    void TemperPros();
    /// Draws stability box @p iTemperature (0..4) at position @p iPersent (0..100) of the red-to-green strip.
    void StabGradient(int iTemperature, double iPersent);
    /// Paints an empty stability box.
    static void PBoxPaint(QPainter& painter, const QWidget* box);
    /// The final averages of a complete run.
    void TemperAtDAverage();
    /// Redraws the progress bar.
    void Progress();

    // Controls of the measurement page.
    TMeasureChartView* Chart = nullptr;
    QLineSeries *SerLSA = nullptr, *SerPSA = nullptr, *SerLPV = nullptr, *SerPPV = nullptr, *SerABD = nullptr;
    QLineSeries *SerL = nullptr, *SerR = nullptr;
    QAreaSeries *SerLSAlow = nullptr, *SerPSAlow = nullptr, *SerLPVlow = nullptr, *SerPPVlow = nullptr,
                *SerABDlow = nullptr;
    QCategoryAxis* ChartLeftAxis = nullptr;
    QDateTimeAxis* ChartBottomAxis = nullptr;
    QLineEdit *LEdLSA = nullptr, *LEdPSA = nullptr, *LEdLPV = nullptr, *LEdPPV = nullptr, *LEdABD = nullptr;
    QLineEdit *Elsapsa = nullptr, *Elpvppv = nullptr;
    TStabilityBox *PBoxLSA = nullptr, *PBoxPSA = nullptr, *PBoxLPV = nullptr, *PBoxPPV = nullptr, *PBoxABD = nullptr;
    QGroupBox* GrBoxPr = nullptr;
    TProgressBox* PBoxProg = nullptr;
    QMenu* PopMenuProgres = nullptr;
    QAction *int180_ = nullptr, *int360_ = nullptr, *int720_ = nullptr, *Stop_ = nullptr;
    QGroupBox* RGroupInterv = nullptr;
    std::array<QRadioButton*, 3> RGroupIntervItems{};
    QLineEdit* EdAtD = nullptr;
    QLabel *LabelFTDI = nullptr, *LabelCount = nullptr, *LabelStab = nullptr;
    QLineEdit *LEdopLSA = nullptr, *LEdopPSA = nullptr, *LEdopLPV = nullptr, *LEdopPPV = nullptr, *LEdopABD = nullptr;
    /// The red-to-green strip (140 x 20) and the progress strips (1 x 28) per run length.
    QImage ImGrad;
    std::array<QImage, 3> ImageListPr;

    /// Selected item of RGroupInterv (0 180, 1 360, 2 720).
    int RGroupIntervIndex() const;
    /// Channel arrays of the controls above, in channel order.
    std::array<QLineSeries*, 5> CurveSeries() const;
    std::array<QAreaSeries*, 5> AreaSeries() const;
    std::array<QLineEdit*, 5> TemperatureEdits() const;
    std::array<TStabilityBox*, 5> StabilityBoxes() const;
    std::array<QLineEdit*, 5> DTEdits() const;
    /// Current range of the temperature axis and its label pattern.
    double TemperatureAxisMin() const;
    double TemperatureAxisMax() const;
    QString TemperatureAxisFormat() const { return m_axisFormat; }
    double TemperatureAxisIncrement() const { return m_axisIncrement; }

    /// Chart x value of an elapsed time (a fraction of a day) and back.
    static double ChartX(double elapsedDays);
    static double ElapsedOfChartX(double x);

    /// Test hook: when set, the run's clock (a date-time value) instead of the system time.
    std::function<double()> MeasureClock;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    QString m_axisFormat;
    double m_axisIncrement = 0.02;
    bool m_axisUpdating = false;
    double m_timeSpanSeconds = 60;

    TMainForm& mf();
    void setTemperatureRange(double low, double high, double increment, const QString& format);
    void rebuildTemperatureLabels();
    /// The time axis from 0 to @p lastDays (at least 10 s), on round steps for the chart's width.
    void setTimeSpan(double lastDays);
    void fitTimeTicks();
    void refillChart();
    void showStability(const measure::TStabilityView& v);
    void showAverages(const measure::TAverages& a);
    void showStoredExam();
    double now() const;
};

// Widgets of the measurement page.
#include <QChartView>
#include <QWidget>

/// A stability box (42 x 22): the empty box, and inside it the 40-pixel slice of the strip last drawn.
class TStabilityBox : public QWidget {
    Q_OBJECT
public:
    TStabilityBox(const QString& name, const QImage* strip, QWidget* parent = nullptr);
    /// Shows the slice that starts at x = Ceil(@p position) of the strip.
    void setSlice(double position);
    double position() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const QImage* m_strip;
    double m_position = 0;
    bool m_slice = false;
};

/// The progress box: strip columns up to the share done, the rest in the window colour, the percentage.
class TProgressBox : public QWidget {
    Q_OBJECT
public:
    TProgressBox(const std::array<QImage, 3>* strips, QWidget* parent = nullptr);
    void setProgress(int measCount, int measLength, int imageIndex);
    QString percentText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const std::array<QImage, 3>* m_strips;
    int m_count = 0, m_length = 360, m_image = 0;
};

/// The temperature chart; dragging with the right button or turning the wheel scrolls it.
class TMeasureChartView : public QChartView {
    Q_OBJECT
public:
    explicit TMeasureChartView(QChart* chart, QWidget* parent = nullptr);
    std::function<void()> onScroll;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QPoint m_last;
    bool m_dragging = false;
};
