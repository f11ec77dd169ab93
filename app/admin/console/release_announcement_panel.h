#pragma once
// The dashboard's card for "what's new" announcements: write one and show it as the card at the top
// of everyone's chat list, and push a saved one, once, after a dry run has counted who it reaches.

#include <QFrame>
#include <QList>

#include <exception>
#include <optional>

#include "app/admin/console/admin_release_records.h"
#include "kit/task.h"

class AdminService;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
namespace kit {
class SegmentedButton;
}

class ReleaseAnnouncementPanel : public QFrame {
  Q_OBJECT
 public:
  explicit ReleaseAnnouncementPanel(AdminService &service, QWidget *parent = nullptr);
  ~ReleaseAnnouncementPanel() override;

  QLineEdit *versionField() const { return version; }
  QLineEdit *titleField() const { return title; }
  QPlainTextEdit *messageField() const { return message; }
  kit::SegmentedButton *audienceControl() const { return audiences; }
  QPushButton *saveButton() const { return save; }
  bool isBusy() const { return busy; }
  // "loading", "error", "empty" or "list".
  QString listState() const { return state; }
  // The listed announcements, in the server's order, and each row's "Push" (null once pushed).
  QList<AdminRelease> releases() const { return listed; }
  QPushButton *pushButtonOf(const QString &releaseId) const;
  QString subtitleOf(const QString &releaseId) const;

  // The audience wire values in the control's order.
  static const QStringList &audienceValues();

 private:
  kit::Task<void> reload();
  QWidget *rowOf(const QString &releaseId) const;
  kit::Task<void> saveAnnouncement();
  kit::Task<void> push(QString id);
  void showList();
  void setBusy(bool on);

  AdminService &service;
  QLineEdit *version;
  QLineEdit *title;
  QPlainTextEdit *message;
  kit::SegmentedButton *audiences;
  QPushButton *save;
  QVBoxLayout *listBox;
  QString state = QStringLiteral("loading");
  QList<AdminRelease> listed;
  int loadGeneration = 0;
  bool busy = false;
};
