#include "ui/app/tool_row.h"

#include "qt/widgets.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace app {

namespace {

constexpr QSize kButtonSize{23, 22};
constexpr QSize kPictureSize{16, 16};

// The separator line between two groups of buttons, drawn by the style as in its tool bars.
class Separator : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        option.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, this);
    }
};

}  // namespace

ToolRow::ToolRow(QWidget* parent, const QRect& box, const QString& name) : QWidget(parent) {
    qt::setAccessibleRole(this, QAccessible::ToolBar);  // screen readers hear of a tool bar
    setGeometry(box);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(name);
    next_ = margin();
}

int ToolRow::margin() const {
    return style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, this) +
           style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
}

QToolButton* ToolRow::addButton(QAction* command) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(command);
    button->setIconSize(kPictureSize);
    button->setAccessibleName(command->toolTip());
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    // Placed at the top of the row's inner part; the row cuts off what reaches below it.
    button->setGeometry({QPoint(next_, margin()), kButtonSize});
    next_ +=
        kButtonSize.width() + style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this);
    return button;
}

void ToolRow::addSeparator() {
    auto* separator = new Separator(this);
    const int extent = style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, this);
    separator->setGeometry({next_, margin(), extent, height() - 2 * margin()});
    next_ += extent + style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this);
}

void ToolRow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionToolBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.lineWidth = style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
    option.features = QStyleOptionToolBar::None;
    option.toolBarArea = Qt::NoToolBarArea;
    style()->drawControl(QStyle::CE_ToolBar, &option, &painter, this);
}

}  // namespace app
