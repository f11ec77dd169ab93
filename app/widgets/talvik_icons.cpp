/*
 * Draws an icon by writing a small SVG document as text around a named path and rendering it with
 * QSvgRenderer. icon() takes the path from paths(), asks strokedWhenOutlined() whether to trace or
 * fill it, and puts the colour and its opacity into the markup. The result holds two pixmaps, for
 * pixel ratios 1 and 2. Only the two lookup tables are kept between calls; the rendering is done
 * afresh each time.
 */
#include "app/widgets/talvik_icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// 24 x 24 view boxes.
const QHash<QString, QString> &paths() {
  // Built on the first call and then shared, so no table has to be set up before main() and the
  // returned reference stays valid.
  static const QHash<QString, QString> p{
      {QStringLiteral("home"), QStringLiteral("M4 10.5 12 4l8 6.5V20a1 1 0 0 1-1 1h-4.5v-6h-5v6H5a1 1 0 0 1-1-1z")},
      {QStringLiteral("play"), QStringLiteral("M7 4.5v15a.8.8 0 0 0 1.2.7l12-7.5a.8.8 0 0 0 0-1.4l-12-7.5A.8.8 0 0 0 7 4.5z")},
      {QStringLiteral("briefcase"), QStringLiteral("M9 6V4.5A1.5 1.5 0 0 1 10.5 3h3A1.5 1.5 0 0 1 15 4.5V6h4.5A1.5 1.5 0 0 1 21 7.5v11a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5v-11A1.5 1.5 0 0 1 4.5 6zm1.5 0h3V4.5h-3z")},
      {QStringLiteral("chat"), QStringLiteral("M4 5.5A2.5 2.5 0 0 1 6.5 3h11A2.5 2.5 0 0 1 20 5.5v9a2.5 2.5 0 0 1-2.5 2.5H10l-4.5 4v-4A2.5 2.5 0 0 1 4 14.5z")},
      {QStringLiteral("person"), QStringLiteral("M12 12a4.5 4.5 0 1 0 0-9 4.5 4.5 0 0 0 0 9zm-8 9a8 8 0 0 1 16 0z")},
      {QStringLiteral("car"), QStringLiteral("M5 11 6.8 6.2A2 2 0 0 1 8.7 5h6.6a2 2 0 0 1 1.9 1.2L19 11a2 2 0 0 1 2 2v4h-2v2h-3v-2H8v2H5v-2H3v-4a2 2 0 0 1 2-2zm2.2 0h9.6l-1.3-3.8H8.5z")},
      {QStringLiteral("more"), QStringLiteral("M12 7a1.8 1.8 0 1 0 0-3.6A1.8 1.8 0 0 0 12 7zm0 6.8a1.8 1.8 0 1 0 0-3.6 1.8 1.8 0 0 0 0 3.6zm0 6.8a1.8 1.8 0 1 0 0-3.6 1.8 1.8 0 0 0 0 3.6z")},
      {QStringLiteral("cloudOff"), QStringLiteral("M3 4.3 4.3 3 21 19.7 19.7 21l-2-2H7a5 5 0 0 1-1.2-9.9zM9 6.6A6 6 0 0 1 18.3 10 4.5 4.5 0 0 1 21 17.2z")},
      {QStringLiteral("info"), QStringLiteral("M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm-1 7h2v8h-2zm0-3h2v2h-2z")},
      {QStringLiteral("check"), QStringLiteral("M9 16.2 4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z")},
      {QStringLiteral("bell"), QStringLiteral("M12 22a2 2 0 0 0 2-2h-4a2 2 0 0 0 2 2zm6-6v-5a6 6 0 0 0-5-5.9V4a1 1 0 0 0-2 0v1.1A6 6 0 0 0 6 11v5l-2 2v1h16v-1z")},
      {QStringLiteral("close"), QStringLiteral("M19 6.4 17.6 5 12 10.6 6.4 5 5 6.4 10.6 12 5 17.6 6.4 19 12 13.4 17.6 19 19 17.6 13.4 12z")},
  };
  return p;
}

// Icons whose shape is a line drawing rather than a solid in their outlined form.
bool strokedWhenOutlined(const QString &name) {
  // These names are filled in both forms. A name added to paths() but not here is traced with a
  // stroke when `filled` is false.
  static const QStringList solid{QStringLiteral("more"), QStringLiteral("check"), QStringLiteral("close"),
                                 QStringLiteral("info"), QStringLiteral("cloudOff")};
  return !solid.contains(name);
}

}  // namespace

QIcon TalvikIcons::icon(const QString &name, const QColor &colour, bool filled, int size) {
  // value() gives an empty string for a name that is not in the table, which becomes the null
  // icon.
  const QString d = paths().value(name);
  if (d.isEmpty()) return {};
  // "home" with filled = false is stroked, while "check" is filled either way.
  const bool stroke = !filled && strokedWhenOutlined(name);
  const QString paint = stroke ? QStringLiteral("fill=\"none\" stroke=\"%1\" stroke-width=\"1.7\" stroke-linejoin=\"round\"")
                                     .arg(colour.name())
                               : QStringLiteral("fill=\"%1\"").arg(colour.name());
  // colour.name() carries no alpha, so the opacity goes in separately. Each arg() replaces the
  // lowest marker left: the paint takes %1, the alpha both places of %2, the path %3.
  const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path %1 "
                                     "fill-opacity=\"%2\" stroke-opacity=\"%2\" d=\"%3\"/></svg>")
                          .arg(paint)
                          .arg(colour.alphaF())
                          .arg(d);
  QSvgRenderer renderer(svg.toUtf8());
  QIcon icon;
  // For size 24 this renders 24 and 48 pixels square. The ratio is set after painting, so the
  // drawing fills the raw pixels and the larger pixmap then counts as 24 wide too.
  for (const int scale : {1, 2}) {
    QPixmap pixmap(size * scale, size * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    renderer.render(&p);
    // The painter must let go of the pixmap before its ratio changes and the icon takes it.
    p.end();
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}
