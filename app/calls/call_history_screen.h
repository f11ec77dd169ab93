#pragma once
// The list of the user's calls, newest first: who, the direction, the outcome and the time, with a
// redial button on one-to-one rows.

#include <QHash>
#include <QWidget>

#include <optional>

#include "app/people/user_model.h"
#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/value.h"

class PageHeader;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// One row of the call history.
class CallHistoryTile : public QWidget {
  Q_OBJECT
 public:
  CallHistoryTile(kit::Map call, QString myUid, QWidget *parent = nullptr);

  static QString statusLabel(const QString &status);
  // A timestamp or ISO text; anything else (or an unreadable text) is 1 January 1970, local time.
  static QDateTime createdAt(const kit::Map &call);

  void setCall(kit::Map call);
  QString title() const;
  QString subtitle() const;
  QColor colour() const;
  bool isRedialing() const { return redialing; }
  QToolButton *redialButton() const { return redial; }
  const std::optional<UserModel> &otherUser() const { return other; }
  bool otherLoaded() const { return loaded; }

  void openEntry();
  kit::Task<void> redialCall();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  kit::Task<void> loadOtherUser();
  void refresh();
  bool isGroup() const;
  bool isVideo() const;
  bool isOutgoing() const;

  kit::Map data;
  QString me;
  std::optional<UserModel> other;
  bool loaded = false;
  bool redialing = false;
  QLabel *icon;
  QLabel *titleLabel;
  QHBoxLayout *titleRow;
  QWidget *tick = nullptr;
  QLabel *subtitleLabel;
  QToolButton *redial = nullptr;
  QLabel *chatIcon = nullptr;
};

class CallHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit CallHistoryScreen(QWidget *parent = nullptr);
  QString title() const;
  static constexpr int historyLimit = 80;

  QList<CallHistoryTile *> tiles() const;

 private:
  void showCalls(const cloud::QuerySnapshot &snapshot);
  PageHeader *header = nullptr;
  QStackedWidget *body = nullptr;
  QWidget *listPage = nullptr;
  QVBoxLayout *rows = nullptr;
  QHash<QString, CallHistoryTile *> tilesById;
  QStringList order;
  kit::Subscription calls;
};
