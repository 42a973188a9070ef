// Main window part: the calculation service client, login, calculation, messages, import, web links.
#pragma once

class TMainForm;

class TMainFormService {
public:
    /// Builds this part's controls (called once by the main window's constructor).
    void SetupServiceUi();
    /// Start-up step 1: the HTTP client.
    void CreateHttpClient();
    /// Start-up step 6 (second half): the login dialog `LoginForm`.
    void CreateLoginForm();
    /// Start-up step 26: the import button enabled exactly when `users` is empty.
    void EnableServerImportButton();
    /// Start-up step 27: the modal login dialog; false when it was not closed with OK.
    bool ShowLoginForm();
    /// 55 ms once after a login: login request and service messages.
    void TimerBuildMessTimer();
    /// The online manual (help menu and F1).
    void VORNAHelp_Click();
    /// Closing: releases the HTTP objects, each once.
    void ReleaseHttpObjects();
    /// Calculation of the examination on show from the examination list's menu: 0 SI, 1 SGS.
    void ExamWWWClick(int siSgs);

private:
    TMainForm& mf();
};
