/*
 * Walks a bill payment through four stacked steps: category, biller, details and status. User
 * actions and finished loads change the members, then call render(), which sets the visible step
 * and the widgets from those members. Loads are coroutines that check on resuming that the screen
 * still exists; those for billers, plans and number checks also carry a counter value, so an
 * answer that is no longer wanted is dropped. Going back or choosing again raises those counters.
 * A plan has to be chosen, and for some plans the number checked, before Pay is enabled.
 */
#include "app/wallet/bills/bills_payment_screen.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/wallet/bills/bills_history_screen.h"
#include "app/wallet/beneficiary_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/naira_amounts.h"
#include "app/common/busy_button.h"
#include "app/common/page_header.h"
#include "app/wallet/saved_beneficiary_strip.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QLabel *wrappedLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

QWidget *centredSpinner(QWidget *parent) {
  auto *box = new QWidget(parent);
  auto *layout = new QHBoxLayout(box);
  layout->addStretch(1);
  auto *ring = new kit::ProgressRing(box);
  ring->setDiameter(28);
  layout->addWidget(ring);
  layout->addStretch(1);
  return box;
}

// Moves c towards with by share: 0 gives c, 1 gives with. Red 0 mixed with white at 0.42 becomes
// about 107 of 255. The result is "#rrggbb" text for a style sheet, so any alpha is lost.
QString mixed(const QColor &c, const QColor &with, double share) {
  const QColor m = QColor::fromRgbF(c.redF() + (with.redF() - c.redF()) * share, c.greenF() + (with.greenF() - c.greenF()) * share,
                                    c.blueF() + (with.blueF() - c.blueF()) * share);
  return m.name();
}

// The lit card of a category: a diagonal gradient of its colour, a lit edge, the icon on a white badge.
QPushButton *categoryCard(const BillCategory &category, QWidget *parent) {
  auto *card = new QPushButton(parent);
  card->setObjectName(u"billCategory_"_s + category.key);
  card->setAccessibleName(category.title);
  card->setCursor(Qt::PointingHandCursor);
  const QColor white(Qt::white), black(Qt::black);
  // The style sheet's own least height, since the buttons' shared one would otherwise hold the card to a
  // button's: the badge, the title and two lines of subtitle within the margins.
  const QFontMetrics lines(card->font());
  // Two margins of 14, the badge of 40, three gaps of 6, the text lines and 4 spare pixels. With a
  // line height and spacing of 16 that is 138, which beats the floor of 120; with 10 it is exactly
  // 120.
  const int least = std::max(120, 14 + 40 + 3 * 6 + lines.height() + 2 * lines.lineSpacing() + 14 + 4);
  card->setStyleSheet(QStringLiteral("QPushButton{border-radius:16px;border:1px solid %1;padding:0;min-width:150px;min-height:%5px;"
                                     "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %2,stop:0.5 %3,stop:1 %4);}")
                          .arg(mixed(category.colour, white, 0.42), mixed(category.colour, white, 0.26),
                               category.colour.name(), mixed(category.colour, black, 0.14))
                          .arg(least));
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(6);
  auto *badge = new QLabel(card);
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"background:rgba(255,255,255,0.22);border-radius:20px;border:none;"_s);
  kit::Icons::show(badge, category.icon, Qt::white, 22);
  layout->addWidget(badge);
  layout->addStretch(1);
  auto *title = new QLabel(category.title, card);
  title->setStyleSheet(u"color:white;font-weight:700;border:none;background:transparent;"_s);
  auto *subtitle = wrappedLabel(category.subtitle, card);
  subtitle->setStyleSheet(u"color:white;border:none;background:transparent;"_s);
  layout->addWidget(title);
  layout->addWidget(subtitle);
  return card;
}

}  // namespace

// The list is static, so the pointers byKey() returns stay valid for the rest of the run.
const QList<BillCategory> &BillCategory::all() {
  static const QList<BillCategory> list{
      {u"airtime"_s, u"Airtime"_s, u"Top up any network"_s, u"smartphone"_s, QColor(0xFF007AAE)},
      {u"data"_s, u"Data"_s, u"Buy a data bundle"_s, u"signal_cellular_alt"_s, QColor(0xFF006D9C)},
      {u"electricity"_s, u"Electricity"_s, u"Prepaid meter token"_s, u"bolt"_s, QColor(0xFF005B85)},
      {u"tv"_s, u"Cable TV"_s, u"Renew a subscription"_s, u"tv"_s, QColor(0xFF004A6E)},
  };
  return list;
}

const BillCategory *BillCategory::byKey(const QString &key) {
  for (const BillCategory &c : all())
    if (c.key == key) return &c;
  return nullptr;
}

// Plain digits for the amount field: 150000 kobo gives "1500" and 150050 gives "1500.50".
QString billAmountText(qint64 kobo) {
  if (kobo % 100 == 0) return QString::number(kobo / 100);
  return QString::number(double(kobo) / 100.0, 'f', 2);
}

// Builds the widgets once, hidden parts included; render() later shows, hides and fills them. The
// pages go into steps in the order of the step values, because render() uses currentStep as the
// index. The fees start loading at once, and a known category key skips straight to the billers.
// The last render() gives the widgets their first state.
BillsPaymentScreen::BillsPaymentScreen(QString businessIdIn, QString businessNameIn, QString categoryKey, QWidget *parent)
    : QWidget(parent),
      ScreenContextAware(this),
      businessId(std::move(businessIdIn)),
      businessName(std::move(businessNameIn)),
      payments(std::make_shared<PaymentService>()),
      beneficiaries(std::make_unique<BeneficiaryService>()),
      slowTimer(std::make_unique<kit::Timer>()) {
  setObjectName(u"BillsPaymentScreen"_s);
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  header = new PageHeader(forBusiness() ? u"Business bills"_s : u"Talvik Bills"_s, this);
  auto *past = new QToolButton(header);
  past->setObjectName(u"pastPayments"_s);
  past->setToolTip(u"Past payments"_s);
  past->setAccessibleName(u"Past payments"_s);
  kit::Icons::showThemed(past, {u"receipt_long"_s, &kit::ColorScheme::onSurface});
  connect(past, &QToolButton::clicked, this, [this] { openHistory(false); });
  header->addAction(past);
  root->addWidget(header);

  if (forBusiness()) {
    banner = new QWidget(this);
    banner->setObjectName(u"businessPayerBanner"_s);
    auto *row = new QHBoxLayout(banner);
    auto *icon = new QLabel(banner);
    kit::Icons::showThemed(icon, u"storefront"_s, &kit::ColorScheme::primary, 18);
    row->addWidget(icon);
    auto *text = wrappedLabel(u"Paying from "_s + businessLabel() + u"'s business wallet"_s, banner);
    kit::setThemedColor(text, &kit::ColorScheme::primary);
    row->addWidget(text, 1);
    kit::setThemedStyleSheet(banner, [](const kit::ThemeData &t) {
      return u"background:%1;border-radius:10px;"_s.arg(mixed(t.colors.primary, t.colors.surface, 0.9));
    });
    root->addWidget(banner);
  }

  steps = new QStackedWidget(this);
  root->addWidget(steps, 1);

  // Category step.
  auto *categoryPage = new QWidget(steps);
  buildCategoryStep(categoryPage);
  steps->addWidget(categoryPage);

  // Biller step.
  auto *billerPage = new QWidget(steps);
  auto *billerColumn = new QVBoxLayout(billerPage);
  billerColumn->setContentsMargins(12, 12, 12, 80);  // the last row clear of the assistant's bubble
  billersSpinner = centredSpinner(billerPage);
  billerColumn->addWidget(billersSpinner);
  billersMessage = wrappedLabel({}, billerPage);
  billersMessage->setObjectName(u"billersMessage"_s);
  billersMessage->setAlignment(Qt::AlignCenter);
  billerColumn->addWidget(billersMessage);
  billersRetry = new QPushButton(u"Try again"_s, billerPage);
  billersRetry->setObjectName(u"billersRetry"_s);
  connect(billersRetry, &QPushButton::clicked, this, [this] { kit::detach(loadBillers(), "BillsPaymentScreen._loadBillers"); });
  billerColumn->addWidget(billersRetry, 0, Qt::AlignHCenter);
  auto *billerList = new QWidget(billerPage);
  billerRows = new QVBoxLayout(billerList);
  billerRows->setContentsMargins(0, 0, 0, 0);
  billerRows->setSpacing(0);
  billerColumn->addWidget(billerList);
  billerColumn->addStretch(1);
  steps->addWidget(billerPage);

  // Details step.
  auto *detailsScroll = new QScrollArea(steps);
  detailsScroll->setWidgetResizable(true);
  detailsScroll->setFrameShape(QFrame::NoFrame);
  auto *detailsPage = new QWidget(detailsScroll);
  detailsScroll->setWidget(detailsPage);
  auto *details = new QVBoxLayout(detailsPage);
  details->setContentsMargins(20, 12, 20, 20);
  details->setSpacing(10);
  detailsSpinner = centredSpinner(detailsPage);
  details->addWidget(detailsSpinner);
  plansMessage = wrappedLabel({}, detailsPage);
  plansMessage->setObjectName(u"plansMessage"_s);
  plansMessage->setAlignment(Qt::AlignCenter);
  details->addWidget(plansMessage);
  plansRetry = new QPushButton(u"Try again"_s, detailsPage);
  plansRetry->setObjectName(u"plansRetry"_s);
  connect(plansRetry, &QPushButton::clicked, this, [this] {
    if (biller) selectBiller(*biller);
  });
  details->addWidget(plansRetry, 0, Qt::AlignHCenter);
  billerTitle = new QLabel(detailsPage);
  billerTitle->setObjectName(u"billerTitle"_s);
  billerTitle->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
  details->addWidget(billerTitle);
  choosePlan = new QLabel(u"Choose a plan"_s, detailsPage);
  details->addWidget(choosePlan);
  auto *planList = new QWidget(detailsPage);
  planRows = new QVBoxLayout(planList);
  planRows->setContentsMargins(0, 0, 0, 0);
  details->addWidget(planList);

  form = new QWidget(detailsPage);
  auto *formColumn = new QVBoxLayout(form);
  formColumn->setContentsMargins(0, 0, 0, 0);
  formColumn->setSpacing(10);
  // Using an entry fills the number field. Removing one changes just the stored list; the strip
  // follows when the watch begun in selectCategory() delivers the new entries.
  savedStrip = new SavedBeneficiaryStrip(
      [this](const SavedBeneficiary &entry) { useSavedNumber(entry); },
      [this](const SavedBeneficiary &entry) { kit::detach(beneficiaries->remove(entry.id), "BillsPaymentScreen.removeSaved"); },
      form);
  formColumn->addWidget(savedStrip);
  customer = new QLineEdit(form);
  customer->setObjectName(u"customerField"_s);
  // textEdited comes from typing but not from setText(), so filling or clearing the field in code
  // has to reset the check itself, as useSavedNumber() and selectBiller() do.
  connect(customer, &QLineEdit::textEdited, this, [this] { onCustomerEdited(); });
  formColumn->addWidget(customer);
  remember = new QCheckBox(u"Remember this number"_s, form);
  remember->setObjectName(u"rememberNumber"_s);
  remember->setChecked(true);
  formColumn->addWidget(remember);
  verify = new QPushButton(form);
  verify->setObjectName(u"verifyCustomer"_s);
  kit::Icons::showThemed(verify, {u"search"_s, &kit::ColorScheme::primary});
  connect(verify, &QPushButton::clicked, this, [this] { kit::detach(validateCustomer(), "BillsPaymentScreen._validateCustomer"); });
  formColumn->addWidget(verify);
  validationPanel = wrappedLabel({}, form);
  validationPanel->setObjectName(u"validationResult"_s);
  validationPanel->setStyleSheet(u"background:#E8F7EE;color:#1F7A45;border-radius:10px;padding:10px;"_s);
  formColumn->addWidget(validationPanel);
  validationErrorLabel = wrappedLabel({}, form);
  validationErrorLabel->setObjectName(u"validationError"_s);
  kit::setThemedColor(validationErrorLabel, &kit::ColorScheme::error);
  formColumn->addWidget(validationErrorLabel);
  auto *amountLabel = new QLabel(u"Amount (NGN)"_s, form);
  formColumn->addWidget(amountLabel);
  amount = new QLineEdit(form);
  amount->setObjectName(u"amountField"_s);
  amount->setAccessibleName(u"Amount (NGN)"_s);
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // textChanged also fires for setText() and clear(), so a price filled in from a plan updates the
  // fees and the Pay button too. The redraw happens inside that call, with the members as they are
  // at that moment. render() must not change this field's text, or it would re-enter itself.
  connect(amount, &QLineEdit::textChanged, this, [this] { render(); });
  formColumn->addWidget(amount);

  feePanel = new QWidget(form);
  feePanel->setObjectName(u"billFees"_s);
  auto *feeGrid = new QGridLayout(feePanel);
  feeBillLabel = new QLabel(feePanel);
  feeBill = new QLabel(feePanel);
  feeFee = new QLabel(feePanel);
  feeTotal = new QLabel(feePanel);
  feeTotal->setStyleSheet(u"font-weight:700;"_s);
  auto *feeLabel = new QLabel(u"Talvik fee"_s, feePanel);
  auto *totalLabel = new QLabel(u"Total from wallet"_s, feePanel);
  totalLabel->setStyleSheet(u"font-weight:700;"_s);
  auto *divider = new QFrame(feePanel);
  divider->setFrameShape(QFrame::HLine);
  feeGrid->addWidget(feeBillLabel, 0, 0);
  feeGrid->addWidget(feeBill, 0, 1, Qt::AlignRight);
  feeGrid->addWidget(feeLabel, 1, 0);
  feeGrid->addWidget(feeFee, 1, 1, Qt::AlignRight);
  feeGrid->addWidget(divider, 2, 0, 1, 2);
  feeGrid->addWidget(totalLabel, 3, 0);
  feeGrid->addWidget(feeTotal, 3, 1, Qt::AlignRight);
  formColumn->addWidget(feePanel);

  pay = new BusyButton(u"Pay"_s, form);
  pay->setObjectName(u"payBill"_s);
  pay->setProperty("filled", true);
  connect(pay, &QPushButton::clicked, this, [this] { kit::detach(submit(), "BillsPaymentScreen._submit"); });
  formColumn->addWidget(pay);
  details->addWidget(form);
  details->addStretch(1);
  steps->addWidget(detailsScroll);

  // Status step.
  auto *statusPage = new QWidget(steps);
  auto *statusColumn = new QVBoxLayout(statusPage);
  statusColumn->setContentsMargins(24, 24, 24, 24);
  statusColumn->addStretch(1);
  statusSpinner = centredSpinner(statusPage);
  statusColumn->addWidget(statusSpinner);
  statusIcon = new QLabel(statusPage);
  statusIcon->setAlignment(Qt::AlignCenter);
  statusColumn->addWidget(statusIcon);
  statusHeadline = wrappedLabel({}, statusPage);
  statusHeadline->setObjectName(u"statusHeadline"_s);
  statusHeadline->setAlignment(Qt::AlignCenter);
  statusHeadline->setStyleSheet(u"font-weight:700;"_s);
  statusColumn->addWidget(statusHeadline);
  statusText = wrappedLabel({}, statusPage);
  statusText->setObjectName(u"statusText"_s);
  statusText->setAlignment(Qt::AlignCenter);
  statusColumn->addWidget(statusText);
  statusAction = new QPushButton(statusPage);
  statusAction->setObjectName(u"statusAction"_s);
  // One button with two jobs. After a slow wait it opens the history in place of this page, where
  // the user can look for the receipt before buying again; otherwise it goes back to the details,
  // with the number and amount still filled in and the error cleared.
  connect(statusAction, &QPushButton::clicked, this, [this] {
    if (slow && status != u"completed"_s) {
      openHistory(true);
      return;
    }
    currentStep = detailsStep;
    submitError.reset();
    render();
  });
  statusColumn->addWidget(statusAction, 0, Qt::AlignHCenter);
  statusColumn->addStretch(1);
  steps->addWidget(statusPage);

  connect(slowTimer.get(), &kit::Timer::timeout, this, [this] {
    if (status != u"completed"_s) {
      slow = true;
      render();
    }
  });

  kit::detach(loadFees(), "BillsPaymentScreen._loadFees");
  if (const BillCategory *given = BillCategory::byKey(categoryKey); given && !categoryKey.isEmpty()) selectCategory(*given);
  render();
}

BillsPaymentScreen::~BillsPaymentScreen() = default;

QString BillsPaymentScreen::title() const { return header->title(); }

QString BillsPaymentScreen::businessLabel() const {
  const QString name = businessName.trimmed();
  return name.isEmpty() ? u"the business"_s : name;
}

void BillsPaymentScreen::buildCategoryStep(QWidget *page) {
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(20, 16, 20, 80);
  auto *heading = new QLabel(u"What are you paying for?"_s, page);
  heading->setStyleSheet(u"font-size:20px;font-weight:700;"_s);
  column->addWidget(heading);
  column->addWidget(wrappedLabel(forBusiness() ? u"Paid instantly from "_s + businessLabel() + u"'s business wallet."_s
                                               : u"Paid instantly from your Talvik Wallet."_s,
                                 page));
  auto *grid = new QGridLayout;
  grid->setSpacing(12);
  int i = 0;
  for (const BillCategory &c : BillCategory::all()) {
    QPushButton *card = categoryCard(c, page);
    connect(card, &QPushButton::clicked, this, [this, c] { selectCategory(c); });
    grid->addWidget(card, i / 2, i % 2);
    ++i;
  }
  column->addLayout(grid);
  column->addStretch(1);
}

// The local shared pointer keeps the service alive through the wait even if the screen is
// destroyed, and alive is tested before a member is touched again. Until the schedule arrives,
// fees holds its initial value.
kit::Task<void> BillsPaymentScreen::loadFees() {
  kit::Alive alive(this);
  const std::shared_ptr<PaymentService> service = payments;
  auto loading = service->fetchWalletFees();
  const WalletFeeSchedule schedule = co_await loading;
  if (!alive) co_return;
  fees = schedule;
  render();
}

// Drops the previous category's billers, error and chosen biller before the new load, so the step
// opens without old rows. category is set first, because loadBillers() reads it and returns at
// once without one.
void BillsPaymentScreen::selectCategory(const BillCategory &chosen) {
  category = chosen;
  currentStep = billerStep;
  billers.clear();
  billersError.reset();
  biller.reset();
  // The watch starts with the first category chosen and is kept when the category changes: it is
  // not tied to one, and render() picks the entries that fit.
  if (!savedWatch.isActive())
    savedWatch = beneficiaries->watchAll().listen(this, [this](const QList<SavedBeneficiary> &entries) {
      saved = entries;
      render();
    });
  kit::detach(loadBillers(), "BillsPaymentScreen._loadBillers");
  render();
}

// The counter decides which load may write. Suppose airtime asks as 1, the user goes back, which
// makes it 2, and TV asks as 3: when the answer to 1 arrives it differs from 3 and is dropped
// without touching billersLoading, which belongs to the newer load.
kit::Task<void> BillsPaymentScreen::loadBillers() {
  if (!category) co_return;
  kit::Alive alive(this);
  const int asked = ++billersAsked;
  billersLoading = true;
  billersError.reset();
  render();
  const std::shared_ptr<PaymentService> service = payments;
  QList<BillBiller> found;
  std::optional<QString> failure;
  try {
    auto loading = service->fetchBillBillers(category->key);
    found = co_await loading;
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!alive || asked != billersAsked) co_return;
  if (failure) billersError = failure;
  else billers = found;
  billersLoading = false;
  render();
}

// Starts the details step afresh: plans, the chosen plan, the number, the amount and the check
// result belong to the biller left behind. Raising checksAsked disowns a number check still
// running. plansLoading is set here because loadPlans() does not set it, and the render() at the
// end shows the spinner.
void BillsPaymentScreen::selectBiller(const BillBiller &chosen) {
  biller = chosen;
  currentStep = detailsStep;
  plans.clear();
  plansError.reset();
  // Reset before amount is cleared: clearing a filled field redraws at once, and without a plan
  // the form is hidden in that redraw.
  plan.reset();
  customer->clear();
  amount->clear();
  validation.reset();
  validationFailure.reset();
  validatedName.clear();
  ++checksAsked;
  validating = false;
  plansLoading = true;
  kit::detach(loadPlans(), "BillsPaymentScreen._selectBiller");
  render();
}

// Stores the plans for the biller that was current at the start. The counter catches a retry or a
// return to the same biller, where the code alone would match; the spinner flag is then left to
// the later load.
kit::Task<void> BillsPaymentScreen::loadPlans() {
  if (!biller) co_return;
  kit::Alive alive(this);
  const int asked = ++plansAsked;
  const QString code = biller->billerCode;
  const std::shared_ptr<PaymentService> service = payments;
  QList<BillItem> found;
  std::optional<QString> failure;
  try {
    auto loading = service->fetchBillItems(code);
    found = co_await loading;
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  // The plans of a biller the user has since left are not this biller's.
  if (!alive || asked != plansAsked || !biller || biller->billerCode != code) co_return;
  plansLoading = false;
  if (failure) {
    plansError = failure;
  } else {
    plans = found;
    // With one plan there is nothing to choose, so it is taken at once and renderPlans() lists
    // nothing. A price of 250000 kobo puts "2500" in the amount field; a price of 0 leaves the
    // amount to the user.
    if (plans.size() == 1) {
      plan = plans.first();
      if (plan->amountKobo > 0) amount->setText(billAmountText(plan->amountKobo));
    }
  }
  render();
}

// A check is made against an item code, so changing the plan throws the result away and disowns
// one still running. A fixed price replaces the typed amount, and a plan without one empties the
// field.
void BillsPaymentScreen::selectItem(const BillItem &item) {
  plan = item;
  validation.reset();
  validationFailure.reset();
  validatedName.clear();
  ++checksAsked;
  validating = false;
  amount->setText(item.amountKobo > 0 ? billAmountText(item.amountKobo) : QString());
  render();
}

// A confirmed name holds for the number that was checked; a single changed digit takes it away,
// and a resolvable plan then has Pay disabled until a new check.
void BillsPaymentScreen::onCustomerEdited() {
  validation.reset();
  validationFailure.reset();
  validatedName.clear();
  // A check still running was asked for the number as it was.
  ++checksAsked;
  validating = false;
  render();
}

void BillsPaymentScreen::useSavedNumber(const SavedBeneficiary &entry) {
  customer->setText(entry.value);
  // setText() sends no textEdited, so the old check is cleared by hand. This also sets validating
  // to false, without which the check started below would return at once if another were running.
  onCustomerEdited();
  kit::detach(beneficiaries->markUsed(entry), "BillsPaymentScreen.markUsed");
  if (plan && plan->isResolvable) kit::detach(validateCustomer(), "BillsPaymentScreen._validateCustomer");
}

// Checks the number against the chosen plan and fills either validation or validationFailure. It
// does nothing without a plan or number, or while another check runs. The number and item code are
// kept as locals, so that after the wait they can be compared with what the screen holds then. A
// dropped answer leaves validating alone, since the step that raised checksAsked has already set
// it.
kit::Task<void> BillsPaymentScreen::validateCustomer() {
  const QString number = customer->text().trimmed();
  if (!plan || number.isEmpty() || validating) co_return;
  kit::Alive alive(this);
  const int asked = ++checksAsked;
  const QString itemCode = plan->itemCode;
  validating = true;
  validation.reset();
  validationFailure.reset();
  render();
  const std::shared_ptr<PaymentService> service = payments;
  std::optional<BillCustomerValidation> answer;
  QString failure;
  try {
    auto checking = service->validateBillCustomer(number, itemCode);
    answer = co_await checking;
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!alive) co_return;
  // An answer for another plan or number unlocks nothing.
  if (asked != checksAsked || !plan || plan->itemCode != itemCode || customer->text().trimmed() != number) co_return;
  validating = false;
  if (answer) {
    // validatedName holds the name itself and stays empty when none came back, while validation
    // then carries a phrase for the panel. An unconfirmed number gets such a phrase too, so
    // validation has a value after any answer.
    validatedName = answer->customerName;
    if (!answer->customerName.isEmpty()) validation = answer->customerName;
    else validation = answer->unverified ? u"Number not confirmed - check it carefully"_s : u"Verified"_s;
  } else {
    validationFailure = failure;
  }
  render();
}

// Leaves the current step and disowns its loads: the raised counters make late answers miss, and
// the loading flags are cleared here because those answers will no longer clear them. On the
// category and status steps it just redraws.
void BillsPaymentScreen::goBack() {
  if (currentStep == billerStep) {
    category.reset();
    ++billersAsked;
    billersLoading = false;
    currentStep = categoryStep;
  } else if (currentStep == detailsStep) {
    biller.reset();
    ++plansAsked;
    ++checksAsked;
    validating = false;
    plansLoading = false;
    currentStep = billerStep;
  }
  render();
}

// With replace the history takes this page's place, so going back does not return to the payment;
// without it the history lies on top and the form is kept.
void BillsPaymentScreen::openHistory(bool replace) {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  auto route = std::make_unique<kit::PageRoute>([] { return new BillsHistoryScreen; });
  if (replace) kit::detach(nav->pushReplacement<kit::Value>(std::move(route)), "BillsPaymentScreen.history");
  else kit::detach(nav->push(std::move(route)), "BillsPaymentScreen.history");
}

// In naira. A plan's own price wins over the field: 150000 kobo gives 1500.0. Without a price it
// is what parseTyped() makes of the text, which may be nothing.
std::optional<double> BillsPaymentScreen::amountToPay() const {
  if (plan && plan->amountKobo > 0) return double(plan->amountKobo) / 100.0;
  return naira::parseTyped(amount->text());
}

// Needs a plan, a number, no submit in progress and at least 10 naira in the field, so 9.99 is
// refused and 10 accepted. A resolvable plan also needs validation to hold a value, and the text
// for an unconfirmed number counts as one.
bool BillsPaymentScreen::canSubmit() const {
  if (!plan || submitting || customer->text().trimmed().isEmpty()) return false;
  const auto typed = naira::parseTyped(amount->text());
  if (!typed || *typed < 10) return false;
  return !plan->isResolvable || validation.has_value();
}

// isHidden() tells whether the panel itself was hidden, whereas isVisible() would also be false
// while the screen or its step is not on show.
QStringList BillsPaymentScreen::feeLines() const {
  if (feePanel->isHidden()) return {};
  return {feeBillLabel->text() + u' ' + feeBill->text(), u"Talvik fee "_s + feeFee->text(),
          u"Total from wallet "_s + feeTotal->text()};
}

// Rows are rebuilt from scratch: the layout gives up its items, and both item and widget are
// deleted, since takeAt() frees neither.
void BillsPaymentScreen::renderBillers() {
  while (QLayoutItem *item = billerRows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (billersLoading || billersError || billers.isEmpty()) return;
  for (qsizetype i = 0; i < billers.size(); ++i) {
    if (i > 0) {
      auto *line = new QFrame;
      line->setFrameShape(QFrame::HLine);
      billerRows->addWidget(line);
    }
    const BillBiller b = billers[i];
    auto *row = new QPushButton(b.name);
    row->setObjectName(u"biller_"_s + b.billerCode);
    kit::Icons::showThemed(row, {u"storefront"_s, &kit::ColorScheme::primary});
    kit::setButtonVariant(row, kit::ButtonVariant::Text);
    row->setStyleSheet(u"text-align:left;padding:12px;border-radius:10px;"_s);
    connect(row, &QPushButton::clicked, this, [this, b] { selectBiller(b); });
    billerRows->addWidget(row);
  }
}

void BillsPaymentScreen::renderPlans() {
  while (QLayoutItem *item = planRows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (plans.size() < 2) return;
  for (const BillItem &p : plans) {
    QString text = p.name;
    if (p.amountKobo > 0) text += u"\n"_s + naira::koboText(p.amountKobo);
    auto *row = new QRadioButton(text);
    row->setObjectName(u"plan_"_s + p.itemCode);
    // setChecked() does not emit clicked, so redrawing does not select the plan again.
    row->setChecked(plan && plan->itemCode == p.itemCode);
    connect(row, &QRadioButton::clicked, this, [this, p] { selectItem(p); });
    planRows->addWidget(row);
  }
}

// Hides the five widgets first, then shows those of one state, so nothing from the last state
// stays. The order of the tests sets the priority: a submit in progress, then a slow payment, then
// one with neither error nor failure, which gets the spinner alone, then an error or a failed
// status.
void BillsPaymentScreen::renderStatus() {
  statusSpinner->hide();
  statusIcon->hide();
  statusHeadline->hide();
  statusText->hide();
  statusAction->hide();
  if (submitting || status == u"submitting"_s) {
    statusSpinner->show();
    statusText->setText(u"Processing your payment..."_s);
    statusText->show();
  } else if (slow && status != u"completed"_s) {
    kit::Icons::show(statusIcon, u"schedule"_s, QColor(0xFFF59E0B), 44);
    statusIcon->show();
    statusHeadline->setText(u"This is taking longer than usual"_s);
    statusHeadline->show();
    statusText->setText(u"Your payment may still have gone through. Check Bill payments for your receipt and token "
                        u"before buying again."_s);
    statusText->show();
    statusAction->setText(u"Check Bill payments"_s);
    kit::Icons::showThemed(statusAction, {u"receipt_long"_s, &kit::ColorScheme::primary});
    statusAction->show();
  } else if (!submitError && status != u"failed"_s) {
    statusSpinner->show();
  } else {
    kit::Icons::showThemed(statusIcon, u"error_outline"_s, &kit::ColorScheme::error, 44);
    statusIcon->show();
    statusText->setText(submitError.value_or(
        u"This bill payment could not be completed. Your wallet was not charged."_s));
    statusText->show();
    statusAction->setText(u"Try again"_s);
    // The button is shared with the slow state, whose receipt icon would otherwise stay on it.
    statusAction->setIcon({});
    statusAction->show();
  }
}

// Sets the screen from the members, whatever step is showing, so it needs the widgets to exist
// already. Handlers change the members first and call it last.
void BillsPaymentScreen::render() {
  steps->setCurrentIndex(currentStep);

  // Biller step.
  billersSpinner->setVisible(billersLoading);
  billersRetry->setVisible(!billersLoading && billersError.has_value());
  billersMessage->setVisible(!billersLoading && (billersError || billers.isEmpty()));
  billersMessage->setText(billersError.value_or(u"No billers available right now."_s));
  // Skipped when another step shows and there are no rows to take away.
  if (currentStep == billerStep || billerRows->count() > 0) renderBillers();

  // Details step.
  const bool planBusy = plansLoading;
  detailsSpinner->setVisible(planBusy);
  plansMessage->setVisible(!planBusy && plansError.has_value());
  plansRetry->setVisible(!planBusy && plansError.has_value());
  plansMessage->setText(plansError.value_or(QString()));
  const bool showPlans = !planBusy && !plansError;
  billerTitle->setVisible(showPlans && biller.has_value());
  billerTitle->setText(biller ? biller->name : QString());
  choosePlan->setVisible(showPlans && plans.size() >= 2);
  renderPlans();
  const bool showForm = showPlans && plan.has_value();
  form->setVisible(showForm);
  if (showForm) {
    QList<SavedBeneficiary> numbers;
    for (const SavedBeneficiary &s : saved)
      if (s.kind == SavedBeneficiary::billKind && category && s.categoryKey == category->key) numbers << s;
    savedStrip->setEntries(numbers, customer->text().trimmed());
    customer->setPlaceholderText(plan->labelName);
    customer->setAccessibleName(plan->labelName);
    verify->setVisible(plan->isResolvable && !validation);
    verify->setText(validating ? u"Checking..."_s : u"Verify "_s + plan->labelName);
    verify->setEnabled(!validating && !customer->text().trimmed().isEmpty());
    validationPanel->setVisible(plan->isResolvable && validation.has_value());
    validationPanel->setText(u"✔ "_s + validation.value_or(QString()));
    validationErrorLabel->setVisible(validationFailure.has_value());
    validationErrorLabel->setText(validationFailure.value_or(QString()));
    // A fixed price locks the field; the user can read the amount but not change it.
    amount->setEnabled(plan->amountKobo <= 0);

    const qint64 feeKobo = category ? fees.billFeeKoboFor(category->key) : 0;
    const auto typed = naira::parseTyped(amount->text());
    const bool showFees = category && feeKobo > 0 && typed && *typed > 0;
    feePanel->setVisible(showFees);
    if (showFees) {
      // Rounded, not cut: 19.99 * 100 comes out just below 1999 in binary floating point, and a
      // plain cast would give 1998 kobo.
      const qint64 billKobo = qint64(std::llround(*typed * 100));
      const auto plain = &naira::koboText;
      feeBillLabel->setText(category->title + u" amount"_s);
      feeBill->setText(plain(billKobo));
      feeFee->setText(plain(feeKobo));
      feeTotal->setText(plain(billKobo + feeKobo));
    }
    pay->setEnabled(canSubmit());
    pay->setBusy(submitting);
  }

  renderStatus();
}

// The hook is set on showing because the destination constructs the screen with no parent through
// which to find a route. backHooked remembers the route, so showing the page again does not set it
// twice.
void BillsPaymentScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The page's back control steps back through the biller and details steps before it closes the page.
  if (kit::Route *route = kit::Route::of(this); route && route != backHooked) {
    backHooked = route;
    // The route may keep the handler after the screen is destroyed, hence the guarded pointer.
    QPointer<BillsPaymentScreen> self(this);
    route->setWillPop([self] {
      // On the category and status steps the page may close; true lets it, while false means
      // goBack() has used the press.
      if (!self || (self->currentStep != billerStep && self->currentStep != detailsStep)) return true;
      self->goBack();
      return false;
    });
  }
}

namespace {
// The constant exists for its initialiser, which runs during static initialisation and registers
// how to build the screen, so code that opens a BillsPage does not have to name this class.
[[maybe_unused]] const bool billsScreenDestination = Destinations::add<destination::BillsPage>(
    destination::bills, [](const destination::BillsPage &page) {
      return new BillsPaymentScreen(page.businessId, page.businessName, page.categoryKey);
    });
}  // namespace
