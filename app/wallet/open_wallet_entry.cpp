/*
 * Shows one ledger entry to the user, either as a payment receipt or as a sheet of labelled rows.
 * openWalletEntry asks walletEntryHasReceipt which it is: a debit of a listed type goes through
 * walletEntryReceipt, which may read Firestore, and on to the receipt page, while anything else
 * gets a WalletEntrySheet built from the entry alone. Both paths read fields through the same
 * small helpers, so blank text, times and references are treated alike. The receipt path can
 * suspend before it touches the navigator, so the context widget is checked again there.
 */
#include "app/wallet/open_wallet_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/wallet_text.h"
#include "cloud/firestore/firestore.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

// Missing, null and blank-only fields all come out as an empty string, so callers need no test
// beyond isEmpty().
QString entryText(const kit::Map &entry, const char *key) {
  const kit::Value v = entry.value(QString::fromLatin1(key));
  return v.isNull() ? QString() : v.asString().trimmed();
}
// Serves plain counts such as recipientCount and tokens as well as kobo amounts.
qint64 entryInt(const kit::Map &entry, const char *key) { return wallettext::koboOf(entry.value(QString::fromLatin1(key))); }

// A type added here without a branch of its own in walletEntryReceipt gets the plain receipt, with
// counterpartyName as the recipient and the type label as the payment type; wallet_transfer and
// business_spend work that way.
const QStringList &receiptTypes() {
  static const QStringList types{u"wallet_transfer"_s,       u"withdrawal"_s,           u"bill_payment"_s,
                                 u"invoice_payment"_s,       u"wallet_group_transfer"_s, u"wallet_transfer_many"_s,
                                 u"business_plan"_s,         u"business_spend"_s,        u"business_invoice"_s};
  return types;
}

// The completion time wins over the creation time. The result is empty when neither can be read,
// and the callers differ on that: the receipt takes the current time, the sheet leaves out its
// Date row.
std::optional<QDateTime> entryTime(const kit::Map &entry) {
  if (auto t = wallettext::timeOf(entry.value(u"completedAt"_s))) return t;
  return wallettext::timeOf(entry.value(u"createdAt"_s));
}

// The entry's id stands in for a blank reference, so the receipt and the sheet name an entry by
// the same value.
QString entryReference(const QString &entryId, const kit::Map &entry) {
  const QString reference = entryText(entry, "reference");
  return reference.isEmpty() ? entryId : reference;
}

}  // namespace

bool walletEntryHasReceipt(const kit::Map &entry) {
  QString direction = entryText(entry, "direction");
  // An entry without a direction counts as a credit and so goes to the sheet even when its type is
  // listed. WalletEntrySheet agrees: it puts a minus sign on "debit" and a plus on everything
  // else.
  if (direction.isEmpty()) direction = u"credit"_s;
  return direction == u"debit"_s && receiptTypes().contains(entryText(entry, "type"));
}

QString walletEntryTypeLabel(const QString &type) {
  static const QHash<QString, QString> labels{
      {u"wallet_transfer"_s, u"Wallet transfer"_s},
      {u"wallet_group_transfer"_s, u"Transfer to several people"_s},
      {u"wallet_transfer_many"_s, u"Transfer to several people"_s},
      {u"withdrawal"_s, u"Bank withdrawal"_s},
      {u"withdrawal_correction"_s, u"Withdrawal correction"_s},
      {u"withdrawal_refund_reversal"_s, u"Withdrawal refund reversed"_s},
      {u"bill_payment"_s, u"Bill payment"_s},
      {u"invoice_payment"_s, u"Invoice payment"_s},
      {u"business_invoice"_s, u"Invoice payment"_s},  // the name older invoice payments were written under
      {u"business_plan"_s, u"Business plan"_s},
      {u"business_spend"_s, u"Business payment"_s},
      {u"ai_token_purchase"_s, u"Kesu tokens"_s},
      {u"ai_overage_input"_s, u"Kesu usage"_s},
      {u"ai_overage_output"_s, u"Kesu usage"_s},
      {u"payment_received"_s, u"Money received"_s},
      {u"funding"_s, u"Money added"_s},
      {u"wallet_funding"_s, u"Money added"_s},
  };
  // Must come before the fallback below, which would have no words to build from an empty type.
  if (type.isEmpty()) return u"Wallet"_s;
  if (labels.contains(type)) return labels.value(type);
  // A type without a label is still readable: "loan_payout" becomes "Loan payout".
  QString words = wallettext::capitalised(type);
  words.replace(u'_', u' ');
  return words;
}

// Starts from counterpartyName and the type label, lets the branch for the type replace them, then
// fills in the fields shared by all receipts. Both parameters are taken by value because the
// coroutine still needs them after the Firestore read, when the caller's own objects may be gone.
kit::Task<kit::Map> walletEntryReceipt(QString entryId, kit::Map entry) {
  const QString type = entryText(entry, "type");
  const QDateTime when = entryTime(entry).value_or(kit::Clock::now());
  QString recipient = entryText(entry, "counterpartyName");
  QString paymentType = walletEntryTypeLabel(type);
  const QString withdrawalId = entryText(entry, "withdrawalId");
  if (type == u"withdrawal"_s) {
    cloud::Firestore *db = AppCloud::firestore();
    // Without a withdrawal id or a database the lookup is skipped, and the recipient stays
    // counterpartyName or becomes the general wording below.
    if (!withdrawalId.isEmpty() && db) {
      try {
        auto reading = db->collection(u"walletWithdrawals"_s).doc(withdrawalId).get();
        const cloud::DocumentSnapshot record = co_await reading;
        if (record.exists()) {
          const kit::Map w = record.data();
          QString account = entryText(w, "accountNumber");
          const QString last4 = entryText(w, "accountNumberLast4");
          // The masked form is used when the full number is absent: last four digits 1234 give
          // "••••1234".
          if (account.isEmpty() && !last4.isEmpty()) account = u"••••"_s + last4;
          QStringList parts;
          for (const QString &part : {entryText(w, "bankName"), account, entryText(w, "accountName")})
            if (!part.isEmpty()) parts << part;
          // Blank parts were left out, so no stray separators appear. A record with none of the
          // three fields empties the recipient, even one taken from counterpartyName, and the
          // "Your bank account" fallback then applies.
          recipient = parts.join(u" · "_s);
        }
      } catch (...) {
        // A failed read is recorded and goes no further: the receipt is still built, with a less
        // exact recipient.
        ErrorHandler::recordError(std::current_exception(), {}, u"openWalletEntry.withdrawal"_s);
      }
    }
    if (recipient.isEmpty()) recipient = u"Your bank account"_s;
    paymentType = u"Bank withdrawal"_s;
  } else if (type == u"bill_payment"_s) {
    const QString category = wallettext::capitalised(entryText(entry, "category"));
    // Replaces counterpartyName with the biller, then the category, then "Bill". With no biller,
    // category "electricity" and customer 4501, the recipient is "Electricity · 4501" and the
    // payment type "Electricity payment".
    recipient = entryText(entry, "billerName");
    if (recipient.isEmpty()) recipient = category.isEmpty() ? u"Bill"_s : category;
    const QString customer = entryText(entry, "customerId");
    if (!customer.isEmpty()) recipient += u" · "_s + customer;
    paymentType = (category.isEmpty() ? u"Bill"_s : category) + u" payment"_s;
  } else if (type == u"wallet_group_transfer"_s || type == u"wallet_transfer_many"_s) {
    // A missing or zero count falls back to words; a count of 3 gives "3 people".
    const qint64 n = entryInt(entry, "recipientCount");
    recipient = n < 1 ? u"Several people"_s : QString::number(n) + u" people"_s;
  } else if (type == u"business_plan"_s) {
    const QString plan = entryText(entry, "plan");
    // A plan named "starter" gives "Starter business plan".
    paymentType = plan.isEmpty() ? u"Business plan"_s : wallettext::capitalised(plan) + u" business plan"_s;
    // The emptiness test is part of the branch condition, so an invoice payment with a
    // counterparty name matches no branch and keeps that name and its type label.
    recipient = u"Talvik"_s;
  } else if ((type == u"invoice_payment"_s || type == u"business_invoice"_s) && recipient.isEmpty()) {
    recipient = u"Invoice"_s;
  }
  // These keys are present in every receipt, with empty text where the entry has none. The
  // optional ones below are inserted only when they hold something, so their presence can be
  // tested.
  kit::Map receipt{{"amountKobo", entryInt(entry, "amountKobo")},
                   {"feeKobo", entryInt(entry, "feeKobo")},
                   {"totalChargeKobo", entryInt(entry, "totalChargeKobo")},
                   {"paidAt", kit::isoUtc(when)},
                   {"recipientName", recipient.isEmpty() ? u"Talvik user"_s : recipient},
                   {"paymentType", paymentType},
                   {"narration", entryText(entry, "narration")},
                   {"reference", entryReference(entryId, entry)},
                   {"status", entryText(entry, "status")}};
  if (!withdrawalId.isEmpty()) receipt.insert(u"withdrawalId"_s, withdrawalId);
  const QString invoice = entryText(entry, "invoiceId");
  if (!invoice.isEmpty()) receipt.insert(u"invoiceNumber"_s, invoice);
  const QString token = entryText(entry, "rechargeToken");
  if (!token.isEmpty()) receipt.insert(u"rechargeToken"_s, token);
  co_return receipt;
}

// Works out all texts first, then builds the widgets from them. The title, amount, ref and details
// members stay the single source for the accessors, the copy button and shareText(), so what is
// shared matches what is shown.
WalletEntrySheet::WalletEntrySheet(const QString &entryId, const kit::Map &entry, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"WalletEntrySheet"_s);
  const bool debit = entryText(entry, "direction") == u"debit"_s;
  const QString type = entryText(entry, "type");
  const QString description = entryText(entry, "description");
  title = description.isEmpty() ? walletEntryTypeLabel(type) : description;
  amount = (debit ? u"-"_s : u"+"_s) + wallettext::nairaOfKobo(entryInt(entry, "amountKobo"));
  ref = entryReference(entryId, entry);

  QString forWhat = entryText(entry, "narration");
  if (forWhat.isEmpty()) forWhat = entryText(entry, "note");
  if (!forWhat.isEmpty()) details << qMakePair(u"What it was for"_s, forWhat);
  // Drops the description when it merely repeats the purpose: narration "Lunch" and description
  // "lunch" give one row. With no narration or note, the description still gets its row.
  if (!description.isEmpty() && description.compare(forWhat, Qt::CaseInsensitive) != 0)
    details << qMakePair(u"Description"_s, description);
  QString party = entryText(entry, "counterpartyName");
  if (party.isEmpty()) party = entryText(entry, "senderName");
  if (!party.isEmpty()) details << qMakePair(debit ? u"Paid to"_s : u"From"_s, party);
  details << qMakePair(u"Type"_s, walletEntryTypeLabel(type));
  const qint64 tokens = entryInt(entry, "tokens");
  if (tokens > 0) details << qMakePair(u"Tokens"_s, wallettext::usLocale().toString(tokens));
  const qint64 fee = entryInt(entry, "feeKobo");
  if (fee > 0) details << qMakePair(u"Fee"_s, wallettext::nairaOfKobo(fee));
  const qint64 total = entryInt(entry, "totalChargeKobo");
  // Shown only when the charge exceeds the amount, so a missing total or one equal to the amount
  // adds no row. For 150000 kobo charged as 155000 the row appears.
  if (total > entryInt(entry, "amountKobo")) details << qMakePair(u"Total charged"_s, wallettext::nairaOfKobo(total));
  // Presence decides here, not size: a payment that empties the wallet still shows its zero
  // balance.
  if (entry.contains(u"balanceAfterKobo"_s))
    details << qMakePair(u"Wallet balance after"_s, wallettext::nairaOfKobo(entryInt(entry, "balanceAfterKobo")));
  const QString status = entryText(entry, "status");
  if (!status.isEmpty()) details << qMakePair(u"Status"_s, wallettext::capitalised(status));
  if (auto when = entryTime(entry)) details << qMakePair(u"Date"_s, wallettext::format(*when, u"ddd d MMM yyyy, HH:mm"_s));
  details << qMakePair(u"Reference"_s, ref);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  auto *head = new QLabel(title);
  head->setObjectName(u"entryHeadline"_s);
  head->setWordWrap(true);
  head->setStyleSheet(u"font-size: 18px; font-weight: bold;"_s);
  column->addWidget(head);
  auto *figure = new QLabel(amount);
  figure->setObjectName(u"entryAmount"_s);
  figure->setStyleSheet(u"font-size: 26px; font-weight: bold; color: %1;"_s.arg(debit ? u"#DC2626"_s : u"#1F9D55"_s));
  column->addWidget(figure);
  for (const auto &[label, value] : details) {
    auto *row = new QHBoxLayout;
    auto *name = new QLabel(label);
    name->setFixedWidth(132);
    kit::setThemedColor(name, &kit::ColorScheme::onSurfaceVariant);
    row->addWidget(name, 0, Qt::AlignTop);
    auto *shown = new QLabel(value);
    shown->setObjectName(u"entryValue"_s);
    shown->setWordWrap(true);
    shown->setStyleSheet(u"font-weight: bold;"_s);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(shown, 1);
    column->addLayout(row);
  }
  auto *buttons = new QHBoxLayout;
  auto *copy = new QPushButton(u"Copy reference"_s);
  connect(copy, &QPushButton::clicked, this, [this] {
    if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(ref);
    ErrorHandler::success(this, u"Reference copied."_s);
  });
  auto *share = new QPushButton(u"Share details"_s);
  connect(share, &QPushButton::clicked, this, [this] {
    const auto &sheet = AppCloud::platform().share;
    if (!sheet) return;
    // Qt does not support exceptions leaving a slot, so a failed share has to be caught here; the
    // user sees it as an error message.
    try {
      kit::ShareRequest request;
      request.text = shareText();
      sheet->share(request);
    } catch (...) {
      ErrorHandler::show(this, std::current_exception());
    }
  });
  buttons->addWidget(copy);
  buttons->addWidget(share);
  column->addLayout(buttons);
}

QString WalletEntrySheet::shareText() const {
  QString text = title + u"\n"_s + u"Amount: "_s + amount + u"\n"_s;
  for (const auto &[label, value] : details) text += label + u": "_s + value + u"\n"_s;
  return text + u"Talvik wallet\n"_s;
}

kit::Task<void> openWalletEntry(QWidget *context, QString entryId, kit::Map entry) {
  // Becomes null if the widget is destroyed while the coroutine is suspended; the raw context
  // pointer would dangle.
  QPointer<QWidget> alive(context);
  if (!context) co_return;
  if (walletEntryHasReceipt(entry)) {
    auto building = walletEntryReceipt(entryId, entry);
    const kit::Map receipt = co_await building;
    // Building a withdrawal's receipt can wait on the network, and the user may have left the
    // screen by then. This check has to come before the navigator lookup, which uses the widget.
    if (!alive) co_return;
    kit::Navigator *nav = kit::Navigator::of(alive);
    if (!nav) co_return;
    auto page = Destinations::routeOrRecord(u"openWalletEntry"_s, destination::paymentReceipt,
                                            destination::PaymentReceiptPage{receipt}, u"WalletPaymentReceiptScreen"_s);
    if (!page) co_return;
    auto pushing = nav->push(std::move(page));
    // Waiting for the push keeps the task open until the receipt closes, as the sheet path does
    // below.
    co_await pushing;
    co_return;
  }
  kit::SheetOptions options;
  options.name = u"WalletEntrySheet"_s;
  // Nothing has suspended on this path since the null check. The factory holds its own copies of
  // the id and entry, so it does not depend on when it is called.
  auto showing = kit::showSheet(
      alive, [entryId, entry] { return new WalletEntrySheet(entryId, entry); }, options);
  co_await showing;
}
