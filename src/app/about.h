// The About box (unit about).
#pragma once

#include "platform/desktop.h"

#include <QDialog>

namespace app {

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(const platform::Desktop& desktop);

  private:
    const platform::Desktop& desktop_;
};

}  // namespace app
