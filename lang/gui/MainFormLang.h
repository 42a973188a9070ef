// Main window part: the language menu, language switching and applying texts to the controls.
#pragma once

class TMainForm;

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

private:
    TMainForm& mf();
};
