#pragma once
// The round avatar of a person: the photo (Google account photos at 256 px), while it loads or when it
// fails the stored preview picture, else the initial of the display name on a light disc, or the
// fallback text when the name is empty. It draws no status ring.

#include <QByteArray>
#include <QWidget>

#include <optional>

#include "app/people/user_model.h"

class QPainter;

class UserAvatar : public QWidget {
  Q_OBJECT
 public:
  UserAvatar(UserModel user, double radius, QString fallback, QWidget *parent = nullptr);

  void setUser(UserModel user);
  const UserModel &user() const { return person; }

  // The same drawing for list rows that paint their avatars themselves; a photo not loaded yet repaints
  // `viewport` (when given) once it is in.
  static void paint(QPainter &painter, const QRect &box, const UserModel &user, const QString &fallback,
                    const QPalette &palette, QWidget *viewport = nullptr);

  // The address to load for a stored photo address.
  static QString sharperPhotoUrl(const QString &url);
  // The text drawn without a photo or preview.
  static QString initialFor(const UserModel &user, const QString &fallback);
  static int initialFontSize(double radius) { return radius >= 22 ? 20 : 16; }

  // The decoded previews, shared by every avatar of the process: at most 128 pictures, the oldest
  // dropped first; a preview that does not decode is remembered as none.
  static std::optional<QByteArray> previewBytes(const QString &uid, const QString &previewBase64);
  static int previewCacheSize();
  static int previewDecodeCount();  // how many decodes ran (tests)

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  UserModel person;
  double radius;
  QString fallback;
};
