#pragma once
// The standing of one account as the server sees it, and the staff actions on it: reinstate, suspend,
// ban, delete, admin rights. Every action asks for a reason that goes on the audit record.

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/admin/people/admin_users_records.h"
#include "kit/task.h"

class AdminService;
class QLabel;
class QLineEdit;
namespace admin_moderation {
class LimitedNoteEdit;
}
class QVBoxLayout;

// What the reason dialog gives: the trimmed reason and a whole number of days (0 when not asked).
struct ModerationInput {
  QString reason;
  qint64 days = 0;
};

// Title, body, "Reason (goes on the audit record)" and, with `withDays`, the days field (7 at first).
class ModerationReasonDialog : public QWidget {
  Q_OBJECT
 public:
  ModerationReasonDialog(const QString &title, const QString &body, const QString &actionLabel, bool destructive,
                         bool withDays, QWidget *parent = nullptr);
  static kit::Task<std::optional<ModerationInput>> ask(QWidget *context, QString title, QString body, QString actionLabel,
                                                       bool destructive, bool withDays = false);

 private:
  void confirm();
  admin_moderation::LimitedNoteEdit *reason;
  QLineEdit *days = nullptr;
  QLabel *reasonError;
  QLabel *daysError = nullptr;
};

class AdminUserModerationPanel : public QWidget {
  Q_OBJECT
 public:
  AdminUserModerationPanel(AdminUserProfile profile, std::shared_ptr<AdminService> admin, QWidget *parent = nullptr);
  ~AdminUserModerationPanel() override;
  // A newer record of the same account: the admin button follows it.
  void setProfile(const AdminUserProfile &profile);
  bool isBusy() const { return busy; }

  // The sign-up flag line: flags, the phone clock's days off and the day the phone claimed.
  static QString signupFlagText(const AdminUserOverview &overview);
  // "Wallet Funding ₦1500.00 · description".
  static QString transactionText(const kit::Map &row);

 private:
  kit::Task<void> load();
  void render();
  kit::Task<void> changeStatus(QString status);
  kit::Task<void> setAdmin(bool makeAdmin);
  kit::Task<void> remove();
  kit::Task<void> run(QString verb, std::function<kit::Task<void>()> action, QString success);

  AdminUserProfile profile;
  std::shared_ptr<AdminService> admin;
  std::optional<AdminUserOverview> overview;
  std::exception_ptr failure;
  bool busy = false;
  int loads = 0;
  QVBoxLayout *column;
  QWidget *content = nullptr;
};
