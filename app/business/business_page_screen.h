#pragma once
// The public page of one verified business, as its customers see it: who the business is, where it is
// and how to reach it, and the people behind it. Given the business as the directory lists it; it reads
// nothing else about the business.

#include <QList>
#include <QWidget>

#include <optional>

#include "app/business/payable_business.h"
#include "kit/stream.h"
#include "kit/value.h"

class PageHeader;
class QLabel;
class QVBoxLayout;

class BusinessPageScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessPageScreen(PayableBusiness business, QWidget *parent = nullptr);
  ~BusinessPageScreen() override;

  const PayableBusiness &business() const { return shown; }
  QString title() const;
  // "Verified business", with the follower count once it is known.
  QString statusLine() const;
  // "The person behind …" or "The people behind …".
  QString peopleHeading() const;
  // The people listed, in order: their user ids and role lines.
  struct Person {
    QString uid;
    QString roleLine;
  };
  QList<Person> people() const { return listed; }

  // The role line of a stored role: "Owner", "Manager" or "Team member".
  static QString roleLine(const QString &role);
  // The people a `public/team` document lists (role, uid); the owner alone when it lists nobody usable.
  static QList<Person> peopleOf(const std::optional<kit::Map> &team, const QString &businessId);

 private:
  void showPeople(const QList<Person> &people);

  PayableBusiness shown;
  PageHeader *header;
  QLabel *status;
  QLabel *peopleTitle;
  QVBoxLayout *peopleRows;
  QList<Person> listed;
  kit::Subscription team;
};
