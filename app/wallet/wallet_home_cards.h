#pragma once
// The cards of the wallet home: balance, bill shortcuts, actions, the ledger, the activity summary and
// the recent chat payments. Each gets its values and callbacks from the screen.

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "app/chat/chat_service.h"
#include "app/wallet/payment_records.h"
#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace walletcards {

// "0123456789" reads "012 345 6789"; any other length stays as it is.
QString grouped(const QString &number);
QString ledgerStatusLabel(const QString &status);
QString ledgerSubtitle(const QString &status, const QString &createdAt);

struct Summary {
  double received = 0, sent = 0, expected = 0, owing = 0;
  static Summary fromItems(const QList<PaymentHistoryItem> &items, const QString &uid);
  // Received and sent as the ledger's successful entries add up (the lines shown beside them), what
  // is expected and owed from the open requests and splits.
  static Summary fromLedger(const QList<kit::Map> &ledger, const QList<PaymentHistoryItem> &items, const QString &uid);
};
QString activityTitle(const MessageModel &message, bool mine);

}  // namespace walletcards

struct BalanceCardState {
  qint64 balanceKobo = 0;  // confirmed by the ledger
  qint64 heldKobo = 0;
  qint64 pendingKobo = 0;  // an addition of money not confirmed yet; never counted in the balance
  bool loading = true;
  bool cached = false;
  std::optional<QDateTime> fundingStartedAt;
  bool masked = true;
  std::optional<WalletVirtualAccount> account;
  bool accountBusy = false;
};

class WalletBalanceCard : public QFrame {
  Q_OBJECT
 public:
  explicit WalletBalanceCard(QWidget *parent = nullptr);
  void setState(const BalanceCardState &state);
  QString balanceText() const;
  QString statusText() const;
  QString pendingText() const;  // empty while nothing waits
  QString heldText() const;     // empty while nothing is held

  std::function<void()> onToggle;
  std::function<void()> onGetAccount;

 private:
  void copy(const QString &number);
  void share();

  BalanceCardState current;
  QPushButton *getAccount;
  QWidget *accountBox;
  QLabel *accountNumber;
  QLabel *accountBank;
  QWidget *backupBox;
  QLabel *backupNumber;
  QLabel *backupBank;
  QPushButton *toggle;
  QLabel *balance;
  QLabel *status;
  QLabel *pending;
  QLabel *started;
  QWidget *heldBox;
  QLabel *held;
};

// The seven actions of the wallet, each "Available" or, while its page is not in this build, "Planned".
class WalletActionTiles : public QFrame {
  Q_OBJECT
 public:
  struct Tile {
    QString icon, title, subtitle;
    std::function<void()> onTap;  // none: planned
  };
  explicit WalletActionTiles(const QList<Tile> &tiles, QWidget *parent = nullptr);
};

class WalletBillShortcuts : public QWidget {
  Q_OBJECT
 public:
  // `open` is given the category key; none: the shortcuts are not offered.
  explicit WalletBillShortcuts(std::function<void(QString)> open, QWidget *parent = nullptr);
};

// The newest eight ledger entries, live; "See all" opens the history.
class WalletLedgerCard : public QFrame {
  Q_OBJECT
 public:
  explicit WalletLedgerCard(const QString &uid, QWidget *parent = nullptr);
  // "loading", "error", "empty" or "rows".
  QString state() const { return shown; }
  QStringList rowTexts() const;  // title | subtitle | amount, one each
  const QList<kit::Map> &records() const { return shownRecords; }  // the entries the rows show
  void reload();

 signals:
  void stateChanged();

 private:
  kit::Task<void> follow(cloud::Query query);
  void showRecords(const QList<kit::Map> &records);
  void showText(const QString &state, const QString &text, bool error);

  QString uid;
  QString shown = QStringLiteral("loading");
  QVBoxLayout *body;
  kit::Subscription live;
  QStringList texts;
  QList<kit::Map> shownRecords;
};

class WalletActivitySummary : public QFrame {
  Q_OBJECT
 public:
  explicit WalletActivitySummary(QWidget *parent = nullptr);
  void setSummary(const walletcards::Summary &summary, bool masked);
  QStringList values() const;  // received, sent, expected, owing as shown

 private:
  QList<QLabel *> figures;
};

class WalletRecentActivity : public QFrame {
  Q_OBJECT
 public:
  explicit WalletRecentActivity(QWidget *parent = nullptr);
  void setItems(const QList<PaymentHistoryItem> &items, const QString &uid);
  QStringList rowTexts() const;  // each row's accessible label
  bool isEmptyState() const { return empty; }

 private:
  QVBoxLayout *body;
  QStringList texts;
  bool empty = true;
};
