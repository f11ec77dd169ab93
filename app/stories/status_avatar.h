#pragma once
// The ring around an avatar whose owner has statuses: thin and grey without, thick, blue and glowing
// with unseen ones, faint blue when all were seen; optionally the "+" badge that adds a status. Callers
// handle taps on the avatar themselves.

#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;
class QToolButton;

class StatusAvatar : public QWidget {
  Q_OBJECT
 public:
  StatusAvatar(QWidget *child, int size, bool hasStatus, bool allViewed, bool showAdd, std::function<void()> onAdd,
               QWidget *parent = nullptr);
  ~StatusAvatar() override;
  // How far the "+" badge stands outside the avatar's square, right and down.
  static constexpr int badgeOverhang = 2;
  void setStatus(bool hasStatus, bool allViewed);
  bool hasStatus() const { return statuses; }
  // The ring's width: 1.5, 3.5 or 2.5.
  double ringWidth() const;
  QColor ringColor() const;
  QToolButton *addBadge() const { return badge; }
  // The ring of a person with statuses drawn around an avatar painted in `avatar`, just outside it,
  // for views that paint their avatars (lists, cards).
  static void paintRing(QPainter &painter, const QRectF &avatar, bool allViewed);
  QWidget *child() const { return picture; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  // The badge stands partly outside this widget, so it lives in the parent, kept at its corner.
  bool event(QEvent *event) override;

 private:
  QWidget *picture;
  int diameter;
  bool statuses;
  bool viewed;
  QPointer<QToolButton> badge;
  void placeBadge();
};
