#pragma once
// The assistant Kesu's round avatar.

#include <QWidget>

class QVariantAnimation;

class KesuAvatar : public QWidget {
  Q_OBJECT
 public:
  // `size` in logical pixels; an animated avatar breathes gently while motion is on.
  explicit KesuAvatar(int size, bool animated = true, QWidget *parent = nullptr);

  int avatarSize() const { return diameter; }
  void setAvatarSize(int size);
  bool animated() const { return animation != nullptr; }
  QSize sizeHint() const override { return {diameter, diameter}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int diameter;
  double glow = 0;
  QVariantAnimation *animation = nullptr;
};
