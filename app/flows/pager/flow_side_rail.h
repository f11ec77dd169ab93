#pragma once
// The parts of a Flow page's right-hand rail: one action (a disc with its icon and a label under it,
// a progress ring while its work runs), the disc itself, and the buy button of a video for sale.

#include <QWidget>

#include <functional>
#include <optional>


// The Flow screen's floating post button, in the bottom-right corner above the home's dock; the pages'
// side rails end above it.
inline constexpr int flowPostButtonSize = 56;
inline constexpr int flowPostButtonBottom = 96;  // from the screen's bottom edge to the button's
inline constexpr int flowRailBottom = flowPostButtonBottom + flowPostButtonSize + 16;
// The width at a page's right edge that the post button and its margins take, with a gap before it.
inline constexpr int flowPostButtonClearance = 16 + flowPostButtonSize + 12;
// Between the actions of a rail.
inline constexpr int flowRailSpacing = 14;

class QLabel;
namespace kit {
class ProgressRing;
}

// A round, dark, translucent disc tinted with the brand blue; the child is centred on it.
class SideActionScrim : public QWidget {
 public:
  static constexpr int diameter = 48;
  explicit SideActionScrim(QWidget *child, QWidget *parent = nullptr);
  QWidget *child() const { return content; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QWidget *content;
};

class SideAction : public QWidget {
  Q_OBJECT
 public:
  SideAction(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

  void setIcon(const QString &icon);
  void setLabel(const QString &label);
  // While busy the icon gives way to a ring (spinning without a known progress), the label reads the
  // percentage when it is known, and taps do nothing.
  void setBusy(bool busy, std::optional<double> progress = std::nullopt);
  void setOnTap(std::function<void()> onTap) { tap = std::move(onTap); }

  QString labelText() const;
  bool isBusy() const { return busy; }
  std::optional<double> ringValue() const { return busy ? progress : std::nullopt; }
  // The label of a busy action: the progress rounded half away from zero, then "%".
  static QString percent(double progress);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void refresh();
  QString iconName;
  QString text;
  std::function<void()> tap;
  bool busy = false;
  std::optional<double> progress;
  QLabel *glyph;
  kit::ProgressRing *spinner;
  QWidget *ring;
  SideActionScrim *scrim;
  QLabel *caption;
};

// "Buy " and the price on a brand-blue pill; spoken as "Buy for " and the price.
class BuyNowButton : public QWidget {
  Q_OBJECT
 public:
  BuyNowButton(qint64 priceKobo, std::function<void()> onTap, QWidget *parent = nullptr);
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  qint64 price;
  std::function<void()> tap;
};
