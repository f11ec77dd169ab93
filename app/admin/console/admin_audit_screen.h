#pragma once
// The audit log: the newest audited staff decisions, live, searched and narrowed on the device.

#include <QHash>
#include <QSet>
#include <QList>

#include <exception>
#include <memory>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/console/admin_monitor_records.h"
#include "kit/stream.h"

class AdminCardList;
class AdminService;
class QLabel;
class QLineEdit;
namespace kit {
class Chip;
}

class AdminAuditScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminAuditScreen(const QString &initialFilter = QStringLiteral("all"), QWidget *parent = nullptr);
  ~AdminAuditScreen() override;

  QString filter() const { return selected; }
  void setFilter(const QString &value);
  // What the list shows now, for reading back.
  QList<AdminAuditRecord> shownRecords() const { return shown; }

 private:
  void received(QList<AdminAuditRecord> list);
  void failed(std::exception_ptr error);
  void refresh();
  void learnNames();

  QWidget *content;
  QLabel *counters;
  QLineEdit *search;
  QLabel *matchCount;
  QList<kit::Chip *> chips;
  AdminCardList *list;
  QWidget *emptyState;
  QWidget *noMatchState;
  QString selected;
  QString query;
  QList<AdminAuditRecord> records;
  QList<AdminAuditRecord> shown;
  QHash<QString, QString> names;  // staff names by id, as their users records give them
  QSet<QString> asked;
  bool hasList = false;
  kit::Subscription subscription;
};
