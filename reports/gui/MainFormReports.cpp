/*
 * Adds the report tool buttons to the results tool bar and turns the window's current state into
 * HTML or PDF report files. SetupReportsUi reads the results part's ToolBarPrint and
 * ToolBarPrintLayout, so that part's controls must exist first; when the layout is null the
 * buttons are created but never placed. ReportInput gathers grid rows, examination, font, header
 * lines, logo, conclusion and login name into one TReportInput that CreateHTML, CreateHTMLNew and
 * CreatePDF read. The AI switch keeps its state in m_aiImageIndex, and the HTML command reads it
 * to decide whether the grid is refilled before writing.
 */
#include "app/gui/MainForm.h"

#include "catalogue/Catalogue.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "reports/HtmlReport.h"
#include "reports/PdfReport.h"
#include "reports/ResultGrid.h"
#include "service/gui/LoginForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>

// The reports part is a base of TMainForm, so the static_cast reaches the whole window; it is
// valid only on an object that really is a TMainForm.
TMainForm& TMainFormReports::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormReports::SetupReportsUi() {
    TMainForm& f = mf();
    QWidget* bar = f.ToolBarPrint;
    auto tool = [bar](const char* name, const char* picture) { return PictureToolButton(bar, name, picture); };
    ToolBtnPrint = tool("ToolBtnPrint", "print");
    // Print is created disabled, and no handler is connected to it below.
    ToolBtnPrint->setEnabled(false);
    ToolBtnHTML = tool("ToolBtnHTML", "html");
    ToolBtnPdf = tool("ToolBtnPdf", "pdf");
    ToolBottonAI = tool("ToolBottonAI", "ai-off");
    ToolBottonAI->setToolTip(QStringLiteral("AI disabled"));
    // Going through setAIImageIndex makes the field, the button property and the icon agree from
    // the start.
    setAIImageIndex(kAIOff);
    // In front of the results part's buttons, with a separator between the groups.
    if (f.ToolBarPrintLayout) {
        // Positions count up from 0, so the three report buttons, the separator and the AI switch
        // land in that order ahead of every button already in the layout.
        int at = 0;
        f.ToolBarPrintLayout->insertWidget(at++, ToolBtnPrint);
        f.ToolBarPrintLayout->insertWidget(at++, ToolBtnHTML);
        f.ToolBarPrintLayout->insertWidget(at++, ToolBtnPdf);
        auto* s = new QFrame(bar);
        s->setFrameShape(QFrame::VLine);
        s->setFrameShadow(QFrame::Sunken);
        f.ToolBarPrintLayout->insertWidget(at++, s);
        f.ToolBarPrintLayout->insertWidget(at++, ToolBottonAI);
    }
    f.on(ToolBtnHTML, &QToolButton::clicked, [this] { ToolBtnHTMLClick(); });
    f.on(ToolBtnPdf, &QToolButton::clicked, [this] { ToolBtnPdfClick(); });
    f.on(ToolBottonAI, &QToolButton::clicked, [this] { ToolBottonAIClick(); });
}

int TMainFormReports::ToolBottonAIImageIndex() const { return m_aiImageIndex; }

void TMainFormReports::setAIImageIndex(int index) {
    m_aiImageIndex = index;
    if (ToolBottonAI) {
        // Exposes the index as a dynamic property of the button as well as in m_aiImageIndex.
        ToolBottonAI->setProperty("ImageIndex", index);
        ToolBottonAI->setCheckable(false);
        // Only kAIOn shows "ai-on"; any other index shows "ai-off".
        ToolBottonAI->setIcon(ToolPicture(index == kAIOn ? "ai-on" : "ai-off"));
    }
}

TReportInput TMainFormReports::ReportInput() {
    TMainForm& f = mf();
    TReportInput in;
    in.grid = f.ResultGrid().rows();
    in.exam = CurrentExam;
    in.fontName = f.ReportFontName();
    // Each header line takes the text, font and text colour of the EditLogoStr edit with the same
    // index.
    for (size_t k = 0; k < in.logoLines.size(); ++k) {
        QLineEdit* edit = f.EditLogoStr[k];
        in.logoLines[k].text = edit->text();
        in.logoLines[k].font = edit->font();
        in.logoLines[k].color = edit->palette().color(QPalette::Text);
    }
    in.logo = f.ReportLogo();
    // The label's size is the fitted size that showLogo gave it; without the label the picture's
    // own size is used.
    in.logoSize = f.ImageLogo ? f.ImageLogo->size() : in.logo.size();
    in.withConclusion = f.PrintConclusion();
    const QString text = f.ConclusionText();
    // Splitting an empty string would give one empty line, so an empty conclusion leaves the list
    // empty instead.
    if (!text.isEmpty())
        in.conclusion = text.split(QLatin1Char('\n'));
    // The login name is empty when there is no login form or no login edit.
    in.loginName = LoginForm && LoginForm->LELogin ? LoginForm->LELogin->text() : QString();
    // The report writer hands back the conclusion as it laid it out; the lines, joined by
    // newlines, replace RichEditDiagn's text. The callback captures this, so it must not outlive
    // the window.
    in.conclusionWrapped = [this](const QStringList& lines) {
        if (QTextEdit* editor = mf().RichEditDiagn)
            editor->setPlainText(lines.join(QLatin1Char('\n')));
    };
    return in;
}

void TMainFormReports::ToolBtnHTMLClick() {
    TMainForm& f = mf();
    // Saving first puts the editor's text into CurrentExam, so a refill that reloads the editors
    // from the examination keeps it.
    f.SaveDopDiagn();
    // Language 16 takes its own path: the rows are renumbered around PreparePrintChina, CreateHTML
    // writes the file, and no AI message or restore follows.
    if (CurLang == 16) {
        f.RenumberRows();
        f.PreparePrintChina(false, bColorMode != 0);
        f.RenumberRows();
        CreateHTML(ReportInput(), PrintType, bLbExam);
        return;
    }
    // Off only warns and leaves the grid as it is; on informs and refills the grid with bColor
    // true before writing.
    if (m_aiImageIndex == kAIOff) {
        platform::dialogs().warningDialog(Mess(176));
        ToolBottonAI->setToolTip(Mess(176));
    } else if (m_aiImageIndex == kAIOn) {
        platform::dialogs().informationDialog(Mess(177));
        ToolBottonAI->setToolTip(Mess(177));
        f.PreparePrint(false, true);
    }
    // The grid's own display mode and the examination's marks come back also when writing the file failed.
    try {
        CreateHTMLNew(ReportInput(), PrintType, bLbExam);
    } catch (...) {
        // Rethrowing after the refill passes the failure on to the caller.
        f.PreparePrint(false, bColorMode != 0);
        throw;
    }
    f.PreparePrint(false, bColorMode != 0);
}

// PDF takes the grid and editors as they are, with no save or refill first.
void TMainFormReports::ToolBtnPdfClick() { CreatePDF(ReportInput(), PrintType, bLbExam); }

void TMainFormReports::ToolBottonAIClick() {
    // Flips between kAIOff and kAIOn, showing the same message and tool tip the HTML command uses
    // for the new state; any other index is left unchanged.
    if (m_aiImageIndex == kAIOff) {
        setAIImageIndex(kAIOn);
        platform::dialogs().informationDialog(Mess(177));
        ToolBottonAI->setToolTip(Mess(177));
    } else if (m_aiImageIndex == kAIOn) {
        setAIImageIndex(kAIOff);
        platform::dialogs().warningDialog(Mess(176));
        ToolBottonAI->setToolTip(Mess(176));
    }
}
