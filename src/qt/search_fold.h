// Text folded for searching, so that what the user types finds what the record book holds
// however it was written: Latin letters in either case, full-width and half-width forms of
// the same character (ＡＢＣ and ABC, ｶﾀｶﾅ and カタカナ), and hiragana and katakana
// (かたかな and カタカナ) all match each other.
#pragma once

#include <QString>

namespace qt {

// The text in the one form searching compares: compatibility-normalized (NFKC: full-width
// Latin letters and digits become ASCII, half-width katakana full-width with their sound
// marks joined), case-folded, and hiragana turned into katakana.
QString foldForSearch(const QString& text);

// True when the folded query occurs in the text once folded; an empty query matches any text.
bool searchMatches(const QString& text, const QString& foldedQuery);

}  // namespace qt
