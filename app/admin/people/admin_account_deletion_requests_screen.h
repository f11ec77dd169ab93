/*
 * Declares a console page that keeps the received requests, the search text and the status choice
 * as separate members, so a new list, a new query or a new filter can change without the others.
 * The filtered rows are handed out by value through a const method, which leaves that state
 * untouched.
 */
#pragma once
// Staff's queue of account deletion requests, live: filtered by status and free text; an open request
// is marked reviewed with a note, by the server.

#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/people/admin_moderation_kit.h"
#include "app/admin/people/admin_report_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class AdminService;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class AdminAccountDeletionRequestsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminAccountDeletionRequestsScreen(QWidget *parent = nullptr);
  // Needs a body where AdminService is a complete type, because the unique_ptr below holds a class
  // that is merely forward-declared here.
  ~AdminAccountDeletionRequestsScreen() override;

  QString statusFilter() const { return statusChoice; }
  void setStatusFilter(const QString &status);
  QList<AdminAccountDeletionRequest> filteredRequests() const;

 private:
  void showRequests(const QList<AdminAccountDeletionRequest> &list);
  void showFailure(const std::exception_ptr &error);
  void redraw();
  void refreshPanel();
  kit::Task<void> reviewRequest(AdminAccountDeletionRequest request);

  std::unique_ptr<AdminService> service;
  QVBoxLayout *column;
  QWidget *panel;
  QLineEdit *search;
  QLabel *searchCount;
  QLabel *counts;
  QWidget *noMatch;
  // Keyed by uid, so two requests with the same uid would share a key.
  admin_moderation::KeyedCards<AdminAccountDeletionRequest> cards{[](const AdminAccountDeletionRequest &r) { return r.uid; }};
  // Empty means no list is held, which differs from holding a list with no requests.
  std::optional<QList<AdminAccountDeletionRequest>> requests;
  QString query;
  QString statusChoice = QStringLiteral("open");
  QString reviewingUid;
  kit::Subscription live;
};
