/*
 * Lists card payments whose outcome is unclear, lets the operator record what the provider's
 * portal showed, and applies pasted settlement references. Each read replaces the whole page
 * through showList(), or puts an error with a retry in its place. resolve() and applySettlement()
 * ask through a dialog, then send the answer to the desk's service while busy disables the page's
 * buttons. Because a read can finish during such a request, new buttons take their state from busy
 * too. A change that went through also reloads the desk, if it supplied a reload.
 */
#include "app/admin/pos/admin_pos_checks_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/pos/admin_pos_money_views.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace pos_money_views;

namespace pos_checks_view {

QString businessOf(const PosCheckView &c) { return c.businessName.isEmpty() ? c.businessId : c.businessName; }

// Returns exactly three lines: business and amount, result, references and time. showList() takes
// them by index, the first bold and the other two muted, so the order and count matter.
QStringList lines(const PosCheckView &c) {
  // The parts after the code are optional: result "declined" with code "05" gives "declined 05",
  // and a message follows after a dot only when there is one.
  QString result = c.result + u' ' + c.responseCode;
  if (!c.message.isEmpty()) result += u" · "_s + c.message;
  // A time that cannot be parsed becomes an empty optional and the rest of the line is still
  // shown; a valid one is converted to local time first.
  const auto at = kit::parseIso(c.createdAt);
  const std::optional<QDateTime> created = at ? std::optional<QDateTime>(at->toLocalTime()) : std::nullopt;
  return {businessOf(c) + u" · "_s + naira(c.amountKobo), result,
          u"RRN %1 · STAN %2 · TID %3 · %4"_s.arg(c.rrn, c.stan, c.terminalId, when(created))};
}

// Called without a value, it closes the dialog as cancelled. The callers test the answer's type,
// so an empty value is never mistaken for input.
void closeWith(QWidget *box, kit::Value value = {}) {
  if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(std::move(value));
}

// Builds the Cancel and confirm row shared by both dialogs. value is called when confirm is
// clicked, not when the row is built, so it reads what the fields hold at that moment.
QHBoxLayout *actions(QWidget *box, const QString &confirmLabel, const QString &confirmName, std::function<kit::Value()> value) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, box);
  cancel->setFlat(true);
  cancel->setObjectName(u"dialogCancel"_s);
  auto *confirm = new QPushButton(confirmLabel, box);
  confirm->setObjectName(confirmName);
  confirm->setDefault(true);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeWith(box); });
  QObject::connect(confirm, &QPushButton::clicked, box, [box, value] { closeWith(box, value()); });
  row->addWidget(cancel);
  row->addWidget(confirm);
  return row;
}

// Any action other than "paid" gets the no-charge wording. The dialog answers with the note
// exactly as typed; resolve() trims it and stops if nothing is left, so the "required" in the
// label is enforced there.
QWidget *resolveDialog(const PosCheckView &c, const QString &action) {
  auto *box = new QWidget;
  box->setObjectName(u"posResolveDialog"_s);
  box->setFixedWidth(440);
  auto *v = new QVBoxLayout(box);
  v->setSpacing(12);
  const bool paid = action == "paid"_L1;
  v->addWidget(heading(paid ? u"OlivePay shows it was paid"_s : u"OlivePay shows no charge"_s, box, 18));
  v->addWidget(muted(u"%1 · %2 · RRN %3 · STAN %4"_s.arg(businessOf(c), naira(c.amountKobo), c.rrn, c.stan), box));
  auto *note = new QLineEdit(box);
  note->setObjectName(u"posResolveNote"_s);
  note->setMaxLength(300);
  note->setPlaceholderText(u"Portal: approved 00, same RRN and amount"_s);
  v->addWidget(muted(u"What OlivePay's record showed (required)"_s, box, 12));
  v->addWidget(note);
  v->addLayout(actions(box, paid ? u"Mark paid"_s : u"Close sale"_s, u"posResolveConfirm"_s,
                       [note] { return kit::Value(note->text()); }));
  note->setFocus();
  return box;
}

// Answers with a map of the raw pasted text under "rrns" and the note under "note";
// applySettlement() reads both by those keys and trims them.
QWidget *settleDialog() {
  auto *box = new QWidget;
  box->setObjectName(u"posSettleDialog"_s);
  box->setFixedWidth(460);
  auto *v = new QVBoxLayout(box);
  v->setSpacing(12);
  v->addWidget(heading(u"OlivePay settlement"_s, box, 18));
  v->addWidget(muted(u"Paste the RRNs from OlivePay's settlement, one per line. Each paid sale it names is credited to the "
                     "shop's wallet, once."_s,
                     box));
  v->addWidget(muted(u"RRNs"_s, box, 12));
  auto *rrns = new QPlainTextEdit(box);
  rrns->setObjectName(u"posSettleRrns"_s);
  rrns->setPlaceholderText(u"261026000012\n261026000013"_s);
  // The box is sized from the font: it shows at least four lines and at most eight, plus 12
  // pixels. A line spacing of 18 gives 84 to 156 pixels; a longer paste scrolls.
  const int line = rrns->fontMetrics().lineSpacing();
  rrns->setMinimumHeight(line * 4 + 12);
  rrns->setMaximumHeight(line * 8 + 12);
  v->addWidget(rrns);
  auto *note = new QLineEdit(box);
  note->setObjectName(u"posSettleNote"_s);
  note->setPlaceholderText(u"Note (settlement date, file)"_s);
  v->addWidget(note);
  v->addLayout(actions(box, u"Credit the shops"_s, u"posSettleConfirm"_s, [rrns, note] {
    return kit::Value(kit::Map{{"rrns", rrns->toPlainText()}, {"note", note->text()}});
  }));
  rrns->setFocus();
  return box;
}

// A null entry counts as zero, so the service may leave a group out. Any other type that is not a
// list throws, which applySettlement() catches and shows as a failure.
qsizetype listSize(const kit::Map &reply, const QString &key) {
  const kit::Value &v = reply.value(key);
  if (v.isNull()) return 0;
  if (!v.isList()) throw kit::FormatError(key + u" is not a list"_s);
  return v.toList().size();
}

}  // namespace pos_checks_view

using namespace pos_checks_view;

AdminPosChecksTab::AdminPosChecksTab(const AdminPosDesk &given, QWidget *parent) : QWidget(parent), desk(given) {
  setObjectName(u"AdminPosChecksTab"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body = new Body(this);
  outer->addWidget(body);
  auto *loading = new AppLoadingState(u"Reading the checks..."_s, body);
  loading->setProperty("state", u"loading"_s);
  body->show(loading);
  load();
}

QString AdminPosChecksTab::state() const { return body->state(); }

// Raising generation here makes every earlier read outdated before the new one starts.
void AdminPosChecksTab::load() { kit::detach(read(++generation), u"AdminPosChecksTab.load"_s); }

kit::Task<void> AdminPosChecksTab::read(int asked) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  QList<PosCheckView> checks;
  try {
    auto asking = desk.service->posChecks();
    checks = co_await asking;
  } catch (...) {
    failure = std::current_exception();
  }
  // A reply is used only if the tab still exists and no newer load() has begun. With reads 1 and 2
  // under way, the reply to 1 is dropped even if it arrives last.
  if (!alive || asked != generation) co_return;
  // Set for a failure as well as for a list, but not for an outdated reply.
  answered = true;
  if (failure) {
    // setBusy() writes through these button pointers, so they are cleared before the page that
    // holds them is replaced.
    rows.clear();
    settle = nullptr;
    AppErrorState *error = AppErrorState::fromError(failure, {.title = u"Could not read the checks"_s, .onRetry = [this] { load(); }}, body);
    error->setProperty("state", u"error"_s);
    body->show(error);
    co_return;
  }
  showList(checks);
}

void AdminPosChecksTab::showList(const QList<PosCheckView> &checks) {
  rows.clear();
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto *olive = new Card(page);
  olive->column()->addWidget(heading(u"OlivePay settlement"_s, olive));
  olive->column()->addWidget(muted(u"An approved card sale on an Olive terminal is Paid for the shop at once, but its wallet is credited "
                                   "only when OlivePay settles it. Paste the settled RRNs here."_s,
                                   olive));
  settle = new QPushButton(u"Apply a settlement"_s, olive);
  settle->setObjectName(u"posApplySettlement"_s);
  settle->setIcon(kit::Icons::icon(u"account_balance_wallet"_s, kit::theme().colors.onPrimary, 18));
  settle->setProperty("filled", true);
  // The list can be rebuilt while a request is running; without this the fresh button would be
  // enabled in the middle of it. The check buttons below do the same.
  settle->setEnabled(!busy);
  connect(settle, &QPushButton::clicked, this, [this] {
    if (!busy) kit::detach(applySettlement(), u"AdminPosChecksTab.settle"_s);
  });
  olive->column()->addWidget(settle, 0, Qt::AlignLeft);
  column->addWidget(olive);

  column->addWidget(heading(u"Payments being checked (%1)"_s.arg(checks.size()), page));
  column->addWidget(muted(u"The card reader timed out or failed after the card was read. Look the RRN up in OlivePay's portal, then "
                          "say what it showed."_s,
                          page));
  if (checks.isEmpty()) {
    auto *none = muted(u"Nothing is waiting to be checked."_s, page);
    none->setObjectName(u"posChecksNone"_s);
    column->addWidget(none);
  }
  for (const PosCheckView &check : checks) {
    auto *card = new Card(page);
    auto *line = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QStringList l = lines(check);
    texts->addWidget(bold(l[0], card));
    texts->addWidget(muted(l[1] + u'\n' + l[2], card, 12));
    line->addLayout(texts, 1);
    Row row;
    row.card = card;
    row.paid = new QToolButton(card);
    row.paid->setObjectName(u"posCheckPaid"_s);
    row.paid->setToolTip(u"OlivePay shows it was paid"_s);
    row.paid->setIcon(kit::Icons::icon(u"check_circle"_s, admin_console::green, 22));
    row.paid->setAutoRaise(true);
    row.close = new QToolButton(card);
    row.close->setObjectName(u"posCheckNotCharged"_s);
    row.close->setToolTip(u"OlivePay shows no charge"_s);
    row.close->setIcon(kit::Icons::icon(u"cancel"_s, kit::theme().colors.onSurfaceVariant, 22));
    row.close->setAutoRaise(true);
    for (QToolButton *b : {row.paid, row.close}) {
      b->setEnabled(!busy);
      line->addWidget(b);
    }
    // The handler keeps its own copy of the check, since the list passed in does not outlive this
    // call. It also tests busy before starting, so no second request begins during a running one.
    connect(row.paid, &QToolButton::clicked, this, [this, check] {
      if (!busy) kit::detach(resolve(check, u"paid"_s), u"AdminPosChecksTab.resolve"_s);
    });
    connect(row.close, &QToolButton::clicked, this, [this, check] {
      if (!busy) kit::detach(resolve(check, u"not_charged"_s), u"AdminPosChecksTab.resolve"_s);
    });
    card->column()->addLayout(line);
    // Keeps the full three-line text on the card, where rowText() reads it back without searching
    // the labels.
    card->setProperty("rowText", l.join(u'\n'));
    column->addWidget(card);
    rows << row;
  }
  column->addStretch(1);
  body->show(scrolling(page, body));
}

// A row outside the list gives an empty string, and the two button getters below give null, so
// callers must test their result.
QString AdminPosChecksTab::rowText(int row) const {
  return row >= 0 && row < rows.size() ? rows[row].card->property("rowText").toString() : QString();
}
QToolButton *AdminPosChecksTab::paidButton(int row) const { return row >= 0 && row < rows.size() ? rows[row].paid : nullptr; }
QToolButton *AdminPosChecksTab::closeButton(int row) const { return row >= 0 && row < rows.size() ? rows[row].close : nullptr; }

void AdminPosChecksTab::setBusy(bool on) {
  busy = on;
  if (settle) settle->setEnabled(!on);
  for (const Row &r : rows) {
    r.paid->setEnabled(!on);
    r.close->setEnabled(!on);
  }
}

// Asks for the note, posts the decision and, on success, reads the list again. The action is
// "paid" or "not_charged" and is sent to the service as it stands, so the strings in showList()
// are part of the request.
kit::Task<void> AdminPosChecksTab::resolve(PosCheckView check, QString action) {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [check, action] { return resolveDialog(check, action); });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isString()) co_return;
  const QString note = answer.toString().trimmed();
  if (note.isEmpty()) co_return;
  // perform() is given setBusy() to switch the buttons around the request. An empty result ends
  // the method without a success message or a reload.
  auto acting = admin_pos::perform(this, [this](bool on) { setBusy(on); }, desk.service->posResolveCheck(check.id, action, note));
  const std::optional<kit::Map> done = co_await acting;
  if (!done) co_return;
  ErrorHandler::success(this, action == "paid"_L1 ? u"Sale marked paid; settlement pending."_s : u"Sale closed."_s);
  load();
  if (desk.reload) desk.reload();
}

// Turns the reply into the message shown to the operator. Three entries in "settled", one in
// "already", the single unmatched reference 261026000013 and no "refused" give "3 credited · 1
// already settled · 1 unmatched · 0 refused", then a second line "Unmatched: 261026000013". Only
// unmatched references are listed by name, as those are the ones to look up again.
QString AdminPosChecksTab::settlementSummary(const kit::Map &reply) {
  QString text = u"%1 credited · %2 already settled · %3 unmatched · %4 refused"_s.arg(listSize(reply, u"settled"_s))
                     .arg(listSize(reply, u"already"_s))
                     .arg(listSize(reply, u"unmatched"_s))
                     .arg(listSize(reply, u"refused"_s));
  if (listSize(reply, u"unmatched"_s) > 0) {
    QStringList names;
    for (const kit::Value &v : reply.value(u"unmatched"_s).toList()) names << v.asString();
    text += u"\nUnmatched: "_s + names.join(u", "_s);
  }
  return text;
}

kit::Task<void> AdminPosChecksTab::applySettlement() {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [] { return settleDialog(); });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  const QString rrns = answer.toMap().value(u"rrns"_s).asString().trimmed();
  const QString note = answer.toMap().value(u"note"_s).asString().trimmed();
  // Only the references are required; an empty note is sent as it is.
  if (rrns.isEmpty()) co_return;
  setBusy(true);
  std::exception_ptr failure;
  QString summary;
  try {
    auto sending = desk.service->posOliveSettle(rrns, note);
    // The summary is built inside the try so that a malformed reply is caught like a failed
    // request. Outside it the exception would leave the coroutine before setBusy(false), and the
    // buttons would stay disabled.
    summary = settlementSummary(co_await sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  setBusy(false);
  if (failure) {
    admin_pos::showFailure(this, failure);
    co_return;
  }
  ErrorHandler::success(this, summary);
  // Only the desk is reloaded from here; unlike resolve(), this method does not read the checks
  // again itself.
  if (desk.reload) desk.reload();
}
