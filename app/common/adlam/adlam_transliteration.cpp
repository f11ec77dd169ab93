/*
 * Spells Adlam text in Latin letters in one pass over its code points. Letters are looked up by
 * their distance from the first capital or the first small letter, so both cases share one table
 * entry. The last letter is remembered in its small form, because the marks for a long vowel or a
 * doubled consonant are written by repeating it.
 */
#include "app/common/adlam/adlam_transliteration.h"

#include "app/common/adlam/script_direction.h"

namespace app {
namespace {

using adlam::capitalAlif;
using adlam::digitZero;
using adlam::letterCount;
using adlam::smallAlif;

constexpr char32_t alifLengthener = 0x1E944;
constexpr char32_t vowelLengthener = 0x1E945;
constexpr char32_t geminationMark = 0x1E946;
constexpr char32_t hamza = 0x1E947;

// Indexed by letter order (code point minus the first capital or the first small letter).
const char16_t *const latinLetters[letterCount] = {
    u"a", u"d", u"l", u"m", u"b", u"s", u"p", u"ɓ", u"r", u"e", u"f", u"i",
    u"o", u"ɗ", u"ƴ", u"w", u"n", u"k", u"y", u"u", u"j", u"c", u"h", u"q",
    u"g", u"ñ", u"t", u"ŋ", u"v", u"x", u"gb", u"z", u"kp", u"sh"};

// Does no bounds check: the index must lie in 0 to 33, which the range tests in adlamToLatin()
// ensure. U+1E924 gives 0x1E924 - 0x1E922 = 2, so "l".
QString latinOf(int index) { return QString::fromUtf16(latinLetters[index]); }

// Upper case of the first character; the hooked letters have no ordinary upper case in every locale.
QString capitalised(const QString &small) {
  QChar first = small.at(0);
  switch (first.unicode()) {
    case u'ɓ': first = QChar(u'Ɓ'); break;
    case u'ɗ': first = QChar(u'Ɗ'); break;
    case u'ƴ': first = QChar(u'Ƴ'); break;
    case u'ñ': first = QChar(u'Ñ'); break;
    case u'ŋ': first = QChar(u'Ŋ'); break;
    default: first = first.toUpper(); break;
  }
  // Just the first character is raised, so "gb" becomes "Gb".
  return first + small.mid(1);
}

bool isVowel(const QString &letter) {
  return letter.size() == 1 && QStringLiteral("aeiou").contains(letter.at(0));
}

}  // namespace

QString adlamToLatin(const QString &text) {
  QString out;
  out.reserve(text.size());
  QString previous;  // the last letter, in small letters
  forEachCodePoint(text, [&](char32_t cp, qsizetype at, qsizetype units) {
    if (cp >= capitalAlif && cp < capitalAlif + letterCount) {
      previous = latinOf(int(cp - capitalAlif));
      out += capitalised(previous);
    } else if (cp >= smallAlif && cp < smallAlif + letterCount) {
      previous = latinOf(int(cp - smallAlif));
      out += previous;
    } else if (cp == alifLengthener) {
      out += QLatin1Char('a');
    } else if (cp == vowelLengthener) {
      // After a consonant, or with no letter before it, this mark adds nothing.
      if (isVowel(previous)) out += previous;
    } else if (cp == geminationMark) {
      // Repeats the small form, so a capital "B" with this mark gives "Bb".
      if (!previous.isEmpty() && !isVowel(previous)) out += previous;
    } else if (cp == hamza) {
      out += QLatin1Char('\'');
    } else if (cp >= digitZero && cp <= digitZero + 9) {
      out += QChar(u'0' + char16_t(cp - digitZero));
    } else if ((cp >= 0x1E948 && cp <= 0x1E94B) || cp == 0x1E95E || cp == 0x1E95F) {
      // marks with no Latin spelling
    } else {
      out += QStringView(text).mid(at, units);
      // A space or a non-Adlam character forgets the letter, so a mark after it cannot repeat one
      // from before it.
      previous.clear();
    }
  });
  return out;
}

}  // namespace app
