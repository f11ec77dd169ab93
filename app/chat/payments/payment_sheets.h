#pragma once
// The conversation's money sheets: the payment sheet (send, request, split, send to many), the group
// pay sheet and the confirmation a pay button opens. Amounts are typed in naira and handled in kobo.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/chat/message_model.h"
#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "app/wallet/payment_service.h"
#include "kit/task.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ChatScreen;

class PaymentSheet : public QWidget {
  Q_OBJECT
 public:
  PaymentSheet(QPointer<ChatScreen> screen, bool isGroup, qint64 transferFeeKobo, QWidget *parent = nullptr);

  // Field check before an action: clears the error and gives true for an amount above zero.
  bool validateAmount(const QString &message);
  // Runs one action at a time; the buttons are disabled while it runs.
  kit::Task<void> runAction(QString name, std::function<kit::Task<void>()> action);
  void setError(const QString &text);
  void close();  // pops the sheet's route while it is shown

  QLineEdit *amountField() const { return amount; }
  QLineEdit *narrationField() const { return narration; }
  QString errorText() const;
  QString busyAction() const { return busy; }
  QString feeLine() const;  // empty when none is shown
  QStringList buttonLabels() const;
  QPushButton *button(const QString &label) const;

 private:
  void refreshButtons();

  QPointer<ChatScreen> owner;
  QLineEdit *amount;
  QLabel *error;
  QLineEdit *narration = nullptr;
  QLabel *fee = nullptr;
  QList<QPushButton *> buttons;
  QString busy;
};

class GroupPaySheet : public QWidget {
  Q_OBJECT
 public:
  GroupPaySheet(QString chatId, const ChatService &chatService, const PaymentService &paymentService,
                std::optional<MessageModel> replyTo, QWidget *parent = nullptr);

  double totalAmount() const;
  double perRecipient() const;
  QString shareLine() const;  // empty while hidden
  QString listState() const;  // "loading", "error", "empty", "list"
  QString loadError() const { return failure; }
  QStringList memberNames() const;
  QStringList selectedIds() const { return selected; }
  void setChecked(const QString &uid, bool checked);
  QPushButton *retryButton() const { return retryLoad; }  // shown after a failed load
  QLineEdit *amountField() const { return amount; }
  QPushButton *sendButton() const { return send; }
  QString amountError() const;
  kit::Task<void> sendPayment();

 private:
  kit::Task<void> loadMembers();
  void refresh();

  QString chat;
  // Copies: the sheet may outlast the screen that opened it.
  ChatService chats;
  PaymentService payments;
  std::optional<MessageModel> reply;
  bool loading = true;
  QString failure;
  QList<UserModel> members;
  QStringList selected;
  bool sending = false;
  QLineEdit *amount;
  QLabel *amountErrorLabel;
  QLabel *share;
  QWidget *listArea;
  QVBoxLayout *listLayout;
  QLabel *stateLabel;
  QPushButton *retryLoad;
  QList<QCheckBox *> boxes;
  QPushButton *send;
};

// The confirmation before a request or split is paid: true only when the viewer chooses to pay.
class PayRequestSheet : public QWidget {
  Q_OBJECT
 public:
  // A negative balance: unknown.
  // `payeeName`: who asked and is paid; `note`: what they asked it for (empty: none).
  PayRequestSheet(qint64 amountKobo, qint64 walletBalanceKobo, bool isSplitShare, QString payeeName = {}, QString note = {},
                  QWidget *parent = nullptr);

  bool canPay() const { return payable; }
  QString title() const;
  QString shortfall() const;  // empty when there is none
  QStringList rows() const;   // "Amount: ₦500.00", ...
  QPushButton *mainButton() const { return main; }
  QPushButton *notNowButton() const { return later; }

 private:
  bool payable;
  QLabel *heading;
  QLabel *warning = nullptr;
  QStringList summary;
  QPushButton *main;
  QPushButton *later;
};
