#pragma once
// Buying or renewing a team plan from the owner's wallet. The server prices the plan, sets its seats
// and its new end; the screen words the offer, asks for confirmation and the payment PIN, and sends the
// plan's name. Closes with true after a purchase attempt, with nothing when the user goes back.

#include <QList>
#include <QWidget>

#include <optional>

#include "app/business/business_team_service.h"
#include "kit/task.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

class BusinessPlansScreen : public QWidget {
  Q_OBJECT
 public:
  BusinessPlansScreen(QString businessName, BusinessPlan plan, QWidget *parent = nullptr);

  const QList<BusinessPlanOption> &options() const { return plans; }
  std::optional<QString> buying() const { return inFlight; }
  void reload();
  void buy(const BusinessPlanOption &option);

  // The card of `option` against the plan `current`.
  static bool isCurrent(const BusinessPlanOption &option, const BusinessPlan &current);
  static bool isRenewal(const BusinessPlanOption &option, const BusinessPlan &current);
  static bool isEnded(const BusinessPlanOption &option, const BusinessPlan &current);
  static QString tagText(const BusinessPlanOption &option, const BusinessPlan &current);  // empty: no tag
  static QString seatsText(const BusinessPlanOption &option);
  static QString confirmTitle(const BusinessPlanOption &option, const BusinessPlan &current);
  static QString confirmText(const BusinessPlanOption &option, const BusinessPlan &current);
  static QString successText(const BusinessPlanOption &option, const QString &expiresAt);
  // A failure's text, or the warning not to pay again when the request timed out.
  static QString failureText(const QString &errorText);
  // Said before the PIN when the wallet cannot pay the plan.
  static QString shortfallText(const BusinessPlanOption &option, qint64 availableKobo);
  // "d MMM" in English.
  static QString dayMonth(const QDateTime &time);

 private:
  kit::Task<void> load();
  kit::Task<void> purchase(BusinessPlanOption option);
  kit::Task<std::optional<qint64>> spendableKobo();
  void render();

  BusinessTeamService service;
  QString businessName;
  BusinessPlan current;
  QList<BusinessPlanOption> plans;
  std::optional<QString> inFlight;
  QStackedWidget *pages;
  QVBoxLayout *cards;
};
