/*
 * Lets a customer pick a verified business, enter an amount and pay it from the wallet. `selected`
 * decides which of two pages is shown: showBody() builds the picker while it is empty and fills in
 * the form once it is set. The business list and the fee schedule load in the background, and each
 * updates the page when it arrives. pay() takes the entered amount through the account check, the
 * payment PIN and the transfer, then replaces the screen with the receipt. While `paying` is set,
 * the pay button stays disabled.
 */
#include "app/business/wallet/pay_business_screen.h"
#include "app/common/page_header.h"
#include "app/business/wallet/business_wallet_card.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/business/business_directory_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/amount_field.h"
#include "app/common/text/display_text.h"
#include "app/common/talvik_verified_badge.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/require_verified_account.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<double> payBusinessNumber(const QString &text) {
  bool ok = false;
  const double value = QString(text.trimmed()).remove(u',').toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// One line cut with an ellipsis where it does not fit; text() stays whole.
class PayBusinessLine : public QLabel {
 public:
  PayBusinessLine(const QString &text, int pointSize, bool bold, QWidget *parent) : QLabel(parent), whole(text) {
    QFont f = font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    setFont(f);
    // The width hint is ignored, so a long name cannot widen the row, and replacing the text on a
    // resize does not ask for a new width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setText(text);
    // The label lies on top of a button; letting the mouse through makes a click on the text reach
    // the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString wholeText() const { return whole; }

 protected:
  // Cuts from `whole` each time, not from the text on show, so a label that becomes wider gets its
  // missing letters back. The label's own text is the cut form; wholeText() gives the full one.
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(whole, Qt::ElideRight, width()));
  }

 private:
  QString whole;
};

// A business to pick: the round initial, the name with the verified mark and the address on a line
// each, and a chevron.
QPushButton *payBusinessRow(const PayableBusiness &b, QWidget *parent) {
  auto *row = new QPushButton(parent);
  row->setObjectName(u"business:"_s + b.id);
  row->setFlat(true);
  row->setAccessibleName(b.businessName);
  row->setMinimumHeight(b.address.isEmpty() ? 52 : 64);
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(8, 6, 8, 6);
  line->setSpacing(12);
  auto *avatar = new QLabel(initialOf(b.businessName), row);
  avatar->setObjectName(u"businessInitial"_s);
  avatar->setFixedSize(40, 40);
  avatar->setAlignment(Qt::AlignCenter);
  kit::setThemedStyleSheet(avatar, [](const kit::ThemeData &t) {
    return u"border-radius: 20px; background: %1; color: %2; font-weight: bold;"_s.arg(t.colors.primaryContainer.name(),
                                                                                      t.colors.onPrimaryContainer.name());
  });
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(avatar);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *nameLine = new QHBoxLayout;
  nameLine->setSpacing(4);
  auto *name = new PayBusinessLine(b.businessName, 11, true, row);
  name->setObjectName(u"businessName"_s);
  nameLine->addWidget(name, 1);
  auto *seal = new TalvikVerifiedSeal(16, row);
  seal->setAttribute(Qt::WA_TransparentForMouseEvents);
  nameLine->addWidget(seal);
  texts->addLayout(nameLine);
  if (!b.address.isEmpty()) {
    auto *address = new PayBusinessLine(b.address, 9, false, row);
    address->setObjectName(u"businessAddress"_s);
    kit::setThemedColor(address, &kit::ColorScheme::onSurfaceVariant);
    texts->addWidget(address);
  }
  line->addLayout(texts, 1);
  auto *chevron = new QLabel(row);
  kit::Icons::showThemed(chevron, u"chevron_right"_s, &kit::ColorScheme::onSurfaceVariant, 22);
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(chevron);
  return row;
}

}  // namespace

// Gives an amount only when it can be paid: "1,500" gives 1500, while an empty field, "0" and
// "12.345" give none. The button's text, its enabled state and pay() all rely on this one rule.
std::optional<double> PayBusinessScreen::enteredAmount(const QString &text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  const auto value = payBusinessNumber(text);
  if (!value || *value <= 0) return std::nullopt;
  // Kobo are the smallest unit: a third decimal is not an amount anyone can pay.
  const QString plain = QString(text.trimmed()).remove(u',');
  // Counts the characters after the point: "12.345" has size 6 and its point at index 2, so 6 - 2
  // - 1 = 3 and it is refused, while "12.50" gives 2 and passes.
  if (const qsizetype dot = plain.indexOf(u'.'); dot >= 0 && plain.size() - dot - 1 > 2) return std::nullopt;
  return value;
}

QString PayBusinessScreen::feeNote(const QString &text, const QString &businessName, const FeeRule &rule) {
  const auto naira = payBusinessNumber(text);
  // Rounding matters because naira are held as a double: 19.99 * 100 comes out just under 1999,
  // and cutting it off would lose a kobo.
  const qint64 kobo = naira ? qint64(std::llround(*naira * 100)) : 0;
  qint64 fee = 0;
  if (kobo > 0) {
    // Adding 9999 before dividing rounds a part of a kobo up: 333 kobo at a rateBps of 50 is
    // 16650, plus 9999 is 26649, which gives 2. The floor is applied next and the cap last, so the
    // cap wins if the two conflict; a cap of zero or less means none.
    fee = std::max<qint64>((kobo * rule.rateBps + 9999) / 10000, rule.floorKobo);
    if (rule.capKobo > 0 && rule.capKobo < fee) fee = rule.capKobo;
  }
  // With no payable amount, or a rule that comes to nothing, the note still says who bears the fee
  // but names no figure.
  if (fee > 0)
    return u"No fee is added for you. "_s + businessName + u" pays a ₦"_s + QString::number(double(fee) / 100.0, 'f', 2) +
           u" payment fee out of what it receives."_s;
  return u"No fee is added for you. "_s + businessName + u" pays Talvik's payment fee out of what it receives."_s;
}

QString PayBusinessScreen::payLabel(const QString &text) {
  const auto value = enteredAmount(text);
  if (!value) return u"Enter an amount"_s;
  return u"Pay ₦"_s + QString::number(*value, 'f', 2);
}

// A business passed in makes the choice `fixed`, so the form gets no Change button. The form is
// built before showBody(), which writes into its labels, and the loads start only when both pages
// can be shown.
PayBusinessScreen::PayBusinessScreen(std::optional<PayableBusiness> business, QWidget *parent)
    : QWidget(parent), fixed(business.has_value()), payments(std::make_shared<PaymentService>()), selected(business) {
  setObjectName(u"PayBusinessScreen"_s);
  auto *column = new QVBoxLayout(this);
  heading = walletSheetLabel({}, 16, true, this, u"payBusinessTitle"_s);
  auto *top = new QHBoxLayout;
  top->addWidget(new PageBackButton(this));
  top->addWidget(heading, 1);
  column->addLayout(top);
  body = new QStackedWidget(this);
  column->addWidget(body, 1);
  buildForm();
  showBody();
  kit::detach(load(), u"PayBusinessScreen.load"_s);
  kit::detach(loadFees(), u"PayBusinessScreen.fees"_s);
}

PayBusinessScreen::~PayBusinessScreen() = default;

QString PayBusinessScreen::title() const { return selected ? u"Pay"_s : u"Pay a business"_s; }

// A failure is kept in `loadError` instead of being passed on, and the picker shows it. Either way
// the body is shown again, so the loading state ends.
kit::Task<void> PayBusinessScreen::load() {
  kit::Alive alive(this);
  try {
    auto loading = BusinessDirectoryService().loadVerifiedBusinesses();
    QList<PayableBusiness> list = co_await loading;
    if (!alive) co_return;
    businesses = list;
  } catch (...) {
    // The screen may have been closed before the failure arrived, so this path needs the check as
    // well before it stores anything.
    if (!alive) co_return;
    loadError = std::current_exception();
  }
  showBody();
}

kit::Task<void> PayBusinessScreen::loadFees() {
  kit::Alive alive(this);
  auto fetching = payments->fetchWalletFees();
  const WalletFeeSchedule schedule = co_await fetching;
  if (!alive) co_return;
  fees = schedule;
  // While the picker is open there is no business to name, so the note is left alone; showBody()
  // writes it with the loaded fees once one is picked.
  if (note && selected) note->setText(feeNote(amount->text(), selected->businessName, fees.merchantAcceptance));
}

// Builds the picker afresh whenever it is to be shown, in one of four states: error, loading, no
// businesses, or the searchable list. The error is tested first, because after a failed load
// `businesses` is still unset and would read as loading.
void PayBusinessScreen::buildPicker() {
  if (picker) {
    body->removeWidget(picker);
    picker->deleteLater();
  }
  // deleteLater() waits for the event loop, so the old field can still be read here. Carrying its
  // text over keeps the search when the list is rebuilt, for instance after Change.
  const QString query = search ? search->text() : QString();
  search = nullptr;  // the old field goes with the old picker
  picker = new QWidget(body);
  auto *column = new QVBoxLayout(picker);
  if (loadError) {
    column->addWidget(new AppErrorState(u"Could not load businesses"_s, ErrorHandler::getMessage(loadError), {}, picker));
  } else if (!businesses) {
    column->addWidget(new AppLoadingState(u"Loading businesses..."_s, picker));
  } else if (businesses->isEmpty()) {
    AppEmptyStateOptions options;
    options.icon = kit::ThemedIcon(u"storefront"_s, &kit::ColorScheme::primary, 40);
    options.title = u"No businesses to pay yet"_s;
    options.message = u"Only businesses Talvik has verified can be paid this way. None are verified right now."_s;
    column->addWidget(new AppEmptyState(options, picker));
  } else {
    search = new QLineEdit(picker);
    search->setObjectName(u"businessSearch"_s);
    search->setPlaceholderText(u"Search businesses"_s);
    search->setClearButtonEnabled(true);
    // Qt's own clear action names nothing; its tool tip is the app's word for it.
    for (QAction *a : search->findChildren<QAction *>())
      if (a->objectName() == u"_q_qlineeditclearaction"_s) a->setToolTip(u"Clear"_s);
    // The text is set before the signal is connected, so it does not fill the list by itself; the
    // direct call to fill() does that once, with the old search already applied.
    search->setText(query);
    column->addWidget(search);
    auto *list = new QWidget(picker);
    auto *rows = new QVBoxLayout(list);
    const auto fill = [this, rows, list] {
      // The stretch at the end of the list is an item without a widget, hence the test before
      // deleting one.
      while (QLayoutItem *item = rows->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
      }
      int shown = 0;
      for (const PayableBusiness &b : *businesses) {
        if (!b.matches(search->text())) continue;
        ++shown;
        QPushButton *row = payBusinessRow(b, list);
        // The handler holds its own copy of the business, so a click does not depend on the list
        // it came from.
        connect(row, &QPushButton::clicked, this, [this, b] {
          selected = b;
          showBody();
        });
        rows->addWidget(row);
      }
      if (shown == 0)
        rows->addWidget(walletSheetLabel(u"No business matches \""_s + search->text().trimmed() + u"\"."_s, 11, false,
                                         list, u"noMatch"_s));
      rows->addStretch();
    };
    fill();
    // Using `list` as the context ends the connection when that widget is destroyed, so `fill`
    // cannot run with its pointers to a deleted list and layout.
    connect(search, &QLineEdit::textChanged, list, fill);
    auto *scroll = new QScrollArea(picker);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
  }
  body->addWidget(picker);
}

// The form is built once and kept, and showBody() fills in the business. `change` stays null for a
// fixed business, so code that uses it has to test it first.
void PayBusinessScreen::buildForm() {
  form = new QWidget(body);
  auto *column = new QVBoxLayout(form);
  formName = walletSheetLabel({}, 14, true, form, u"formBusinessName"_s);
  column->addWidget(formName);
  column->addWidget(walletSheetLabel(u"Verified business"_s, 10, false, form));
  formAddress = walletSheetLabel({}, 10, false, form, u"formAddress"_s);
  column->addWidget(formAddress);
  if (!fixed) {
    change = new QPushButton(u"Change"_s, form);
    change->setObjectName(u"changeBusiness"_s);
    // The amount is cleared along with the choice, so it is not carried over to another business.
    // The narration is left as typed.
    connect(change, &QPushButton::clicked, this, [this] {
      selected.reset();
      amount->clear();
      showBody();
    });
    column->addWidget(change);
  }
  column->addWidget(walletSheetLabel(u"Amount"_s, 10, false, form));
  amount = new QLineEdit(form);
  amount->setObjectName(u"payAmount"_s);
  amount->setAccessibleName(u"Amount"_s);
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  setFieldPrefix(amount, u"₦"_s);
  // Digits and points only: a grouped "1,500", typed or pasted, becomes 1500 in the field.
  amount->setValidator(new AmountCharactersValidator(amount));
  column->addWidget(amount);
  note = walletSheetLabel({}, 10, false, form, u"feeNote"_s);
  column->addWidget(note);
  column->addWidget(walletSheetLabel(u"Narration (optional)"_s, 10, false, form));
  narration = new QLineEdit(form);
  narration->setObjectName(u"payNarration"_s);
  narration->setMaxLength(140);
  narration->setPlaceholderText(u"e.g. Invoice 0042, bags of rice"_s);
  column->addWidget(narration);
  payButton = new QPushButton(form);
  payButton->setObjectName(u"payButton"_s);
  connect(payButton, &QPushButton::clicked, this, [this] { kit::detach(pay(), u"PayBusinessScreen.pay"_s); });
  column->addWidget(payButton);
  column->addStretch();
  // Runs on each change of the amount. It must cope with no selected business, because Change
  // drops the choice before clearing the field, and that clearing triggers this.
  const auto refresh = [this] {
    const QString name = selected ? selected->businessName : QString();
    note->setText(feeNote(amount->text(), name, fees.merchantAcceptance));
    payButton->setText(paying ? u"Paying..."_s : payLabel(amount->text()));
    payButton->setEnabled(!paying && enteredAmount(amount->text()).has_value());
  };
  connect(amount, &QLineEdit::textChanged, this, refresh);
  body->addWidget(form);
}

// Brings the page into line with `selected`, and has to be called after each change to it. It also
// runs when the list finishes loading, whichever page is open.
void PayBusinessScreen::showBody() {
  heading->setText(title());
  if (!selected) {
    buildPicker();
    body->setCurrentWidget(picker);
    return;
  }
  formName->setText(selected->businessName + u" ✓"_s);
  formAddress->setText(selected->address);
  formAddress->setVisible(!selected->address.isEmpty());
  note->setText(feeNote(amount->text(), selected->businessName, fees.merchantAcceptance));
  // The list can finish loading during a payment and bring control here, so the label and the
  // enabled state take `paying` into account instead of making the button active again.
  payButton->setText(paying ? u"Paying..."_s : payLabel(amount->text()));
  payButton->setEnabled(!paying && enteredAmount(amount->text()).has_value());
  body->setCurrentWidget(form);
  amount->setFocus();
}

// Runs the account check, then the PIN, then the transfer, and stops quietly if either of the
// first two is refused. The amount is read once, before the prompts, and that value is the one
// sent.
kit::Task<void> PayBusinessScreen::pay() {
  const auto naira = enteredAmount(amount->text());
  if (!selected || !naira || paying) co_return;
  kit::Alive alive(this);
  auto verifying = requireVerifiedAccount(this);
  const bool verified = co_await verifying;
  if (!verified || !alive) co_return;
  auto pinning = requirePaymentPin(this);
  const bool pinned = co_await pinning;
  if (!pinned || !alive) co_return;
  // A copy is taken so that the transfer and the error message both speak of the same business,
  // whatever happens to `selected` during the wait.
  const PayableBusiness business = *selected;
  paying = true;
  // The element type is spelled out because the pointers are of different widget classes and no
  // common type could be deduced. `change` may be null.
  for (QWidget *w : std::initializer_list<QWidget *>{amount, narration, payButton, change})
    if (w) w->setEnabled(false);
  payButton->setText(u"Paying..."_s);
  try {
    auto transferring = payments->transferWalletFunds(business.id, *naira, business.id, narration->text());
    const kit::Map reply = co_await transferring;
    if (!alive) co_return;
    const kit::Map receipt = reply.value(u"receipt"_s).asMap();
    if (kit::Navigator *nav = kit::Navigator::of(this)) {
      auto page = Destinations::routeOrRecord(u"PayBusinessScreen.receipt"_s, destination::paymentReceipt,
                                              destination::PaymentReceiptPage{receipt});
      if (page) {
        kit::detach(nav->pushReplacement(std::move(page)), u"PayBusinessScreen.receipt"_s);
        // Leaving here keeps `paying` set and the fields disabled, because the receipt takes the
        // place of this screen.
        co_return;
      }
    }
  } catch (...) {
    // The error needs a living screen to be shown on. After it, control falls through to the code
    // below, which opens the form again with the amount and narration still in place.
    if (alive) {
      ShowOptions options;
      options.message = u"Could not pay "_s + business.businessName + u"."_s;
      ErrorHandler::show(this, std::current_exception(), options);
    }
  }
  if (!alive) co_return;
  paying = false;
  // The pay button is not in this list because its state depends on the amount as well, and it is
  // set on its own below.
  for (QWidget *w : std::initializer_list<QWidget *>{amount, narration, change})
    if (w) w->setEnabled(true);
  payButton->setText(payLabel(amount->text()));
  payButton->setEnabled(enteredAmount(amount->text()).has_value());
}

// The registration happens as this constant is initialised at program start; its value is not
// needed. A business with an empty id stands for "none chosen", so the screen opens with the
// picker instead of a fixed business.
[[maybe_unused]] const bool payBusinessDestination = Destinations::add<PayableBusiness>(
    destination::payBusiness, [](const PayableBusiness &business) {
      return new PayBusinessScreen(business.id.isEmpty() ? std::nullopt : std::optional<PayableBusiness>(business));
    });
