#include "card_peer.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "app/business/counter/counter_item_picker.h"
#include "app/business/counter/counter_screen.h"
#include "app/business/counter/device_channel.h"
#include "app/business/counter/flutterwave_pos.h"
#include "app/business/wallet/business_receipt_screen.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/business/wallet/money_in_sheet.h"
#include "kit/json.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace card_acceptance {

namespace {

// The terminal's card payment app, as the counter reaches it over its channel: it names the terminal,
// takes the amount, answers what the card machine said, and prints what it is handed.
struct CardTerminalApp : DeviceChannel {
  QString serial;
  QStringList methods;
  QString lastAmount;
  kit::Task<kit::Value> invoke(QString method, kit::Map arguments) override {
    methods << method;
    if (method == u"parameters"_s)
      co_return kit::Map{{"payload", kit::json::encodeToString(kit::Map{{"terminalSerial", serial}, {"tid", u"T"_s + serial},
                                                                        {"merchantId", "M-ADA"}, {"merchantAddress", "4 Broad St"}})}};
    if (method == u"pay"_s) {
      lastAmount = arguments.value(u"amount"_s).asString();
      co_return kit::Map{{"payload", kit::json::encodeToString(kit::Map{{"statusCode", "00"}, {"message", "Approved"}})}};
    }
    co_return kit::Map{};
  }
};

std::shared_ptr<CardTerminalApp> &terminalApp() {
  static std::shared_ptr<CardTerminalApp> app;
  return app;
}

CounterScreen *counter() { return onScreen<CounterScreen>(); }

QString shown(QWidget *root) {
  QStringList out;
  for (QLabel *l : root->findChildren<QLabel *>())
    if (l->isVisible() && !l->text().isEmpty()) out << l->text();
  return out.join(u" | "_s);
}

QString labelOf(MoneyInSheet *sheet, const QString &name) {
  for (auto *label : sheet->findChildren<QLabel *>(name))
    if (label->isVisible()) return label->text();
  return {};
}

// counter <businessId> <serial>: the counter of that shop on a device with its terminal; answers the
// card button once the server has approved the terminal.
kit::Task<QString> openCounter(QString businessId, QString serial) {
  terminalApp() = std::make_shared<CardTerminalApp>();
  terminalApp()->serial = serial;
  DeviceChannel::install(FlutterwavePos::channelName, terminalApp());
  FlutterwavePos::forgetAvailability();
  QWidget *home = onScreen<AuthenticatedHome>();
  kit::Navigator *nav = home ? kit::Navigator::of(home) : nullptr;
  if (!nav) co_return fail(u"no home"_s);
  talvik::test::pushPage(*nav, [businessId] { return new CounterScreen(businessId, u"Ada Foods"_s, false); });
  auto ready = until([] { return counter() && buttonOnScreen(u"Card"_s) && !counter()->picker()->shownItems().isEmpty(); });
  if (!co_await ready) co_return fail(counter() ? shown(counter()) : u"no counter"_s);
  co_return ok(u"Card"_s);
}

// card <product index>: that product in the cart, charged on the card; answers the sale id once the
// terminal app has the amount and the Card view shows.
kit::Task<QString> chargeCard(int index) {
  QPointer<CounterScreen> c = counter();
  if (!c) co_return fail(u"no counter"_s);
  c->picker()->grid()->clicked(c->picker()->grid()->model()->index(index, 0));
  QPushButton *card = nullptr;
  auto priced = until([&card] { return (card = buttonOnScreen(u"Card ₦1,500.00"_s)) != nullptr; });
  if (!co_await priced) co_return fail(u"no card button for the cart; "_s + shown(c));
  auto tapping = tap(card);
  if (!co_await tapping) co_return fail(u"cannot tap the card button"_s);
  auto taken = until([c] {
    return c && c->viewKey().startsWith(u"card-"_s) && terminalApp()->methods.contains(u"pay"_s) &&
           c->shownTexts().contains(u"Card payment not finished"_s);
  });
  if (!co_await taken) co_return fail(c ? c->viewKey() + u"; "_s + shown(c) : u"no counter"_s);
  co_return ok(c->state().sale->saleId + u" "_s + terminalApp()->lastAmount);
}

// paid: the Paid view with its amount and receipt number.
kit::Task<QString> paid() {
  QPointer<CounterScreen> c = counter();
  // The view's key turns before its lines are laid out on a loaded machine: wait for the lines too.
  auto turned = until([c] {
    if (!c || !c->viewKey().startsWith(u"paid-"_s)) return false;
    const QStringList shown = c->shownTexts();
    return shown.contains(u"Paid"_s) &&
           std::any_of(shown.cbegin(), shown.cend(), [](const QString &t) { return t.startsWith(u"Receipt no."_s); });
  });
  if (!co_await turned) co_return fail(c ? c->viewKey() + u"; "_s + snacks() : u"no counter"_s);
  const QStringList texts = c->shownTexts();
  QStringList picked;
  for (const QString &t : texts)
    if (t == u"Paid"_s || t.startsWith(u"₦"_s) || t.startsWith(u"Receipt no."_s)) picked << t;
  co_return ok(picked.join(u" | "_s));
}

// print: "Print receipt" on the Paid view; answers what printed it.
kit::Task<QString> printReceipt() {
  // A card sale is never printed by itself: the terminal app printed its own slip.
  if (!terminalApp() || terminalApp()->methods.contains(u"print"_s)) co_return fail(u"printed by itself already"_s);
  QPushButton *print = buttonOnScreen(u"Print receipt"_s);
  if (!print) co_return fail(u"no Print receipt"_s);
  auto tapping = tap(print);
  if (!co_await tapping) co_return fail(u"cannot tap Print receipt"_s);
  auto printed = until([] { return terminalApp()->methods.contains(u"print"_s); });
  if (!co_await printed) co_return fail(u"nothing printed; "_s + snacks());
  co_return ok(u"on the terminal"_s);
}

// get-paid: the owner turns the business wallet on and keeps "Get paid" open.
kit::Task<QString> getPaid() {
  const QString me = AppCloud::currentUid();
  BusinessWalletService wallets;
  try {
    auto consenting = wallets.enableBusinessWallet(me, me);
    co_await consenting;
  } catch (const std::exception &e) {
    co_return fail(QString::fromUtf8(e.what()));
  }
  auto asking = wallets.provisionAccountNumber(me);
  const std::optional<BusinessBankAccount> account = co_await asking;
  if (!account) co_return fail(u"no account number"_s);
  AuthenticatedHome *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  kit::detach(MoneyInSheet::show(home, account->accountNumber, account->backupAccountNumber, account->backupBankName,
                                 account->bankName, me, u"Ada Foods"_s, me, account->accountName),
              "cardPeer.getPaid");
  auto sheet = until([] { return onScreen<MoneyInSheet>() && !labelOf(onScreen<MoneyInSheet>(), u"accountNumber"_s).isEmpty(); });
  if (!co_await sheet) co_return fail(u"the sheet did not show"_s);
  co_return ok(u"open"_s);
}

// landed <amount>: "Payment received" with that amount.
kit::Task<QString> landed(QString amount) {
  auto shows = until([amount] {
    MoneyInSheet *sheet = onScreen<MoneyInSheet>();
    return sheet && labelOf(sheet, u"paymentReceived"_s) == u"Payment received"_s && labelOf(sheet, u"landedAmount"_s) == amount;
  });
  const bool done = co_await shows;
  MoneyInSheet *sheet = onScreen<MoneyInSheet>();
  if (!done) co_return fail(sheet ? u"shows "_s + labelOf(sheet, u"landedAmount"_s) : u"no sheet"_s);
  co_return ok(labelOf(sheet, u"landedAmount"_s));
}

// issue-receipt: "Issue receipt" on the landed payment; answers the receipt page's lines.
kit::Task<QString> issueReceipt() {
  QPushButton *issue = buttonOnScreen(u"Issue receipt"_s);
  if (!issue) co_return fail(u"no Issue receipt"_s);
  auto tapping = tap(issue);
  if (!co_await tapping) co_return fail(u"cannot tap Issue receipt"_s);
  auto opened = until([] {
    BusinessReceiptScreen *r = onScreen<BusinessReceiptScreen>();
    if (!r || !r->ready()) return false;
    const QStringList texts = r->shownTexts();
    return std::any_of(texts.begin(), texts.end(), [](const QString &t) { return t.startsWith(u"Rice"_s); });
  });
  if (!co_await opened) co_return fail(u"no receipt page"_s);
  const QStringList texts = onScreen<BusinessReceiptScreen>()->shownTexts();
  QStringList picked;
  for (const QString &t : texts)
    if (t == u"Ada Foods"_s || t.startsWith(u"N"_s) || t.startsWith(u"Paid by"_s) || t.startsWith(u"Rice"_s)) picked << t;
  co_return ok(picked.join(u" | "_s));
}

kit::Task<QString> cardAnswer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"counter"_s) {
    auto step = openCounter(words.value(1), words.value(2));
    co_return co_await step;
  }
  if (verb == u"card"_s) {
    auto step = chargeCard(words.value(1).toInt());
    co_return co_await step;
  }
  if (verb == u"paid"_s) {
    auto step = paid();
    co_return co_await step;
  }
  if (verb == u"print"_s) {
    auto step = printReceipt();
    co_return co_await step;
  }
  if (verb == u"get-paid"_s) {
    auto step = getPaid();
    co_return co_await step;
  }
  if (verb == u"landed"_s) {
    auto step = landed(words.value(1));
    co_return co_await step;
  }
  if (verb == u"issue-receipt"_s) {
    auto step = issueReceipt();
    co_return co_await step;
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

int cardPersonMain() { return servePeer(peerPlatform(), cardAnswer); }

}  // namespace card_acceptance
