/*
 * Lays out one terminal's detail page and runs the calls behind its action buttons. The
 * constructor writes the fixed text from view, adds the buttons that fit the status, then detaches
 * loadSales(), which swaps a progress ring for the sales rows. A click goes to clicked(), which
 * asks for input where the action needs it and hands over to act() or message(). Those two hold
 * the sheet busy through setBusy() while the service call runs. After a wait the coroutines check
 * kit::Alive before they touch the sheet again, because it may have been closed meanwhile.
 */
#include "app/admin/pos/admin_pos_terminal_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/admin/admin_dates.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/common/errors/error_handler.h"
#include "kit/ui/progress_ring.h"
#include "kit/completer.h"
#include "app/admin/people/admin_group_views.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

AdminPosTerminalSheet::AdminPosTerminalSheet(PosTerminalView terminal, AdminPosDesk deskContext, QWidget *parent)
    : QWidget(parent), view(std::move(terminal)), desk(std::move(deskContext)) {
  setObjectName(u"AdminPosTerminalSheet"_s);
  // column has to be set before the first line() call, which appends to it and takes the label's
  // parent from it.
  column = admin_pos::sheetColumn(this, 6);
  QWidget *page = column->parentWidget();

  // Reads from view and not from terminal: the parameter was moved from in the initialiser list,
  // so its strings can no longer be relied on.
  const PosTerminalView &t = view;
  QLabel *title = line(t.businessName.isEmpty() ? t.serial : t.businessName, u"posSheetTitle"_s, false);
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setWeight(QFont::DemiBold);
  title->setFont(big);
  line(u"Serial %1 · TID %2 · merchant %3"_s.arg(t.serial, t.terminalId.isEmpty() ? u"—"_s : t.terminalId,
                                                 t.merchantId.isEmpty() ? u"—"_s : t.merchantId),
       u"posSheetIdentity"_s);
  if (!t.merchantAddress.isEmpty()) line(t.merchantAddress, u"posSheetAddress"_s);
  // A model, plan or holder opens this line; a deposit or monthly fee joins it but does not open
  // it alone. Amounts of 0 are left out, so a plan with a fee and no deposit, model or holder
  // gives two parts: the plan and the "/month" amount.
  if (!t.deviceModel.isEmpty() || !t.plan.isEmpty() || !t.holderName.isEmpty()) {
    QStringList parts;
    if (!t.deviceModel.isEmpty()) parts << t.deviceModel;
    if (!t.plan.isEmpty()) parts << u"Plan: "_s + admin_pos::planLabel(t.plan);
    if (t.depositKobo > 0) parts << u"deposit "_s + admin_pos::naira(t.depositKobo);
    if (t.monthlyFeeKobo > 0) parts << admin_pos::naira(t.monthlyFeeKobo) + u"/month"_s;
    if (!t.holderName.isEmpty())
      parts << u"held by "_s + t.holderName + (t.holderPhone.isEmpty() ? QString() : u" ("_s + t.holderPhone + u')');
    line(parts.join(u" · "_s), u"posSheetPlan"_s);
  }
  if (!t.note.isEmpty()) line(u"Note: "_s + t.note, u"posSheetNote"_s, false);

  column->addSpacing(8);
  // The done count is taken from the view as given, not recounted from the ticks drawn below it.
  column->addWidget(admin_console::headingText(u"Onboarding %1/%2"_s.arg(t.onboardingDone).arg(t.onboardingSteps.size()), page));
  for (const PosOnboardingStep &step : t.onboardingSteps) {
    auto *row = new QLabel(page);
    row->setObjectName(u"posSheetStep"_s);
    const QColor c = step.done ? admin_pos::green : admin_console::themeColor("onSurfaceVariant");
    // This text is markup, so the step's label is escaped; a "<" in it could otherwise be read as
    // the start of a tag.
    row->setText(u"<span style='color:%1'>%2</span> %3"_s.arg(c.name(), step.done ? u"✓"_s : u"○"_s, step.label.toHtmlEscaped()));
    column->addWidget(row);
  }

  column->addSpacing(8);
  column->addWidget(admin_console::headingText(u"This week"_s, page));
  const PosTerminalHealth &h = t.health;
  QString week = u"%1 approved · %2 declined · %3 reversals · %4 refused credits · %5 unassigned"_s.arg(h.approvedWeek)
                     .arg(h.declinedWeek)
                     .arg(h.reversalsWeek)
                     .arg(h.refusedWeek)
                     .arg(h.unassignedWeek);
  // Tests whether a rate is present, not whether it is above zero: a rate of 0 prints "0%
  // approval", and no rate leaves the part out.
  if (h.approvalRate) week += u" · %1% approval"_s.arg(*h.approvalRate);
  line(week, u"posSheetWeek"_s, false);
  QString seen = u"Last activity %1 · heartbeat %2"_s.arg(admin_pos::when(h.lastActivityAt), admin_pos::when(t.lastHeartbeatAt));
  if (!t.appVersion.isEmpty()) seen += u" · app "_s + t.appVersion;
  if (t.baseAppPresent) seen += u" · base app present"_s;
  line(seen, u"posSheetSeen"_s);

  auto *actions = new QWidget(page);
  auto *flow = new admin_groups::WrapLayout(actions, 8);
  // Called only within the constructor, so it can capture by reference; the click handler lives
  // longer and therefore copies label. The label is also the key clicked() branches on, so a new
  // wording here needs the same wording there.
  auto addButton = [&](const QString &label, bool filled) {
    auto *b = new QPushButton(label, actions);
    b->setObjectName(u"posSheetAction"_s);
    if (filled) {
      b->setDefault(true);
      admin_console::markApproval(b);
    }
    if (label == u"Suspend"_s) admin_console::markRefusal(b);
    flow->addWidget(b);
    buttons << b;
    connect(b, &QPushButton::clicked, this, [this, label] { kit::detach(clicked(label), u"AdminPosTerminalSheet.action"_s); });
  };
  // Traced by status: "pending" gets Approve, "approved" gets Suspend, and "suspended" or
  // "revoked" gets both Approve and Reinstate. The four buttons after these show for every status.
  if (t.status != "approved"_L1) addButton(u"Approve"_s, true);
  if (t.status == "approved"_L1) addButton(u"Suspend"_s, false);
  if (t.status == "suspended"_L1 || t.status == "revoked"_L1) addButton(u"Reinstate"_s, false);
  addButton(t.terminalId.isEmpty() ? u"Set TID"_s : u"Change TID"_s, false);
  addButton(u"Reassign"_s, false);
  addButton(u"Note"_s, false);
  addButton(u"Message the shop"_s, false);
  column->addSpacing(8);
  column->addWidget(actions);

  column->addSpacing(8);
  column->addWidget(admin_console::headingText(u"Card sales on this terminal"_s, page));
  salesColumn = new QVBoxLayout;
  salesColumn->setSpacing(6);
  column->addLayout(salesColumn);
  column->addStretch(1);
  // The ring sits in salesColumn so that loadSales() clears it whatever the outcome. The load is
  // detached last because it needs this layout in place.
  auto *waiting = new kit::ProgressRing(page);
  waiting->setObjectName(u"posSalesWaiting"_s);
  waiting->setDiameter(20);
  waiting->setStrokeWidth(2);
  waiting->setAccessibleName(u"Reading the sales"_s);
  salesColumn->addWidget(waiting, 0, Qt::AlignLeft);
  kit::detach(loadSales(), u"AdminPosTerminalSheet.sales"_s);
}

// Appends at the end of column, so the order of the calls is the order on the page.
QLabel *AdminPosTerminalSheet::line(const QString &text, const QString &name, bool muted) {
  QWidget *page = column->parentWidget();
  QLabel *label = muted ? admin_console::mutedText(text, 9, page) : new QLabel(text, page);
  label->setObjectName(name);
  label->setWordWrap(true);
  column->addWidget(label);
  lines << label;
  return label;
}

// Exact match on the text, or null when the terminal's state gave no such button: "Suspend" on a
// pending terminal is null, as is "Set TID" once it has a TID.
QPushButton *AdminPosTerminalSheet::button(const QString &label) const {
  for (QPushButton *b : buttons)
    if (b->text() == label) return b;
  return nullptr;
}

// Searches the whole child tree and not just lines, so the sales rows are included once
// loadSales() has added them.
QStringList AdminPosTerminalSheet::lineTexts() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

// A failure is kept and looked at after the alive check, so success and failure share the code
// that clears the ring.
kit::Task<void> AdminPosTerminalSheet::loadSales() {
  kit::Alive alive(this);
  std::exception_ptr failure;
  QList<PosTerminalSale> sales;
  try {
    auto loading = desk.service->posTerminalSales(view.serial);
    sales = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  QWidget *page = column->parentWidget();
  // takeAt() hands over the layout item but does not delete its widget, so both are deleted here;
  // otherwise the ring would stay on the page.
  while (QLayoutItem *item = salesColumn->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (failure) {
    auto *error = new QLabel(u"Could not load the sales."_s, page);
    error->setObjectName(u"posSalesError"_s);
    error->setStyleSheet(u"color:%1;"_s.arg(admin_console::themeColor("error").name()));
    salesColumn->addWidget(error);
    co_return;
  }
  // An empty list is a normal answer and gets its own text, apart from the failed read above.
  if (sales.isEmpty()) {
    auto *none = admin_console::mutedText(u"No card sales yet."_s, 9, page);
    none->setObjectName(u"posSalesEmpty"_s);
    salesColumn->addWidget(none);
    co_return;
  }
  for (const PosTerminalSale &s : sales) {
    auto *row = new QWidget(page);
    row->setObjectName(u"posSaleRow"_s);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *amount = new QLabel(admin_pos::naira(s.amountKobo), row);
    QFont f = amount->font();
    f.setWeight(QFont::DemiBold);
    amount->setFont(f);
    texts->addWidget(amount);
    // Absent parts are skipped, but the notification part is added either way, so the detail is
    // never blank. Code "X1" with message "Held", and no time, actor or event key, gives "card X1
    // Held · no notification yet".
    QStringList parts;
    if (s.createdAt) parts << s.createdAt->toString(admin_dates::dayMonthClock);
    if (!s.actorName.isEmpty()) parts << s.actorName;
    if (!s.statusCode.isEmpty()) parts << u"card "_s + s.statusCode + (s.message.isEmpty() ? QString() : u' ' + s.message);
    parts << (s.cardEventKey.isEmpty() ? u"no notification yet"_s : u"notification matched"_s);
    auto *detail = admin_console::mutedText(parts.join(u" · "_s), 8, row);
    detail->setObjectName(u"posSaleDetail"_s);
    texts->addWidget(detail);
    h->addLayout(texts, 1);
    auto *status = new QLabel(s.status, row);
    status->setObjectName(u"posSaleStatus"_s);
    status->setStyleSheet(u"color:%1;font-weight:700;"_s.arg((s.status == "paid"_L1 ? admin_pos::green : admin_pos::amber).name()));
    h->addWidget(status);
    salesColumn->addWidget(row);
  }
}

// The flag and the buttons change together: clicked() and busy() read the flag, the user sees the
// buttons. Each setBusy(true) needs its setBusy(false) before a failure is shown, or the sheet
// could not be tried again.
void AdminPosTerminalSheet::setBusy(bool on) {
  working = on;
  for (QPushButton *b : buttons) b->setEnabled(!on);
}

// label is taken by value because the coroutine may still need it after the click signal has
// returned. A label that matches no branch does nothing.
kit::Task<void> AdminPosTerminalSheet::clicked(QString label) {
  if (working) co_return;
  kit::Alive alive(this);
  // Each branch names its call before awaiting it: a temporary task must not be awaited in place.
  if (label == "Approve"_L1) {
    // Approve asks nothing and sends the business and TID the view already holds; Reinstate sends
    // neither.
    auto acting = act(u"approve"_s, view.businessId, {}, view.terminalId);
    co_await acting;
  } else if (label == "Reinstate"_L1) {
    auto acting = act(u"reinstate"_s);
    co_await acting;
  } else if (label == "Suspend"_L1) {
    auto asking = admin_pos::ask(this, u"Suspend this terminal"_s, u"Why"_s, u"Shop reported it stolen"_s);
    const auto answer = co_await asking;
    // No answer ends here, before any call. An empty answer still goes on as the reason, and
    // likewise for a note, while the TID and business branches stop on empty text.
    if (!alive || !answer) co_return;
    auto acting = act(u"suspend"_s, {}, *answer);
    co_await acting;
  } else if (label == "Note"_L1) {
    auto asking = admin_pos::ask(this, u"Note on this terminal"_s, u"Note"_s, {}, view.note);
    const auto answer = co_await asking;
    if (!alive || !answer) co_return;
    auto acting = act(u"note"_s, {}, *answer);
    co_await acting;
  } else if (label == "Set TID"_L1 || label == "Change TID"_L1) {
    auto asking = admin_pos::ask(this, u"Terminal ID (TID)"_s, u"TID from the processor"_s, u"2035BT56"_s, view.terminalId);
    const auto answer = co_await asking;
    if (!alive || !answer || answer->isEmpty()) co_return;
    auto acting = act(u"terminal_id"_s, {}, {}, *answer);
    co_await acting;
  } else if (label == "Reassign"_L1) {
    auto asking = admin_pos::ask(this, u"Reassign to another business"_s, u"Business ID (owner uid)"_s, {}, view.businessId);
    const auto answer = co_await asking;
    if (!alive || !answer || answer->isEmpty()) co_return;
    auto acting = act(u"reassign"_s, *answer);
    co_await acting;
  } else if (label == "Message the shop"_L1) {
    auto sending = message();
    co_await sending;
  }
}

// The note comes before the TID here but after it in posTerminalAction(). They are all strings, so
// a swapped pair would still compile.
kit::Task<void> AdminPosTerminalSheet::act(QString action, QString businessId, QString note, QString terminalId) {
  kit::Alive alive(this);
  setBusy(true);
  std::exception_ptr failure;
  try {
    auto posting = desk.service->posTerminalAction(view.serial, action, businessId, terminalId, note);
    co_await posting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  setBusy(false);
  // On failure the sheet stays open with its buttons enabled again, so the action can be repeated.
  if (failure) {
    admin_pos::showFailure(this, failure);
    co_return;
  }
  ErrorHandler::success(this, u"Done."_s);
  // The callback is copied before the pop because closing may destroy this sheet and its desk with
  // it. From the pop on, only the local copy is used.
  const std::function<void()> reload = desk.reload;
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(true));
  if (reload) reload();
}

// Unlike act(), a sent message neither closes the sheet nor reloads the desk. Without text nothing
// is sent.
kit::Task<void> AdminPosTerminalSheet::message() {
  kit::Alive alive(this);
  auto asking = admin_pos::ask(this, u"Message the shop"_s, u"What to tell the owner"_s,
                    u"Your terminal is approved. Open the Counter and tap Card."_s);
  const auto answer = co_await asking;
  if (!alive || !answer || answer->isEmpty()) co_return;
  setBusy(true);
  std::exception_ptr failure;
  try {
    auto sending = desk.service->posMessage(view.serial, *answer);
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  setBusy(false);
  if (failure) admin_pos::showFailure(this, failure);
  else ErrorHandler::success(this, u"Sent to the owner."_s);
}
