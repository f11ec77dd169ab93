/*
 * Shows bill records as a live list of rows that open a receipt. The screen listens to the history
 * stream; showRecords() rebuilds the list from each delivery through billTile(), and showError()
 * puts an error in its place. The bill_history functions read titles, dates and amounts out of
 * loosely filled records for both the row and the receipt, so the two agree on them. clear() runs
 * before either kind of rebuild and keeps the stretch at the end of the layout.
 */
#include "app/wallet/bills/bills_history_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/payment_records.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_text.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// Anything that is not a refund, failed or completed counts as pending, an empty or unknown status
// included. The prefix test treats "refunded" and "refund_pending" alike.
BillStatusClass BillStatusClass::of(const kit::Value &status) {
  const QString s = payment_records::textOf(status);
  if (s.startsWith(u"refund"_s) || s == u"reversed"_s) return {refunded, QColor(0xFF2563EB), u"undo"_s, u"Refunded"_s};
  if (s == u"failed"_s) return {failed, QColor(0xFFDC2626), u"error_outline"_s, u"Failed"_s};
  if (s != u"completed"_s) return {pending, QColor(0xFFF59E0B), u"hourglass_empty"_s, u"Pending"_s};
  return {completed, QColor(0xFF1F9D55), u"receipt"_s, {}};
}

namespace bill_history {

// A category "airtime" with no biller and customer "12345" gives "Airtime · 12345". A null and a
// blank category both end as "Bill", and without a customer number the dot is left out too.
QString titleOf(const kit::Map &record) {
  QString name = payment_records::textOf(record.value(u"billerName"_s)).trimmed();
  if (name.isEmpty()) {
    const kit::Value category = record.value(u"category"_s);
    name = category.isNull() ? u"Bill"_s : payment_records::textOf(category).trimmed();
    name = name.isEmpty() ? u"Bill"_s : wallettext::capitalised(name);
  }
  const QString number = payment_records::textOf(record.value(u"customerId"_s)).trimmed();
  return number.isEmpty() ? name : name + u" · "_s + number;
}

std::optional<QDateTime> dateOf(const kit::Map &record) {
  auto read = [](const kit::Value &v) -> std::optional<QDateTime> {
    // Just strings and timestamps are tried, so a number or null in completedAt falls through to
    // createdAt.
    if (!v.isString() && !v.isTimestamp()) return std::nullopt;
    return wallettext::timeOf(v);
  };
  if (auto done = read(record.value(u"completedAt"_s))) return done;
  return read(record.value(u"createdAt"_s));
}

QString moneyOf(qint64 kobo) { return wallettext::nairaOfKobo(kobo); }

// Fills what the record may lack: without a readable date the receipt takes the current time, and
// an empty status reads "processing". The category goes in as stored, so "data" gives "data
// payment".
kit::Map receiptOf(const kit::Map &record) {
  const kit::Value category = record.value(u"category"_s);
  const auto date = dateOf(record);
  const QString status = payment_records::textOf(record.value(u"status"_s));
  return kit::Map{{"amountKobo", wallettext::koboOf(record.value(u"amountKobo"_s))},
                  {"paidAt", kit::isoUtc(date.value_or(kit::Clock::now()))},
                  {"recipientName", titleOf(record)},
                  {"paymentType", (category.isNull() ? u"Bill"_s : payment_records::textOf(category)) + u" payment"_s},
                  {"reference", payment_records::textOf(record.value(u"reference"_s))},
                  {"rechargeToken", payment_records::textOf(record.value(u"rechargeToken"_s))},
                  {"status", status.isEmpty() ? u"processing"_s : status}};
}

}  // namespace bill_history

namespace {

// The row is a button with labels laid out inside it. owner is the screen: it is used to find the
// navigator and is the context of the click, so the connection ends with it.
QWidget *billTile(const kit::Map &record, QWidget *owner) {
  const BillStatusClass cls = BillStatusClass::of(record.value(u"status"_s));
  auto *tile = new QPushButton;
  tile->setObjectName(u"billTile"_s);
  tile->setFlat(true);
  tile->setCursor(Qt::PointingHandCursor);
  kit::setThemedStyleSheet(tile, [](const kit::ThemeData &t) {
    return u"QPushButton#billTile{background:%1;border-radius:14px;}"_s.arg(t.colors.surface.name());
  });
  auto *row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 10, 12, 10);
  auto *lead = new QLabel(tile);
  lead->setFixedSize(40, 40);
  lead->setAlignment(Qt::AlignCenter);
  QColor tint = cls.colour;
  tint.setAlphaF(0.14);
  // HexArgb keeps the 0.14 opacity; the plain name() would drop it and paint a solid square.
  lead->setStyleSheet(u"background:%1;border-radius:10px;"_s.arg(tint.name(QColor::HexArgb)));
  kit::Icons::show(lead, cls.icon, cls.colour, 22);
  row->addWidget(lead);

  auto *middle = new QVBoxLayout;
  auto *title = new QLabel(bill_history::titleOf(record), tile);
  title->setObjectName(u"billTitle"_s);
  title->setStyleSheet(u"font-weight:700;"_s);
  middle->addWidget(title);
  auto *subtitleRow = new QHBoxLayout;
  const auto date = bill_history::dateOf(record);
  auto *when = new QLabel(date ? wallettext::format(*date, u"MMM d h:mm AP"_s) : QString(), tile);
  when->setObjectName(u"billDate"_s);
  subtitleRow->addWidget(when);
  // A blank token counts as none, so spaces alone bring up no mark.
  if (!payment_records::textOf(record.value(u"rechargeToken"_s)).trimmed().isEmpty()) {
    auto *key = new QLabel(tile);
    kit::Icons::showThemed(key, u"vpn_key"_s, &kit::ColorScheme::onSurfaceVariant, 14);
    subtitleRow->addWidget(key);
    auto *word = new QLabel(u"Token"_s, tile);
    word->setObjectName(u"billTokenMark"_s);
    subtitleRow->addWidget(word);
  }
  subtitleRow->addStretch(1);
  middle->addLayout(subtitleRow);
  row->addLayout(middle, 1);

  auto *trailing = new QVBoxLayout;
  auto *money = new QLabel(bill_history::moneyOf(wallettext::koboOf(record.value(u"amountKobo"_s))), tile);
  money->setObjectName(u"billAmount"_s);
  money->setAlignment(Qt::AlignRight);
  money->setStyleSheet(u"font-weight:800;"_s);
  trailing->addWidget(money);
  if (!cls.label.isEmpty()) {
    auto *label = new QLabel(cls.label, tile);
    label->setObjectName(u"billStatus"_s);
    label->setAlignment(Qt::AlignRight);
    label->setStyleSheet(u"color:%1;"_s.arg(cls.colour.name()));
    trailing->addWidget(label);
  }
  row->addLayout(trailing);
  // The button has no text of its own, so a screen reader gets the labels joined, for instance
  // "Airtime · 12345, ₦500.00, Failed".
  tile->setAccessibleName(title->text() + u", "_s + money->text() + (cls.label.isEmpty() ? QString() : u", "_s + cls.label));

  // Built now and copied into the click handler, so the receipt shows the record this row was made
  // from.
  const kit::Map receipt = bill_history::receiptOf(record);
  QObject::connect(tile, &QPushButton::clicked, owner, [owner, receipt] {
    if (kit::Navigator *nav = kit::Navigator::of(owner))
      kit::detach(nav->push(std::make_unique<kit::PageRoute>([receipt] { return new WalletPaymentReceiptScreen(receipt); })),
                  "BillsHistoryScreen._openReceipt");
  });
  return tile;
}

}  // namespace

BillsHistoryScreen::BillsHistoryScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"BillsHistoryScreen"_s);
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(new PageHeader(u"Bill payments"_s, this));
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget(scroll);
  list = new QVBoxLayout(body);
  list->setContentsMargins(16, 8, 16, 16);
  list->setSpacing(8);
  // This stretch stays the last item; rows go in above it and are pushed to the top.
  list->addStretch(1);
  scroll->setWidget(body);
  root->addWidget(scroll, 1);

  placeholder = new AppLoadingState(u"Loading your bill payments..."_s);
  list->insertWidget(0, placeholder);
  PaymentService payments;
  live = payments.watchBillHistory().listen(
      this, [this](const QList<kit::Map> &records) { showRecords(records); }, [this](std::exception_ptr e) { showError(e); });
}

// The title and message of an empty or error state come back joined by a line break; a loading
// state gives its message alone.
QString BillsHistoryScreen::placeholderText() const {
  if (!placeholder) return {};
  if (auto *loading = qobject_cast<AppLoadingState *>(placeholder)) return loading->message();
  if (auto *empty = qobject_cast<AppEmptyState *>(placeholder)) return empty->title() + u'\n' + empty->message();
  if (auto *error = qobject_cast<AppErrorState *>(placeholder)) return error->title() + u'\n' + error->message();
  return {};
}

void BillsHistoryScreen::clear() {
  // With three rows and the stretch the count is 4, so three items go. takeAt() hands over the
  // item but does not delete the widget, so both are deleted here.
  while (list->count() > 1) {
    QLayoutItem *item = list->takeAt(0);
    delete item->widget();
    delete item;
  }
  // The placeholder, if there was one, has just been deleted with the rest.
  placeholder = nullptr;
  rows = 0;
}

void BillsHistoryScreen::showRecords(const QList<kit::Map> &records) {
  clear();
  if (records.isEmpty()) {
    placeholder = new AppEmptyState({.icon = kit::ThemedIcon(u"receipt_long"_s, &kit::ColorScheme::primary),
                                     .title = u"No bill payments yet"_s,
                                     .message = u"Airtime, data and electricity you buy through Talvik will appear "
                                                u"here with their receipts."_s});
    list->insertWidget(0, placeholder);
    return;
  }
  // rows is both the count and the next insert position: 0, 1, 2 keep the records' order above the
  // stretch.
  for (const kit::Map &record : records) list->insertWidget(rows++, billTile(record, this));
}

void BillsHistoryScreen::showError(std::exception_ptr error) {
  clear();
  placeholder = AppErrorState::fromError(error, {.title = u"Could not load your bill payments"_s});
  list->insertWidget(0, placeholder);
}
