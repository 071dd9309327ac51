// The main window, Form1: five fields over the record book, the slot selector, the tool bar
// and the buttons.  It holds the open record book (PWtable, shown in the fields) and the
// start-up gate, which keeps the stored key and whether the start-up password was typed.
#pragma once

#include "core/book/open_book.h"
#include "qt/activation.h"
#include "qt/clipboard.h"
#include "qt/desktop.h"
#include "qt/widgets.h"
#include "ui/app/about.h"
#include "ui/app/artwork.h"
#include "ui/app/closing.h"
#include "ui/app/find_window.h"
#include "ui/app/slot_fields.h"
#include "ui/app/startup_gate.h"
#include "ui/files/file_commands.h"
#include "ui/files/transfer_commands.h"
#include "ui/keywindows/generator_window.h"
#include "ui/keywindows/password_windows.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace app {

class CompanionWindows;

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(const qt::Desktop& desktop);

    // The program's other windows: the password windows are where the gate sends the user,
    // and all of them vanish when this window closes.
    void setCompanions(CompanionWindows& windows);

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
    // The tools of the pop-up menu's last part.
    void FindPopClick();
    void EmptyPopClick();
    void GeneratePopClick();
    void ExportPopClick() { transferCommands_.ExportClick(); }
    void ImportPopClick();

    // The record book's slots.  Only the open book's own commands change them: the slot
    // handlers here, the file and transfer commands and the find window run those; everything
    // else only reads the slots.
    const book::RecordBook& PWtable() const { return book_.table(); }
    // The start-up gate, which the password windows report to.
    StartupGate& gate() { return gate_; }
    // The window's activation event, which runs the gate.
    const qt::ActivationWatcher* activation() const { return activation_; }
    // Closing the window and the end of the desktop session.
    Closing& closing() { return closing_; }
    // Where the password and the notes are copied to: it takes them off again later.
    qt::ForgettingClipboard& clipboard() { return *clipboard_; }

    // The window's controls and commands; the controls and the pop-up menu's commands are
    // named as in the window's design.  The five fields, their labels and the selector SB are
    // the slot view's.
    struct Controls : FieldControls {
        QWidget* CoolBar1 = nullptr;          // the band along the top that holds the tool bar
        QWidget* ToolBar1 = nullptr;          // the tool bar: a row of tool buttons
        QToolButton* NewBtn = nullptr;        // tool bar: new record book
        QToolButton* OpenBtn = nullptr;       // tool bar: open a record file
        QToolButton* SaveBtn = nullptr;       // tool bar: save to a record file
        QToolButton* CloseBtn = nullptr;      // tool bar: quit (終了)
        QToolButton* ToolButton7 = nullptr;   // tool bar: add/update, as ButtonAdd
        QToolButton* ToolButton9 = nullptr;   // tool bar: delete, as ButtonDelete
        QToolButton* ToolButton10 = nullptr;  // tool bar: clear all, as ButtonClear
        QToolButton* GoHPBtn = nullptr;       // tool bar: open the entry's web address
        QToolButton* KeyChange = nullptr;     // tool bar: change the start-up password
        QToolButton* HelpBtn = nullptr;       // tool bar: open the read-me
        QToolButton* LNCopyBtn = nullptr;     // copies the login ID
        QToolButton* PWCopyBtn = nullptr;     // copies the password
        qt::PushButton* ButtonAdd = nullptr;
        qt::PushButton* ButtonDelete = nullptr;
        qt::PushButton* ButtonClear = nullptr;
        QStatusBar* StatusBar1 = nullptr;
        QLabel* LabelSlot = nullptr;  // the status bar's "4 / 30", hidden by its messages
        // Tab stops too small to see: KeyCreate runs the gate, PasteBtn01 and PasteBtn02
        // paste into the login ID and the password, Buttonkeyini does nothing.
        qt::PushButton* KeyCreate = nullptr;
        qt::PushButton* PasteBtn01 = nullptr;
        qt::PushButton* PasteBtn02 = nullptr;
        qt::PushButton* Buttonkeyini = nullptr;
        QMenu* PopupMenu1 = nullptr;  // the window's pop-up menu
        // The window's commands (buildCommands), which the tool buttons, the push buttons,
        // the pop-up menu and the keys run: those of the pop-up menu by their names in the
        // window's design, the others by ours.
        QAction* CopyLoginPop = nullptr;   // copy the login ID (Ctrl+C; LNCopyBtn)
        QAction* CopyPWPop = nullptr;      // copy the password (Ctrl+P; PWCopyBtn)
        QAction* WebPop = nullptr;         // open the web address (Ctrl+W; GoHPBtn)
        QAction* PassPop = nullptr;        // change the password (KeyChange)
        QAction* V1 = nullptr;             // version information, the About box
        QAction* FindPop = nullptr;        // find a slot (Ctrl+F), the find window
        QAction* EmptyPop = nullptr;       // go to the first empty slot (Ctrl+E)
        QAction* GeneratePop = nullptr;    // make a password (Ctrl+G), the generator window
        QAction* ExportPop = nullptr;      // write the book for other password managers
        QAction* ImportPop = nullptr;      // read other password managers' exports
        QAction* newBook = nullptr;        // NewBtn (Ctrl+N)
        QAction* open = nullptr;           // OpenBtn (Ctrl+O)
        QAction* save = nullptr;           // SaveBtn (Ctrl+S)
        QAction* quit = nullptr;           // CloseBtn (Ctrl+Q)
        QAction* store = nullptr;          // ButtonAdd and ToolButton7
        QAction* remove = nullptr;         // ButtonDelete and ToolButton9
        QAction* clearAll = nullptr;       // ButtonClear and ToolButton10
        QAction* help = nullptr;           // HelpBtn (F1)
        QAction* startupGate = nullptr;    // KeyCreate
        QAction* pasteLogin = nullptr;     // PasteBtn01
        QAction* pastePassword = nullptr;  // PasteBtn02
    };
    const Controls& controls() const { return c_; }

  protected:
    void closeEvent(QCloseEvent* event) override { closing_.closeRequested(*event); }

  private:
    // The parts of the window, built in this order by the constructor.
    void buildWindow();
    void buildCommands();
    QAction* command(const QString& caption, std::optional<Picture> picture,
                     const QKeySequence& shortcut, void (TForm1::*handler)());
    void buildToolBar();
    void buildButtons();
    void buildStatusBar();
    void buildHiddenButtons();
    void buildKeyboardOrder();
    void buildPopupMenu();
    void wireHandlers();
    void FormCreate();
    // Shows the current slot's number in the status bar and to screen readers.
    void showSlotNumber();
    // Says in the status bar that `what` was copied and leaves the clipboard later.
    void tellCopiedForAWhile(const QString& what);

    // Connects a control's signal to a handler run the program's way (errors shown).
    template <class Sender, class Signal, class Handler>
    void wire(Sender* sender, Signal signal, Handler handler);

    // Declared first: the parts below are made with them.
    const qt::Desktop& desktop_;
    qt::ActivationWatcher* const activation_;  // the window's activation event
    qt::ForgettingClipboard* const clipboard_;
    Controls c_;
    StartupGate gate_;
    SlotFields fields_;
    book::OpenBook book_;

    files::FileCommands fileCommands_;
    files::TransferCommands transferCommands_;
    // Made when first used, then kept for the session: the generator keeps its settings.
    std::unique_ptr<FindWindow> findWindow_;
    std::unique_ptr<keywindows::GeneratorWindow> generatorWindow_;
    Closing closing_;
    CompanionWindows* companions_ = nullptr;
};

}  // namespace app
