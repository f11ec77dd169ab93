#pragma once
// The round avatar of a person: the stored preview picture, else the initial of the display name, and
// the fallback text when the name is empty.

#include <QWidget>

#include "app/models/user_model.h"

class QPainter;

class UserAvatar : public QWidget {
  Q_OBJECT
 public:
  UserAvatar(UserModel user, int radius, QString fallback, QWidget *parent = nullptr);

  // The same drawing for list rows that paint their avatars themselves.
  static void paint(QPainter &painter, const QRect &box, const UserModel &user, const QString &fallback,
                    const QPalette &palette);

  QSize sizeHint() const override { return QSize(2 * radius, 2 * radius); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  UserModel user;
  int radius;
  QString fallback;
};
