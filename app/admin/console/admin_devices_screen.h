#pragma once
// The devices registered on one platform (all of them for an empty key), as the server lists them:
// what each is, whose it is, where and when it was last seen, and how complete the records are.


#include <memory>

#include "app/admin/console/admin_console_page.h"
#include "kit/task.h"

class AdminService;

class AdminDevicesScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminDevicesScreen(QString platform, QWidget *parent = nullptr);
  AdminDevicesScreen(QString platform, std::shared_ptr<AdminService> service, QWidget *parent = nullptr);
  void reload();

  // "iOS devices", "Android devices", "Web sessions", else "<key> devices".
  static QString titleFor(const QString &platform);

 private:
  kit::Task<void> load();
  QString key;
  std::shared_ptr<AdminService> admin;
  int generation = 0;
};
