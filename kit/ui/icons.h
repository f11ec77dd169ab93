#pragma once
// Icons from the Material Icons font, by the names the font gives them ("cloud_off", "chat_bubble"), as a
// character to draw in that font, a picture in any colour, or a QIcon. The app registers the font file
// with its other fonts; a name the font lacks gives nothing, never a missing-glyph box.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;

namespace kit {

class Icons {
 public:
  Icons() = delete;
  static QString family();  // "Material Icons"
  static QFont font(int pixelSize);
  // The icon's character in font(); empty when the font is not there or has no icon of that name.
  static QString glyph(const QString &name);
  static bool has(const QString &name) { return !glyph(name).isEmpty(); }
  // The icon drawn size x size logical pixels (device pixel ratio `ratio`); a null picture when unknown.
  static QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal ratio = 2);
  static QIcon icon(const QString &name, const QColor &colour, int size = 24);
  // Makes the label show the icon as its picture, centred, remembered under the "kitIcon" property.
  static void show(QLabel *label, const QString &name, const QColor &colour, int size);
};

}  // namespace kit
