/*
 * Shows the team plans as cards and takes the owner through paying for one from the wallet.
 * Loading moves a stack between spinner, failure and list, and render() rebuilds the cards from
 * the fetched plans, the plan passed in and the purchase in progress. A purchase runs in a fixed
 * order: wallet check, confirmation, payment PIN, server request, message, close. The widget can
 * be destroyed or another purchase begin during the waits before the request, so both are checked
 * again after them.
 */
#include "app/business/team/business_plans_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/business/team/team_snacks.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/naira_amounts.h"
#include "cloud/firestore/firestore.h"
#include "app/common/business_card.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

QString BusinessPlansScreen::dayMonth(const QDateTime &time) {
  // The date is taken after conversion to local time, so a moment close to midnight shows the day
  // on the user's own clock. The month name stays English whatever the device language.
  return QLocale(QLocale::English).toString(time.toLocalTime().date(), u"d MMM"_s);
}

// Looks at the plan in force, while isRenewal() looks at the plan last bought. The two part when a
// bought plan has run out: the one in force is then "free" and the bought one keeps its name,
// which is what isEnded() tests.
bool BusinessPlansScreen::isCurrent(const BusinessPlanOption &o, const BusinessPlan &p) { return p.plan == o.plan && p.plan != u"free"_s; }
bool BusinessPlansScreen::isRenewal(const BusinessPlanOption &o, const BusinessPlan &p) { return o.plan == p.purchasedPlan; }
bool BusinessPlansScreen::isEnded(const BusinessPlanOption &o, const BusinessPlan &p) {
  return isRenewal(o, p) && p.purchasedPlan != u"free"_s && p.plan == u"free"_s;
}

QString BusinessPlansScreen::tagText(const BusinessPlanOption &o, const BusinessPlan &p) {
  // The end date belongs to the bought plan, so an option that is current without being the bought
  // one gets a plain "Current". A bought plan that has fallen back to free reads "Ended 3 May", or
  // "Ended" when no date is known.
  const std::optional<QDateTime> end = isRenewal(o, p) ? p.expiresAt : std::nullopt;
  if (isEnded(o, p)) return end ? u"Ended "_s + dayMonth(*end) : u"Ended"_s;
  if (isCurrent(o, p)) return end ? u"Current until "_s + dayMonth(*end) : u"Current"_s;
  return {};
}

QString BusinessPlansScreen::seatsText(const BusinessPlanOption &o) {
  // The seat count includes the owner: 5 seats give "4 teammates plus you", 2 seats give "1
  // teammate plus you".
  const int mates = o.seats - 1;
  return u"%1 %2 plus you"_s.arg(mates).arg(mates == 1 ? u"teammate"_s : u"teammates"_s);
}

QString BusinessPlansScreen::confirmTitle(const BusinessPlanOption &o, const BusinessPlan &p) {
  return (isRenewal(o, p) ? u"Renew the "_s : u"Start the "_s) + o.label() + u" plan?"_s;
}

QString BusinessPlansScreen::confirmText(const BusinessPlanOption &o, const BusinessPlan &p) {
  QString closing = u"It lasts 30 days."_s;
  if (isRenewal(o, p)) {
    // With no end date, or one already past, the 30 days start now. Otherwise they are added to
    // the current end, and that is the one branch that reads the date, so it is present there.
    const bool fromNow = !p.expiresAt || p.isExpired();
    closing = fromNow ? u"It lasts 30 days from now."_s
                      : u"It adds 30 days to your current end date, "_s + dayMonth(*p.expiresAt) + u", so nothing is lost."_s;
  }
  return o.priceLabel() + u" will be taken from your Talvik wallet now, and this business can then have "_s +
         QString::number(o.seats) + u" people on its team including you. "_s + closing;
}

QString BusinessPlansScreen::successText(const BusinessPlanOption &o, const QString &expiresAt) {
  QString text = u"You are on the "_s + o.label() + u" plan"_s;
  // The first ten characters of an ISO 8601 timestamp are its year, month and day.
  if (!expiresAt.isEmpty()) text += u" until "_s + expiresAt.left(10);
  const int more = o.seats - 1;
  return text + u". You can now add %1 %2."_s.arg(more).arg(more == 1 ? u"person"_s : u"people"_s);
}

// The text is matched without regard to case. A request that timed out may still have been carried
// out by the server, so its text is replaced by a warning against paying twice.
QString BusinessPlansScreen::failureText(const QString &errorText) {
  const QString lower = errorText.toLower();
  if (lower.contains(u"timeout"_s) || lower.contains(u"timed out"_s))
    return u"This is taking longer than usual. Do NOT pay again - close this and check your plan in a moment."_s;
  return errorText;
}

BusinessPlansScreen::BusinessPlansScreen(QString name, BusinessPlan plan, QWidget *parent)
    : QWidget(parent), businessName(std::move(name)), current(std::move(plan)) {
  setObjectName(u"BusinessPlansScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(u"Team plans"_s, this));
  pages = new QStackedWidget(this);
  // The order of adding sets the indexes load() uses: 0 is loading, 1 is the failure with its
  // retry button, 2 is the list.
  pages->addWidget(new AppLoadingState(QString(), pages));

  auto *failed = new QWidget(pages);
  auto *fl = new QVBoxLayout(failed);
  fl->addStretch(1);
  QLabel *failText = businessText(u"Could not load the plans. Check your connection."_s, 15, false, failed);
  failText->setObjectName(u"plansFailed"_s);
  failText->setAlignment(Qt::AlignCenter);
  fl->addWidget(failText);
  auto *retry = new QPushButton(u"Try again"_s, failed);
  retry->setObjectName(u"plansRetry"_s);
  connect(retry, &QPushButton::clicked, this, [this] { reload(); });
  fl->addWidget(retry, 0, Qt::AlignHCenter);
  fl->addStretch(1);
  pages->addWidget(failed);

  const BusinessColumn page = businessScrollColumn(pages, 12);
  QScrollArea *scroll = page.scroll;
  QWidget *holder = page.holder;
  QVBoxLayout *column = page.column;
  const QString heading = businessName.trimmed().isEmpty() ? u"Your business"_s : businessName.trimmed();
  column->addWidget(businessText(heading, 20, true, holder));
  column->addWidget(businessText(u"Let people you trust record sales and issue invoices for you. Your wallet stays yours alone - no plan lets anyone else spend from it."_s,
                              14, false, holder));
  // A layout of its own for the cards, so render() can empty it without touching the heading above
  // or the footer below.
  cards = new QVBoxLayout;
  cards->setSpacing(10);
  column->addLayout(cards);
  QLabel *footer = businessText(u"Paid from your Talvik wallet. Each plan lasts 30 days. If it ends, everyone already on your team keeps their access - you just cannot add anyone new until you start it again."_s,
                             13, false, holder);
  kit::setThemedColor(footer, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(footer);
  column->addStretch(1);
  pages->addWidget(scroll);
  layout->addWidget(pages, 1);
  reload();
}

void BusinessPlansScreen::reload() { kit::detach(load(), u"BusinessPlansScreen._load"_s); }

kit::Task<void> BusinessPlansScreen::load() {
  // The screen can be closed while the plans are fetched; members are touched after the wait only
  // if it still exists.
  kit::Alive alive(this);
  pages->setCurrentIndex(0);
  try {
    auto fetching = service.fetchPlans();
    QList<BusinessPlanOption> list = co_await fetching;
    if (!alive) co_return;
    plans = list;
    render();
    pages->setCurrentIndex(2);
  } catch (...) {
    // Whatever went wrong, the same words: the server's message is not shown here.
    if (alive) pages->setCurrentIndex(1);
  }
}

void BusinessPlansScreen::render() {
  // An item taken from the layout belongs to this code and is deleted here. Its widget goes
  // through deleteLater(), so a handler of a button inside it that is still running can finish
  // first.
  while (QLayoutItem *item = cards->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const BusinessPlanOption &o : plans) {
    auto *card = new QFrame(this);
    card->setObjectName(u"planCard"_s);
    card->setProperty("plan", o.plan);
    const bool highlighted = isCurrent(o, current);
    card->setProperty("current", highlighted);
    kit::setThemedStyleSheet(card, [highlighted](const kit::ThemeData &t) {
      return highlighted ? u"QFrame#planCard { background: %1; border: 2px solid %2; border-radius: 16px; } QLabel { color: %3; }"_s.arg(
                               t.colors.primaryContainer.name(), t.colors.primary.name(), t.colors.onPrimaryContainer.name())
                         : u"QFrame#planCard { border: 1px solid %1; border-radius: 16px; }"_s.arg(t.colors.outlineVariant.name());
    });
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    auto *column = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    QLabel *label = businessText(o.label(), 17, true, card);
    label->setObjectName(u"planLabel"_s);
    label->setWordWrap(false);
    top->addWidget(label);
    const QString tag = tagText(o, current);
    if (!tag.isEmpty()) {
      QLabel *t = businessText(tag, 12, true, card);
      t->setObjectName(u"planTag"_s);
      t->setWordWrap(false);
      kit::setThemedStyleSheet(t, [](const kit::ThemeData &th) {
        return u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }"_s.arg(th.colors.surface.name(),
                                                                                                   th.colors.onSurface.name());
      });
      top->addWidget(t);
    }
    top->addStretch(1);
    column->addLayout(top);
    QLabel *seats = businessText(seatsText(o), 14, false, card);
    seats->setObjectName(u"planSeats"_s);
    column->addWidget(seats);
    QLabel *price = businessText(o.priceLabel() + u" a month"_s, 14, true, card);
    price->setObjectName(u"planPrice"_s);
    column->addWidget(price);
    row->addLayout(column, 1);
    // An empty inFlight equals no plan name, so without a purchase no card shows the spinner.
    const bool busy = inFlight == o.plan;
    if (busy) {
      auto *spinner = new kit::ProgressRing(card);
      spinner->setObjectName(u"planSpinner"_s);
      spinner->setFixedSize(22, 22);
      row->addWidget(spinner);
    } else {
      // An ended plan also counts as a renewal and says "Renew".
      auto *button = new QPushButton(isRenewal(o, current) ? u"Renew"_s : u"Choose"_s, card);
      button->setObjectName(u"planButton"_s);
      // While one plan is being bought its card has the spinner and the buttons of the others are
      // disabled.
      button->setEnabled(!inFlight);
      // The option is captured by value, because a reload replaces the list it came from.
      connect(button, &QPushButton::clicked, this, [this, o] { buy(o); });
      row->addWidget(button);
    }
    cards->addWidget(card);
  }
}

void BusinessPlansScreen::buy(const BusinessPlanOption &option) {
  if (inFlight) return;
  kit::detach(purchase(option), u"BusinessPlansScreen._subscribe"_s);
}

// What the owner's wallet can spend now, as the server will count it (balance less what is held);
// none when it cannot be read, and the server's own check then speaks.
kit::Task<std::optional<qint64>> BusinessPlansScreen::spendableKobo() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return std::nullopt;
  try {
    // Asks the server and not the local cache: an old balance could announce a shortfall that no
    // longer exists, or miss a new one.
    auto reading = db->collection(u"wallets"_s).doc(uid).get(cloud::Source::server);
    const cloud::DocumentSnapshot snap = co_await reading;
    const kit::Map w = snap.exists() ? snap.data() : kit::Map{};
    // A negative hold counts as zero, so it cannot raise what may be spent. A balance of 500000
    // kobo with 120000 held leaves 380000, and a hold above the balance leaves 0. A wallet without
    // a document also gives 0, which is a shortfall and not the unknown case.
    const qint64 balance = w.value(u"balanceKobo"_s).asInt(0), held = std::max<qint64>(0, w.value(u"heldKobo"_s).asInt(0));
    co_return std::max<qint64>(0, balance - held);
  } catch (...) {
    co_return std::nullopt;
  }
}

QString BusinessPlansScreen::shortfallText(const BusinessPlanOption &o, qint64 availableKobo) {
  return u"The %1 plan costs %2 and your wallet has %3 to spend. Add money to your wallet, then choose the plan again."_s.arg(
      o.label(), o.priceLabel(), naira::koboText(availableKobo));
}

// Takes the option by value because the coroutine runs on after buy() has returned. inFlight is
// set only once the PIN is accepted, so until then each step has to look at it again.
kit::Task<void> BusinessPlansScreen::purchase(BusinessPlanOption o) {
  if (inFlight) co_return;
  kit::Alive alive(this);
  // Whether the wallet can pay is settled before anything is confirmed or a PIN is asked for.
  auto checking = spendableKobo();
  const std::optional<qint64> spendable = co_await checking;
  if (!alive || inFlight) co_return;
  // An unreadable wallet does not stop the purchase here.
  if (spendable && *spendable < o.priceKobo) {
    kit::AlertOptions shortOf;
    shortOf.title = u"Not enough in your wallet"_s;
    shortOf.content = shortfallText(o, *spendable);
    shortOf.actions = {{u"Not now"_s, false}, {u"Add money"_s, true, kit::DialogAction::Role::Primary}};
    auto telling = kit::showAlert(this, shortOf);
    const kit::Value topUp = co_await telling;
    // An answer that is not a boolean true counts as declining, here and in the confirmation
    // below.
    if (alive && topUp.isBool() && topUp.asBool())
      Destinations::open(this, u"BusinessPlansScreen._addMoney"_s, destination::addMoney,
                         destination::AddMoneyPage{});
    // Ends here even when the user goes to add money; the plan has to be chosen again afterwards.
    co_return;
  }
  kit::AlertOptions ask;
  ask.title = confirmTitle(o, current);
  ask.content = confirmText(o, current);
  ask.actions = {{u"Cancel"_s, false}, {u"Pay "_s + o.priceLabel(), true, kit::DialogAction::Role::Primary}};
  auto asking = kit::showAlert(this, ask);
  const kit::Value answer = co_await asking;
  if (!alive || !(answer.isBool() && answer.asBool()) || inFlight) co_return;
  auto gate = requirePaymentPin(this);
  bool confirmed = false;
  try {
    confirmed = co_await gate;
  } catch (...) {
    // A PIN check that throws is treated like a refused one, so nothing is charged.
    confirmed = false;
  }
  if (!alive || !confirmed || inFlight) co_return;
  // No wait lies between the last check and this line, so two overlapping purchases cannot both
  // get past it. Setting it before render() puts the spinner on the right card.
  inFlight = o.plan;
  render();
  QString said;
  std::chrono::milliseconds shownFor(4000);
  try {
    auto subscribing = service.subscribe(o.plan);
    const kit::Map data = co_await subscribing;
    said = successText(o, data.value(u"expiresAt"_s).asString());
  } catch (...) {
    said = failureText(teamFailureText(std::current_exception()));
    // Failure words stay twice as long as success words, since they can carry the warning not to
    // pay again.
    shownFor = std::chrono::milliseconds(8000);
  }
  if (!alive) co_return;
  showTeamSnack(this, said, shownFor);
  inFlight.reset();
  // Closes with true after a failure too, because the charge may have gone through.
  if (kit::Route *route = kit::Route::of(this)) route->close(true);
}
