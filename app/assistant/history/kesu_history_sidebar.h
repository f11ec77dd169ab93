#pragma once
// The list of conversations with Kesu beside the chat (or in its drawer): the KESU header, "New chat",
// the history rows with their relative times and close marks, and a few tips.

#include <QAbstractListModel>
#include <QDateTime>
#include <QStyledItemDelegate>
#include <QWidget>

#include "app/assistant/ai_message.h"

class QLabel;
class QListView;
class QPushButton;

class KesuHistoryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { TitleRole = Qt::UserRole + 1, TimeRole, OpenRole, IdRole };
  using QAbstractListModel::QAbstractListModel;

  void setConversations(const QList<AiConversation> &conversations, const QString &openId);
  const QList<AiConversation> &conversations() const { return rows; }

  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  QVariant data(const QModelIndex &index, int role) const override;

 private:
  QList<AiConversation> rows;
  QString open;
};

// One history row: a chat-bubble icon, the title over its relative time, a close mark at the end; the
// open conversation's row tinted in the brand colour.
class KesuHistoryTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 56;
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  // Where the close mark of a row sits.
  static QRect closeRect(const QRect &row);

  // "Just now", "5m ago", "3h ago", "Yesterday", "4d ago", then month/day/year.
  static QString relativeTime(const QDateTime &time, const QDateTime &now);
  static QColor brand(bool dark);
};

class KesuHistorySidebar : public QWidget {
  Q_OBJECT
 public:
  explicit KesuHistorySidebar(QWidget *parent = nullptr);

  void setConversations(const QList<AiConversation> &conversations, const QString &openId);

  QListView *list() const { return rows; }
  QPushButton *newChatButton() const { return newChat; }
  // The row's rectangle in the list's viewport, and its close mark's.
  QRect rowRect(int row) const;
  QRect closeMarkRect(int row) const;

 signals:
  void newChatRequested();
  void openRequested(const AiConversation &conversation);
  void deleteRequested(const QString &conversationId);

 private:
  void rowPressed(const QModelIndex &index, const QPoint &at);
  bool eventFilter(QObject *watched, QEvent *event) override;

  KesuHistoryModel model;
  QListView *rows = nullptr;
  QLabel *empty = nullptr;
  QPushButton *newChat = nullptr;
};
