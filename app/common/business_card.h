#pragma once
// The look the business screens share: rounded cards with a soft brand-green glow, smaller tiles, a
// brand-green primary button and a filled search field. They hold no data; each follows the theme's
// brightness and repaints when it switches.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
namespace kit {
class ProgressRing;
struct ThemeData;
}  // namespace kit

// The colours one surface is painted with.
struct BusinessSurface {
  QColor top, bottom;  // the gradient, top to bottom (top left to bottom right on the hero)
  QColor edge;         // the thin edge line
  QColor glow;         // the glow beneath
};

class BusinessCard : public QWidget {
  Q_OBJECT
 public:
  // `child` is taken into the card, inside `padding` on every side.
  explicit BusinessCard(QWidget *child, int padding = 20, bool hero = false, QWidget *parent = nullptr);

  bool isHero() const { return hero; }
  static BusinessSurface surfaceOf(const kit::ThemeData &theme, bool hero);
  static constexpr int radius = 22;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool hero;
};

class BusinessTile : public QWidget {
  Q_OBJECT
 public:
  // Fixed `width`; tappable (with a ripple) only when `onTap` is given.
  BusinessTile(QWidget *child, std::function<void()> onTap = {}, int width = 240, int padding = 14,
               QWidget *parent = nullptr);

  bool isTappable() const { return static_cast<bool>(tap); }
  bool showsRipple() const { return pressed; }
  static constexpr int radius = 18;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  std::function<void()> tap;
  bool pressed = false;
};

class BusinessPrimaryButton : public QAbstractButton {
  Q_OBJECT
 public:
  BusinessPrimaryButton(QString label, QString icon, std::function<void()> onPressed = {}, bool busy = false,
                        QWidget *parent = nullptr);

  void setBusy(bool busy);
  void setOnPressed(std::function<void()> onPressed);
  bool isBusy() const { return busy; }
  // Reacts to taps: given an action and not busy. Otherwise drawn at half opacity without the glow.
  bool isActive() const { return static_cast<bool>(action) && !busy; }
  qreal drawnOpacity() const { return isActive() ? 1.0 : 0.5; }
  QString iconName() const { return iconKey; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void refresh();

  QString iconKey;
  std::function<void()> action;
  bool busy;
  kit::ProgressRing *spinner;
};

// Dresses a business search field: the hint, a search icon in front, `trailing` (a clear action, say)
// at the end; dense and filled, radius 16, no line at rest and a brand-green line when focused.
void businessFieldDecoration(QLineEdit *field, const QString &hint, QAction *trailing = nullptr);

// The business screens' running text: plain, wrapping, `px` pixels high, bold or not, named
// `objectName` when one is given.
QLabel *businessText(const QString &text, int px, bool bold, QWidget *parent, const QString &objectName = {});

// A scrolling page whose content stands in a centred column at most 640 pixels wide, so that a wide
// window does not stretch the business screens' lines. Widgets go into `column`, parented to `holder`.
struct BusinessColumn {
  QScrollArea *scroll;
  QWidget *holder;
  QVBoxLayout *column;
};
BusinessColumn businessScrollColumn(QWidget *parent, int spacing);

// A filled 48-pixel button with a white ring inside it, hidden until the caller shows it while the
// button's work runs.
QPushButton *businessRingButton(const QString &objectName, kit::ProgressRing *&ring, QWidget *parent);
