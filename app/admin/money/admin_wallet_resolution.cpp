/*
 * Asks a person how to settle a withdrawal or a bill, sends the decision to the admin service and
 * reports how it went. A dialog closes with a map of `outcome` and `note`, which the waiting
 * coroutine reads; an answer that is not a map, such as the null from Cancel, ends the flow with
 * nothing sent. Both dialogs ask for a reason under one shared length rule. During the request the
 * card is marked busy by its record id. After each wait the coroutines check that their context
 * widget still exists before they touch it.
 */
#include "app/admin/money/admin_wallet_resolution.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace wallet_resolution_view {

// Wrapping lets long text grow downwards inside the dialogs' fixed width of 420.
QLabel *smallText(const QString &text, QWidget *parent, int px = 13) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  // A copy, since a label's own font cannot be edited in place; it takes effect through setFont.
  QFont f = label->font();
  f.setPixelSize(px);
  label->setFont(f);
  return label;
}

QLabel *titleText(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(18);
  f.setWeight(QFont::DemiBold);
  label->setFont(f);
  return label;
}

// The text edit has no length limit of its own, so the limit is applied by reasonGiven as the
// person types.
QPlainTextEdit *reasonField(QWidget *parent) {
  auto *edit = new QPlainTextEdit(parent);
  edit->setObjectName(u"resolveReason"_s);
  edit->setPlaceholderText(u"Why, in a few words (kept on the audit log)"_s);
  edit->setFixedHeight(72);
  return edit;
}

// Counts UTF-16 units after trimming: "  ok  " counts as 2 and is refused, "paid" counts as 4 and
// passes. Spaces and line breaks inside the text count too.
bool reasonGiven(const QPlainTextEdit *edit) {
  const QString t = edit->toPlainText().trimmed();
  return t.size() >= 3 && t.size() <= 240;
}

// Does nothing when no navigator is found for the box. The default null value is what the callers
// take as a cancelled dialog.
void closeWith(QWidget *box, kit::Value value = {}) {
  if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(std::move(value));
}

}  // namespace wallet_resolution_view

using namespace wallet_resolution_view;

QString ResolveWithdrawalDialog::providerName(const AdminWalletWithdrawalRecord &record) {
  return record.provider.isEmpty() ? u"the payout provider"_s : record.provider;
}

// A refund is held back for one provider, while its status is known and is not FAILED. With
// provider "Flutterwave", " pending " is held, while "failed" and a blank status are not. Other
// providers are not held whatever their status.
bool ResolveWithdrawalDialog::refundHeldByProvider(const AdminWalletWithdrawalRecord &record) {
  const QString status = record.providerStatus.trimmed().toUpper();
  return record.provider.toLower() == "flutterwave"_L1 && !status.isEmpty() && status != "FAILED"_L1;
}

ResolveWithdrawalDialog::ResolveWithdrawalDialog(const AdminWalletWithdrawalRecord &record, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"resolveWithdrawalDialog"_s);
  setFixedWidth(420);
  const QString provider = providerName(record);
  // Normalised the same way as in refundHeldByProvider, so the notice shows the value that was
  // compared, such as "PENDING" for " pending ".
  const QString status = record.providerStatus.trimmed().toUpper();
  auto *v = new QVBoxLayout(this);
  v->setSpacing(12);
  v->addWidget(titleText(u"Resolve withdrawal"_s, this));
  v->addWidget(smallText(u"Only choose an outcome after checking directly with %1 (dashboard or support) whether this "
                         "transfer actually went out. This cannot be undone automatically."_s.arg(provider),
                         this));
  const bool held = refundHeldByProvider(record);
  if (held) {
    // Set just in this branch; explanation() tests the pointer to tell whether a notice exists.
    // The two-value arg() fills both markers in one pass, so a percent sign in the stored provider
    // name is not taken for a marker.
    heldBox = smallText(u"%1 reports this transfer as %2, not FAILED. A submitted transfer cannot be cancelled, so a "
                        "refund now could pay the customer twice. Mark it as paid if it went out; otherwise wait until "
                        "%1 reports FAILED - the hold is released on its own then."_s.arg(provider, status),
                        this);
    heldBox->setObjectName(u"providerHeldBox"_s);
    const kit::ColorScheme &c = kit::theme().colors;
    heldBox->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 10px; padding: 10px; }"_s.arg(
        c.secondaryContainer.name(), c.onSecondaryContainer.name()));
    v->addWidget(heldBox);
  }
  // The group is exclusive, so checking one choice clears the other. Neither is checked at the
  // start, which makes the person choose before Confirm opens.
  auto *group = new QButtonGroup(this);
  refund = new QRadioButton(u"No transfer went out - refund the wallet"_s, this);
  refund->setObjectName(u"refundChoice"_s);
  refund->setEnabled(!held);
  group->addButton(refund);
  v->addWidget(refund);
  if (held) {
    auto *sub = smallText(u"Not until %1 reports FAILED"_s.arg(provider), this, 12);
    sub->setObjectName(u"refundSubtitle"_s);
    sub->setContentsMargins(26, 0, 0, 0);
    v->addWidget(sub);
  }
  paid = new QRadioButton(u"The transfer did go out - mark as paid"_s, this);
  paid->setObjectName(u"paidChoice"_s);
  group->addButton(paid);
  v->addWidget(paid);
  note = reasonField(this);
  v->addWidget(note);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, this);
  cancel->setObjectName(u"resolveCancel"_s);
  cancel->setFlat(true);
  confirm = new QPushButton(u"Confirm"_s, this);
  confirm->setObjectName(u"resolveConfirm"_s);
  confirm->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(confirm);
  v->addLayout(row);
  // Switching choices fires toggled on both buttons, so update() runs twice; it works the state
  // out afresh, so the repeat changes nothing.
  connect(refund, &QRadioButton::toggled, this, [this] { update(); });
  connect(paid, &QRadioButton::toggled, this, [this] { update(); });
  connect(note, &QPlainTextEdit::textChanged, this, [this] { update(); });
  connect(cancel, &QPushButton::clicked, this, [this] { closeWith(this); });
  connect(confirm, &QPushButton::clicked, this, [this] {
    // Tests the same conditions as update() again at the moment of the click, so an incomplete
    // answer does not leave the dialog. The keys must match those that resolveWithdrawal reads.
    if (!outcome().isEmpty() && reasonGiven(note)) closeWith(this, kit::Map{{"outcome", outcome()}, {"note", reason()}});
  });
  // Must come after the choices, the note and Confirm are created, as it reads or sets all four.
  // It leaves Confirm disabled at first.
  update();
}

// Empty means no usable choice yet. A refund also needs its button enabled, so a held refund is
// not returned even if the button were checked from code. The texts are what the service receives.
QString ResolveWithdrawalDialog::outcome() const {
  if (refund->isChecked() && refund->isEnabled()) return u"refund"_s;
  if (paid->isChecked()) return u"confirmed_paid"_s;
  return {};
}

QString ResolveWithdrawalDialog::reason() const { return note->toPlainText().trimmed(); }
QString ResolveWithdrawalDialog::explanation() const { return heldBox ? heldBox->text() : QString(); }

// Hides QWidget::update(), so a plain update() call in this class sets the Confirm button and does
// not ask for a repaint.
void ResolveWithdrawalDialog::update() { confirm->setEnabled(!outcome().isEmpty() && reasonGiven(note)); }

// Each sentence is added to `lines` first and its label is built from the last entry, so texts()
// returns exactly what is shown. The two outcome buttons are themselves the decision, with no
// separate confirm step.
ResolveBillDialog::ResolveBillDialog(const AdminBillReview &bill, QWidget *parent) : QWidget(parent) {
  setObjectName(u"resolveBillDialog"_s);
  setFixedWidth(420);
  auto *v = new QVBoxLayout(this);
  v->setSpacing(8);
  // A total charge of 150000 kobo reads "Resolve NGN 1,500.00?".
  lines << u"Resolve "_s + wallet_monitor::money(bill.totalChargeKobo) + u"?"_s;
  v->addWidget(titleText(lines.last(), this));
  lines << bill.label() + u" for "_s + bill.customerId + u"."_s;
  v->addWidget(smallText(lines.last(), this, 14));
  // A provider "acme_pay" with the message "No record" reads: Acme Pay says: "No record". The
  // message is quoted as stored.
  lines << (bill.providerMessage.isEmpty()
                ? u"The provider gave no status."_s
                : wallet_monitor::titleCase(bill.provider) + u" says: \""_s + bill.providerMessage + u"\""_s);
  v->addWidget(smallText(lines.last(), this, 12));
  lines << u"Refund returns the money to the customer. Confirm paid keeps it, and should only be used once you have "
           "verified the bill actually landed."_s;
  v->addWidget(smallText(lines.last(), this, 12));
  note = reasonField(this);
  v->addWidget(note);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, this);
  cancel->setObjectName(u"resolveCancel"_s);
  cancel->setFlat(true);
  paid = new QPushButton(u"Confirm paid"_s, this);
  paid->setObjectName(u"resolvePaid"_s);
  paid->setFlat(true);
  refund = new QPushButton(u"Refund"_s, this);
  refund->setObjectName(u"resolveRefund"_s);
  refund->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(paid);
  row->addWidget(refund);
  v->addLayout(row);
  const auto given = [this] {
    paid->setEnabled(reasonGiven(note));
    refund->setEnabled(reasonGiven(note));
  };
  // textChanged does not fire for the empty field, so this first call is what disables both
  // buttons. Their click handlers do not test the reason again and rely on it.
  given();
  connect(note, &QPlainTextEdit::textChanged, this, given);
  connect(cancel, &QPushButton::clicked, this, [this] { closeWith(this); });
  connect(paid, &QPushButton::clicked, this, [this] {
    closeWith(this, kit::Map{{"outcome", "confirmed_paid"}, {"note", note->toPlainText().trimmed()}});
  });
  connect(refund, &QPushButton::clicked, this, [this] {
    closeWith(this, kit::Map{{"outcome", "refund"}, {"note", note->toPlainText().trimmed()}});
  });
}

QString ResolveBillDialog::texts() const { return lines.join(u'\n'); }

namespace wallet_resolution {

// The record and the service are taken by value because the coroutine goes on after its caller has
// returned. The context and the list are plain pointers that may die during a wait, so they are
// watched through `alive` and `cards`.
kit::Task<void> resolveWithdrawal(QWidget *context, std::shared_ptr<AdminService> service, WalletCardList *list,
                                  AdminWalletWithdrawalRecord record) {
  // Has to exist before the first wait, or the loss of the context during the dialog would go
  // unnoticed.
  kit::Alive alive(context);
  QPointer<WalletCardList> cards(list);
  auto asking = kit::showDialog(context, [record] { return new ResolveWithdrawalDialog(record); });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  const QString outcome = answer.asMap().value(u"outcome"_s).asString();
  const QString note = answer.asMap().value(u"note"_s).asString();
  // Set before the request starts, so the card shows the decision as under way for the whole wait.
  if (cards) cards->setBusy(record.id, true);
  std::exception_ptr failure;
  bool serverWords = false;
  QString words;
  try {
    auto sending = service->resolveWalletWithdrawal(outcome, record.id, note);
    co_await sending;
  } catch (const AdminServerMessage &e) {
    // Text from this exception type is passed on for display in place of being dropped; for any
    // other failure trustedMessage stays empty.
    serverWords = true;
    words = QString::fromUtf8(e.what());
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure was stored rather than shown in the handlers, so this one check covers both
  // results before the context is used.
  if (!alive) co_return;
  if (!failure)
    ErrorHandler::success(context, outcome == "refund"_L1 ? u"Wallet refunded."_s : u"Marked as successfully paid."_s);
  else
    ErrorHandler::show(context, failure,
                       ShowOptions{.message = u"Could not resolve this withdrawal"_s,
                                   .trustedMessage = serverWords ? words : QString()});
  // Cleared after success and failure alike, so a failed decision can be tried again.
  if (cards) cards->setBusy(record.id, false);
}

// Works like resolveWithdrawal, except that all failures are reported under the same fixed message
// and the caller can pass a follow-up step.
kit::Task<void> resolveBill(QWidget *context, std::shared_ptr<AdminService> service, WalletCardList *list,
                            AdminBillReview bill, std::function<void()> after) {
  kit::Alive alive(context);
  QPointer<WalletCardList> cards(list);
  auto asking = kit::showDialog(context, [bill] { return new ResolveBillDialog(bill); });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  const QString outcome = answer.asMap().value(u"outcome"_s).asString();
  const QString note = answer.asMap().value(u"note"_s).asString();
  if (cards) cards->setBusy(bill.id, true);
  std::exception_ptr failure;
  try {
    auto sending = service->resolveBillPayment(outcome, bill.id, note);
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (!failure)
    ErrorHandler::success(context, outcome == "refund"_L1
                                       ? u"Refunded "_s + wallet_monitor::money(bill.totalChargeKobo) + u" to the customer."_s
                                       : u"Marked as delivered."_s);
  else
    ErrorHandler::show(context, failure, ShowOptions{.message = u"Could not resolve this bill payment."_s});
  if (cards) cards->setBusy(bill.id, false);
  // Runs last, after success or failure, but not after a cancel or once the context is gone. The
  // test is needed because calling an empty std::function throws.
  if (after) after();
}

}  // namespace wallet_resolution
