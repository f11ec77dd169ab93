#pragma once
// The block of a profile that lists the verified businesses the person owns or works for, with their
// role, each opening the business's page. On one's own profile it is "My businesses" with a switch
// that decides whether others see it; elsewhere it is "Businesses", and absent when hidden.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/business/payable_business.h"
#include "kit/completer.h"
#include "kit/stream.h"
#include "kit/value.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;

class ProfileBusinessesSection : public QWidget {
  Q_OBJECT
 public:
  ProfileBusinessesSection(QString userId, bool isOwnProfile, QWidget *parent = nullptr);
  ~ProfileBusinessesSection() override;

  // The businesses and roles a user document names, in order: the person's own business (their own
  // user id, as owner) first, then each linked business once, by its first link.
  struct Link {
    QString businessId;
    QString role;  // "owner", "manager" or another role ("staff" when absent)
  };
  static QList<Link> linksOf(const QString &userId, const std::optional<kit::Map> &userDocument);
  // "Owner", "Manager" or "Team member".
  static QString roleLabel(const QString &role);

  // What is shown: nothing (the section is empty and hidden), or the title and one row per business.
  bool isShown() const { return shownRows > 0; }
  QString title() const;
  QString hint() const;
  QStringList rowNames() const;
  QStringList rowLines() const;
  QCheckBox *visibilitySwitch() const { return visible; }
  bool isBusy() const { return busy; }

 private:
  using Lookup = kit::Completer<std::optional<PayableBusiness>>;

  void delivered(const std::optional<kit::Map> &userDocument);
  std::shared_ptr<Lookup> lookupOf(const QString &businessId);
  kit::Task<void> loadAll(QString key, QStringList ids);
  void show();
  kit::Task<void> setHidden(bool hide);

  QString userId;
  bool ownProfile;
  kit::Subscription user;
  QHash<QString, std::shared_ptr<Lookup>> lookups;  // for the life of the section: one read per business
  QString batchKey;
  bool batchStarted = false;
  std::optional<QList<PayableBusiness>> batch;  // the last batch's businesses once it succeeded
  QHash<QString, QString> roles;
  bool hidden = false;
  bool busy = false;
  int shownRows = 0;
  QVBoxLayout *column;
  QWidget *content = nullptr;
  QLabel *heading = nullptr;
  QLabel *hintLabel = nullptr;
  QCheckBox *visible = nullptr;
};
