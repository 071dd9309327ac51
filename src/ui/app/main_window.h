// The main window, Form1: five fields over the record book, the slot selector, the tool bar
// and the buttons.  It holds the record book (PWtable), and through its start-up gate the
// stored key (MainKey) and whether the start-up password was typed (KeyPassed).
#pragma once

#include "core/book/record_book.h"
#include "core/book/slot_editor.h"
#include "qt/activation.h"
#include "qt/desktop.h"
#include "qt/fields.h"
#include "qt/widgets.h"
#include "ui/app/about.h"
#include "ui/app/artwork.h"
#include "ui/app/closing.h"
#include "ui/app/startup_gate.h"
#include "ui/files/file_commands.h"
#include "ui/password/password_windows.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace app {

class TForm1 : public QWidget, private book::SlotView {
    Q_OBJECT

    // Declared first: the references MainKey, KeyPassed and PWtable below point into them.
    const qt::Desktop& desktop_;
    qt::ActivationWatcher* const activation_;  // the window's activation event
    StartupGate gate_;
    book::RecordBook table_;

  public:
    explicit TForm1(const qt::Desktop& desktop);

    // The program's other windows, created after this one.  Minimizing the main window hides
    // them with it; the password windows are where the gate sends the user.
    void setCompanions(password::TFormKey* formKey, password::TFormPass* formPass,
                       password::TKeyChanger* keyChanger, TAboutBox* aboutBox);

    // Handlers (the tool buttons share them with the push buttons).
    void SBChange();
    void ButtonAddClick();
    void ButtonDeleteClick();
    void ButtonClearClick();
    void KeyCreateClick() { gate_.run(); }
    void KeyChangeClick();
    void LNCopyBtnClick();
    void PWCopyBtnClick();
    void PasteBtn01Click();
    void PasteBtn02Click();
    void GoHPBtnClick();
    void HelpBtnClick();
    void V1Click();
    void NewBtnClick() { fileCommands_.NewBtnClick(); }
    void OpenBtnClick() { fileCommands_.OpenBtnClick(); }
    void SaveBtnClick() { fileCommands_.SaveBtnClick(); }
    void CloseBtnClick() { fileCommands_.CloseBtnClick(); }
    // The window's activation event, which runs the gate.
    const qt::ActivationWatcher* activation() const { return activation_; }

    // The start-up gate, which the password windows report to.
    StartupGate& gate() { return gate_; }
    const password::Secret& MainKey = gate_.mainKey();  // the stored key; empty: none
    const bool& KeyPassed = gate_.keyPassed();
    // Unreadable or Damaged: the main window stays locked whatever happens.
    password::KeyState keyState() const { return gate_.keyState(); }

    // The record book: the slot handlers here and the file commands write it, through the
    // same two members; everything else only reads it.
    const book::RecordBook& PWtable = table_;

    // Controls, named as in the window's design.
    QWidget* CoolBar1;          // the band along the top that holds the tool bar
    QToolBar* ToolBar1;         // the tool bar
    QToolButton* NewBtn;        // tool bar: new record book
    QToolButton* OpenBtn;       // tool bar: open a record file
    QToolButton* SaveBtn;       // tool bar: save to a record file
    QToolButton* CloseBtn;      // tool bar: quit (終了)
    QToolButton* ToolButton7;   // tool bar: add/update, as ButtonAdd
    QToolButton* ToolButton9;   // tool bar: delete, as ButtonDelete
    QToolButton* ToolButton10;  // tool bar: clear all, as ButtonClear
    QToolButton* GoHPBtn;       // tool bar: open the entry's web address
    QToolButton* KeyChange;     // tool bar: change the start-up password
    QToolButton* HelpBtn;       // tool bar: open the read-me
    QLabel* Label1;             // "名前", the name field's label
    QLabel* Label2;             // "ログイン ID"
    QLabel* Label3;             // "パスワード"
    QLabel* Label4;             // "URL"
    QLabel* Label5;             // "備考", the notes' label
    qt::CodePageLineEdit* EditName;
    qt::CodePageLineEdit* EditLogin;
    qt::CodePageLineEdit* EditPW;
    qt::CodePageLineEdit* EditURL;
    qt::CodePageMemo* Memo;  // the notes
    QToolButton* LNCopyBtn;  // copies the login ID
    QToolButton* PWCopyBtn;  // copies the password
    qt::PushButton* ButtonAdd;
    qt::PushButton* ButtonDelete;
    qt::PushButton* ButtonClear;
    qt::SlotSelector* SB;  // the slot selector, 1 to 30
    QStatusBar* StatusBar1;
    // Tab stops too small to see: KeyCreate runs the gate, PasteBtn01 and PasteBtn02 paste
    // into the login ID and the password, Buttonkeyini does nothing.
    qt::PushButton* KeyCreate;
    qt::PushButton* PasteBtn01;
    qt::PushButton* PasteBtn02;
    qt::PushButton* Buttonkeyini;
    QMenu* PopupMenu1;  // the window's pop-up menu
    // Commands of the pop-up menu, which the tool buttons and the keys run too.
    QAction* CopyLoginPop;  // copy the login ID (Ctrl+C; LNCopyBtn)
    QAction* CopyPWPop;     // copy the password (Ctrl+P; PWCopyBtn)
    QAction* WebPop;        // open the web address (Ctrl+W; GoHPBtn)
    QAction* PassPop;       // change the password (KeyChange)
    QAction* V1;            // version information, the About box

    // Closing the window and the end of the desktop session.
    Closing& closing() { return closing_; }

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override { closing_.closeRequested(*event); }

  private:
    // The parts of the window, built in this order by the constructor.
    void buildWindow();
    void buildCommands();
    QAction* command(const QString& caption, std::optional<Picture> picture,
                     const QKeySequence& shortcut, void (TForm1::*handler)());
    void buildToolBar();
    QToolButton* addToolButton(QAction* command);
    void buildFields();
    void buildButtons();
    void buildSlotSelector();
    void buildStatusBar();
    void buildHiddenButtons();
    void buildKeyboardOrder();
    void buildPopupMenu();
    void wireHandlers();
    void FormCreate();

    // Connects a control's signal to a handler run the program's way (errors shown).
    template <class Sender, class Signal, class Handler>
    void wire(Sender* sender, Signal signal, Handler handler);
    // Runs a handler from the window's own key and mouse routing.
    void run(void (TForm1::*handler)());
    // The pop-up menu: the right button's release and the keyboard's menu requests.
    bool routeMenuRequest(QWidget& widget, QEvent& event);
    // The window's own shortcut keys.
    bool routeShortcut(QEvent& event);

    void copyField(qt::CodePageLineEdit* field);

    // book::SlotView
    book::PWcollection fields() const override;
    void showFields(const book::PWcollection& entry) override;
    int position() const override;
    void requestPosition(int position) override;
    bool confirm(const std::string& text, const std::string& title) override;

    void clearEditedFlags();
    // Puts the selector at its minimum and shows slot 1, even when it stood there already.
    void showFirstSlot();

    // The commands without a name of the design's (see buildCommands).
    struct Commands {
        QAction* newBook = nullptr;
        QAction* open = nullptr;
        QAction* save = nullptr;
        QAction* quit = nullptr;
        QAction* store = nullptr;
        QAction* remove = nullptr;
        QAction* clearAll = nullptr;
        QAction* help = nullptr;
        QAction* startupGate = nullptr;
        QAction* pasteLogin = nullptr;
        QAction* pastePassword = nullptr;
    } commands_;

    files::FileCommands fileCommands_;
    std::vector<QWidget*> companions_;  // before closing_, which hides them at the end
    Closing closing_;
    TAboutBox* aboutBox_ = nullptr;
    password::TKeyChanger* keyChanger_ = nullptr;
    std::vector<QPointer<QWidget>> hiddenByMinimize_;
};

}  // namespace app
