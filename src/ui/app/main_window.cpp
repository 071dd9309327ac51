#include "ui/app/main_window.h"

#include "core/password/keyfile.h"
#include "qt/clipboard.h"
#include "ui/app/artwork.h"
#include "ui/app/web_address.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSessionManager>

namespace app {

namespace {

constexpr int kStatusMessageTime = 5000;  // milliseconds

using Handler = void (TForm1::*)();

// The window's own keys, taken before the focused field sees them; only the exact
// combinations count.
Handler shortcutHandler(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        switch (key.key()) {
            case Qt::Key_C:
                return &TForm1::LNCopyBtnClick;
            case Qt::Key_P:
                return &TForm1::PWCopyBtnClick;
            case Qt::Key_W:
                return &TForm1::GoHPBtnClick;
            case Qt::Key_N:
                return &TForm1::NewBtnClick;
            case Qt::Key_O:
                return &TForm1::OpenBtnClick;
            case Qt::Key_S:
                return &TForm1::SaveBtnClick;
            case Qt::Key_Q:
                return &TForm1::CloseBtnClick;
            default:
                return nullptr;
        }
    }
    if (modifiers == Qt::NoModifier && key.key() == Qt::Key_F1) {
        return &TForm1::HelpBtnClick;
    }
    return nullptr;
}

// Shift+F10 and the Menu key open the pop-up menu from the keyboard.
bool isMenuKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) ||
           (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier);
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
    qt::place(label, 8, top, width, 20);
    return label;
}

}  // namespace

template <class Sender, class Signal, class Handler>
void TForm1::wire(Sender* sender, Signal signal, Handler handler) {
    connect(sender, signal, this, [this, handler] { run(handler); });
}

TForm1::TForm1(const qt::Desktop& desktop)
    : desktop_(desktop),
      fileCommands_(desktop, files::BookWindow{this, table_, *this, changes_,
                                               [this] { return fieldsEdited(); },
                                               [this] { clearEditedFlags(); },
                                               [this] { showFirstSlot(); }, [this] { close(); }}),
      activation_(new qt::ActivationWatcher(this)) {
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

    CoolBar1 = new QWidget(this);
    qt::place(CoolBar1, 0, 0, 317, 33);
    buildToolBar();

    Label1 = makeLabel(this, QStringLiteral("名前"), 64, 24);
    Label2 = makeLabel(this, QStringLiteral("ログイン ID"), 96, 56);
    Label3 = makeLabel(this, QStringLiteral("パスワード"), 128, 54);
    Label4 = makeLabel(this, QStringLiteral("URL"), 160, 22);
    Label5 = makeLabel(this, QStringLiteral("備考"), 192, 24);

    EditName = new qt::CodePageLineEdit(this);
    qt::place(EditName, 72, 64, 153, 20);
    EditLogin = new qt::CodePageLineEdit(this);
    qt::place(EditLogin, 72, 96, 121, 20);
    EditPW = new qt::CodePageLineEdit(this);
    qt::place(EditPW, 72, 128, 121, 20);
    EditPW->keepSelectionPrivate();
    EditURL = new qt::CodePageLineEdit(this);
    qt::place(EditURL, 72, 160, 233, 20);
    Memo = new qt::CodePageMemo(this);
    qt::place(Memo, 72, 192, 233, 89);
    Label1->setBuddy(EditName);
    Label2->setBuddy(EditLogin);
    Label3->setBuddy(EditPW);
    Label4->setBuddy(EditURL);
    Label5->setBuddy(Memo);

    for (QToolButton** b : {&LNCopyBtn, &PWCopyBtn}) {
        *b = new QToolButton(this);
        (*b)->setIcon(pictureIcon(Picture::CopyToClip));
        (*b)->setIconSize({16, 16});
        (*b)->setFocusPolicy(Qt::NoFocus);
        (*b)->setAutoRaise(false);
    }
    LNCopyBtn->setObjectName(QStringLiteral("LNCopyBtn"));
    PWCopyBtn->setObjectName(QStringLiteral("PWCopyBtn"));
    // Screen readers name every control in Japanese: the fields by their labels, the picture
    // buttons by what they do.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) {
        label->buddy()->setAccessibleName(label->text());
    }
    LNCopyBtn->setAccessibleName(QStringLiteral("ログインＩＤをコピー"));
    PWCopyBtn->setAccessibleName(QStringLiteral("パスワードをコピー"));
    qt::place(LNCopyBtn, 200, 96, 25, 25);
    qt::place(PWCopyBtn, 200, 128, 25, 25);

    ButtonAdd = new qt::PushButton(QStringLiteral("追加/更新"), this);
    qt::place(ButtonAdd, 232, 64, 73, 25);
    ButtonDelete = new qt::PushButton(QStringLiteral("削除"), this);
    qt::place(ButtonDelete, 232, 96, 75, 25);
    ButtonClear = new qt::PushButton(QStringLiteral("クリア"), this);
    qt::place(ButtonClear, 232, 128, 75, 25);

    SB = new qt::SlotSelector(this);
    qt::place(SB, 72, 40, 233, 16);
    SB->setAccessibleName(QStringLiteral("記録の番号"));

    StatusBar1 = new QStatusBar(this);
    qt::place(StatusBar1, 0, 291, 317, 19);
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setFocusPolicy(Qt::NoFocus);
    StatusBar1->setAccessibleName(QStringLiteral("ステータスバー"));

    // Four buttons too small to see that still take the focus and can be pressed.
    KeyCreate = new qt::PushButton(QStringLiteral("KeyCreate"), this);
    qt::place(KeyCreate, 16, 240, 1, 1);
    PasteBtn01 = new qt::PushButton(QStringLiteral("PasteBtn01"), this);
    qt::place(PasteBtn01, 17, 224, 0, 25);
    PasteBtn02 = new qt::PushButton(QStringLiteral("PasteBtn02"), this);
    qt::place(PasteBtn02, 9, 216, 0, 25);
    Buttonkeyini = new qt::PushButton(QStringLiteral("Buttonkeyini"), this);
    qt::place(Buttonkeyini, 33, 224, 0, 25);
    KeyCreate->setAccessibleName(QStringLiteral("起動用パスワードの画面を開く"));
    PasteBtn01->setAccessibleName(QStringLiteral("ログインＩＤに貼り付け"));
    PasteBtn02->setAccessibleName(QStringLiteral("パスワードに貼り付け"));
    Buttonkeyini->setAccessibleName(QStringLiteral("未使用"));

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

    wire(SB, &QScrollBar::valueChanged, &TForm1::SBChange);
    wire(ButtonAdd, &QPushButton::clicked, &TForm1::ButtonAddClick);
    wire(ToolButton7, &QToolButton::clicked, &TForm1::ButtonAddClick);
    wire(ButtonDelete, &QPushButton::clicked, &TForm1::ButtonDeleteClick);
    wire(ToolButton9, &QToolButton::clicked, &TForm1::ButtonDeleteClick);
    wire(ButtonClear, &QPushButton::clicked, &TForm1::ButtonClearClick);
    wire(ToolButton10, &QToolButton::clicked, &TForm1::ButtonClearClick);
    wire(KeyCreate, &QPushButton::clicked, &TForm1::KeyCreateClick);
    wire(KeyChange, &QToolButton::clicked, &TForm1::KeyChangeClick);
    wire(LNCopyBtn, &QToolButton::clicked, &TForm1::LNCopyBtnClick);
    wire(PWCopyBtn, &QToolButton::clicked, &TForm1::PWCopyBtnClick);
    wire(PasteBtn01, &QPushButton::clicked, &TForm1::PasteBtn01Click);
    wire(PasteBtn02, &QPushButton::clicked, &TForm1::PasteBtn02Click);
    wire(GoHPBtn, &QToolButton::clicked, &TForm1::GoHPBtnClick);
    wire(HelpBtn, &QToolButton::clicked, &TForm1::HelpBtnClick);
    buildPopupMenu();
    // The pop-up menu and the window's shortcuts come before the fields' own handling.
    qApp->installEventFilter(this);
    wire(NewBtn, &QToolButton::clicked, &TForm1::NewBtnClick);
    wire(OpenBtn, &QToolButton::clicked, &TForm1::OpenBtnClick);
    wire(SaveBtn, &QToolButton::clicked, &TForm1::SaveBtnClick);
    wire(CloseBtn, &QToolButton::clicked, &TForm1::CloseBtnClick);
    // The activation handler: the gate runs whenever the focus comes here straight from one
    // of the password windows (setCompanions names them).
    wire(activation_, &qt::ActivationWatcher::activated, &TForm1::KeyCreateClick);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!sessionEnding(manager.allowsInteraction())) {
            manager.cancel();
        }
    });

    FormCreate();
}

QToolButton* TForm1::addToolButton(int picture, const QString& hint) {
    auto* button = new QToolButton(ToolBar1);
    button->setIcon(pictureIcon(static_cast<Picture>(picture)));
    button->setIconSize({16, 16});
    button->setFixedSize(23, 22);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    ToolBar1->addWidget(button);
    button->setAutoRaise(false);  // raised buttons: the tool bar would make them flat
    return button;
}

void TForm1::buildToolBar() {
    ToolBar1 = new QToolBar(CoolBar1);
    qt::place(ToolBar1, 0, 0, 309, 25);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize({16, 16});
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->setAccessibleName(QStringLiteral("ツールバー"));
    NewBtn = addToolButton(0, QStringLiteral("新規作成"));
    OpenBtn = addToolButton(1, QStringLiteral("ファイルを開く"));
    SaveBtn = addToolButton(2, QStringLiteral("保存"));
    CloseBtn = addToolButton(3, QStringLiteral("終了"));
    ToolBar1->addSeparator();
    ToolButton7 = addToolButton(5, QStringLiteral("追加/更新"));
    ToolButton9 = addToolButton(6, QStringLiteral("削除"));
    ToolButton10 = addToolButton(7, QStringLiteral("クリア"));
    ToolBar1->addSeparator();
    GoHPBtn = addToolButton(8, QStringLiteral("ウェブページへ移動"));
    KeyChange = addToolButton(4, QStringLiteral("パスワードの変更"));
    ToolBar1->addSeparator();
    HelpBtn = addToolButton(9, QStringLiteral("Readme.txtの参照"));
}

void TForm1::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    auto item = [this](const QString& caption, QKeySequence shortcut, void (TForm1::*handler)()) {
        QAction* action = PopupMenu1->addAction(caption);
        // Shown in the menu; the keys themselves are taken in eventFilter.
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        wire(action, &QAction::triggered, handler);
        return action;
    };
    CopyLoginPop = item(QStringLiteral("ログインＩＤをコピー(&C)"),
                        QKeySequence(Qt::CTRL | Qt::Key_C), &TForm1::LNCopyBtnClick);
    CopyPWPop = item(QStringLiteral("パスワードをコピー(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P),
                     &TForm1::PWCopyBtnClick);
    PopupMenu1->addSeparator();
    WebPop = item(QStringLiteral("ウェブページへ移動(&W)"), QKeySequence(Qt::CTRL | Qt::Key_W),
                  &TForm1::GoHPBtnClick);
    PassPop = item(QStringLiteral("パスワードの変更(&M)"), QKeySequence(), &TForm1::KeyChangeClick);
    PopupMenu1->addSeparator();
    V1 = item(QStringLiteral("バージョン情報(&V)"), QKeySequence(), &TForm1::V1Click);
}

void TForm1::run(void (TForm1::*handler)()) {
    qt::runHandler(desktop_, this, [&] { (this->*handler)(); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (sessionAnswered_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::InputMethod)) {
        sessionAnswered_ = false;  // the session goes on after all, and so does the user
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this || !isEnabled()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::ContextMenu:
            // The fields' own edit menus never appear; the keyboard's menu request opens the
            // window's pop-up menu.
            if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
                popupAt(PopupMenu1, widget);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                PopupMenu1->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            const Handler handler = shortcutHandler(key);
            const bool menuKey = isMenuKey(key);
            if (handler == nullptr && !menuKey) {
                return false;
            }
            if (event->type() == QEvent::KeyPress) {
                if (menuKey) {
                    popupAt(PopupMenu1, widget);
                } else {
                    run(handler);
                }
            }
            event->accept();
            return true;
        }
        default:
            return false;
    }
}

void TForm1::copyField(qt::CodePageLineEdit* field) {
    field->setFocus();
    field->selectAll();
    if (field->hasSelectedText()) {
        qt::copySecretText(field->selectedText());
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
    if (const auto address = webPageAddress(EditURL->text())) {
        desktop_.shellOpen(*address);
    } else {
        StatusBar1->showMessage(
            EditURL->text().trimmed().isEmpty()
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

void TForm1::FormCreate() {
    const password::StoredKey key = password::ReadKeyFile(desktop_.programFolder);
    if (key.message.empty()) {
        setGate({key.state, key.line, false, {}});
    } else {
        keyFileUnusable(key);
    }
    book::ClearPWtable(table_);
    // Setting the minimum moves the position from 0 to 1, which already shows slot 1.
    SB->setMinimum(1);
    SB->setMaximum(book::kLastSlot);
    showFirstSlot();
}

void TForm1::showFirstSlot() {
    SB->setValue(SB->minimum());
    SBChange();
}

void TForm1::SBChange() {
    book::showSlot(*this, PWtable);
}
void TForm1::ButtonAddClick() {
    book::storeSlot(*this, table_, changes_);
}
void TForm1::ButtonDeleteClick() {
    book::deleteSlot(*this, table_, changes_);
}
void TForm1::ButtonClearClick() {
    book::clearAllSlots(*this, table_, changes_);
}

void TForm1::setCompanions(password::TFormKey* formKey, password::TFormPass* formPass,
                           password::TKeyChanger* keyChanger, TAboutBox* aboutBox) {
    aboutBox_ = aboutBox;
    formKey_ = formKey;
    formPass_ = formPass;
    keyChanger_ = keyChanger;
    companions_ = {formKey, formPass, keyChanger, aboutBox};
    activation_->addSource(formKey);
    activation_->addSource(formPass);
    activation_->addSource(keyChanger);
}

bool TForm1::keyFileUsable() const {
    return gate_.key != password::KeyState::Unreadable && gate_.key != password::KeyState::Damaged;
}

void TForm1::setGate(GateState next) {
    if (!keyFileUsable()) {
        return;  // locked for good
    }
    std::swap(gate_, next);  // the old state, stored key included, is wiped on leaving
    if (!keyFileUsable()) {
        desktop_.showError(this, QString::fromStdString(gate_.problem));
        StatusBar1->showMessage(
            gate_.key == password::KeyState::Damaged
                ? QStringLiteral("キーファイルが壊れているため、ロックしています")
                : QStringLiteral("キーファイルを読めないため、ロックしています"));
        KeyCreateClick();
    }
}

void TForm1::setMainKey(const std::string& key) {
    setGate({password::KeyState::Stored, key, gate_.passed, {}});
}

void TForm1::setKeyPassed() {
    setGate({gate_.key, gate_.mainKey, true, {}});
}

void TForm1::keyFileUnusable(const password::StoredKey& key) {
    setGate({key.state, {}, gate_.passed, key.message});
}

// The start-up gate.
void TForm1::KeyCreateClick() {
    if (!keyFileUsable()) {
        // The key file could not be read: nothing may open the main window or replace it.
        setEnabled(false);
        return;
    }
    if (MainKey.empty()) {
        qt::activate(formKey_);
        return;
    }
    if (KeyPassed) {
        return;
    }
    qt::activate(formPass_);
    setEnabled(false);
}

void TForm1::KeyChangeClick() {
    qt::activate(keyChanger_);
}

bool TForm1::fieldsEdited() const {
    return EditName->edited() || EditLogin->edited() || EditPW->edited() || EditURL->edited() ||
           Memo->edited();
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

bool TForm1::askToEnd() {
    if (ending_ || sessionAnswered_) {
        return true;
    }
    if (askingToEnd_) {
        return false;  // the question is already open
    }
    if (isMinimized() && fileCommands_.unsaved()) {
        // Closed from the task bar while minimized: the question must be seen.
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    bool mayEnd = false;
    askingToEnd_ = true;
    qt::runHandler(desktop_, this, [&] { mayEnd = fileCommands_.mayEnd(); });
    askingToEnd_ = false;
    return mayEnd;
}

bool TForm1::sessionEnding(bool allowsInteraction) {
    if (!allowsInteraction) {
        return true;  // nothing may be asked, and the end cannot be declined
    }
    // The close requests that end the session follow; they need not ask again, unless the
    // user goes on working meanwhile (another program may decline the end).
    sessionAnswered_ = askToEnd();
    return sessionAnswered_;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Every way of closing (終了, the close box, the window manager, the end of the session)
    // comes here and asks the same save question first.
    if (!askToEnd()) {
        event->ignore();
        return;
    }
    ending_ = true;
    // Closing the main window ends the program, whatever other windows are open.
    event->accept();
    for (QWidget* w : companions_) {
        w->hide();
    }
    QCoreApplication::quit();
}

}  // namespace app
