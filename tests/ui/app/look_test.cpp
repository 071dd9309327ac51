// How the windows look and how screen readers announce them, under the desktop's own style
// and palette: light, dark, and a palette that changes while the program runs.
#include "qt/widgets.h"
#include "support/test_support.h"
#include "ui/app/artwork.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using testing_support::FakeDesktop;
using testing_support::PrintTo;  // rows print as their names
using testing_support::TempFolder;

// WCAG relative luminance and contrast ratio.
double luminance(QColor c) {
    // Undoes the sRGB gamma of one channel in the range 0 to 1: the darkest values scale linearly,
    // the rest follow a power curve. For 0x35, v is 0.208 and the result about 0.036.
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter. Adding 0.05 keeps the divisor above zero and sets
// the range: equal colours give 1, black and white give 1.05 / 0.05 = 21.
double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the user sees of a label: its pixels as drawn in its window, against the window's
// background.  The best contrast of any pixel tells whether its text can be read at all.
struct Seen {
    QColor background;
    double bestContrast = 0;
};

// Grabs the label's rectangle from the window rather than the label alone, so what lies behind a
// label without its own fill is in the picture too. geometry() is relative to the label's parent,
// so the labels passed in have to be direct children of their window.
Seen seen(QLabel* label) {
    QWidget* window = label->window();
    const QImage image = window->grab(label->geometry()).toImage();
    Seen s;
    // Text starts at the left by default, which leaves the bottom right corner as plain
    // background; for right-aligned text the bottom left one is taken instead. Text reaching into
    // that corner would spoil the sample.
    s.background = image.pixelColor(image.width() - 1, image.height() - 1);
    if (label->alignment() & Qt::AlignRight) {
        s.background = image.pixelColor(0, image.height() - 1);
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            s.bestContrast =
                std::max(s.bestContrast, contrast(image.pixelColor(x, y), s.background));
        }
    }
    return s;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::AlternateBase, QColor(0x2C, 0x2C, 0x2C));
    p.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    // setColor() without a group sets the role in every group, so the disabled greys have to come
    // after the lines above or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return p;
}

// The application palette for one test, put back afterwards.
class PaletteScope {
  public:
    explicit PaletteScope(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    // Nested scopes unwind in reverse order, so each puts back the palette that was in force when
    // it was made.
    ~PaletteScope() { QApplication::setPalette(saved_); }

  private:
    QPalette saved_;
};

class Look : public ::testing::Test {
  protected:
    // Left to the tests rather than SetUp(), so that a test can put a palette in place before the
    // windows are created.
    void start() { program = std::make_unique<app::Program>(fake.desktop); }

    // The labels that follow the desktop: text in its text colour on its base colour.
    std::vector<QLabel*> followingLabels() {
        auto& f = program->Form1();
        auto& k = program->FormKey();
        return {f.controls().Label1,
                f.controls().Label2,
                f.controls().Label3,
                f.controls().Label4,
                f.controls().Label5,
                k.Label1,
                k.Label2};
    }

    // Checks both the drawn pixels and the palette. The pixels prove that the text can be read;
    // the exact text colour comes from the palette, since smoothing may leave no pixel in the pure
    // colour. With darkPalette(), text E0 on base 24 gives a contrast of about 11.8, well above
    // 4.5.
    void expectFollows(const QPalette& desktop) {
        for (QLabel* label : followingLabels()) {
            const Seen s = seen(label);
            EXPECT_EQ(s.background, desktop.color(QPalette::Base)) << label->text().toStdString();
            EXPECT_GE(s.bestContrast, 4.5) << label->text().toStdString();
            EXPECT_EQ(label->palette().color(QPalette::WindowText), desktop.color(QPalette::Text))
                << label->text().toStdString();
        }
    }

    // The colours the windows were designed with, whatever the desktop's palette.
    void expectFixedColours() {
        struct Fixed {
            QLabel* label;
            QColor text;
            QColor background;
        };
        const QColor darkBlue(0x00, 0x40, 0x80);
        const QColor darkGreen(0x00, 0x40, 0x00);
        auto& pass = program->FormPass();
        auto& changer = program->KeyChanger();
        auto& about = program->AboutBox();
        // An invalid QColor() in the last column means that the background is not checked, as for
        // FormKey's Label3.
        const Fixed fixed[] = {
            {pass.Label1, Qt::yellow, darkBlue},
            {changer.Label1, Qt::red, darkBlue},
            {changer.Label2, Qt::yellow, darkBlue},
            {program->FormKey().Label3, Qt::red, QColor()},
            {about.Label1, Qt::yellow, darkGreen},
            {about.Label2, QColor(0xFF, 0x80, 0xFF), darkGreen},
            {about.Label3, QColor(0x00, 0xFF, 0xFF), darkGreen},
            {about.Label4, Qt::white, darkGreen},
            {about.Label6, QColor(0xC0, 0xC0, 0xC0), darkGreen},
            {about.Label5, QColor(0x00, 0xFF, 0xFF), darkGreen},
        };
        for (const auto& f : fixed) {
            EXPECT_EQ(f.label->palette().color(QPalette::WindowText), f.text)
                << f.label->text().toStdString();
            if (f.background.isValid()) {
                EXPECT_EQ(seen(f.label).background, f.background) << f.label->text().toStdString();
            }
        }
        EXPECT_EQ(pass.EditPassIn->palette().color(QPalette::Base), QColor(0xB3, 0xBB, 0xDD));
        EXPECT_EQ(pass.EditPassIn->palette().color(QPalette::Text), QColor(0xFF, 0x00, 0x80));
    }

    // The declaration order matters: members are destroyed from the last up, so the program goes
    // before the fake desktop it was given, and that before its folder.
    TempFolder folder;
    FakeDesktop fake{folder.path()};
    std::unique_ptr<app::Program> program;
};

TEST_F(Look, ThePaletteOfTheDesktopIsFollowed) {
    const QPalette standard = QApplication::style()->standardPalette();
    struct Row {
        const char* name;
        QPalette atStart;
        QPalette later;  // the desktop switches to it while the program runs
    };
    const Row rows[] = {
        {"standard", standard, standard},
        {"dark", darkPalette(), darkPalette()},
        {"switched to dark", standard, darkPalette()},
        {"switched to light", darkPalette(), standard},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // This scope sets the palette the windows are created under, the second one changes it
        // while they exist. In the first two rows both are the same, so just the last two test a
        // switch.
        PaletteScope atStart(row.atStart);
        start();
        PaletteScope later(row.later);
        expectFollows(row.later);
        expectFixedColours();
        // Ends the program while this row's palettes still hold. Without it the next start() would
        // build a second program before the first one was freed, since the assignment drops the
        // old object last.
        program.reset();
    }
}

TEST_F(Look, StandardSchemeGivesBlackTextOnWhite) {
    PaletteScope standard(QApplication::style()->standardPalette());
    start();
    ASSERT_EQ(QApplication::palette().color(QPalette::Base), QColor(Qt::white));
    for (QLabel* label : followingLabels()) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(seen(label).background, QColor(Qt::white));
    }
}

TEST_F(Look, TheDesktopsWidgetStyleIsKept) {
    // Kept by name, not by pointer, because QApplication deletes the style that setStyle()
    // replaces.
    const QString before = QApplication::style()->name();
    for (const QString& key : QStyleFactory::keys()) {
        QApplication::setStyle(key);
        qt::prepareApplication(*qApp);
        // Style keys and names can differ in case, so both sides are lowered.
        EXPECT_EQ(QApplication::style()->name().toLower(), key.toLower());
    }
    QApplication::setStyle(before);
}

TEST_F(Look, ScreenReadersAnnounceEachWindowByRoleAndName) {
    start();
    struct Row {
        QWidget* window;
        QAccessible::Role role;
        QString name;
        QString description;
    };
    // Compared letter by letter: the main window's title has a small "version", the about box's
    // description a capital one. The main window is announced as a window, the other four as
    // dialogs.
    const Row rows[] = {
        {&program->Form1(), QAccessible::Window, "ノルテカ version 0.1", ""},
        {&program->FormKey(), QAccessible::Dialog, "パスワードの設定",
         "起動用パスワードの設定をして下さい"},
        {&program->FormPass(), QAccessible::Dialog, "起動用パスワードの入力",
         "起動用パスワードを入力して下さい"},
        {&program->KeyChanger(), QAccessible::Dialog, "パスワードの変更",
         "新しいパスワードを入力してボタンをクリックして下さい。"},
        {&program->AboutBox(), QAccessible::Dialog, "バージョン情報", "ノルテカ Version 0.1"},
    };
    for (const auto& row : rows) {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(row.window);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->role(), row.role) << row.name.toStdString();
        EXPECT_EQ(window->text(QAccessible::Name), row.name);
        EXPECT_EQ(window->text(QAccessible::Description), row.description);
    }
}

TEST_F(Look, TheInvisibleButtonsSayWhatTheyDo) {
    start();
    auto& f = program->Form1();
    const std::pair<QWidget*, QString> rows[] = {
        {f.controls().KeyCreate, "起動用パスワードの画面を開く"},
        {f.controls().PasteBtn01, "ログインＩＤに貼り付け"},
        {f.controls().PasteBtn02, "パスワードに貼り付け"},
        {f.controls().Buttonkeyini, "未使用"},
        {f.controls().ToolBar1, "ツールバー"},
    };
    for (const auto& [widget, name] : rows) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
    }
    // Their captions stay as they are.
    EXPECT_EQ(f.controls().PasteBtn01->text(), "PasteBtn01");
}

// The faces the windows name but Debian lacks are asked for by the installed faces that
// stand for them, which are the faces the text is drawn in.
struct FaceCase {
    const char* name;
    QString named;
    QString installed;
};

class Faces : public ::testing::TestWithParam<FaceCase> {};

TEST_P(Faces, AreAskedForByTheInstalledFaceThatDrawsThem) {
    const QFont font = qt::pixelFont(GetParam().named, 12, true);
    // family() returns the face that was asked for, QFontInfo the one the system really found.
    // Both have to be the installed name, so pixelFont() must translate the name itself and not
    // leave it to the system's substitution. The fonts have to be present where the test runs.
    EXPECT_EQ(font.family(), GetParam().installed);
    EXPECT_EQ(QFontInfo(font).family(), GetParam().installed);
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_TRUE(font.bold());
}

INSTANTIATE_TEST_SUITE_P(Look, Faces,
                         ::testing::Values(FaceCase{"MsPGothic", QStringLiteral("ＭＳ Ｐゴシック"),
                                                    QStringLiteral("IPAPGothic")},
                                           FaceCase{"MsUiGothic", QStringLiteral("MS UI Gothic"),
                                                    QStringLiteral("IPAPGothic")},
                                           FaceCase{"Arial", QStringLiteral("Arial"),
                                                    QStringLiteral("Liberation Sans")}),
                         testing_support::RowName());

TEST_F(Look, TheWindowsUseTheInstalledGothicFace) {
    start();
    for (QWidget* window : std::initializer_list<QWidget*>{
             &program->Form1(), &program->FormKey(), &program->FormPass(), &program->KeyChanger(),
             &program->AboutBox()}) {
        EXPECT_EQ(window->font().family(), "IPAPGothic") << window->objectName().toStdString();
        EXPECT_EQ(window->font().pixelSize(), 12) << window->objectName().toStdString();
    }
}

// The pictures the build drew into the program are the ones the program draws.
TEST(Pictures, TheBuildsPicturesAreTheOnesTheProgramDraws) {
    const auto ready = app::readyPictures();
    // With an empty list the loop would pass without comparing anything. The number has to be
    // changed along with the list when a picture, size or mode is added.
    ASSERT_EQ(ready.size(), 27u);
    for (const app::PictureKey& key : ready) {
        const QImage shown =
            app::pictureIcon(key.picture).pixmap(key.size, key.size, key.mode).toImage();
        const QImage drawn = app::renderPicture(key.picture, QSize(key.size, key.size), key.mode);
        // QImage comparison fails on a differing format even where the pixels agree, hence the
        // conversion.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn)
            << static_cast<int>(key.picture) << " " << key.size << " " << key.mode;
    }
    // The program icon is the key.
    EXPECT_EQ(app::programIcon().pixmap(128, 128).toImage().convertToFormat(
                  QImage::Format_ARGB32_Premultiplied),
              app::renderPicture(app::Picture::Key, QSize(128, 128)));
}

}  // namespace
