#pragma once
// The devices registered on one platform (all of them for an empty key), as the server lists them:
// what each is, whose it is, where and when it was last seen, and how complete the records are.

#include <QWidget>

#include <memory>

#include "kit/task.h"

class AdminService;
class PageHeader;
class QVBoxLayout;

class AdminDevicesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdminDevicesScreen(QString platform, QWidget *parent = nullptr);
  AdminDevicesScreen(QString platform, std::shared_ptr<AdminService> service, QWidget *parent = nullptr);
  QString title() const;
  void reload();

  // "iOS devices", "Android devices", "Web sessions", else "<key> devices".
  static QString titleFor(const QString &platform);

 private:
  kit::Task<void> load();
  QString key;
  std::shared_ptr<AdminService> admin;
  PageHeader *header;
  QVBoxLayout *bodyLayout;
  int generation = 0;
};
