#include "ui/app/startup_gate.h"

#include "ui/app/program.h"

namespace app {

StartupGate::StartupGate(const qt::Desktop& desktop, QWidget* mainWindow,
                         qt::ActivationWatcher* activation,
                         std::function<void(const QString&)> tellLocked)
    : desktop_(desktop),
      mainWindow_(mainWindow),
      activation_(activation),
      tellLocked_(std::move(tellLocked)) {}

void StartupGate::loadStoredKey() {
    const password::StoredKey key = password::ReadKeyFile(desktop_.programFolder);
    if (key.message.empty()) {
        setGate({key.state, key.line, false, {}});
    } else {
        keyFileUnusable(key);
    }
}

void StartupGate::run() {
    if (!keyFileUsable()) {
        // The key file could not be read: nothing may open the main window or replace it.
        mainWindow_->setEnabled(false);
        return;
    }
    if (gate_.mainKey.empty()) {
        qt::activate(&windows_->formKey());
        return;
    }
    if (gate_.passed) {
        return;
    }
    // Made now, the entry window reads the key file itself: one that became unusable since the
    // main window read it has locked the main window for good, and no entry window shows.
    keywindows::TFormPass& entry = windows_->formPass();
    if (!keyFileUsable()) {
        return;
    }
    qt::activate(&entry);
    mainWindow_->setEnabled(false);
}

void StartupGate::giveFocusToEntryWindow() {
    keywindows::TFormPass* formPass = windows_ != nullptr ? windows_->madeFormPass() : nullptr;
    if (formPass != nullptr && formPass->isVisible() && !mainWindow_->isEnabled()) {
        qt::activate(formPass);
    }
}

bool StartupGate::keyFileUsable() const {
    return gate_.key != password::KeyState::Unreadable && gate_.key != password::KeyState::Damaged;
}

void StartupGate::setGate(GateState next) {
    if (!keyFileUsable()) {
        return;  // locked for good
    }
    // From here gate_ is the new state, so the test and the message below use its problem text,
    // not the old one.
    std::swap(gate_, next);  // the old state, stored key included, is wiped on leaving
    if (!keyFileUsable()) {
        desktop_.showError(mainWindow_, QString::fromStdString(gate_.problem));
        tellLocked_(gate_.key == password::KeyState::Damaged
                        ? QStringLiteral("キーファイルが壊れているため、ロックしています")
                        : QStringLiteral("キーファイルを読めないため、ロックしています"));
        // Disables the main window now rather than at its next activation. run returns in its
        // first branch, so the password windows need not be set yet.
        run();
    }
}

void StartupGate::setMainKey(const password::Secret& key) {
    setGate({password::KeyState::Stored, key, gate_.passed, {}});
}

void StartupGate::setKeyPassed() {
    setGate({gate_.key, gate_.mainKey, true, {}});
}

void StartupGate::keyFileUnusable(const password::StoredKey& key) {
    setGate({key.state, {}, gate_.passed, key.message});
}

}  // namespace app
