#pragma once
// Who may use the card-terminal desk: its operators (staff who hold the desk and nothing else of the
// console) and the full administrators, who always have it; a full administrator gives the desk to
// another account and takes it away again, each change with a reason for the audit log.

#include <memory>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/pos/admin_pos_money_records.h"
#include "kit/task.h"

class AdminService;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace pos_money_views {
class Body;
}

class AdminPosAccessScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminPosAccessScreen(std::shared_ptr<AdminService> service = {}, QWidget *parent = nullptr);

  void reload();
  QString bodyState() const;  // "loading", "error" or "list"
  QPushButton *addButton() const { return adder; }
  // Each shown person card's lines joined by "\n", operators first.
  QStringList personTexts() const;
  QPushButton *removeButton(int operatorRow) const;
  QStringList sectionTitles() const;

 private:
  kit::Task<void> read(int asked);
  kit::Task<void> add();
  kit::Task<void> remove(PosAccessPerson person);
  void showList(const PosAccessList &list);

  std::shared_ptr<AdminService> service;
  QPushButton *adder;
  pos_money_views::Body *body;
  QList<QPushButton *> removers;
  int generation = 0;
};

// The sheet that finds an account and gives it the desk; it closes with true after a grant.
class AdminPosAddPersonSheet : public QWidget {
  Q_OBJECT
 public:
  explicit AdminPosAddPersonSheet(AdminService *service, QWidget *parent = nullptr);

  QLineEdit *searchField() const { return search; }
  QToolButton *findButton() const { return finder; }
  QLineEdit *reasonField() const { return reason; }
  QPushButton *grantButton() const { return granter; }
  QString noticeText() const;
  QString foundText() const;  // the found person's card, lines joined by "\n"; empty when none
  bool grantShown() const;

 private:
  kit::Task<void> find();
  kit::Task<void> grant();
  void refresh();

  AdminService *service;
  QLineEdit *search;
  QToolButton *finder;
  QWidget *foundHolder;
  QVBoxLayout *foundLayout;
  QLabel *notice;
  QWidget *noticeBox;
  QWidget *grantBox;
  QLineEdit *reason;
  QPushButton *granter;
  std::optional<PosAccessPerson> found;
  bool busy = false;
};

namespace pos_access_view {
// The person card's lines: the shown name, the contact, the detail line and the quoted reason, the
// empty ones left out.
QStringList personLines(const PosAccessPerson &p, const QString &detail, const QString &reason);
// "Added 3 Feb 2025 by Carol", "by Carol", "Added 3 Feb 2025" or empty.
QString grantDetail(const PosAccessPerson &p);
}  // namespace pos_access_view
