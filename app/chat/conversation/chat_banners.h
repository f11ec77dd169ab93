#pragma once
// The small views around the conversation's messages: the "typing..." subtitle, the group announcement,
// the disappearing-messages banner, the search empty state, and the painters of the rows the message
// list draws between messages (day pill, load-more spinner, the fading tint of a row jumped to).

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QRect>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "kit/value.h"

namespace kit {
struct ThemeData;
}

class QPainter;
class QToolButton;
class QPushButton;

// "24 hours", "7 days", "1 hour", "90 minutes": whole days, else whole hours, else whole minutes.
QString disappearLabel(std::chrono::seconds duration);

// The header's subtitle: "typing..." while another participant types, else the given subtitle.
class TypingSubtitle : public QLabel {
  Q_OBJECT
 public:
  // An entry counts as typing for 8 seconds after its time; an entry whose time does not parse counts
  // for as long as it says it is typing.
  static constexpr int staleAfterMs = 8000;

  TypingSubtitle(QString currentUid, QString fallback, QWidget *parent = nullptr);

  // Someone other than `uid` types according to the chat document's `typing` map at `now`.
  static bool someoneTyping(const kit::Map &chat, const QString &uid, const QDateTime &now);

  // Each snapshot of the chat document (none while it does not exist).
  void setChat(const std::optional<kit::Map> &chat);
  void setFallback(const QString &subtitle);
  bool showsTyping() const { return typing; }

 private:
  void refresh();
  QString styleFor(const kit::ThemeData &theme) const;

  QString uid;
  QString fallback;
  std::optional<kit::Map> chat;
  bool typing = false;
};

// The group's pinned announcement above the messages; takes no room while there is none. Admins get a
// close button that clears it.
class PinnedAnnouncementBanner : public QFrame {
  Q_OBJECT
 public:
  PinnedAnnouncementBanner(QString currentUid, std::function<void()> clear, QWidget *parent = nullptr);

  void setChat(const std::optional<kit::Map> &chat);
  QString text() const;
  QToolButton *clearButton() const { return close; }

 private:
  QString uid;
  std::function<void()> clear;
  QLabel *body;
  QToolButton *close;
};

// Above the composer while the chat has a disappearing duration.
class DisappearingBanner : public QFrame {
  Q_OBJECT
 public:
  DisappearingBanner(std::chrono::seconds duration, bool screenshotsBlocked, std::function<void()> turnOff,
                     QWidget *parent = nullptr);

  static QString textFor(std::chrono::seconds duration, bool screenshotsBlocked);
  QString text() const;
  QPushButton *turnOffButton() const { return button; }

 private:
  QLabel *label;
  QPushButton *button;
};

// The centred hint of the in-chat message search.
class MessageSearchEmptyState : public QWidget {
  Q_OBJECT
 public:
  MessageSearchEmptyState(const QString &icon, const QString &title, const QString &message, QWidget *parent = nullptr);
  QString title() const;
  QString message() const;

 private:
  QLabel *titleLabel;
  QLabel *messageLabel;
};

// The day pill above the first message of each day, painted by the list.
class ChatDayDivider {
 public:
  static QString label(const QDateTime &moment);
  static int height();
  // Where the pill sits in a row of the list.
  static QRect pillRect(const QRect &row, const QDateTime &moment);
  static void paint(QPainter &painter, const QRect &row, const QDateTime &moment);
  // A tap on the pill: the full date and time for a moment.
  static void showTimeTip(QWidget *view, const QPoint &globalPos, const QDateTime &moment);
};

// The spinner at the old end of the list while older messages may still come.
class LoadMoreMessagesIndicator {
 public:
  static inline const QString key = QStringLiteral("__load_more__");
  static int height();
  // `elapsedMs` turns the arc; the list repaints the row to animate it.
  static void paint(QPainter &painter, const QRect &row, qint64 elapsedMs);
};

// The tint behind the row the screen jumped to: the primary colour from 0.22 down to nothing over
// 2.4 seconds.
class LitMessage {
 public:
  static constexpr int durationMs = 2400;
  static qreal opacityAt(qint64 elapsedMs);
  static void paint(QPainter &painter, const QRect &row, qint64 elapsedMs);
};
