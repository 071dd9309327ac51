// A tool bar as a plain row of raised tool buttons with separators between groups, laid out
// and drawn as the toolkit's tool bar lays out and draws them, without its overflow button
// (whose picture alone made the start load every image reader of the toolkit).
#pragma once

#include <QAction>
#include <QToolButton>
#include <QWidget>

namespace app {

class ToolRow : public QWidget {
    Q_OBJECT

  public:
    // A row at box of parent; screen readers see a tool bar of that name.
    ToolRow(QWidget* parent, const QRect& box, const QString& name);

    // A raised 23 × 22 picture button next in the row that runs the command, named for screen
    // readers by its hint.
    QToolButton* addButton(QAction* command);
    // A separator next in the row.
    void addSeparator();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int margin() const;  // around the buttons, as the style has it for tool bars

    int next_ = 0;  // the left of the next item
};

}  // namespace app
