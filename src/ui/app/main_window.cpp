#include "ui/app/main_window.h"

#include "core/text/program_name.h"
#include "ui/app/key_routing.h"
#include "ui/app/program.h"
#include "ui/app/tool_row.h"
#include "ui/app/web_address.h"

#include <QFile>
#include <QScrollBar>

#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

namespace app {

namespace {

constexpr int kStatusMessageTime = 5000;  // milliseconds

using Handler = void (TForm1::*)();

// A command's caption without its mnemonic ("コピー(&C)" → "コピー"), as tool tips and screen
// readers say it.
QString withoutMnemonic(QString caption) {
    const qsizetype n = caption.size();
    if (n >= 4 && caption.endsWith(u')') && caption[n - 4] == u'(' && caption[n - 3] == u'&') {
        caption.chop(4);
    }
    return caption.remove(u'&');
}

}  // namespace

TForm1::TForm1(const qt::Desktop& desktop)
    : desktop_(desktop),
      activation_(new qt::ActivationWatcher(this)),
      clipboard_(new qt::ForgettingClipboard(this)),
      gate_(desktop, this, activation_,
            [this](const QString& why) { c_.StatusBar1->showMessage(why); }),
      fields_(desktop, this),
      book_(fields_),
      fileCommands_(desktop, this, book_),
      transferCommands_(desktop, this, book_,
                        [this](const QString& message) {
                            c_.StatusBar1->showMessage(message, kStatusMessageTime);
                        }),
      closing_(desktop, this, book_, fileCommands_) {
    buildWindow();
    buildCommands();
    buildToolBar();
    fields_.buildFields();
    buildButtons();
    fields_.buildSelector();
    static_cast<FieldControls&>(c_) = fields_.controls();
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
    qt::setAccessibleRole(this, QAccessible::Window);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(text::kMainWindowCaption));
    setWindowIcon(programIcon());
    setFixedSize(317, 310);
    move(362, 211);
    setFont(qt::uiFont());
    qt::useSystemWindowColours(this);
}

// Every command of the window is one action, made here with its caption (the pop-up menu's,
// where the menu shows it), picture, shortcut and handler; the tool buttons, the push buttons,
// the pop-up menu and the window's keys all run these.
void TForm1::buildCommands() {
    c_.newBook = command(QStringLiteral("新規作成"), Picture::NewPage,
                         QKeySequence(Qt::CTRL | Qt::Key_N), &TForm1::NewBtnClick);
    c_.open = command(QStringLiteral("ファイルを開く"), Picture::OpenPage,
                      QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::OpenBtnClick);
    c_.save = command(QStringLiteral("保存"), Picture::SavePage, QKeySequence(Qt::CTRL | Qt::Key_S),
                      &TForm1::SaveBtnClick);
    c_.quit = command(QStringLiteral("終了"), Picture::ClosePage,
                      QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::CloseBtnClick);
    c_.store = command(QStringLiteral("追加/更新"), Picture::Plus, {}, &TForm1::ButtonAddClick);
    c_.remove = command(QStringLiteral("削除"), Picture::Minus, {}, &TForm1::ButtonDeleteClick);
    c_.clearAll =
        command(QStringLiteral("クリア"), Picture::ClearAll, {}, &TForm1::ButtonClearClick);
    c_.WebPop = command(QStringLiteral("ウェブページへ移動(&W)"), Picture::Globe,
                        QKeySequence(Qt::CTRL | Qt::Key_W), &TForm1::GoHPBtnClick);
    c_.PassPop =
        command(QStringLiteral("パスワードの変更(&M)"), Picture::Key, {}, &TForm1::KeyChangeClick);
    c_.help = command(QStringLiteral("Readme.txtの参照"), Picture::Help, QKeySequence(Qt::Key_F1),
                      &TForm1::HelpBtnClick);
    c_.CopyLoginPop = command(QStringLiteral("ログインＩＤをコピー(&C)"), Picture::CopyToClip,
                              QKeySequence(Qt::CTRL | Qt::Key_C), &TForm1::LNCopyBtnClick);
    c_.CopyPWPop = command(QStringLiteral("パスワードをコピー(&P)"), Picture::CopyToClip,
                           QKeySequence(Qt::CTRL | Qt::Key_P), &TForm1::PWCopyBtnClick);
    c_.V1 = command(QStringLiteral("バージョン情報(&V)"), std::nullopt, {}, &TForm1::V1Click);
    c_.startupGate = command(QStringLiteral("起動用パスワードの画面を開く"), std::nullopt, {},
                             &TForm1::KeyCreateClick);
    c_.pasteLogin = command(QStringLiteral("ログインＩＤに貼り付け"), std::nullopt, {},
                            &TForm1::PasteBtn01Click);
    c_.pastePassword =
        command(QStringLiteral("パスワードに貼り付け"), std::nullopt, {}, &TForm1::PasteBtn02Click);
    c_.FindPop = command(QStringLiteral("検索(&F)…"), std::nullopt,
                         QKeySequence(Qt::CTRL | Qt::Key_F), &TForm1::FindPopClick);
    c_.EmptyPop = command(QStringLiteral("空きスロットへ移動(&E)"), std::nullopt,
                          QKeySequence(Qt::CTRL | Qt::Key_E), &TForm1::EmptyPopClick);
    c_.GeneratePop = command(QStringLiteral("パスワードの生成(&G)…"), std::nullopt,
                             QKeySequence(Qt::CTRL | Qt::Key_G), &TForm1::GeneratePopClick);
    c_.ExportPop =
        command(QStringLiteral("書き出す(&X)…"), std::nullopt, {}, &TForm1::ExportPopClick);
    c_.ImportPop =
        command(QStringLiteral("読み込む(&I)…"), std::nullopt, {}, &TForm1::ImportPopClick);
}

QAction* TForm1::command(const QString& caption, std::optional<Picture> picture,
                         const QKeySequence& shortcut, Handler handler) {
    auto* action = new QAction(caption, this);
    action->setToolTip(withoutMnemonic(caption));
    if (picture) {
        action->setIcon(pictureIcon(*picture));
        action->setIconVisibleInMenu(false);  // the pop-up menu shows captions alone
    }
    // Shown in the menu; the window takes the keys itself (KeyRouting), so that only the
    // exact combination counts, from whichever field has the focus.
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetShortcut);
    wire(action, &QAction::triggered, handler);
    return action;
}

void TForm1::buildToolBar() {
    c_.CoolBar1 = new QWidget(this);
    c_.CoolBar1->setGeometry({0, 0, 317, 33});
    auto* toolBar = new ToolRow(c_.CoolBar1, {0, 0, 309, 25}, QStringLiteral("ツールバー"));
    c_.ToolBar1 = toolBar;
    c_.NewBtn = toolBar->addButton(c_.newBook);
    c_.OpenBtn = toolBar->addButton(c_.open);
    c_.SaveBtn = toolBar->addButton(c_.save);
    c_.CloseBtn = toolBar->addButton(c_.quit);
    toolBar->addSeparator();
    c_.ToolButton7 = toolBar->addButton(c_.store);
    c_.ToolButton9 = toolBar->addButton(c_.remove);
    c_.ToolButton10 = toolBar->addButton(c_.clearAll);
    toolBar->addSeparator();
    c_.GoHPBtn = toolBar->addButton(c_.WebPop);
    c_.KeyChange = toolBar->addButton(c_.PassPop);
    toolBar->addSeparator();
    c_.HelpBtn = toolBar->addButton(c_.help);
}

// The two copy buttons beside the login ID and the password, and the three push buttons of
// the slot editor.
void TForm1::buildButtons() {
    for (auto [b, copy] :
         {std::pair{&c_.LNCopyBtn, c_.CopyLoginPop}, std::pair{&c_.PWCopyBtn, c_.CopyPWPop}}) {
        *b = new QToolButton(this);
        (*b)->setDefaultAction(copy);
        (*b)->setToolTip(QString());  // the picture beside the field says it
        (*b)->setIconSize({16, 16});
        (*b)->setFocusPolicy(Qt::NoFocus);
        (*b)->setAutoRaise(false);
    }
    c_.LNCopyBtn->setObjectName(QStringLiteral("LNCopyBtn"));
    c_.PWCopyBtn->setObjectName(QStringLiteral("PWCopyBtn"));
    c_.LNCopyBtn->setAccessibleName(QStringLiteral("ログインＩＤをコピー"));
    c_.PWCopyBtn->setAccessibleName(QStringLiteral("パスワードをコピー"));
    c_.LNCopyBtn->setGeometry({200, 96, 25, 25});
    c_.PWCopyBtn->setGeometry({200, 128, 25, 25});

    c_.ButtonAdd = new qt::PushButton(QStringLiteral("追加/更新"), this);
    c_.ButtonAdd->setGeometry({232, 64, 73, 25});
    c_.ButtonDelete = new qt::PushButton(QStringLiteral("削除"), this);
    c_.ButtonDelete->setGeometry({232, 96, 75, 25});
    c_.ButtonClear = new qt::PushButton(QStringLiteral("クリア"), this);
    c_.ButtonClear->setGeometry({232, 128, 75, 25});
}

void TForm1::buildStatusBar() {
    c_.StatusBar1 = new QStatusBar(this);
    c_.StatusBar1->setGeometry({0, 291, 317, 19});
    c_.StatusBar1->setSizeGripEnabled(true);
    c_.StatusBar1->setFocusPolicy(Qt::NoFocus);
    c_.StatusBar1->setAccessibleName(QStringLiteral("ステータスバー"));
    // A normal widget of the status bar: a message covers it for its time, then it is back.
    // The status bar itself hides only widgets already shown, so a message told before the
    // window is shown (a locked start) would be drawn over the number: the number follows
    // the message here, on every path.
    c_.LabelSlot = new QLabel(c_.StatusBar1);
    c_.LabelSlot->setAccessibleName(QStringLiteral("記録の番号"));
    c_.StatusBar1->addWidget(c_.LabelSlot);
    connect(
        c_.StatusBar1, &QStatusBar::messageChanged, c_.LabelSlot,
        [label = c_.LabelSlot](const QString& message) { label->setHidden(!message.isEmpty()); });
}

// Four buttons too small to see that still take the focus and can be pressed; screen readers
// say what they do.
void TForm1::buildHiddenButtons() {
    c_.KeyCreate = new qt::PushButton(QStringLiteral("KeyCreate"), this);
    c_.KeyCreate->setGeometry({16, 240, 1, 1});
    c_.PasteBtn01 = new qt::PushButton(QStringLiteral("PasteBtn01"), this);
    c_.PasteBtn01->setGeometry({17, 224, 0, 25});
    c_.PasteBtn02 = new qt::PushButton(QStringLiteral("PasteBtn02"), this);
    c_.PasteBtn02->setGeometry({9, 216, 0, 25});
    c_.Buttonkeyini = new qt::PushButton(QStringLiteral("Buttonkeyini"), this);
    c_.Buttonkeyini->setGeometry({33, 224, 0, 25});
    c_.KeyCreate->setAccessibleName(QStringLiteral("起動用パスワードの画面を開く"));
    c_.PasteBtn01->setAccessibleName(QStringLiteral("ログインＩＤに貼り付け"));
    c_.PasteBtn02->setAccessibleName(QStringLiteral("パスワードに貼り付け"));
    c_.Buttonkeyini->setAccessibleName(QStringLiteral("未使用"));
}

// Thirteen tab stops, the hidden buttons among them; the tool bar, the picture buttons and
// the status bar are none.
void TForm1::buildKeyboardOrder() {
    const QList<QWidget*> order{c_.EditName,    c_.EditLogin, c_.EditPW,       c_.EditURL,
                                c_.Memo,        c_.ButtonAdd, c_.ButtonDelete, c_.ButtonClear,
                                c_.SB,          c_.KeyCreate, c_.PasteBtn01,   c_.PasteBtn02,
                                c_.Buttonkeyini};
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
    c_.PopupMenu1 = new QMenu(this);
    c_.PopupMenu1->addActions({c_.CopyLoginPop, c_.CopyPWPop});
    c_.PopupMenu1->addSeparator();
    c_.PopupMenu1->addActions({c_.WebPop, c_.PassPop});
    c_.PopupMenu1->addSeparator();
    c_.PopupMenu1->addAction(c_.V1);
    c_.PopupMenu1->addSeparator();
    c_.PopupMenu1->addActions(
        {c_.FindPop, c_.EmptyPop, c_.GeneratePop, c_.ExportPop, c_.ImportPop});
}

template <class Sender, class Signal, class Handler>
void TForm1::wire(Sender* sender, Signal signal, Handler handler) {
    connect(sender, signal, this,
            [this, handler] { qt::runHandler(desktop_, this, [&] { (this->*handler)(); }); });
}

void TForm1::wireHandlers() {
    wire(c_.SB, &QScrollBar::valueChanged, &TForm1::SBChange);
    connect(c_.SB, &QScrollBar::valueChanged, this, &TForm1::showSlotNumber);
    // The push buttons run the commands the tool buttons carry.
    const std::pair<QPushButton*, QAction*> pushed[] = {
        {c_.ButtonAdd, c_.store},       {c_.ButtonDelete, c_.remove},
        {c_.ButtonClear, c_.clearAll},  {c_.KeyCreate, c_.startupGate},
        {c_.PasteBtn01, c_.pasteLogin}, {c_.PasteBtn02, c_.pastePassword}};
    for (const auto& [button, action] : pushed) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
    // The pop-up menu and the window's shortcuts come before the fields' own handling; the
    // session's end sees every event before them.
    new KeyRouting(this, c_.PopupMenu1);
    closing_.watchSession();
    // What the password and the notes copy themselves leaves the clipboard again too.
    const auto forgetCopies = [this](auto* field, const QString& what) {
        using Field = std::remove_pointer_t<decltype(field)>;
        field->forgetCopies(clipboard_);
        connect(field, &Field::copiedForAWhile, this, [this, what] { tellCopiedForAWhile(what); });
    };
    forgetCopies(c_.EditPW, QStringLiteral("パスワード"));
    forgetCopies(c_.Memo, QStringLiteral("備考"));
    // The activation handler: the gate runs whenever the focus comes here straight from one
    // of the password windows (the companions name them as they are made).
    wire(activation_, &qt::ActivationWatcher::activated, &TForm1::KeyCreateClick);
    connect(activation_, &qt::ActivationWatcher::focusedWhileDisabled, this,
            [this] { gate_.giveFocusToEntryWindow(); });
}

void TForm1::FormCreate() {
    gate_.loadStoredKey();
    // Every slot is empty already, as ClearPWtable leaves them: the open book starts so, and
    // settled.  Setting the minimum moves the position from 0 to 1, which already shows slot 1.
    c_.SB->setMinimum(1);
    c_.SB->setMaximum(book::kLastSlot);
    book_.showSlotAt(book::kFirstSlot);
    showSlotNumber();
}

void TForm1::showSlotNumber() {
    const QString number = QStringLiteral("%1 / %2").arg(c_.SB->value()).arg(book::kLastSlot);
    c_.LabelSlot->setText(number);
    c_.SB->setAccessibleDescription(number);
}

void TForm1::LNCopyBtnClick() {
    fields_.copy(*c_.EditLogin);
}
void TForm1::PWCopyBtnClick() {
    if (fields_.copy(*c_.EditPW, clipboard_)) {
        tellCopiedForAWhile(QStringLiteral("パスワード"));
    }
}
void TForm1::tellCopiedForAWhile(const QString& what) {
    using std::chrono::seconds;
    const auto delay = std::chrono::duration_cast<seconds>(qt::ForgettingClipboard::kDelay);
    c_.StatusBar1->showMessage(
        QStringLiteral("%1をコピーしました。%2 秒後にクリップボードから消します。")
            .arg(what, QString::number(delay.count())),
        kStatusMessageTime);
}
void TForm1::PasteBtn01Click() {
    c_.EditLogin->paste();
}
void TForm1::PasteBtn02Click() {
    c_.EditPW->paste();
}
void TForm1::GoHPBtnClick() {
    // Only web addresses go to the browser: a record file from someone else must not make
    // this button open a file or start a program.
    const QString url = SlotFields::wholeText(*c_.EditURL);
    if (const auto address = webPageAddress(url)) {
        desktop_.shellOpen(*address);
    } else {
        c_.StatusBar1->showMessage(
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
    companions_->aboutBox().exec();
}

void TForm1::SBChange() {
    book_.showSlot();
}
void TForm1::ButtonAddClick() {
    book_.store();
}
void TForm1::ButtonDeleteClick() {
    book_.deleteSlot();
}
void TForm1::ButtonClearClick() {
    book_.clearAll();
}

void TForm1::setCompanions(CompanionWindows& windows) {
    companions_ = &windows;
    gate_.setPasswordWindows(windows);
    closing_.setOtherWindows(windows);
}

// The find window shows the chosen slot as the selector would, once typing that the fields
// hold has been let go (or was stored).
void TForm1::FindPopClick() {
    if (!findWindow_) {
        findWindow_ = std::make_unique<FindWindow>(desktop_, this, book_);
    }
    findWindow_->present();
}

// Shows the first slot that holds nothing, as the find window shows a slot: typing that the
// fields hold is let go first.  When that slot is the current one, the fields stay as they
// are, typing and all; when every slot is in use, the status bar says so.
void TForm1::EmptyPopClick() {
    const std::vector<int> empty = book_.emptySlots();
    if (empty.empty()) {
        c_.StatusBar1->showMessage(QStringLiteral("空きスロットはありません。"),
                                   kStatusMessageTime);
        return;
    }
    if (empty.front() != c_.SB->value() && book_.mayReplaceFields()) {
        book_.showSlotAt(empty.front());
    }
}

// The generated password goes into the password field as if typed: the field then differs
// from its slot, so the save question asks before it could be lost.  A password typed there
// and not stored is not replaced without a question.
void TForm1::GeneratePopClick() {
    if (!generatorWindow_) {
        generatorWindow_ = std::make_unique<keywindows::GeneratorWindow>(
            desktop_, this, [this](const password::Secret& generated) {
                if (c_.EditPW->bytes() != book_.table()[c_.SB->value()].PW &&
                    !fields_.confirm(book::kDiscardQuestion, book::kDiscardTitle)) {
                    return false;
                }
                c_.EditPW->setBytes(std::string(generated.view()));
                c_.EditPW->setEdited(true);
                return true;
            });
    }
    generatorWindow_->present();
}

void TForm1::ImportPopClick() {
    transferCommands_.ImportClick();
}

void TForm1::KeyChangeClick() {
    qt::activate(&companions_->keyChanger());
}

}  // namespace app
