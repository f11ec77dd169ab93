#pragma once
// The conversation's background: a faint pattern of open ripple arcs in the theme's blue, drawn once
// per size and theme into a picture, so scrolling the list above it only copies that picture.

#include <QColor>
#include <QPixmap>
#include <QWidget>

// The pattern of ripple arcs, a few per 150-pixel cell; it depends only on the size, the colour and
// whether the theme is dark.
class RipplePainter {
 public:
  RipplePainter(QColor colour, bool dark) : colour(colour), dark(dark) {}
  void paint(QPainter &painter, const QSize &size) const;
  bool shouldRepaint(const RipplePainter &old) const { return old.colour != colour || old.dark != dark; }

  QColor colour;
  bool dark;
};

class ChatWallpaper : public QWidget {
  Q_OBJECT
 public:
  explicit ChatWallpaper(QWidget *parent = nullptr);

  // The painter of the theme in force.
  static RipplePainter painterForTheme();
  // How many times the pattern was drawn into its picture (not how often the widget painted).
  int patternPaints() const { return drawn; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  RipplePainter ripples;
  QPixmap cache;
  int drawn = 0;
};
