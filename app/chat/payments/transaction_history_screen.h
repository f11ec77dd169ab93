#pragma once
// "Transaction history": the payment messages of all the user's chats (transfers, requests, split
// bills), newest first, each opening its receipt. They come from the chats, not the wallet ledger.

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

#include "app/chat/chat_service.h"
#include "kit/task.h"

class PageHeader;
class QVBoxLayout;

namespace transaction_history {
// The row's bold title ("Sent ₦1,500.00", "Split bill ₦4,500.00", ...).
QString titleOf(const MessageModel &message, bool sentByMe);
// A group's name (or "Group"); otherwise empty, and the other person's record decides.
QString groupTitleOf(const ChatModel &chat);
}  // namespace transaction_history

class TransactionHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TransactionHistoryScreen(QWidget *parent = nullptr);
  ~TransactionHistoryScreen() override;
  QString title() const;

  bool isLoading() const { return loading; }
  bool isRefreshing() const { return refreshing; }
  int rowCount() const { return int(items.size()); }
  // The entries of the list as shown: the progress strip, then rows with dividers between them (or the
  // one empty-state entry). 0 while the loading or error view shows.
  int entryCount() const;
  QString placeholderText() const;
  // Pull to refresh: the server only.
  kit::Task<void> refresh();

 private:
  kit::Task<void> loadInitial();
  void render();

  QList<PaymentHistoryItem> items;
  bool loading = true;
  bool refreshing = false;
  std::exception_ptr failure;
  std::shared_ptr<ChatService> chats;
  PageHeader *header;
  QVBoxLayout *list;
  QWidget *placeholder = nullptr;
  int entries = 0;
};
