// The three password windows: entry (unit passcheck), setting (unit keyset) and change
// (unit keychange).
#pragma once

#include "platform/desktop.h"

#include <QWidget>

#include <string>

namespace password {

// The password entry window: no border, shown over the disabled main window.
class TFormPass : public QWidget {
    Q_OBJECT
  public:
    explicit TFormPass(const platform::Desktop& desktop);

    const std::string& entryKey() const { return EntryKey; }

  private:
    void FormCreate();

    const platform::Desktop& desktop_;
    std::string EntryKey;  // the stored key as read when this window was created
};

// The password setting window.
class TFormKey : public QWidget {
    Q_OBJECT
  public:
    explicit TFormKey(const platform::Desktop& desktop);

  private:
    const platform::Desktop& desktop_;
};

// The password change window.
class TKeyChanger : public QWidget {
    Q_OBJECT
  public:
    explicit TKeyChanger(const platform::Desktop& desktop);

  private:
    const platform::Desktop& desktop_;
};

}  // namespace password
