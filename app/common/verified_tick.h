#pragma once

#include "kit/task.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace cloud {
class Firestore;
}

// The small verified mark after a person's name. It looks the answer up itself, sharing one read of
// users/{uid} among every tick of that user for five minutes; while unverified it takes no room.
class VerifiedTick : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool onDark = false;        // white with a shadow, over pictures and videos
    int size = 14;              // logical pixels of the mark
    bool verifiedHint = false;  // the caller already believes the account is verified
    QColor color;               // invalid: the palette's highlight (the theme's primary)
  };

  explicit VerifiedTick(const QString &uid, QWidget *parent = nullptr);
  VerifiedTick(const QString &uid, Options options, QWidget *parent = nullptr);
  ~VerifiedTick() override;

  void setUid(const QString &uid);
  void setVerifiedHint(bool hint);
  QString uid() const { return userId; }
  bool showsVerified() const { return verified; }

  static kit::Task<bool> isVerified(QString uid);
  static std::optional<bool> cached(const QString &uid);  // whatever its age
  // The document store the ticks read; until one is given every read fails (and answers false).
  static void setFirestore(cloud::Firestore *firestore);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void reset();
  kit::Task<void> resolve();

  QString userId;
  Options opts;
  bool verified = false;
  bool started = false;
};
