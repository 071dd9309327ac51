// The About box, TAboutBox: the program's name, version, maker and home page.
#pragma once

#include "qt/desktop.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace app {

inline const QString kHomePage = QStringLiteral("https://norteka.example/");

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(const qt::Desktop& desktop);

    void Label5Click();

    QLabel* Label1;        // the program's name
    QLabel* Label2;        // its version
    QLabel* Label3;        // the maker's line
    QLabel* Label4;        // the free-software note
    QLabel* Label6;        // "ホームページ:"
    QLabel* Label5;        // the home-page address, opened on a click
    QPushButton* BitBtn1;  // OK, the default button

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* label(const QString& text, QRect place, const QColor& colour, const QFont& font);

    const qt::Desktop& desktop_;
};

}  // namespace app
