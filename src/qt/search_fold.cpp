#include "qt/search_fold.h"

namespace qt {
namespace {

// Hiragana ぁ (U+3041) to ゖ (U+3096), and the iteration marks ゝ ゞ, have their katakana
// 0x60 further on.
constexpr char16_t kFirstHiragana = 0x3041;
constexpr char16_t kLastHiragana = 0x3096;
constexpr char16_t kHiraganaIteration = 0x309D;
constexpr char16_t kHiraganaVoicedIteration = 0x309E;
constexpr char16_t kToKatakana = 0x60;

}  // namespace

QString foldForSearch(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if ((u >= kFirstHiragana && u <= kLastHiragana) || u == kHiraganaIteration ||
            u == kHiraganaVoicedIteration) {
            c = QChar(static_cast<char16_t>(u + kToKatakana));
        }
    }
    return folded;
}

bool searchMatches(const QString& text, const QString& foldedQuery) {
    return foldedQuery.isEmpty() || foldForSearch(text).contains(foldedQuery);
}

}  // namespace qt
