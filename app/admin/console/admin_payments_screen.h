#pragma once
// The console page "Payments": where the company's money sits at the payment providers (the
// Flutterwave float and the pool of payout subaccounts, the rails no longer paid into), the sweep
// settings, the subaccounts awaiting a sweep and the recent sweeps; a sweep is a check, a confirmation
// of the amount the check found, and the move.

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/console/admin_provider_records.h"
#include "kit/task.h"

class AdminService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One read the page holds: its last outcome stays on screen while a replacing read is pending.
template <class T>
struct AdminPending {
  bool waiting = false;
  bool started = false;
  std::optional<T> value;
  std::optional<QString> failure;
  int generation = 0;
};

// "Counted 3 minutes ago." and the like, for a pool (or none) at `now`.
QString poolAsOfLabel(const std::optional<AdminPsaPool> &pool, const QDateTime &now);

class AdminSweepSettingsCard;

class AdminPaymentsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminPaymentsScreen(QWidget *parent = nullptr);
  explicit AdminPaymentsScreen(std::shared_ptr<AdminService> service, QWidget *parent = nullptr);
  ~AdminPaymentsScreen() override;

  void reloadAll();
  kit::Task<void> recountPool();
  void loadSubaccounts();
  kit::Task<void> confirmAndSweep(QString subaccountReference);
  bool isRecounting() const { return recounting; }

  // What the page shows, for tests and screen readers: every card's texts joined, by card name
  // ("held", "others", "proposals", "subaccounts", "history").
  QString cardText(const QString &card) const;
  QPushButton *buttonOf(const QString &card, const QString &label) const;
  AdminSweepSettingsCard *settingsCard() const { return settings; }
  QString lastSnack() const { return snackText; }
  bool lastSnackWasError() const { return snackError; }

 private:
  void build();
  template <class T>
  void start(AdminPending<T> &slot, std::function<kit::Task<T>()> read, std::function<void()> render);
  void renderHeld();
  void renderOthers();
  void renderProposals();
  void renderSubaccounts();
  void renderHistory();
  void renderSettings();
  void reloadSweepState();
  void dropListing();
  void snack(const QString &text, bool error);

  std::shared_ptr<AdminService> admin;
  QVBoxLayout *heldSlot, *othersSlot, *proposalsSlot, *subaccountsSlot, *historySlot;
  AdminSweepSettingsCard *settings = nullptr;
  AdminPending<AdminPsaPool> merchant, pool, listing;
  AdminPending<QList<AdminProviderBalance>> others;
  AdminPending<AdminSweepConfig> config;
  AdminPending<QList<AdminSweepProposal>> proposals;
  AdminPending<QList<AdminSweepRecord>> history;
  bool recounting = false;
  QString snackText;
  bool snackError = false;
};

// The sweep settings: its fields keep what staff typed across reloads and saves.
class AdminSweepSettingsCard : public QWidget {
  Q_OBJECT
 public:
  AdminSweepSettingsCard(AdminService &service, std::function<void(const AdminSweepConfig &)> saved, QWidget *parent = nullptr);
  void showPending(bool waiting, const std::optional<AdminSweepConfig> &settings, const std::optional<QString> &failure);
  kit::Task<void> save();
  kit::Task<void> validateDestination();

  QLineEdit *destinationField() const { return destination; }
  QLineEdit *floorField() const { return floor; }
  QLineEdit *autoMaxField() const { return autoMax; }
  QCheckBox *autoSwitch() const { return automatic; }
  QPushButton *saveButton() const { return saveBtn; }
  QString resolvedText() const;
  QString errorText() const;
  QString lastSnack() const { return snackText; }

  // The limits the sweep takes, in whole naira; a typed limit outside them is refused in words.
  static constexpr qint64 maxLimitNaira = 1'000'000'000;
  static std::optional<qint64> koboOfTyped(const QString &text, qint64 defNaira);

 private:
  void adopt(const AdminSweepConfig &settings);
  void refresh();

  AdminService &service;
  std::function<void(const AdminSweepConfig &)> onSaved;
  QWidget *progress, *failureLine, *content;
  QLabel *failureText, *resolved, *error, *switchNote, *lastChanged;
  QLineEdit *destination, *floor, *autoMax;
  QCheckBox *automatic;
  QPushButton *checkBtn, *saveBtn;
  std::optional<AdminSweepConfig> adopted;
  std::optional<QString> resolvedName, errorLine;
  bool saving = false, validating = false;
  QString snackText;
};
