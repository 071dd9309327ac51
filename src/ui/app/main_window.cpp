#include "ui/app/main_window.h"

#include "qt/clipboard.h"
#include "qt/codepage.h"
#include "ui/app/web_address.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSessionManager>

#include <utility>

namespace app {

namespace {

constexpr int kStatusMessageTime = 5000;  // milliseconds

using Handler = void (TForm1::*)();

// A command's caption without its mnemonic ("コピー(&C)" → "コピー"), as tool tips and screen
// readers say it.
QString withoutMnemonic(QString caption) {
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
    return caption.remove(mnemonic).remove(u'&');
}

// Shift+F10 and the Menu key open the pop-up menu from the keyboard.
bool isMenuKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) ||
           (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier);
}

bool isKeyEvent(const QEvent& event) {
    return event.type() == QEvent::ShortcutOverride || event.type() == QEvent::KeyPress;
}

// Takes a key for the window: its shortcut override is accepted, so that neither the focused
// field nor a shortcut acts on it, and its press runs the action.
template <class Action>
bool takeKey(QEvent& event, Action action) {
    if (event.type() == QEvent::KeyPress) {
        action();
    }
    event.accept();
    return true;
}

// Opens a menu at a control: under its caret when it has one, else over its middle.
void popupAt(QMenu* menu, QWidget* control) {
    const QRect caret = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at = caret.isValid() ? caret.bottomLeft() : control->rect().center();
    menu->popup(control->mapToGlobal(at));
}

QLabel* makeLabel(QWidget* parent, const QString& text, int top, int width) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry({8, top, width, 20});
    return label;
}

// The whole text of a field, also of one that shows only the beginning of a long text.
QString wholeText(const qt::CodePageLineEdit& field) {
    return field.shortened() ? qt::decodeCp932(field.bytes()) : field.text();
}

}  // namespace

TForm1::TForm1(const qt::Desktop& desktop)
    : desktop_(desktop),
      activation_(new qt::ActivationWatcher(this)),
      gate_(desktop, this, activation_,
            [this](const QString& why) { StatusBar1->showMessage(why); }),
      fileCommands_(desktop, files::BookWindow{this, table_, *this, [this] { clearEditedFlags(); },
                                               [this] { showFirstSlot(); }}),
      closing_(desktop, this, fileCommands_, companions_) {
    buildWindow();
    buildCommands();
    buildToolBar();
    buildFields();
    buildButtons();
    buildSlotSelector();
    buildStatusBar();
    buildHiddenButtons();
    buildKeyboardOrder();
    buildPopupMenu();
    wireHandlers();
    FormCreate();
}

// A fixed window with minimize but no maximize button, at its place on the screen.
void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    qt::setWindowRole(this, QAccessible::Window);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ノルテカ version 0.1"));
    setWindowIcon(programIcon());
    setFixedSize(317, 310);
    move(362, 211);
    setFont(qt::uiFont());
    qt::useSystemWindowColours(this);
}

void TForm1::buildToolBar() {
    CoolBar1 = new QWidget(this);
    CoolBar1->setGeometry({0, 0, 317, 33});
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setGeometry({0, 0, 309, 25});
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize({16, 16});
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->setAccessibleName(QStringLiteral("ツールバー"));
    NewBtn = addToolButton(commands_.newBook);
    OpenBtn = addToolButton(commands_.open);
    SaveBtn = addToolButton(commands_.save);
    CloseBtn = addToolButton(commands_.quit);
    ToolBar1->addSeparator();
    ToolButton7 = addToolButton(commands_.store);
    ToolButton9 = addToolButton(commands_.remove);
    ToolButton10 = addToolButton(commands_.clearAll);
    ToolBar1->addSeparator();
    GoHPBtn = addToolButton(WebPop);
    KeyChange = addToolButton(PassPop);
    ToolBar1->addSeparator();
    HelpBtn = addToolButton(commands_.help);
}

// A raised picture button of the tool bar that runs the command, named for screen readers by
// its hint.
QToolButton* TForm1::addToolButton(QAction* command) {
    auto* button = new QToolButton(ToolBar1);
    button->setDefaultAction(command);
    button->setIconSize({16, 16});
    button->setFixedSize(23, 22);
    button->setAccessibleName(command->toolTip());
    button->setFocusPolicy(Qt::NoFocus);
    ToolBar1->addWidget(button);
    button->setAutoRaise(false);  // raised buttons: the tool bar would make them flat
    return button;
}

// Every command of the window is one action, made here with its caption (the pop-up menu's,
// where the menu shows it), picture, shortcut and handler; the tool buttons, the push buttons,
// the pop-up menu and the window's keys all run these.
void TForm1::buildCommands() {
    commands_.newBook = command(QStringLiteral("新規作成"), Picture::NewPage,
                                QKeySequence(Qt::CTRL | Qt::Key_N), &TForm1::NewBtnClick);
    commands_.open = command(QStringLiteral("ファイルを開く"), Picture::OpenPage,
                             QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::OpenBtnClick);
    commands_.save = command(QStringLiteral("保存"), Picture::SavePage,
                             QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::SaveBtnClick);
    commands_.quit = command(QStringLiteral("終了"), Picture::ClosePage,
                             QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::CloseBtnClick);
    commands_.store =
        command(QStringLiteral("追加/更新"), Picture::Plus, {}, &TForm1::ButtonAddClick);
    commands_.remove =
        command(QStringLiteral("削除"), Picture::Minus, {}, &TForm1::ButtonDeleteClick);
    commands_.clearAll =
        command(QStringLiteral("クリア"), Picture::ClearAll, {}, &TForm1::ButtonClearClick);
    WebPop = command(QStringLiteral("ウェブページへ移動(&W)"), Picture::Globe,
                     QKeySequence(Qt::CTRL | Qt::Key_W), &TForm1::GoHPBtnClick);
    PassPop =
        command(QStringLiteral("パスワードの変更(&M)"), Picture::Key, {}, &TForm1::KeyChangeClick);
    commands_.help = command(QStringLiteral("Readme.txtの参照"), Picture::Help,
                             QKeySequence(Qt::Key_F1), &TForm1::HelpBtnClick);
    CopyLoginPop = command(QStringLiteral("ログインＩＤをコピー(&C)"), Picture::CopyToClip,
                           QKeySequence(Qt::CTRL | Qt::Key_C), &TForm1::LNCopyBtnClick);
    CopyPWPop = command(QStringLiteral("パスワードをコピー(&P)"), Picture::CopyToClip,
                        QKeySequence(Qt::CTRL | Qt::Key_P), &TForm1::PWCopyBtnClick);
    V1 = command(QStringLiteral("バージョン情報(&V)"), std::nullopt, {}, &TForm1::V1Click);
    commands_.startupGate = command(QStringLiteral("起動用パスワードの画面を開く"), std::nullopt,
                                    {}, &TForm1::KeyCreateClick);
    commands_.pasteLogin = command(QStringLiteral("ログインＩＤに貼り付け"), std::nullopt, {},
                                   &TForm1::PasteBtn01Click);
    commands_.pastePassword =
        command(QStringLiteral("パスワードに貼り付け"), std::nullopt, {}, &TForm1::PasteBtn02Click);
}

QAction* TForm1::command(const QString& caption, std::optional<Picture> picture,
                         const QKeySequence& shortcut, Handler handler) {
    auto* action = new QAction(caption, this);
    action->setToolTip(withoutMnemonic(caption));
    if (picture) {
        action->setIcon(pictureIcon(*picture));
        action->setIconVisibleInMenu(false);  // the pop-up menu shows captions alone
    }
    // Shown in the menu; the window takes the keys itself (routeShortcut), so that only the
    // exact combination counts, from whichever field has the focus.
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetShortcut);
    wire(action, &QAction::triggered, handler);
    return action;
}

// The five fields with their labels, which name them for screen readers too.
void TForm1::buildFields() {
    Label1 = makeLabel(this, QStringLiteral("名前"), 64, 24);
    Label2 = makeLabel(this, QStringLiteral("ログイン ID"), 96, 56);
    Label3 = makeLabel(this, QStringLiteral("パスワード"), 128, 54);
    Label4 = makeLabel(this, QStringLiteral("URL"), 160, 22);
    Label5 = makeLabel(this, QStringLiteral("備考"), 192, 24);

    EditName = new qt::CodePageLineEdit(this);
    EditName->setGeometry({72, 64, 153, 20});
    EditLogin = new qt::CodePageLineEdit(this);
    EditLogin->setGeometry({72, 96, 121, 20});
    EditPW = new qt::CodePageLineEdit(this);
    EditPW->setGeometry({72, 128, 121, 20});
    EditPW->keepSelectionPrivate();
    // The password stays visible, but no input method composes in it (as in the password
    // windows): characters of a Japanese password are pasted.
    EditPW->keepFromInputMethods();
    EditURL = new qt::CodePageLineEdit(this);
    EditURL->setGeometry({72, 160, 233, 20});
    Memo = new qt::CodePageMemo(this);
    Memo->setGeometry({72, 192, 233, 89});

    const std::pair<QLabel*, QWidget*> labelled[] = {{Label1, EditName},
                                                     {Label2, EditLogin},
                                                     {Label3, EditPW},
                                                     {Label4, EditURL},
                                                     {Label5, Memo}};
    for (const auto& [label, field] : labelled) {
        label->setBuddy(field);
        field->setAccessibleName(label->text());
    }
}

// The two copy buttons beside the login ID and the password, and the three push buttons of
// the slot editor.
void TForm1::buildButtons() {
    for (auto [b, copy] : {std::pair{&LNCopyBtn, CopyLoginPop}, std::pair{&PWCopyBtn, CopyPWPop}}) {
        *b = new QToolButton(this);
        (*b)->setDefaultAction(copy);
        (*b)->setToolTip(QString());  // the picture beside the field says it
        (*b)->setIconSize({16, 16});
        (*b)->setFocusPolicy(Qt::NoFocus);
        (*b)->setAutoRaise(false);
    }
    LNCopyBtn->setObjectName(QStringLiteral("LNCopyBtn"));
    PWCopyBtn->setObjectName(QStringLiteral("PWCopyBtn"));
    LNCopyBtn->setAccessibleName(QStringLiteral("ログインＩＤをコピー"));
    PWCopyBtn->setAccessibleName(QStringLiteral("パスワードをコピー"));
    LNCopyBtn->setGeometry({200, 96, 25, 25});
    PWCopyBtn->setGeometry({200, 128, 25, 25});

    ButtonAdd = new qt::PushButton(QStringLiteral("追加/更新"), this);
    ButtonAdd->setGeometry({232, 64, 73, 25});
    ButtonDelete = new qt::PushButton(QStringLiteral("削除"), this);
    ButtonDelete->setGeometry({232, 96, 75, 25});
    ButtonClear = new qt::PushButton(QStringLiteral("クリア"), this);
    ButtonClear->setGeometry({232, 128, 75, 25});
}

void TForm1::buildSlotSelector() {
    SB = new qt::SlotSelector(this);
    SB->setGeometry({72, 40, 233, 16});
    SB->setAccessibleName(QStringLiteral("記録の番号"));
}

void TForm1::buildStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setGeometry({0, 291, 317, 19});
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setFocusPolicy(Qt::NoFocus);
    StatusBar1->setAccessibleName(QStringLiteral("ステータスバー"));
}

// Four buttons too small to see that still take the focus and can be pressed; screen readers
// say what they do.
void TForm1::buildHiddenButtons() {
    KeyCreate = new qt::PushButton(QStringLiteral("KeyCreate"), this);
    KeyCreate->setGeometry({16, 240, 1, 1});
    PasteBtn01 = new qt::PushButton(QStringLiteral("PasteBtn01"), this);
    PasteBtn01->setGeometry({17, 224, 0, 25});
    PasteBtn02 = new qt::PushButton(QStringLiteral("PasteBtn02"), this);
    PasteBtn02->setGeometry({9, 216, 0, 25});
    Buttonkeyini = new qt::PushButton(QStringLiteral("Buttonkeyini"), this);
    Buttonkeyini->setGeometry({33, 224, 0, 25});
    KeyCreate->setAccessibleName(QStringLiteral("起動用パスワードの画面を開く"));
    PasteBtn01->setAccessibleName(QStringLiteral("ログインＩＤに貼り付け"));
    PasteBtn02->setAccessibleName(QStringLiteral("パスワードに貼り付け"));
    Buttonkeyini->setAccessibleName(QStringLiteral("未使用"));
}

// Thirteen tab stops, the hidden buttons among them; the tool bar, the picture buttons and
// the status bar are none.
void TForm1::buildKeyboardOrder() {
    const QList<QWidget*> order{EditName,   EditLogin,    EditPW,      EditURL, Memo,
                                ButtonAdd,  ButtonDelete, ButtonClear, SB,      KeyCreate,
                                PasteBtn01, PasteBtn02,   Buttonkeyini};
    for (QWidget* w : order) {
        if (w->focusPolicy() == Qt::NoFocus) {
            w->setFocusPolicy(Qt::StrongFocus);
        }
    }
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void TForm1::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addActions({CopyLoginPop, CopyPWPop});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({WebPop, PassPop});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(V1);
}

template <class Sender, class Signal, class Handler>
void TForm1::wire(Sender* sender, Signal signal, Handler handler) {
    connect(sender, signal, this, [this, handler] { run(handler); });
}

void TForm1::wireHandlers() {
    wire(SB, &QScrollBar::valueChanged, &TForm1::SBChange);
    // The push buttons run the commands the tool buttons carry.
    const std::pair<QPushButton*, QAction*> pushed[] = {
        {ButtonAdd, commands_.store},       {ButtonDelete, commands_.remove},
        {ButtonClear, commands_.clearAll},  {KeyCreate, commands_.startupGate},
        {PasteBtn01, commands_.pasteLogin}, {PasteBtn02, commands_.pastePassword}};
    for (const auto& [button, action] : pushed) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
    // The pop-up menu and the window's shortcuts come before the fields' own handling.
    qApp->installEventFilter(this);
    // The activation handler: the gate runs whenever the focus comes here straight from one
    // of the password windows (setCompanions names them).
    wire(activation_, &qt::ActivationWatcher::activated, &TForm1::KeyCreateClick);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!closing_.sessionEnding(manager.allowsInteraction())) {
            manager.cancel();
        }
    });
}

void TForm1::FormCreate() {
    gate_.readKeyFile();
    book::ClearPWtable(table_);
    // Setting the minimum moves the position from 0 to 1, which already shows slot 1.
    SB->setMinimum(1);
    SB->setMaximum(book::kLastSlot);
    showFirstSlot();
}

void TForm1::run(Handler handler) {
    qt::runHandler(desktop_, this, [&] { (this->*handler)(); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    closing_.noteUserInput(*event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this || !isEnabled()) {
        return false;
    }
    return routeMenuRequest(*widget, *event) || routeShortcut(*event);
}

bool TForm1::routeMenuRequest(QWidget& widget, QEvent& event) {
    switch (event.type()) {
        case QEvent::ContextMenu:
            // The fields' own edit menus never appear; the keyboard's menu request opens the
            // window's pop-up menu.
            if (static_cast<QContextMenuEvent&>(event).reason() == QContextMenuEvent::Keyboard) {
                popupAt(PopupMenu1, &widget);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent&>(event).button() == Qt::RightButton) {
                PopupMenu1->popup(static_cast<QMouseEvent&>(event).globalPosition().toPoint());
                return true;
            }
            return false;
        default:
            if (isKeyEvent(event) && isMenuKey(static_cast<QKeyEvent&>(event))) {
                return takeKey(event, [&] { popupAt(PopupMenu1, &widget); });
            }
            return false;
    }
}

bool TForm1::routeShortcut(QEvent& event) {
    if (!isKeyEvent(event)) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    const QKeySequence pressed(
        QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (QAction* command : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (command->shortcuts().contains(pressed)) {
            return takeKey(event, [command] { command->trigger(); });
        }
    }
    return false;
}

void TForm1::copyField(qt::CodePageLineEdit* field) {
    field->setFocus();
    field->selectAll();
    if (field->hasSelectedText()) {
        qt::copySecretText(wholeText(*field));
    }
}

void TForm1::LNCopyBtnClick() {
    copyField(EditLogin);
}
void TForm1::PWCopyBtnClick() {
    copyField(EditPW);
}
void TForm1::PasteBtn01Click() {
    EditLogin->paste();
}
void TForm1::PasteBtn02Click() {
    EditPW->paste();
}
void TForm1::GoHPBtnClick() {
    // Only web addresses go to the browser: a record file from someone else must not make
    // this button open a file or start a program.
    const QString url = wholeText(*EditURL);
    if (const auto address = webPageAddress(url)) {
        desktop_.shellOpen(*address);
    } else {
        StatusBar1->showMessage(
            url.trimmed().isEmpty()
                ? QStringLiteral("URL 欄が空です")
                : QStringLiteral("URL 欄の内容はウェブページのアドレスではありません"),
            kStatusMessageTime);
    }
}
void TForm1::HelpBtnClick() {
    // The program's own read-me, wherever a file dialog has moved the current directory.
    desktop_.shellOpen(QFile::decodeName(QByteArray::fromStdString(desktop_.readme.string())));
}

void TForm1::V1Click() {
    qt::ReturnFocusAfterwards returnFocus;
    aboutBox_->exec();
}

void TForm1::showFirstSlot() {
    SB->setValue(SB->minimum());
    SBChange();
}

void TForm1::SBChange() {
    book::showSlot(*this, PWtable);
}
void TForm1::ButtonAddClick() {
    book::storeSlot(*this, table_);
}
void TForm1::ButtonDeleteClick() {
    book::deleteSlot(*this, table_);
}
void TForm1::ButtonClearClick() {
    book::clearAllSlots(*this, table_);
}

void TForm1::setCompanions(password::TFormKey* formKey, password::TFormPass* formPass,
                           password::TKeyChanger* keyChanger, TAboutBox* aboutBox) {
    aboutBox_ = aboutBox;
    keyChanger_ = keyChanger;
    gate_.setPasswordWindows(formKey, formPass);
    companions_ = {formKey, formPass, keyChanger, aboutBox};
    activation_->addSource(formKey);
    activation_->addSource(formPass);
    activation_->addSource(keyChanger);
}

void TForm1::KeyChangeClick() {
    qt::activate(keyChanger_);
}

void TForm1::clearEditedFlags() {
    EditName->setEdited(false);
    EditLogin->setEdited(false);
    EditPW->setEdited(false);
    EditURL->setEdited(false);
    Memo->setEdited(false);
}

book::PWcollection TForm1::fields() const {
    return {EditName->bytes(), EditLogin->bytes(), EditPW->bytes(), EditURL->bytes(),
            Memo->bytes()};
}

void TForm1::showFields(const book::PWcollection& entry) {
    EditName->setBytes(entry.Name);
    EditLogin->setBytes(entry.Login);
    EditPW->setBytes(entry.PW);
    EditURL->setBytes(entry.URL);
    Memo->setBytes(entry.Memo);
}

int TForm1::position() const {
    return SB->value();
}

void TForm1::requestPosition(int position) {
    SB->setValue(position);
}

bool TForm1::confirm(const std::string& text, const std::string& title) {
    const qt::Question q{QString::fromStdString(text), QString::fromStdString(title),
                         qt::Buttons::OkCancel};
    return desktop_.ask(this, q) == qt::Answer::Ok;
}

// Minimizing the main window hides the program's other windows; restoring it brings back
// those it hid.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    if (isMinimized()) {
        for (QWidget* w : companions_) {
            if (w->isVisible()) {
                hiddenByMinimize_.emplace_back(w);
                w->hide();
            }
        }
    } else {
        for (const auto& w : hiddenByMinimize_) {
            if (w) {
                // The window manager minimized it with the main window; shown still carrying
                // that state, it would be mapped minimized and take the main window down again.
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                w->show();
            }
        }
        hiddenByMinimize_.clear();
    }
}

}  // namespace app
