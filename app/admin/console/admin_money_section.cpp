/*
 * Shows the dashboard's money figures: provider balances, pools that can be withdrawn from, a list
 * of usage rows and two cloud cost rows. AdminMoneySection listens to three service streams; two
 * update the provider cards in place, while the third stores its figures and rebuilds the usage
 * block through renderUsage(). CloudCostRows follows two documents of its own and is carried over
 * from one rebuild to the next. Naira amounts travel as whole kobo and become text in naira().
 * Replaced widgets live until the event loop deletes them, so they are marked as leaving and
 * insightRow() passes over them.
 */
#include "app/admin/console/admin_money_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/pool_withdraw_dialog.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_money_section {

// Works in whole kobo, so no rounding occurs: 1234567 gives ₦12,345.67 and 5 gives ₦0.05. The sign
// is taken off first because -50 / 100 is 0 in integers and would lose it; -50 gives ₦-0.50.
QString naira(qint64 kobo) {
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QString sign = kobo < 0 ? u"-"_s : QString();
  const qint64 whole = std::llabs(kobo);
  return u"₦"_s + sign + us.toString(whole / 100) + u'.' + QString::number(whole % 100).rightJustified(2, u'0');
}

// Seconds are dropped, not rounded: 3725 gives "1h 2m" and 59 gives "0m". Hours are not turned
// into days, so they can grow large and are grouped, as in "1,200h 5m".
QString durationHms(qint64 seconds) {
  if (seconds < 1) return u"0m"_s;
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  const qint64 hours = seconds / 3600;
  const qint64 minutes = (seconds % 3600) / 60;
  if (hours == 0) return QString::number(minutes) + u'm';
  return us.toString(hours) + u"h "_s + QString::number(minutes) + u'm';
}

// A missing amount shows as a dash, which keeps it apart from a real $0.00.
QString usd(std::optional<double> amount) {
  if (!amount) return u"—"_s;
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  return u"$"_s + us.toString(*amount, 'f', 2);
}

QString wholeNumber(qint64 n) {
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  return us.toString(n);
}

// A number of an estimate document; any other kind counts as absent.
std::optional<double> numberOf(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  // Firestore keeps integers and doubles as different types, so a round amount such as 50 may
  // arrive as an integer and has to be accepted too.
  if (v.isInt()) return double(v.toInt());
  // Infinity and NaN count as absent, which keeps them out of the rounding and the threshold tests
  // of the cost rows.
  if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
  return std::nullopt;
}

// The document's `lastEstimate`, or none when the document or the map is missing.
std::optional<kit::Map> estimateOf(const std::optional<kit::Map> &doc) {
  if (!doc) return std::nullopt;
  const kit::Value &e = doc->value(u"lastEstimate"_s);
  if (!e.isMap()) return std::nullopt;
  return e.toMap();
}

// The rule is tied to the object name so that it does not spread to the labels inside the frame.
// Alpha runs to 255: 24 is about 9% for the fill and 60 about 24% for the border. Calling it again
// replaces the earlier sheet, which is how a card changes colour.
void tint(QFrame *frame, const QString &name, const QColor &colour) {
  frame->setObjectName(name);
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setStyleSheet(u"#%1 { background: rgba(%2, %3, %4, 24); border: 1px solid rgba(%2, %3, %4, 60); border-radius: 14px; }"_s
                           .arg(name)
                           .arg(colour.red())
                           .arg(colour.green())
                           .arg(colour.blue()));
}

// The theme's style sheet sets label fonts, so the size is set the same way.
QLabel *largeBold(QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setStyleSheet(u"font-size: 22px; font-weight: 700;"_s);
  return label;
}

}  // namespace admin_money_section

using namespace admin_money_section;

// Builds the labels once; later values go through setValue(), which rewrites their texts. The last
// argument decides whether money not yet settled is mentioned at all.
ProviderBalanceCard::ProviderBalanceCard(QString titleIn, QString liveCaptionIn, bool withUnsettledIn, QWidget *parent)
    : QFrame(parent), title(std::move(titleIn)), liveCaption(std::move(liveCaptionIn)), withUnsettled(withUnsettledIn) {
  setAccessibleName(title);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  badge = new QLabel(this);
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  row->addWidget(badge, 0, Qt::AlignTop);
  auto *lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(new QLabel(title, this));
  amount = largeBold(this);
  lines->addWidget(amount);
  unsettled = new QLabel(this);
  kit::setThemedStyleSheet(unsettled, [](const kit::ThemeData &t) {
    return u"font-weight: 700; color: %1;"_s.arg(t.isDark() ? admin_console::amber.name() : u"#b45309"_s);
  });
  lines->addWidget(unsettled);
  caption = admin_console::mutedText(QString(), 9, this);
  caption->setWordWrap(true);
  lines->addWidget(caption);
  row->addLayout(lines, 1);
  // Nothing has arrived yet: every flag is false, so the card takes no space until the first value.
  setValue({});
}

// Three flags are read in a fixed order. Without configured the whole card is hidden; after that
// available wins over loading, and with neither the card turns amber and says "Unavailable".
void ProviderBalanceCard::setValue(const AdminProviderBalanceValue &v) {
  setVisible(v.configured);
  const QColor colour = v.available ? admin_console::green
                        : v.loading ? admin_console::themeColor("onSurfaceVariant")
                                    : admin_console::amber;
  tint(this, u"providerBalanceCard"_s, colour);
  badge->setStyleSheet(u"background: rgba(%1, %2, %3, 40); border-radius: 20px;"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()));
  kit::Icons::show(badge, u"account_balance"_s, colour, 22);
  amount->setText(v.available ? naira(v.balanceKobo.value_or(0)) : v.loading ? u"..."_s : u"Unavailable"_s);
  // A card made without the unsettled option takes this as zero, so its line stays hidden.
  // Otherwise 150000 kobo gives "+ ₦1,500.00 not settled yet", while zero or less hides the line.
  const qint64 extra = withUnsettled ? v.unsettledKobo() : 0;
  unsettled->setText(v.available && extra > 0 ? u"+ "_s + naira(extra) + u" not settled yet"_s : QString());
  unsettled->setVisible(v.available && extra > 0);
  // A balance that carries an as-of time is captioned with that time; one without it gets the live
  // caption given to the constructor.
  if (v.available) caption->setText(v.asOf ? u"As of "_s + *v.asOf : liveCaption);
  else caption->setText(v.message.value_or(u"Could not load right now."_s));
}

QString ProviderBalanceCard::amountText() const { return amount->text(); }
// Asks whether the line would show within the card, not whether it is on screen, so the answer
// also holds while the window itself is hidden.
QString ProviderBalanceCard::unsettledText() const { return unsettled->isVisibleTo(this) ? unsettled->text() : QString(); }
QString ProviderBalanceCard::captionText() const { return caption->text(); }

// The service pointer is borrowed: the section that creates the card holds the shared pointer. The
// account id names the pool to the withdraw dialog and is not shown on the card.
PoolBalanceCard::PoolBalanceCard(QString titleIn, QString accountIdIn, QString icon, AdminService *serviceIn, QWidget *parent)
    : QFrame(parent), title(std::move(titleIn)), accountId(std::move(accountIdIn)), service(serviceIn) {
  setAccessibleName(title);
  tint(this, u"poolBalanceCard"_s, admin_console::brandBlue);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto *badge = new QLabel(this);
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"background: rgba(0, 109, 156, 40); border-radius: 20px;"_s);
  kit::Icons::show(badge, icon, admin_console::brandBlue, 22);
  row->addWidget(badge, 0, Qt::AlignTop);
  auto *lines = new QVBoxLayout;
  lines->addWidget(new QLabel(title, this));
  amount = largeBold(this);
  lines->addWidget(amount);
  lines->addWidget(admin_console::mutedText(u"Talvik platform revenue - withdrawable to a bank account"_s, 9, this));
  row->addLayout(lines, 1);
  withdraw = new QPushButton(u"Withdraw"_s, this);
  kit::setButtonVariant(withdraw, kit::ButtonVariant::Filled);
  // The coroutine gets its values as parameters because those are copied into its frame, whereas
  // captures would die with the temporary lambda while the dialog is still open. The balance is
  // read at the click, so the dialog starts from the latest figure.
  connect(withdraw, &QPushButton::clicked, this, [this] {
    // The new balance shows at the next load of the figures; the dialog's answer changes nothing here.
    kit::detach([](QWidget *self, QString id, AdminService *s, qint64 kobo, QString label) -> kit::Task<void> {
      auto showing = PoolWithdrawDialog::show(self, id, s, kobo, label);
      co_await showing;
    }(this, accountId, service, balance, title), u"PoolBalanceCard.withdraw"_s);
  });
  row->addWidget(withdraw, 0, Qt::AlignVCenter);
  // Starts at zero, which leaves the button disabled until a real balance is set.
  setBalance(0);
}

// The kobo figure is kept beside the text because the dialog needs the exact number.
void PoolBalanceCard::setBalance(qint64 kobo) {
  balance = kobo;
  amount->setText(naira(kobo));
  // One kobo is enough to enable the button; zero or a negative balance disables it.
  withdraw->setEnabled(kobo >= 1);
}

QString PoolBalanceCard::amountText() const { return amount->text(); }

// A row is fixed once built: label, value and colour are set here, and a change of any of them
// means a new row. The accessible name joins both texts, as in "Payment fees: ₦12.50".
InsightRow::InsightRow(QString icon, QString labelIn, QString valueIn, QColor colour, QWidget *parent)
    : QFrame(parent), name(std::move(labelIn)), shown(std::move(valueIn)), tint(colour) {
  setObjectName(u"insightRow"_s);
  setAccessibleName(name + u": "_s + shown);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  auto *badge = new QLabel(this);
  badge->setFixedSize(36, 36);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"background: rgba(%1, %2, %3, 36); border-radius: 18px;"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()));
  kit::Icons::show(badge, icon, colour, 20);
  row->addWidget(badge);
  auto *words = new QLabel(name, this);
  words->setWordWrap(true);
  row->addWidget(words, 1);
  auto *figure = new QLabel(shown, this);
  figure->setObjectName(u"insightValue"_s);
  figure->setStyleSheet(u"font-weight: 700;"_s);
  figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Lets the figure be selected with the mouse and copied.
  figure->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(figure);
}

CloudCostRows::CloudCostRows(QWidget *parent) : QWidget(parent) {
  setObjectName(u"cloudCostRows"_s);
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Drawn once before listening, so both rows stand there with their "not yet" wording until the
  // first snapshots come.
  render();
  // The rows take their colours when they are built, so a theme change needs a rebuild.
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [this] { render(); });
  // A snapshot of a missing document, or a stream that fails, counts as no estimate.
  if (cloud::Firestore *db = AppCloud::firestore()) {
    // The pointer to member tells the shared handlers which of the two documents to store, so one
    // function serves both streams. The field is written before render(), which draws both rows
    // from the fields.
    const auto follow = [this, db](const QString &path, std::optional<kit::Map> CloudCostRows::*slot) {
      return db->doc(path).snapshots().listen(
          this,
          [this, slot](const cloud::DocumentSnapshot &snap) {
            this->*slot = snap.exists() ? std::optional<kit::Map>(snap.data()) : std::nullopt;
            render();
          },
          [this, slot](std::exception_ptr) {
            this->*slot = std::nullopt;
            render();
          },
          {});
    };
    kesuStream = follow(u"platformConfig/kesuBudget"_s, &CloudCostRows::kesuData);
    cloudStream = follow(u"platformConfig/cloudCosts"_s, &CloudCostRows::cloudData);
  }
}

// An estimate of 12.5 with a cap of 50 and a fraction of 0.25 reads "cap $50.00" in the label and
// "$12.50 · 25%" as the value. The fraction is taken from the document, not worked out from the
// other two. Amber tests the unrounded number, so 0.796 shows as 80% and is still not amber.
InsightRow *CloudCostRows::assistantRowOf(const std::optional<kit::Map> &doc, QWidget *parent) {
  const QColor tertiary = admin_console::themeColor("tertiary");
  const std::optional<kit::Map> estimate = estimateOf(doc);
  if (!estimate)
    return new InsightRow(u"credit_card"_s, u"Kesu AI spend this month (estimate)"_s, u"Not measured yet"_s, tertiary, parent);
  const std::optional<double> cap = numberOf(*estimate, "monthlyCapUsd");
  const std::optional<double> fraction = numberOf(*estimate, "fraction");
  const QString title = cap ? u"Kesu AI spend this month (estimate, cap %1)"_s.arg(usd(cap)) : u"Kesu AI spend this month (estimate)"_s;
  QString value = usd(numberOf(*estimate, "estimatedUsd"));
  if (fraction) value += u" · "_s + QString::number(std::llround(*fraction * 100)) + u'%';
  return new InsightRow(u"credit_card"_s, title, value, fraction && *fraction >= 0.8 ? admin_console::amber : tertiary, parent);
}

// Here the share is worked out on the spot: 160 spent of a budget of 200 is 0.8 and turns the row
// amber. Credits are shown beside the spending and do not enter that share; zero credits are not
// mentioned.
InsightRow *CloudCostRows::cloudRowOf(const std::optional<kit::Map> &doc, QWidget *parent) {
  const QColor tertiary = admin_console::themeColor("tertiary");
  const std::optional<kit::Map> estimate = estimateOf(doc);
  if (!estimate)
    return new InsightRow(u"cloud"_s, u"Google Cloud & Firebase this month"_s, u"Billing export not connected"_s, tertiary, parent);
  const std::optional<double> budget = numberOf(*estimate, "monthlyBudgetUsd");
  const std::optional<double> spent = numberOf(*estimate, "monthToDateUsd");
  const std::optional<double> credits = numberOf(*estimate, "creditsUsd");
  const QString title = budget ? u"Google Cloud & Firebase this month (budget %1)"_s.arg(usd(budget)) : u"Google Cloud & Firebase this month"_s;
  QString value = usd(spent);
  if (credits && *credits != 0) value += u" (credits "_s + usd(credits) + u')';
  // Both numbers must be present and the budget above zero, which also rules out dividing by zero.
  const bool near = budget && spent && *budget > 0 && *spent / *budget >= 0.8;
  return new InsightRow(u"cloud"_s, title, value, near ? admin_console::amber : tertiary, parent);
}

// Replaces both rows even if one document changed. The old widgets are hidden at once but stay
// children until the event loop deletes them, hence the leaving mark.
void CloudCostRows::render() {
  while (QLayoutItem *item = column->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->setProperty("leaving", true);
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the layout item to the caller, and deleting it does not delete the widget it
    // held.
    delete item;
  }
  assistant = assistantRowOf(kesuData, this);
  cloud = cloudRowOf(cloudData, this);
  column->addWidget(assistant);
  column->addWidget(admin_console::divider(this));
  column->addWidget(cloud);
}

// The usage block and its layout must exist before renderUsage(), and that first call comes before
// the streams so that the loading state is in place when their first events arrive.
AdminMoneySection::AdminMoneySection(std::shared_ptr<AdminService> service, QWidget *parent)
    : QWidget(parent), admin(std::move(service)) {
  setObjectName(u"adminMoneySection"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  seerbit = new ProviderBalanceCard(u"SeerBit Pocket balance"_s, u"Live from SeerBit"_s, false, this);
  flutterwave = new ProviderBalanceCard(u"Flutterwave balance"_s, u"Live from Flutterwave"_s, true, this);
  column->addWidget(seerbit);
  column->addWidget(flutterwave);
  usageBlock = new QWidget(this);
  usageColumn = new QVBoxLayout(usageBlock);
  usageColumn->setContentsMargins(0, 0, 0, 0);
  usageColumn->setSpacing(8);
  column->addWidget(usageBlock);
  renderUsage();
  // A stream error leaves the card on the latest value it had.
  seerbitStream = admin->watchSeerbitPocketBalance().listen(
      this, [this](const AdminProviderBalanceValue &v) { seerbit->setValue(v); }, [](std::exception_ptr) {}, {});
  flutterwaveStream = admin->watchFlutterwaveBalance().listen(
      this, [this](const AdminProviderBalanceValue &v) { flutterwave->setValue(v); }, [](std::exception_ptr) {}, {});
  // The stream repeats its last figures when a later load fails; its error comes only before the first.
  usageStream = admin->watchPlatformUsageInsights().listen(
      this,
      [this](const AdminPlatformUsageInsights &v) {
        // The figures are stored, not just drawn, because theme changes and a new chat count draw
        // them again without a new event.
        usage = v;
        usageFailure = nullptr;
        renderUsage();
      },
      [this](std::exception_ptr e) {
        // An error after the first figures is ignored, so what is already shown stays.
        if (usage) return;
        usageFailure = e;
        renderUsage();
      },
      {});
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [this] {
    // Before the figures there are no coloured rows to redo. The cost rows also listen for the
    // theme themselves.
    if (usage) renderUsage();
  });
}

// An unchanged count returns early and spares a full rebuild. A count that comes before the
// figures is kept, and the first render with figures uses it. No count and a count of 0 differ:
// the row goes from "..." to "0".
void AdminMoneySection::setChats(std::optional<qint64> chats) {
  if (chats == chatCount) return;
  chatCount = chats;
  if (usage) renderUsage();
}

// Figures win over a failure, so "error" is reported only while nothing has ever been loaded.
QString AdminMoneySection::usageState() const {
  if (usage) return u"shown"_s;
  return usageFailure ? u"error"_s : u"loading"_s;
}

// Looks through the whole block, cost rows included, for an exact label. The label of a cost row
// contains its cap or budget when there is one, so a search has to include that part.
InsightRow *AdminMoneySection::insightRow(const QString &label) const {
  for (InsightRow *row : usageBlock->findChildren<InsightRow *>())
    if (row->label() == label && !row->property("leaving").toBool()) return row;
  return nullptr;
}

QString AdminMoneySection::truncatedNote() const { return note ? note->text() : QString(); }

// Rebuilds the block from the stored figures, or shows the loading or error state while there are
// none. The order matters: the cost rows are lifted out first, the old content is discarded, then
// the new content is built round them.
void AdminMoneySection::renderUsage() {
  // The cost rows keep their document streams for the life of the section: they move, never go.
  if (costs) {
    usageColumn->removeWidget(costs);
    // The cost rows are children of the old list, and deleting that list would delete them and end
    // their streams. Moving them before the clearing below also keeps their rows from being marked
    // as leaving.
    costs->setParent(this);
    costs->hide();
  }
  while (QLayoutItem *item = usageColumn->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->setProperty("leaving", true);
      // The mark is needed on the rows themselves, since insightRow() tests the row and not the
      // widget around it.
      for (InsightRow *row : w->findChildren<InsightRow *>()) row->setProperty("leaving", true);
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // These pointed at widgets now waiting to be deleted. They stay null if the function returns
  // early, and truncatedNote() then gives an empty text.
  kesuPool = feeRevenue = nullptr;
  note = nullptr;
  if (!usage) {
    if (usageFailure)
      usageColumn->addWidget(AppErrorState::fromError(usageFailure, {u"Could not load platform spend insights"_s, {}}, usageBlock));
    else
      usageColumn->addWidget(new AppLoadingState(u"Loading platform spend insights..."_s, usageBlock));
    return;
  }
  const AdminPlatformUsageInsights &v = *usage;
  kesuPool = new PoolBalanceCard(u"Kesu Pool balance"_s, u"kesuPool"_s, u"savings"_s, admin.get(), usageBlock);
  kesuPool->setBalance(v.kesuPoolKobo);
  // The pool holds every fee the platform takes; the rows below split it by kind.
  feeRevenue = new PoolBalanceCard(u"Fee revenue"_s, u"payoutFeeRevenue"_s, u"percent"_s, admin.get(), usageBlock);
  feeRevenue->setBalance(v.payoutFeeRevenueKobo);
  usageColumn->addWidget(kesuPool);
  usageColumn->addWidget(feeRevenue);
  usageColumn->addWidget(admin_console::headingText(u"Platform money flow and usage"_s, usageBlock));

  auto *rows = new QWidget(usageBlock);
  rows->setObjectName(u"insightRows"_s);
  auto *list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  const QColor primary = admin_console::themeColor("primary");
  const QColor tertiary = admin_console::themeColor("tertiary");
  // Puts a divider before a row unless it is the first, so optional rows can be left out without
  // leaving a double or stray line.
  const auto add = [&](const QString &icon, const QString &label, const QString &value, const QColor &colour) {
    if (list->count() > 0) list->addWidget(admin_console::divider(rows));
    list->addWidget(new InsightRow(icon, label, value, colour, rows));
  };
  add(u"account_balance_wallet"_s, u"Total wallet balance"_s, naira(v.walletBalanceKobo), admin_console::green);
  add(u"swap_vert"_s, u"Total money flow"_s, naira(v.moneyFlowKobo), admin_console::blue);
  add(u"south_west"_s, u"Funding inflow"_s, naira(v.fundingInflowKobo), admin_console::green);
  add(u"north_east"_s, u"Withdrawal outflow"_s, naira(v.withdrawalOutflowKobo), admin_console::amber);
  // This row and the one for other fees appear only above zero, while the rest show ₦0.00 when
  // empty.
  if (v.pendingWithdrawalKobo > 0)
    add(u"hourglass_top"_s, u"Withdrawals awaiting confirmation"_s, naira(v.pendingWithdrawalKobo), admin_console::red);
  add(u"compare_arrows"_s, u"Internal transfer volume"_s, naira(v.internalTransferKobo), admin_console::blue);
  add(u"percent"_s, u"Withdrawal fees"_s, naira(v.withdrawalFeeKobo), admin_console::green);
  add(u"percent"_s, u"Card funding fees"_s, naira(v.cardFeeKobo), admin_console::green);
  add(u"percent"_s, u"Payment fees"_s, naira(v.paymentFeeKobo), admin_console::green);
  if (v.otherFeeKobo > 0) add(u"percent"_s, u"Other fees"_s, naira(v.otherFeeKobo), admin_console::green);
  // The dashboard's own count: "..." until it has been counted, never a 0 it did not find.
  add(u"forum"_s, u"Total chats"_s, chatCount ? wholeNumber(*chatCount) : u"..."_s, primary);
  add(u"call"_s, u"Audio call spend"_s, durationHms(v.audioCallSeconds), admin_console::amber);
  add(u"videocam"_s, u"Video call spend"_s, durationHms(v.videoCallSeconds), admin_console::amber);
  // The flag separates a measured zero, shown as "0", from tokens that were not counted.
  add(u"smart_toy"_s, u"Kesu SI token consumption"_s, v.kesuTokensMeasured ? wholeNumber(v.kesuTokens) : u"Not measured yet"_s,
      tertiary);
  add(u"account_balance_wallet"_s, u"Kesu SI wallet spend"_s, naira(v.kesuSpendKobo), tertiary);
  list->addWidget(admin_console::divider(rows));
  // Made at the first render with figures, so its two documents are not followed before then;
  // later renders reuse the same object.
  if (!costs) costs = new CloudCostRows(rows);
  costs->setParent(rows);
  list->addWidget(costs);
  // Changing a widget's parent hides it, so it has to be shown again after each move.
  costs->show();
  usageColumn->addWidget(rows);
  // The note exists only while the figures are capped; otherwise the pointer stays null from the
  // reset above.
  if (v.capped) {
    note = admin_console::mutedText(u"Large dataset detected. Totals reflect the most recent 5,000 records per source."_s, 9, usageBlock);
    note->setWordWrap(true);
    usageColumn->addWidget(note);
  }
}
