/*
 * Builds the detail rows for one outflow entry and shows them in a sheet. The entry in hand is
 * enough to draw the title and amount at once; load() then derives a wallet record id from the
 * reference, reads that record and the sender's name, and showRows() draws the rest. The same
 * static rows() feeds both the sheet and the shared text, so the two agree. A failed read still
 * ends in showRows(), with whatever was stored before the failure.
 */
#include "app/business/wallet/business_outflow_details_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/chat/chat_service.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "cloud/firestore/firestore.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A missing record, a missing field and a blank field all come back as an empty string, so callers
// can test isEmpty() alone to decide whether a row is drawn.
QString outflowText(const std::optional<kit::Map> &record, const char *key) {
  if (!record) return {};
  const kit::Value &v = record->value(QString::fromLatin1(key));
  return v.isNull() ? QString() : v.asString().trimmed();
}

// Gives 0 when there is no record, so a caller for whom 0 is a real value has to check for the
// field itself, as rows() does for the balance.
qint64 outflowNumber(const std::optional<kit::Map> &record, const char *key) {
  if (!record) return 0;
  return businessNumber(record->value(QString::fromLatin1(key)));
}

QString outflowRoleLabel(const QString &role) {
  if (role == u"owner"_s) return u"Owner"_s;
  if (role == u"manager"_s) return u"Manager"_s;
  if (role == u"staff"_s) return u"Staff"_s;
  return role;
}

}  // namespace

// The "_out" and "_fee" entries of one payment lead to the same record. For example
// "business_spend_ab12_fee" loses its last 4 characters and becomes "business_spend_ab12_debit",
// as does "business_spend_ab12_out". Both suffixes must stay 4 characters long for the single
// chop(4) to fit. A reference without the "business_spend_" prefix gives none, and load() then
// skips the read.
std::optional<QString> BusinessOutflowDetails::walletDocId(const QString &reference) {
  if (reference.isEmpty()) return std::nullopt;
  QString base = reference;
  if (base.endsWith(u"_out"_s) || base.endsWith(u"_fee"_s)) base.chop(4);
  if (!base.startsWith(u"business_spend_"_s)) return std::nullopt;
  return base + u"_debit"_s;
}

QString BusinessOutflowDetails::title(const BusinessLedgerEntry &entry) {
  if (isFee(entry)) return u"Talvik fee"_s;
  return entry.description.isEmpty() ? u"Money out"_s : entry.description;
}

// The order of the appends is the order on screen and in the shared text. The entry's own values
// come first and the record fills the gaps, so the rows still make sense when `record` is empty.
QList<OutflowDetailRow> BusinessOutflowDetails::rows(const BusinessLedgerEntry &e, const std::optional<kit::Map> &record,
                                                     const QString &senderName) {
  QList<OutflowDetailRow> out;
  const bool fee = isFee(e);
  // With an empty narration on the entry and "Diesel" in the record, the note is "Diesel". With
  // neither, the purpose moves into this first row, which is why the separate Purpose row below
  // needs a note.
  QString note = e.narration.isEmpty() ? outflowText(record, "narration") : e.narration;
  if (note.isEmpty())
    out.append({u"What it was for"_s, e.purpose ? outflowPurposeLabel(*e.purpose) + u" (no note was written)"_s
                                                : u"No note was written"_s});
  else out.append({u"What it was for"_s, note});
  if (e.purpose && !note.isEmpty()) out.append({u"Purpose"_s, outflowPurposeLabel(*e.purpose)});
  const QString counterparty = e.counterparty.isEmpty() ? outflowText(record, "counterpartyName") : e.counterparty;
  if (!counterparty.isEmpty()) out.append({fee ? u"Charged by"_s : u"Paid to"_s, counterparty});
  // Only the presence of the id matters here; the id itself is not shown.
  if (!outflowText(record, "counterpartyBusinessId").isEmpty()) out.append({u"Recipient"_s, u"A Talvik business"_s});
  // Name and role are each optional: both give "name · Manager", one alone stands without the
  // separator. Only when both are missing does a manual entry get the "Recorded by" row instead.
  QStringList sender;
  if (!senderName.isEmpty()) sender << senderName;
  const QString role = outflowText(record, "actorRole");
  if (!role.isEmpty()) sender << outflowRoleLabel(role);
  if (!sender.isEmpty()) out.append({u"Sent by"_s, sender.join(u" · "_s)});
  else if (e.isManual()) out.append({u"Recorded by"_s, u"The business, by hand"_s});
  if (e.method) out.append({u"Sent through"_s, *e.method == OutflowMethod::walletTransfer ? u"Talvik wallet"_s : u"Bank account"_s});
  // A fee entry shares its payment's record, so the charge, total, balance and status there
  // describe the whole payment and are left off the fee's details.
  if (record && !fee) {
    if (const qint64 f = outflowNumber(record, "feeKobo"); f > 0) out.append({u"Talvik fee"_s, businessMoney(f)});
    if (const qint64 t = outflowNumber(record, "totalChargeKobo"); t > 0)
      out.append({u"Total taken from wallet"_s, businessMoney(t)});
    // Tested by presence and not by value, because a balance of 0 after the payment is worth
    // showing, while a fee or total of 0 is dropped above.
    if (record->contains(u"balanceAfterKobo"_s))
      out.append({u"Wallet balance after"_s, businessMoney(outflowNumber(record, "balanceAfterKobo"))});
    const QString status = outflowText(record, "status");
    if (!status.isEmpty()) out.append({u"Status"_s, status == u"completed"_s ? u"Completed"_s : status});
  }
  // The fixed English locale keeps day and month names in the language of the labels, whatever the
  // device is set to.
  out.append({u"Date"_s, QLocale(QLocale::English, QLocale::UnitedStates).toString(e.createdAt.toLocalTime(), u"ddd d MMM yyyy, HH:mm"_s)});
  if (!e.reference.isEmpty()) out.append({u"Reference"_s, e.reference});
  return out;
}

// The amount is written here because rows() does not contain it; in the sheet it has its own large
// label.
QString BusinessOutflowDetails::shareText(const BusinessLedgerEntry &e, const QList<OutflowDetailRow> &rows) {
  QString text = (isFee(e) ? u"Talvik fee"_s : u"Business payment sent"_s) + u'\n';
  text += u"Amount: "_s + businessMoney(e.amountKobo) + u'\n';
  for (const OutflowDetailRow &r : rows) text += r.label + u": "_s + r.value + u'\n';
  text += u"From the Talvik business wallet.\n"_s;
  return text;
}

OutflowDetailsSheet::OutflowDetailsSheet(BusinessLedgerEntry e, QWidget *parent) : QWidget(parent), entry(std::move(e)) {
  setObjectName(u"OutflowDetailsSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 16);
  QLabel *title = businessText(BusinessOutflowDetails::title(entry), 18, true, this);
  title->setObjectName(u"outflowTitle"_s);
  column->addWidget(title);
  QLabel *amount = businessText(u"-"_s + businessMoney(entry.amountKobo), 26, true, this);
  amount->setObjectName(u"outflowAmount"_s);
  amount->setStyleSheet(kit::ThemeHost::instance()->theme().isDark() ? u"color:#F87171;"_s : u"color:#DC2626;"_s);
  column->addWidget(amount);
  spinner = new QLabel(u"…"_s, this);
  spinner->setObjectName(u"outflowLoading"_s);
  column->addWidget(spinner);
  auto *rowsBox = new QWidget(this);
  rowsColumn = new QVBoxLayout(rowsBox);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(rowsBox);
  auto *buttons = new QHBoxLayout;
  copy = new QPushButton(u"Copy reference"_s, this);
  copy->setObjectName(u"copyReference"_s);
  // The reference comes with the entry, so copying works before the record has been read.
  copy->setEnabled(!entry.reference.isEmpty());
  share = new QPushButton(u"Share details"_s, this);
  share->setObjectName(u"shareDetails"_s);
  // Stays off until showRows(), so that text shared from the sheet includes what the record added.
  share->setEnabled(false);
  buttons->addWidget(copy);
  buttons->addWidget(share);
  column->addLayout(buttons);
  column->addStretch();
  connect(copy, &QPushButton::clicked, this, [this] {
    if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(entry.reference);
    ErrorHandler::success(this, u"Reference copied."_s);
  });
  connect(share, &QPushButton::clicked, this, [this] {
    // The rows are built again from the members at the time of the click, not read back from the
    // labels.
    const QString text = BusinessOutflowDetails::shareText(entry, BusinessOutflowDetails::rows(entry, record, senderName));
    try {
      if (const auto &sheet = AppCloud::platform().share) sheet->share({.files = {}, .text = text, .anchor = {}});
    } catch (...) {
      ErrorHandler::show(this, std::current_exception());
    }
  });
  kit::detach(load(), u"BusinessOutflowDetails.load"_s);
}

// The sheet can be closed during either wait, so `alive` is checked after each co_await and in the
// catch before any member is touched.
kit::Task<void> OutflowDetailsSheet::load() {
  kit::Alive alive(this);
  const auto id = BusinessOutflowDetails::walletDocId(entry.reference);
  if (id) {
    try {
      cloud::Firestore *db = AppCloud::firestore();
      if (!db) throw std::runtime_error("The document database is not available.");
      auto reading = db->collection(u"businessWalletTransactions"_s).doc(*id).get();
      const cloud::DocumentSnapshot snap = co_await reading;
      if (!alive) co_return;
      // Stored before the name lookup starts, so a failure in that lookup loses only the sender's
      // name and keeps the record's rows.
      if (snap.exists()) record = snap.data();
      const QString actor = outflowText(record, "actorUid");
      if (!actor.isEmpty()) {
        ChatService chats;
        auto looking = chats.getUsers({actor});
        const QHash<QString, UserModel> users = co_await looking;
        if (!alive) co_return;
        senderName = users.contains(actor) ? users.value(actor).displayName.trimmed() : QString();
      }
    } catch (...) {
      if (!alive) co_return;
      ErrorHandler::recordError(std::current_exception(), {}, u"BusinessOutflowDetails.load"_s);
    }
  }
  // Reached with no record id, after a good read and after a recorded error alike; the spinner
  // would stay and sharing would remain disabled if any of these paths returned early.
  loading = false;
  showRows();
}

// Appends to rowsColumn without clearing it, so it must run once per sheet; load() calls it as its
// last step.
void OutflowDetailsSheet::showRows() {
  spinner->hide();
  for (const OutflowDetailRow &r : BusinessOutflowDetails::rows(entry, record, senderName)) {
    auto *line = new QHBoxLayout;
    QLabel *label = businessText(r.label, 12, false, this);
    label->setFixedWidth(130);
    label->setStyleSheet(u"color:%1;"_s.arg(kit::ThemeHost::instance()->theme().colors.onSurfaceVariant.name()));
    line->addWidget(label, 0, Qt::AlignTop);
    QLabel *value = businessText(r.value, 13, false, this);
    // The visible label is also part of the widget's object name, so rewording a label in rows()
    // changes the name that finds its value.
    value->setObjectName(u"detail:"_s + r.label);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(value, 1);
    rowsColumn->addLayout(line);
  }
  share->setEnabled(true);
}

// The builder lambda holds its own copy of the entry, so it does not depend on the caller's
// object.
kit::Task<void> showBusinessOutflowDetails(QWidget *context, BusinessLedgerEntry entry) {
  kit::SheetOptions options;
  options.name = u"OutflowDetailsSheet"_s;
  auto showing = kit::showSheet(context, [entry] { return new OutflowDetailsSheet(entry); }, options);
  co_await showing;
}
