#pragma once
// Everything the console knows about one account, with the staff actions on it: its activity, its
// business, Kesu's picture of it, its standing and its security settings.

#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

#include "app/admin/people/admin_users_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class AdminService;
class AdminUserModerationPanel;
class BusyButton;
class QVBoxLayout;

// Kesu's memory and interests of a person: loaded only when staff press "Show" (the server records it).
class AdminUserKesuPanel : public QWidget {
  Q_OBJECT
 public:
  AdminUserKesuPanel(QString uid, std::shared_ptr<AdminService> admin, QWidget *parent = nullptr);

 private:
  kit::Task<void> open();
  void render();
  QString uid;
  std::shared_ptr<AdminService> admin;
  bool opened = false;
  std::optional<AdminKesuProfile> picture;
  std::exception_ptr failure;
  QVBoxLayout *column;
  QWidget *content = nullptr;
};

// The business profile the person owns, live.
class AdminUserBusinessPanel : public QWidget {
  Q_OBJECT
 public:
  AdminUserBusinessPanel(kit::Stream<std::optional<AdminBusinessProfile>> profile, QWidget *parent = nullptr);
  static QString statusLabel(const QString &status);  // "in_review" -> "In review"; "" -> "Draft"

 private:
  void render();
  bool arrived = false;
  std::optional<AdminBusinessProfile> business;
  std::exception_ptr failure;
  kit::Subscription subscription;
  QVBoxLayout *column;
  QWidget *content = nullptr;
};

class AdminUserDetail : public QWidget {
  Q_OBJECT
 public:
  AdminUserDetail(AdminUserProfile profile, std::shared_ptr<AdminService> admin, QWidget *parent = nullptr);
  ~AdminUserDetail() override;
  // Another account reloads everything; a newer record of the same one redraws what it shows.
  void setProfile(const AdminUserProfile &profile);
  const AdminUserProfile &shown() const { return profile; }

 private:
  void build();
  void renderFixed();
  void renderActivity();
  void renderTimeline();
  kit::Task<void> loadActivity();
  kit::Task<void> loadTimeline();
  kit::Task<void> setVerification(bool verified);
  kit::Task<void> resetSecurity();
  kit::Task<void> correct();

  AdminUserProfile profile;
  std::shared_ptr<AdminService> admin;
  std::optional<AdminUserActivitySummary> summary;
  std::exception_ptr summaryError;
  std::optional<QList<AdminUserActivityEvent>> events;
  std::exception_ptr eventsError;
  int generation = 0;
  bool savingCorrection = false;
  bool resettingSecurity = false;
  bool updatingVerification = false;
  bool askedToBeVerified = false;
  kit::Subscription verificationRequest;

  QVBoxLayout *column;
  QWidget *header = nullptr;
  QWidget *activityBox = nullptr;
  QWidget *businessBox = nullptr;
  QWidget *timelineBox = nullptr;
  QWidget *kesuBox = nullptr;
  QWidget *chips = nullptr;
  QWidget *grid = nullptr;
  QWidget *moderationSlot = nullptr;
  AdminUserModerationPanel *moderation = nullptr;
  QWidget *buttons = nullptr;
};
