#pragma once
// The views of the workspace's Operations tab: the business wallet card with its action groups, the
// staff card, this month's performance, the tools row, the saved operations, the business switcher and
// the invitation banner; the wallet payment QR and the top-up prompt that the document writer shows.

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/business_team_service.h"
#include "app/business/workspace/kesu_business_drawer_service.h"
#include "app/business/workspace/kesu_business_operations_service.h"
#include "kit/stream.h"
#include "kit/task.h"

struct BusinessLedgerEntry;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace workspace {

class ActionTile : public QWidget {
  Q_OBJECT
 public:
  ActionTile(const QString &icon, const QString &label, std::function<void()> action, bool highlighted, QWidget *parent = nullptr);
  QString label() const { return text; }
  bool isEnabledTile() const { return static_cast<bool>(act); }
  void trigger() const {
    if (act) act();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QString iconName, text;
  std::function<void()> act;
  bool highlighted;
};

struct ActionTileSpec {
  QString icon, label;
  std::function<void()> action;  // none: dimmed
  bool highlighted = false;
};

// Nothing without tiles; else the title in capitals and the tiles wrapped in rows.
QWidget *actionGroup(const QString &title, const QList<ActionTileSpec> &tiles, QWidget *parent);

class BusinessWalletCard : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString businessName, accountNumber, bankName, backupAccountNumber, backupBankName;
    std::function<void()> openWallet, collect, send, payBills, counter, sendBill, products, pos, rideHub, learn;
    std::function<void(qint64 availableKobo)> withdraw;  // none: no tile
    std::function<void()> addMoney;                       // none: no tile
  };
  BusinessWalletCard(KesuBusinessDrawerService drawer, Inputs inputs, QWidget *parent = nullptr);

  QString titleText() const;
  QString balanceText() const;
  QStringList tileLabels() const;
  ActionTile *tile(const QString &label) const;
  QString visibleText() const;  // every line the card shows, for tests and the look rows

 private:
  void render();
  KesuBusinessDrawerService service;
  Inputs in;
  std::optional<KesuBusinessDrawer> reading;
  bool waiting = true;
  bool failed = false;
  QVBoxLayout *body;
  QWidget *content = nullptr;
  kit::Subscription drawer;
};

class TeamMemberActions : public QWidget {
  Q_OBJECT
 public:
  TeamMemberActions(const QString &businessId, const QString &businessName, std::function<void()> invoice,
                    std::function<void()> counter, std::function<void()> products, QWidget *parent = nullptr);
};

class CashbookOverview : public QWidget {
  Q_OBJECT
 public:
  CashbookOverview(const QString &businessId, std::function<void()> cashbook, QWidget *parent = nullptr);
  QString figure(const QString &label) const;  // "Money in", "Money out", "Profit" or "Loss"
  QString resultLabel() const;

 private:
  void showEntries(const QList<BusinessLedgerEntry> &entries);
  QLabel *moneyIn, *moneyOut, *result, *resultName;
  kit::Subscription ledger;
};

struct WorkspaceToolActions {
  std::function<void()> bookkeeping, paymentLink, invoice, quotation, proposal, letterhead, letter, memo, createImage;
};
QWidget *workspaceTools(const WorkspaceToolActions &actions, QWidget *parent);

class OperationsHistory : public QWidget {
  Q_OBJECT
 public:
  // `kinds` in lower case; `names` gives a member's name by uid for the "by" line (may be empty).
  OperationsHistory(KesuBusinessOperationsService service, std::function<void(const KesuBusinessOperation &)> pick,
                    QSet<QString> kinds, const QString &title, QWidget *parent = nullptr);
  void setNames(const QHash<QString, QString> &byUid);
  QLineEdit *searchField() const { return search; }
  QStringList shownRequests() const;
  QString emptyText() const;  // the sentence shown instead of tiles, empty while tiles show
  QStringList authorLines() const;

  static QList<KesuBusinessOperation> ofKinds(const QList<KesuBusinessOperation> &records, const QSet<QString> &kinds);
  static QList<KesuBusinessOperation> matching(const QList<KesuBusinessOperation> &records, const QString &query);

 private:
  void render();
  KesuBusinessOperationsService service;
  std::function<void(const KesuBusinessOperation &)> pick;
  QSet<QString> kinds;
  QList<KesuBusinessOperation> records;
  bool failed = false;
  QString query;
  QHash<QString, QString> names;
  QLineEdit *search;
  QLabel *empty;
  QWidget *tiles = nullptr;
  QVBoxLayout *body;
  kit::Subscription watch;
};

class BusinessSwitcher : public QWidget {
  Q_OBJECT
 public:
  // `choose` gets the chosen business id; the user's own id for "My business".
  BusinessSwitcher(const QString &businessId, std::function<void(const QString &)> choose, QWidget *parent = nullptr);
  QString buttonText() const;
  QStringList menuLabels() const;
  void choose(int index);

 private:
  void render(const QList<BusinessMember> &memberships);
  BusinessTeamService service;
  QString shown;
  std::function<void(const QString &)> onChoose;
  QPushButton *button;
  QStringList labels, ids;
  kit::Subscription memberships;
};

class PendingInviteBanner : public QWidget {
  Q_OBJECT
 public:
  explicit PendingInviteBanner(QWidget *parent = nullptr);
  int cardCount() const { return int(invites.size()); }
  QStringList cardTexts() const;
  void respond(int index, bool accept);
  bool isBusy() const { return busy; }

 private:
  void render();
  kit::Task<void> respondSteps(BusinessMember invitation, bool accept);
  BusinessTeamService service;
  QList<BusinessMember> invites;
  bool busy = false;
  QVBoxLayout *body;
  kit::Subscription pending;
};

// The wallet payment payload: none for an empty business id.
std::optional<QString> walletQrPayload(const QString &businessId, const QString &accountNumber, const QString &businessName);

// The wallet payment QR shown under a written document; nothing without a payload.
class BusinessWalletQrPreview : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessWalletQrPreview(std::optional<QString> payload, QWidget *parent = nullptr);
  const std::optional<QString> &payload() const { return carried; }

 private:
  std::optional<QString> carried;
};

// The prompt for too little assistant balance, with the refusal's sentence; "Top Up Wallet" opens the
// wallet on adding money.
kit::Task<void> showTopUpDialog(QWidget *context, QString message);

}  // namespace workspace
