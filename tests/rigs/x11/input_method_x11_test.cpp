// Japanese input through a real input method (fcitx5 with Mozc) on a real X server: what a
// composition commits reaches the fields, what CP932 cannot hold is refused, a cancelled
// composition leaves the notes' edited flag clear, and the password fields, the main
// window's among them, neither compose nor leave their words in Mozc's history on disk.
// Run by x11/input_method_rig.sh, which starts the input method for an ordinary user.
#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

void run(const QString& program, const QStringList& args) {
    ASSERT_EQ(QProcess::execute(program, args), 0)
        << program.toStdString() << ' ' << args.join(' ').toStdString();
}

void xdotool(const QStringList& args) {
    run(QStringLiteral("xdotool"), args);
}

// Typed slowly enough for the input method to keep up.
void typeKeys(const QString& text) {
    xdotool({"type", "--delay", "120", text});
}

void pressKeys(const QStringList& keys) {
    for (const auto& key : keys) {
        xdotool({"key", "--delay", "120", key});
        QTest::qWait(150);
    }
}

bool hasKana(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3040; });
}

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Records what an input method sends a widget: every composition (preedit) and commit.
class InputMethodLog : public QObject {
  public:
    explicit InputMethodLog(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    QStringList preedits;
    QStringList commits;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::InputMethod) {
            const auto* im = static_cast<QInputMethodEvent*>(event);
            if (!im->preeditString().isEmpty()) {
                preedits << im->preeditString();
            }
            if (!im->commitString().isEmpty()) {
                commits << im->commitString();
            }
        }
        return false;
    }
};

// Mozc's folder of the user (Mozc 2.28 on Linux: $XDG_CONFIG_HOME/mozc).
std::filesystem::path mozcFolder() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    return std::filesystem::path(config.toStdString()) / "mozc";
}

std::string sha1(const std::string& data) {
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// What Mozc has learnt, as its server wrote it: .history.db is 32 bytes of salt, then the
// history (a protocol buffer whose readings and words are UTF-8) encrypted with AES-256-CBC,
// a zero IV and PKCS#5 padding, under a key derived from the 32 random bytes of
// .encrypt_key.db and the salt as Windows' CryptDeriveKey does with SHA-1 (Mozc's
// base/encryptor.cc and base/password_manager.cc).  Nothing when there is no history yet
// or it does not decrypt.
std::optional<std::string> mozcHistory() {
    const std::string password = readBytes(mozcFolder() / ".encrypt_key.db");
    const std::string file = readBytes(mozcFolder() / ".history.db");
    constexpr std::size_t kSalt = 32;
    if (password.empty() || file.size() <= kSalt) {
        return std::nullopt;
    }
    const std::string hash = sha1(password + file.substr(0, kSalt));
    std::string inner(64, '\x36');
    std::string outer(64, '\x5c');
    for (std::size_t i = 0; i < hash.size(); ++i) {
        inner[i] = static_cast<char>(inner[i] ^ hash[i]);
        outer[i] = static_cast<char>(outer[i] ^ hash[i]);
    }
    const std::string key = sha1(inner) + sha1(outer);  // AES-256 takes its first 32 bytes
    const std::array<unsigned char, 16> iv{};
    const std::string body = file.substr(kSalt);
    std::string plain(body.size() + 16, '\0');
    int length = 0;
    int last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const bool decrypted =
        EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), iv.data()) == 1 &&
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &length,
                          reinterpret_cast<const unsigned char*>(body.data()),
                          static_cast<int>(body.size())) == 1 &&
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &last) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!decrypted) {
        return std::nullopt;
    }
    plain.resize(static_cast<std::size_t>(length + last));
    return plain;
}

// The rig's mozc_server processes: fcitx5 starts them detached, with the rig's private
// runtime folder in their environment.
std::vector<pid_t> mozcServers() {
    const std::string mark =
        "XDG_RUNTIME_DIR=" + qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            readBytes(entry.path() / "comm") != "mozc_server\n") {
            continue;
        }
        const std::string environment = readBytes(entry.path() / "environ");
        std::size_t start = 0;
        for (std::size_t end; (end = environment.find('\0', start)) != std::string::npos;
             start = end + 1) {
            if (environment.compare(start, end - start, mark) == 0) {
                found.push_back(static_cast<pid_t>(std::stoi(name)));
                break;
            }
        }
    }
    return found;
}

// Whether a process has ended (gone, or a zombie no one has reaped yet).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || line.compare(close, 3, ") Z") == 0;
}

// Ends the rig's mozc_server, which writes what it has learnt to its history on the way out
// (fcitx5 starts a new one at the next key).
void endMozcServer() {
    const std::vector<pid_t> servers = mozcServers();
    ASSERT_FALSE(servers.empty()) << "no mozc_server of this rig is running";
    for (pid_t pid : servers) {
        ::kill(pid, SIGTERM);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::all_of(servers.begin(), servers.end(), ended); }, 10000))
        << "mozc_server did not end";
}

bool holds(const std::string& history, const QString& text) {
    return history.find(text.toStdString()) != std::string::npos;
}

class InputMethodX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(folder / "key.mkf", "pw");
        startProgram();
    }
    void startProgram() {
        program = std::make_unique<app::Program>(qt::realDesktop(folder.path()));
        form = &program->Form1();
        program->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        pass = &program->FormPass();
        ASSERT_TRUE(becomesActive(pass));
    }
    void TearDown() override {
        program.reset();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    static bool becomesActive(QWidget* w) {
        return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 5000);
    }
    // Clicks into a field with the real mouse and switches its input to Japanese.
    static void focusJapanese(QWidget* field) {
        const QPoint p = field->mapToGlobal(QPoint(10, field->height() / 2));
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 5000));
        QTest::qWait(300);
        run(QStringLiteral("fcitx5-remote"), {"-o"});
        QTest::qWait(300);
    }
    void unlock() {
        pass->EditPassIn->setText("pw");
        const QPoint p = pass->ButtonInput->mapToGlobal(QPoint(10, 10));
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        ASSERT_TRUE(becomesActive(form));
        ASSERT_TRUE(form->isEnabled());
        QTest::qWait(300);
    }
    // Commits a character through fcitx5's Unicode picker: a real input-method commit.
    static void commitByCode(const QString& hex) {
        pressKeys({"ctrl+shift+u"});
        typeKeys(hex);
        pressKeys({"Return"});
        QTest::qWait(300);
    }

    TempFolder folder;
    std::unique_ptr<app::Program> program;
    app::TForm1* form = nullptr;
    keywindows::TFormPass* pass = nullptr;
};

TEST_F(InputMethodX11, PasswordFieldsSayTheyHoldAPasswordAndDoNotCompose) {
    for (QLineEdit* field : {static_cast<QLineEdit*>(pass->EditPassIn),
                             static_cast<QLineEdit*>(program->FormKey().EditKey),
                             static_cast<QLineEdit*>(program->KeyChanger().Editkc),
                             static_cast<QLineEdit*>(form->controls().EditPW)}) {
        const auto hints = Qt::InputMethodHints(field->inputMethodQuery(Qt::ImHints).toInt());
        EXPECT_TRUE(
            hints.testFlags(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText))
            << field->objectName().toStdString() << " hints " << int(hints);
    }
    focusJapanese(pass->EditPassIn);
    typeKeys("nihon");
    pressKeys({"space", "Return"});
    EXPECT_EQ(pass->EditPassIn->text(), "nihon ") << "typed as keys, never composed";
    // The same keys compose in an ordinary field.
    unlock();
    focusJapanese(form->controls().EditLogin);
    typeKeys("nihon");
    pressKeys({"space", "Return"});
    EXPECT_TRUE(hasKana(form->controls().EditLogin->text()))
        << form->controls().EditLogin->text().toStdString();
}

TEST_F(InputMethodX11, ComposedTextReachesAFieldAndSetsItsFlag) {
    unlock();
    focusJapanese(form->controls().EditName);
    typeKeys("nihon");
    pressKeys({"space", "Return"});
    const QString name = form->controls().EditName->text();
    EXPECT_TRUE(hasKana(name)) << name.toStdString();
    EXPECT_TRUE(form->controls().EditName->edited());
    EXPECT_FALSE(form->controls().EditName->bytes().empty());
}

TEST_F(InputMethodX11, CharacterCp932CannotHoldIsRefused) {
    unlock();
    for (QWidget* field : {static_cast<QWidget*>(form->controls().EditURL),
                           static_cast<QWidget*>(form->controls().Memo)}) {
        focusJapanese(field);
        commitByCode("1f600");  // 😀
        commitByCode("3042");   // あ, so the picker is known to work
    }
    EXPECT_EQ(form->controls().EditURL->text(), QStringLiteral("あ"));
    EXPECT_EQ(form->controls().Memo->toPlainText(), QStringLiteral("あ"));
}

TEST_F(InputMethodX11, CancelledCompositionInTheNotesLeavesTheFlagClear) {
    unlock();
    focusJapanese(form->controls().Memo);
    typeKeys("nihon");
    QTest::qWait(300);
    const QString composing =
        form->controls().Memo->textCursor().block().layout()->preeditAreaText();
    EXPECT_TRUE(hasKana(composing)) << "composing: " << composing.toStdString();
    pressKeys({"Escape", "Escape"});
    EXPECT_EQ(form->controls().Memo->toPlainText(), "");
    EXPECT_FALSE(form->controls().Memo->edited());
    EXPECT_FALSE(testing_support::anyFieldEdited(*form));
}

// The main window's password field, which shows its text, takes no composition either: with
// the input method switched on, a word typed there arrives as plain keys, and Mozc neither
// learns it nor keeps it in its history on disk, from where it would be offered as a
// suggestion in every program.  A word typed the same way into an ordinary field, which Mozc
// keeps, shows that the history read is the one Mozc learns into.
//
// Mozc writes what it has learnt when an input context ends (here with the program's
// windows), every few minutes, and when asked to, but not when mozc_server is killed; and
// it unlearns the last commit of an input context that is reset, as when its field loses
// the focus.  So each word is the last thing typed before its program closes.
TEST_F(InputMethodX11, MainWindowPasswordIsNeitherComposedNorLearnt) {
    const QString secret = QStringLiteral("kujakuseki");
    const QString secretReading = QStringLiteral("くじゃくせき");
    const QString ordinary = QStringLiteral("sangoshou");
    const QString ordinaryReading = QStringLiteral("さんごしょう");

    unlock();
    auto* passwordLog = new InputMethodLog(form->controls().EditPW);
    focusJapanese(form->controls().EditPW);
    typeKeys(secret);
    pressKeys({"space", "Return"});
    const QString typed = form->controls().EditPW->text();
    EXPECT_TRUE(passwordLog->preedits.isEmpty())
        << "composed: " << passwordLog->preedits.join(u'|').toStdString();
    EXPECT_TRUE(isAscii(passwordLog->commits.join(QString())))
        << "committed: " << passwordLog->commits.join(u'|').toStdString();
    EXPECT_EQ(typed, secret + u' ') << "typed as keys, never composed";
    EXPECT_EQ(form->controls().EditPW->echoMode(), QLineEdit::Normal)
        << "the password stays visible";
    program.reset();

    startProgram();
    unlock();
    focusJapanese(form->controls().EditLogin);
    typeKeys(ordinary);
    pressKeys({"space", "Return"});
    const QString ordinaryWord = form->controls().EditLogin->text();
    ASSERT_FALSE(isAscii(ordinaryWord)) << "converted: " << ordinaryWord.toStdString();
    program.reset();

    std::optional<std::string> history;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            history = mozcHistory();
            return history && holds(*history, ordinaryReading) && holds(*history, ordinaryWord);
        },
        15000))
        << "Mozc's history lacks the word typed into an ordinary field ("
        << ordinaryWord.toStdString() << ")";
    // The server ends; what it learnt stays on disk.
    endMozcServer();
    history = mozcHistory();
    ASSERT_TRUE(history.has_value()) << "Mozc's history no longer decrypts";

    // What the password would have been converted to: the same keys in an ordinary field,
    // for a new mozc_server, which reads the history on disk.
    startProgram();
    unlock();
    focusJapanese(form->controls().EditName);
    typeKeys(secret);
    pressKeys({"space", "Return"});
    const QString secretWord = form->controls().EditName->text();
    EXPECT_FALSE(isAscii(secretWord)) << "converted: " << secretWord.toStdString();

    EXPECT_FALSE(holds(*history, secretReading)) << "Mozc keeps the password's reading";
    EXPECT_FALSE(holds(*history, secret)) << "Mozc keeps the password's keys";
    if (!typed.trimmed().isEmpty()) {
        EXPECT_FALSE(holds(*history, typed.trimmed()))
            << "Mozc keeps the password as it reached the field: " << typed.toStdString();
    }
    if (!secretWord.isEmpty()) {
        EXPECT_FALSE(holds(*history, secretWord))
            << "Mozc keeps the password's conversion " << secretWord.toStdString();
    }
}

}  // namespace
