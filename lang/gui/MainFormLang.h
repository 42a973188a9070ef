// Main window part: the language menu, language switching and applying texts to the controls.
#pragma once
#include <QIcon>
#include <QList>

class TMainForm;
class QAction;
class QObject;
class QString;

class TMainFormLang {
public:
    /// Builds the language menu's items (constructor).
    void SetupLangUi();
    /// Start-up step 3: the language menu items get their indices and are enabled.
    void SetupLangMenu();
    /// Start-up step 4: the interface language from the settings key `Lang`.
    void EnableDisableLang();
    /// Start-up step 21 and every language change: the texts of the current language on every control.
    void PrepereInterface();

    /// The menu choice: @p Sender is the clicked language item, its Tag (data) the language index.
    void LangClick(QAction* Sender);
    /// Click handlers of the language items: Nchi has its own, every other item NenClick.
    void NenClick(QAction* Sender);
    void NchiClick(QAction* Sender);

    /// The commands that follow the language in force, as its menu choice leaves them: the SI calculation
    /// commands and the result-mode button (both withheld under Spanish (Chile)), the hint of the
    /// artificial-intelligence switch and the About edition. Used where the language changes without the menu.
    void ApplyLanguageCommands();

    /// The language item whose Tag is @p tag; null when none.
    QAction* LangItemByTag(int tag) const;
    /// Tag (language index) of a language item.
    static int LangItemTag(const QAction* item);

    /// The language items in menu order: Nru, Nukr, Nen, ... NGreec.
    QList<QAction*> LangItems;
    /// Flag pictures of the language menu, by picture number (0..24; 0 and 1 unused).
    QList<QIcon> ImListFlags;

private:
    TMainForm& mf();
    const TMainForm& mf() const;
    /// Enables or disables the SI calculation commands (tool button and examination-list item).
    void setSiCommandsEnabled(bool enabled);
    /// The hint of the artificial-intelligence switch for its current picture.
    void setAIHint();
    /// Runs the About box's edition routine of the language item @p tag.
    void runAboutEdition(int tag);
    /// Step 2 of applying the texts: every control of the binding table.
    void applyControlTexts();
    /// Step 5 of applying the texts: print marks of the result grid from the settings file.
    void restorePrintMarks();
};
