#pragma once
// The conversation's message list: a live list model over the shown messages (oldest at the top, the
// newest at the bottom, a loading row above the oldest while older messages may exist) and the delegate
// that paints each row. Rows are painted, never built as widgets, so a long chat costs its visible rows.

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

#include "app/chat/message_model.h"
#include "app/chat/bubbles/message_bubble.h"
#include "kit/ui/live_list_model.h"

class QTimer;
class QVariantAnimation;

// Whether two messages belong to one visual run: one sender, neither recalled, the same local day and
// at most 300 seconds apart.
bool messagesShareRun(const MessageModel &a, const MessageModel &b);
// Whether two messages fall on the same local calendar day.
bool messagesShareDay(const MessageModel &a, const MessageModel &b);

// What a row shows besides its message.
struct MessageRowFacts {
  bool isMe = false;
  bool isGroup = false;
  bool isFirstInRun = true;
  bool isLastInRun = true;
  bool dayDivider = false;  // a day header above the message
  bool viewerIsBusinessSide = false;
  bool selected = false;
  QString senderName;  // a group member's name for their message that carries none
};

class ChatMessageListModel : public kit::ui::LiveListModel {
  Q_OBJECT
 public:
  static inline const QString loadMoreKey = QStringLiteral("__load_more__");
  static QString rowKey(const QString &messageId) { return QStringLiteral("message-") + messageId; }

  explicit ChatMessageListModel(QObject *parent = nullptr);

  // `newestFirst`: the shown list; `hasMore`: whether the loading row shows above the oldest message.
  void setMessages(const QList<MessageModel> &newestFirst, bool hasMore,
                   const std::function<MessageRowFacts(int index)> &factsOf);

  // Lets go of the shown list until the next setMessages, so that its owner can grow it in place;
  // meanwhile no row has a message.
  void releaseMessages();
  // The message of a row; none for the loading row.
  const MessageModel *messageAt(int row) const;
  MessageRowFacts factsAt(int row) const;
  bool isLoadMoreRow(int row) const { return row >= 0 && row < rowCount() && keyAt(row) == loadMoreKey; }
  int rowOfMessage(const QString &messageId) const { return rowOf(rowKey(messageId)); }
  QString messageIdAt(int row) const;
  // The row's look changed without its message changing (a folded text opened): measure it again.
  void refreshRow(int row);

 protected:
  QVariant rowData(const kit::ui::ListRow &row, int role) const override;

 private:
  const MessageModel *messageOfKey(const QString &key) const;

  // The shown list as given (shared, not copied), each row's facts by its index, and the rows' keys.
  QList<MessageModel> messages;
  std::vector<MessageRowFacts> facts;
  QHash<QString, qsizetype> indexByKey;
};

// Paints each row through MessageBubble, with the day pill above the first message of a day, the
// spinner of the loading row and the fading tint of the row jumped to.
class ChatMessageDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ChatMessageDelegate(QObject *parent = nullptr);
  ~ChatMessageDelegate() override;

  void setViewerUid(const QString &uid) { viewer = uid; }
  MessageBubble *bubble() const { return painter; }
  // The row drawn lit; the tint fades from 0.22 to 0 over 2400 ms.
  void light(const QString &messageId, QWidget *view);
  QString litMessageId() const { return lit; }
  double litOpacity() const;
  // "Read more" / "Show less" of a folded text.
  void toggleExpanded(const QString &messageId);
  // The requests whose payment by the viewer is running: their pay buttons read "Paying...".
  void setPaying(const QSet<QString> &messageIds) { paying = messageIds; }
  // The business and customer of a business chat: who stands on the business's side of its messages.
  void setBusinessChat(const QString &business, const QString &customer) {
    businessId = business;
    customerId = customer;
  }
  bool isExpanded(const QString &messageId) const { return expanded.contains(messageId); }

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  // For a message row at `rowRect`: the part under the day pill, what it shows, what a point hits.
  MessageBubbleOptions bubbleOptions(const MessageRowFacts &facts, const MessageModel &message) const;
  QRect messageRect(const QRect &rowRect, const MessageRowFacts &facts) const;
  MessageBubbleParts parts(const QModelIndex &index, const QRect &rowRect) const;
  MessageBubbleHit hitTest(const QModelIndex &index, const QRect &rowRect, const QPoint &point) const;
  // The day pill of a row, empty when it has none.
  QRect dayPillRect(const QModelIndex &index, const QRect &rowRect) const;

 private:
  qint64 litElapsed() const;

  MessageBubble *painter;
  QString viewer;
  QString lit;
  QElapsedTimer litClock;
  QVariantAnimation *fade = nullptr;
  QSet<QString> expanded;
  QSet<QString> paying;
  QString businessId;
  QString customerId;
};

// The list view: a reversed list in its behaviour, it keeps its distance from the newest end when rows
// come or go, so new older pages never move what is on screen and a view at the bottom stays there.
class ChatMessageListView : public QListView {
  Q_OBJECT
 public:
  explicit ChatMessageListView(QWidget *parent = nullptr);
  void setModel(QAbstractItemModel *rows) override;

  // Distance of the view's bottom from the newest end, in pixels (0: at the newest message).
  int distanceFromNewest() const;
  // Distance of the view's top from the oldest end (the loading row), in pixels.
  int distanceFromOldest() const;
  // Centres a row, animated over 240 ms when motion is on.
  void centreRow(int row);
  // Rows more than half of which are visible.
  QList<int> mostlyVisibleRows() const;

 signals:
  void scrolled();
  void rowContextRequested(int row, const QPoint &globalPos);
  void rowActivated(int row, const QPoint &posInRow);
  void geometriesUpdated();  // rows were laid out again: players over rows follow

 protected:
  void paintEvent(QPaintEvent *event) override;
  void updateGeometries() override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void rangeChanged(int min, int max);
  int bottomGap = 0;
  int topRoom = 0;  // empty room above rows that do not fill the view
  bool restoring = false;
  QVariantAnimation *centring = nullptr;
  QTimer *spinner = nullptr;  // turns the loading row's ring while it is on screen
};
