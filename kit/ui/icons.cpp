/*
 * Finds an icon's private use character from its name by shaping the name as text, reading which
 * single glyph the font's ligatures made of it, and mapping that glyph back to a character.
 * Pixmaps, QIcons and label pictures go through that lookup, so an unknown name ends as an empty
 * result in each of them. The maps live in one table built on first use and kept for the life of
 * the process. The themed variants register a redraw closure under one shared key, which lets a
 * plain coloured icon cancel a themed one on the same label.
 */
#include "kit/ui/icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

namespace kit {

namespace {

// The font's icons sit in the private use area; they are reached by name through its ligatures.
constexpr char16_t firstPrivate = 0xE000;
constexpr char16_t lastPrivate = 0xF8FF;

// characterOfGlyph stays empty when the font could not be loaded; glyphOfName is a cache that also
// keeps failed names, as empty strings.
struct Lookup {
  QRawFont raw;
  QHash<quint32, QChar> characterOfGlyph;
  QHash<QString, QString> glyphOfName;
};

// The font must be registered before the first call, since a table left empty is not built again.
Lookup *lookup() {
  static Lookup *table = [] {
    auto *t = new Lookup;
    const QFont f = Icons::font(48);
    // Qt quietly substitutes another family for one it lacks, so the resolved family is compared
    // and not the requested one.
    if (QFontInfo(f).family() != Icons::family()) return t;  // the font is not registered
    t->raw = QRawFont::fromFont(f);
    if (!t->raw.isValid()) return t;
    QString all;
    all.reserve(lastPrivate - firstPrivate + 1);
    for (char32_t c = firstPrivate; c <= lastPrivate; ++c) all.append(QChar(char16_t(c)));
    const QList<quint32> glyphs = t->raw.glyphIndexesForString(all);
    // glyphs[i] belongs to all[i], as each character is one UTF-16 unit. Index 0 is the missing
    // glyph, and the lowest character wins when several share a glyph.
    for (int i = 0; i < glyphs.size() && i < all.size(); ++i)
      if (glyphs[i] != 0 && !t->characterOfGlyph.contains(glyphs[i])) t->characterOfGlyph.insert(glyphs[i], all[i]);
    return t;
  }();
  return table;
}

// The one glyph the font's ligatures make of the name, or 0.
quint32 ligatureGlyph(const QString &name) {
  QTextLayout layout(name, Icons::font(48));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  // A name without a ligature comes out as one glyph per letter, so a four-letter one gives four
  // glyphs and thus 0; text drawn in a substitute font is refused too.
  if (runs.size() != 1 || runs[0].rawFont().familyName() != Icons::family()) return 0;
  const QList<quint32> glyphs = runs[0].glyphIndexes();
  return glyphs.size() == 1 ? glyphs[0] : 0;
}

}  // namespace

QString Icons::family() { return QStringLiteral("Material Icons"); }

QFont Icons::font(int pixelSize) {
  QFont f(family());
  f.setPixelSize(std::max(1, pixelSize));
  // Without merging, Qt cannot borrow missing characters from other fonts.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

QString Icons::glyph(const QString &name) {
  Lookup *t = lookup();
  if (name.isEmpty() || t->characterOfGlyph.isEmpty()) return {};
  const auto known = t->glyphOfName.constFind(name);
  if (known != t->glyphOfName.constEnd()) return *known;
  const quint32 index = ligatureGlyph(name);
  // The outcome is cached either way, so an unknown name is shaped and warned about once.
  const QString text = index && t->characterOfGlyph.contains(index) ? QString(t->characterOfGlyph.value(index)) : QString();
  if (text.isEmpty()) qWarning("kit::Icons: no icon named \"%s\"", qPrintable(name));
  t->glyphOfName.insert(name, text);
  return text;
}

QPixmap Icons::pixmap(const QString &name, const QColor &colour, int size, qreal ratio) {
  const QString text = glyph(name);
  if (text.isEmpty() || size <= 0) return {};
  // Size 24 at ratio 2 allocates 48 x 48 pixels, while the painter below still works in 24 x 24
  // logical units.
  QPixmap out(QSize(size, size) * ratio);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font(size));
  p.setPen(colour);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
  return out;
}

QIcon Icons::icon(const QString &name, const QColor &colour, int size) {
  QIcon out;
  for (const qreal ratio : {1.0, 2.0}) {
    const QPixmap p = pixmap(name, colour, size, ratio);
    if (p.isNull()) return {};
    out.addPixmap(p);
  }
  return out;
}

namespace {
const QString themedIconKey = QStringLiteral("talvikThemedIcon");

void draw(QLabel *label, const QString &name, const QColor &colour, int size) {
  label->setProperty("kitIcon", name);
  label->setText({});
  label->setPixmap(Icons::pixmap(name, colour, size, std::max<qreal>(2, label->devicePixelRatioF())));
  label->setAlignment(Qt::AlignCenter);
  // A layout short of room would cut the glyph's top and bottom off, leaving bars or an empty frame.
  label->setMinimumSize(label->minimumSize().expandedTo(QSize(size, size)));
}
}  // namespace

void Icons::show(QLabel *label, const QString &name, const QColor &colour, int size) {
  if (!label) return;
  // A fixed colour ends an earlier themed icon, which would otherwise come back on the next switch.
  unfollowTheme(label, themedIconKey);
  draw(label, name, colour, size);
}

void Icons::showThemed(QLabel *label, const QString &name, ThemeColor colour, int size) {
  followTheme(label, themedIconKey,
              [label, name, colour = std::move(colour), size](const ThemeData &t) { draw(label, name, colour.of(t), size); });
}

void Icons::showThemed(QAbstractButton *button, ThemedIcon icon) {
  followTheme(button, themedIconKey, [button, icon = std::move(icon)](const ThemeData &t) { button->setIcon(icon.of(t)); });
}

void Icons::showThemed(QAction *action, ThemedIcon icon) {
  followTheme(action, themedIconKey, [action, icon = std::move(icon)](const ThemeData &t) { action->setIcon(icon.of(t)); });
}

ThemedIcon::ThemedIcon(QIcon fixed) : make([fixed = std::move(fixed)](const ThemeData &) { return fixed; }) {}

ThemedIcon::ThemedIcon(const QString &name, ThemeColor colour, int size)
    : make([name, colour = std::move(colour), size](const ThemeData &t) { return Icons::icon(name, colour.of(t), size); }) {}

}  // namespace kit
