// The start-up gate: the main window's activation handler.  While no password is stored it
// brings the setting window to the front; once one is stored, the main window stays disabled
// behind the entry window until the password has been typed.  A key file that cannot be read
// locks the main window for good.  The gate alone disables and enables the main window.  The gate
// keeps what the key file said at start-up, the stored key and whether the entry window was
// answered; the password windows change them through keywindows::MainWindowLink.
#pragma once

#include "core/password/keyfile.h"
#include "core/password/secret.h"
#include "qt/activation.h"
#include "qt/desktop.h"
#include "ui/keywindows/password_windows.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace app {

class CompanionWindows;

class StartupGate : public keywindows::MainWindowLink {
    // The start-up key state: what the key file said, the stored key and whether the entry
    // window was answered.  Changed only through setGate; read through MainKey and KeyPassed.
    struct GateState {
        password::KeyState key = password::KeyState::NoPassword;
        password::Secret mainKey;
        bool passed = false;
        std::string problem;  // why the key file is unusable
    };
    GateState gate_;

  public:
    // tellLocked shows the user, in the main window, why it stays locked.
    StartupGate(const qt::Desktop& desktop, QWidget* mainWindow, qt::ActivationWatcher* activation,
                std::function<void(const QString&)> tellLocked);

    // The windows the gate sends the user to, made when it first does (after the main window).
    void setPasswordWindows(CompanionWindows& windows) { windows_ = &windows; }
    // Coming to the main window from this window runs the gate.
    void runWhenComingFrom(QWidget* window) { activation_->addSource(window); }

    // Reads the stored key from the key file, as the main window is created.
    void loadStoredKey();
    // Runs the gate (the main window became active, or KeyCreate was pressed).
    void run();
    // The window manager gave the locked main window the focus: the entry window, when it is
    // shown, takes it back, since the main window takes no input.
    void giveFocusToEntryWindow();

    // The stored key; empty: no password stored.
    const password::Secret& mainKey() const { return gate_.mainKey; }
    const bool& keyPassed() const { return gate_.passed; }
    // Unreadable or Damaged: the main window stays locked whatever happens.
    password::KeyState keyState() const { return gate_.key; }

    // keywindows::MainWindowLink
    QWidget* mainWindow() override { return mainWindow_; }
    void activateMainWindow() override { activation_->activateTarget(); }
    void setMainKey(const password::Secret& key) override;
    void setKeyPassed() override;
    void unlockMainWindow() override { mainWindow_->setEnabled(true); }
    void keyFileUnusable(const password::StoredKey& key) override;
    bool keyFileUsable() const override;

  private:
    void setGate(GateState next);

    const qt::Desktop& desktop_;
    QWidget* const mainWindow_;
    qt::ActivationWatcher* const activation_;
    const std::function<void(const QString&)> tellLocked_;
    CompanionWindows* windows_ = nullptr;
};

}  // namespace app
