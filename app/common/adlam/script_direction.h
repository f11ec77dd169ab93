#pragma once
// The script's text tests and the writing direction of mixed Adlam / English text.

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <optional>
#include <type_traits>

namespace app {

class TextFieldController;

// Walks `text` by code point: a high surrogate directly followed by a low one is one code point, any
// other unit (an unpaired surrogate too) is one by itself. `f(codePoint, index, units)`; returning
// false from a bool-returning `f` stops the walk.
template <class F>
void forEachCodePoint(QStringView text, F &&f) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    const char16_t u = text[i].unicode();
    char32_t cp = u;
    qsizetype units = 1;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const char16_t low = text[i + 1].unicode();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = char32_t((u - 0xD800) * 1024 + (low - 0xDC00) + 0x10000);
        units = 2;
      }
    }
    if constexpr (std::is_same_v<decltype(f(cp, i, units)), bool>) {
      if (!f(cp, i, units)) return;
    } else {
      f(cp, i, units);
    }
    i += units;
  }
}

// Every Adlam capital replaced by its small letter; a text without capitals comes back as the same
// string (shared, not copied).
QString foldAdlamCase(const QString &text);
// The Adlam letters run in alphabet order: 34 capitals from U+1E900, then 34 small letters.
namespace adlam {
constexpr char32_t capitalAlif = 0x1E900;
constexpr char32_t smallAlif = 0x1E922;
constexpr int letterCount = 34;
constexpr char32_t digitZero = 0x1E950;
}  // namespace adlam

bool isAdlamCodePoint(char32_t codePoint);
bool containsAdlam(const QString &text);
// The direction of the first strongly directional code point; none when the text has none.
std::optional<Qt::LayoutDirection> textDirectionOf(QStringView text);

// Gives a text field the writing direction of what is typed into it, else the direction of the place
// where it stands. The field is reparented into this view and otherwise left alone.
class AutoDirection : public QWidget {
  Q_OBJECT
 public:
  AutoDirection(TextFieldController *controller, QWidget *field, QWidget *parent = nullptr);

  QWidget *field() const { return child; }
  // What the field is shown with now.
  Qt::LayoutDirection direction() const { return shown; }

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void apply();

  QPointer<TextFieldController> controller;
  QPointer<QWidget> child;
  Qt::LayoutDirection shown = Qt::LeftToRight;
};

}  // namespace app
