#pragma once
// The business workspace: the home shell's business tab, or a page opened for one business. It holds
// the business's summary with its verification level, the way to its team, and its details with the
// verification section.

#include <QWidget>

#include <optional>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class BusinessVerificationSection;
class QLabel;
class QLineEdit;
class VerificationBadgeFor;

class KesuBusinessContextScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { tab, page };
  explicit KesuBusinessContextScreen(std::optional<QString> businessId = std::nullopt, Form form = Form::page,
                                     QWidget *parent = nullptr);
  const std::optional<QString> &businessId() const { return business; }
  Form form() const { return shownAs; }
  // The business shown: the given id, else the signed-in user's own.
  QString shownBusinessId() const;
  bool isOwner() const;

  VerificationBadgeFor *badge() const { return levelBadge; }
  BusinessVerificationSection *verification() const { return section; }
  QLineEdit *nameField() const { return name; }
  QLineEdit *addressField() const { return address; }
  QLineEdit *phoneField() const { return phone; }
  QLineEdit *emailField() const { return email; }
  QString detailsProblem() const;
  // Checks and saves the details into the business's page; true once saved.
  kit::Task<bool> saveDetails();

 private:
  void showProfile(const kit::Map &profile);
  void openTeam();

  std::optional<QString> business;
  Form shownAs;
  QString id;
  bool seeded = false;
  QLabel *title = nullptr;
  QLabel *problem = nullptr;
  QLineEdit *name = nullptr;
  QLineEdit *address = nullptr;
  QLineEdit *phone = nullptr;
  QLineEdit *email = nullptr;
  VerificationBadgeFor *levelBadge = nullptr;
  BusinessVerificationSection *section = nullptr;
  kit::Subscription profileSub;
};
