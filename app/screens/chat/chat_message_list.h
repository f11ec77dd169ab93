#pragma once
// The conversation's message list: a live list model over the shown messages (oldest at the top, the
// newest at the bottom, a loading row above the oldest while older messages may exist) and the delegate
// that paints each row. Rows are painted, never built as widgets, so a long chat costs its visible rows.

#include <QDateTime>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

#include "app/models/message_model.h"
#include "kit/ui/live_list_model.h"

class QVariantAnimation;

// Whether two messages belong to one visual run: one sender, neither recalled, the same local day and
// at most 300 seconds apart.
bool messagesShareRun(const MessageModel &a, const MessageModel &b);

// What a row shows besides its message.
struct MessageRowFacts {
  bool isMe = false;
  bool isGroup = false;
  bool isFirstInRun = true;
  bool isLastInRun = true;
  bool dayDivider = false;  // a day header above the message
  bool viewerIsBusinessSide = false;
  bool selected = false;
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

  // The message of a row; none for the loading row.
  const MessageModel *messageAt(int row) const;
  MessageRowFacts factsAt(int row) const;
  bool isLoadMoreRow(int row) const { return row >= 0 && row < rowCount() && keyAt(row) == loadMoreKey; }
  int rowOfMessage(const QString &messageId) const { return rowOf(rowKey(messageId)); }
  QString messageIdAt(int row) const;

 protected:
  QVariant rowData(const kit::ui::ListRow &row, int role) const override;

 private:
  QHash<QString, MessageModel> byKey;
  QHash<QString, MessageRowFacts> factsByKey;
};

// Paints one message. The conversation draws each row through the painter it is given; the plain one
// shows the text form of every message kind.
class MessageRowPainter {
 public:
  struct Context {
    const MessageModel &message;
    const MessageRowFacts &facts;
    QString viewerUid;
    QRect rect;        // the row, less the day header
    QPalette palette;
    QFont font;
  };
  virtual ~MessageRowPainter() = default;
  virtual int height(const Context &context) const = 0;
  virtual void paint(QPainter &painter, const Context &context) const = 0;
  // Where the message's bubble sits within the row (for hit tests).
  virtual QRect bubbleRect(const Context &context) const = 0;
};

class PlainMessagePainter : public MessageRowPainter {
 public:
  int height(const Context &context) const override;
  void paint(QPainter &painter, const Context &context) const override;
  QRect bubbleRect(const Context &context) const override;

  // The lines of the row, for painting and for tests: the sender line (groups), the text, the meta line.
  static QString senderLine(const Context &context);
  static QString metaLine(const Context &context);
  static QString reactionLine(const MessageModel &message);

 private:
  struct Layout;
  Layout layout(const Context &context) const;
};

class ChatMessageDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ChatMessageDelegate(QObject *parent = nullptr);
  ~ChatMessageDelegate() override;

  void setPainter(std::shared_ptr<MessageRowPainter> painter);
  void setViewerUid(const QString &uid) { viewer = uid; }
  // The row drawn lit; the tint fades from 0.22 to 0 over 2400 ms.
  void light(const QString &messageId, QWidget *view);
  QString litMessageId() const { return lit; }
  double litOpacity() const;

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QRect bubbleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

  static QString dayLabel(const QDateTime &when);
  static constexpr int dividerHeight = 32;
  static constexpr int loadMoreHeight = 40;

 private:
  std::shared_ptr<MessageRowPainter> rowPainter;
  QString viewer;
  QString lit;
  QVariantAnimation *fade = nullptr;
  mutable QHash<QString, QPair<int, int>> heights;  // row key -> (width, height), valid for one message state
  mutable QHash<QString, quint64> heightStamps;
};

// The list view: a reversed list in its behaviour, it keeps its distance from the newest end when rows
// come or go, so new older pages never move what is on screen and a view at the bottom stays there.
class ChatMessageListView : public QListView {
  Q_OBJECT
 public:
  explicit ChatMessageListView(QWidget *parent = nullptr);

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

 protected:
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void rangeChanged(int min, int max);
  int bottomGap = 0;
  bool restoring = false;
  QVariantAnimation *centring = nullptr;
};
