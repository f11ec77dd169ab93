#pragma once
// The receipt of one payment message of a chat (a transfer, a money request or a split bill): copy it
// as text, open the chat, and for a pending transfer with a reference ask the server to check it.

#include <QString>
#include <QWidget>

#include <memory>

#include "app/chat/chat_model.h"
#include "app/chat/message_model.h"
#include "kit/task.h"

class BusyButton;
class PaymentService;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace chat_payment_text {
// "₦2,500.00"; the message text when it carries no amount.
QString amountOf(const MessageModel &message);
// The whole bill of a split, else the amount.
QString totalOf(const MessageModel &message);
QString statusWord(const MessageModel &message);
QString typeLabel(const MessageModel &message, bool sentByMe);
}  // namespace chat_payment_text

class PaymentReceiptScreen : public QWidget {
  Q_OBJECT
 public:
  PaymentReceiptScreen(ChatModel chat, MessageModel message, QString chatTitle, bool sentByMe,
                       QWidget *parent = nullptr);
  ~PaymentReceiptScreen() override;

  const MessageModel &message() const { return shown; }
  bool canVerify() const;
  bool isVerifying() const { return verifying; }
  // The rows as label and value, top to bottom.
  QList<std::pair<QString, QString>> rows() const;
  QString receiptText() const;
  QString headerAmount() const;
  QString headerStatus() const;

 private:
  kit::Task<void> verifyPayment();
  void copyReceipt();
  void render();

  ChatModel chat;
  MessageModel shown;
  QString chatTitle;
  bool sentByMe;
  bool verifying = false;
  std::shared_ptr<PaymentService> payments;

  QLabel *mark;
  QLabel *amount;
  QLabel *statusLabel;
  QWidget *section;
  QVBoxLayout *rowBox;
  BusyButton *verifyButton;
};
