/*
 * Draws one money rail's live provider and carries out a switch to the other one. reload() starts
 * a numbered read, read() stores the answer, and show() rebuilds the whole layout from shownState
 * and record. A switch asks for confirmation first, then sends the choice and reloads, so the
 * panel shows what the service reports and not what was clicked. The payouts flag, set at
 * construction, picks the service calls and the wording throughout. The coroutines can outlast the
 * panel, so they test alive after each wait before touching a member.
 */
#include "app/admin/console/funding_provider_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/common/errors/error_handler.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace funding_provider_panel {

QLabel *small(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.9);
  label->setFont(f);
  return label;
}

QLabel *bold(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(u"font-weight: 700;"_s);
  return label;
}

// The confirmation of a switch, with the reason field; answers {switch: bool, reason: text}.
QWidget *switchQuestion(const QString &title, const QString &explanation, const QString &target) {
  auto *dialog = new QWidget;
  dialog->setObjectName(u"switchProviderDialog"_s);
  auto *column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(10);
  auto *heading = new QLabel(title);
  QFont h = heading->font();
  h.setPointSizeF(h.pointSizeF() * 1.25);
  h.setBold(true);
  heading->setFont(h);
  heading->setWordWrap(true);
  column->addWidget(heading);
  column->addWidget(small(explanation));
  auto *reason = new QLineEdit;
  reason->setObjectName(u"switchReason"_s);
  reason->setAccessibleName(u"Why are you switching?"_s);
  reason->setPlaceholderText(u"Flutterwave outage"_s);
  column->addWidget(new QLabel(u"Why are you switching?"_s));
  column->addWidget(reason);
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  auto *confirm = new QPushButton(u"Switch to "_s + target);
  confirm->setObjectName(u"confirmSwitch"_s);
  kit::setButtonVariant(confirm, kit::ButtonVariant::Filled);
  // The route is looked up at the click, because this widget is built and returned before it is
  // placed in a dialog. Both buttons answer with the same map shape, and only the switch value
  // tells them apart.
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, reason] {
    if (auto *route = kit::Route::of(dialog)) route->close(kit::Map{{"switch", false}, {"reason", reason->text()}});
  });
  QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, reason] {
    if (auto *route = kit::Route::of(dialog)) route->close(kit::Map{{"switch", true}, {"reason", reason->text()}});
  });
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  column->addLayout(actions);
  reason->setFocus();
  return dialog;
}

}  // namespace funding_provider_panel

using namespace funding_provider_panel;

// The box layout must exist before reload(), which calls show() at once and fills it.
FundingProviderPanel::FundingProviderPanel(AdminService &service, bool payouts, QWidget *parent)
    : QFrame(parent), service(service), payouts(payouts) {
  setObjectName(payouts ? u"payoutProviderPanel"_s : u"fundingProviderPanel"_s);
  setAttribute(Qt::WA_StyledBackground);
  const QString name = objectName();
  // The selector uses the object name so that the border and background apply to this frame alone
  // and are not inherited by the labels inside it. The name is copied into the lambda, which may
  // run again later for another theme.
  kit::setThemedStyleSheet(this, [name](const kit::ThemeData &t) {
    return u"#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }"_s.arg(name, t.colors.surface.name(),
                                                                                       t.colors.outlineVariant.name());
  });
  box = new QVBoxLayout(this);
  box->setContentsMargins(16, 16, 16, 16);
  box->setSpacing(10);
  reload();
}

FundingProviderPanel::~FundingProviderPanel() = default;

// Drops the old record before showing the progress ring, so a switch cannot start from an outdated
// provider while the read runs. Raising generation makes earlier reads stale: after two quick
// calls the first read holds 1 and the second 2, and when the first one answers, 1 no longer
// equals generation and its result is dropped.
void FundingProviderPanel::reload() {
  record.reset();
  shownState = u"loading"_s;
  show();
  kit::detach(read(++generation), u"FundingProviderPanel._load"_s);
}

// A failure is recorded and leaves got empty, which is what selects the error state below, so the
// caller sees no exception from the fetch.
kit::Task<void> FundingProviderPanel::read(int asked) {
  kit::Alive alive(this);
  std::optional<AdminFundingProvider> got;
  try {
    auto reading = payouts ? service.fetchPayoutProvider() : service.fetchFundingProvider();
    got = co_await reading;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"FundingProviderPanel._load"_s);
  }
  // alive has to be tested first, since generation is a member and may not be read once the panel
  // is gone.
  if (!alive || asked != generation) co_return;
  record = got;
  shownState = got ? u"shown"_s : u"error"_s;
  show();
}

// Both texts are empty while loading or after an error, because show() creates these labels in the
// shown state only.
QString FundingProviderPanel::liveText() const { return live ? live->text() : QString(); }
QString FundingProviderPanel::sinceText() const { return since ? since->text() : QString(); }

// Rebuilds from nothing on each call. Widgets go through deleteLater() because Retry's own click
// leads here by way of reload(), and deleting the button at once would destroy it inside its
// signal. Clearing goes one nested layout deep, which is enough for the rows added below: the
// deeper layouts belong to liveBox and go with it.
void FundingProviderPanel::show() {
  while (QLayoutItem *item = box->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    else if (QLayout *l = item->layout()) {
      while (QLayoutItem *inner = l->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  // The old widgets are only queued for deletion, so the pointers are cleared now. The accessors
  // and switchRail() rely on null meaning that the widget is not on show.
  live = since = nullptr;
  switchTo = retry = nullptr;
  if (shownState == u"loading"_s) {
    auto *ring = new kit::ProgressRing;
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ring);
    row->addStretch(1);
    box->addLayout(row);
    return;
  }
  if (shownState == u"error"_s) {
    auto *row = new QHBoxLayout;
    auto *failure = new QLabel(payouts ? u"Could not read the payout provider."_s : u"Could not read the card provider."_s);
    failure->setObjectName(u"providerLoadFailure"_s);
    kit::setThemedColor(failure, &kit::ColorScheme::error);
    row->addWidget(failure, 1);
    retry = new QPushButton(u"Retry"_s);
    kit::setButtonVariant(retry, kit::ButtonVariant::Text);
    connect(retry, &QPushButton::clicked, this, [this] { reload(); });
    row->addWidget(retry);
    box->addLayout(row);
    return;
  }
  // The record has a value here: read() sets the shown state only when it got one, and reload()
  // leaves that state whenever it empties the record.
  const AdminFundingProvider &p = *record;
  box->addWidget(bold(payouts ? u"Bank payouts"_s : u"Card payments"_s));
  auto *description = small(payouts ? u"Which provider sends withdrawals to banks. Takes effect within seconds, no deploy."_s
                                    : u"Which provider takes card payments. Takes effect within seconds, no deploy. Bank transfer "
                                      "account numbers always stay with Flutterwave."_s);
  kit::setThemedColor(description, &kit::ColorScheme::onSurfaceVariant);
  box->addWidget(description);

  auto *row = new QHBoxLayout;
  auto *liveBox = new QFrame;
  liveBox->setObjectName(u"providerLiveBox"_s);
  liveBox->setStyleSheet(u"#providerLiveBox { background: rgba(31, 157, 85, 31); border-radius: 12px; }"_s);
  auto *liveRow = new QHBoxLayout(liveBox);
  liveRow->setContentsMargins(12, 10, 12, 10);
  auto *icon = new QLabel;
  kit::Icons::show(icon, payouts ? u"account_balance"_s : u"credit_card"_s, admin_console::green, 22);
  liveRow->addWidget(icon);
  auto *lines = new QVBoxLayout;
  live = bold(u"Live: "_s + p.label());
  lines->addWidget(live);
  QString sinceLine;
  // An empty changedAt means no switch was made, and any reason is then left out. Otherwise the
  // first ten characters serve as the day: "2030-01-02T08:00:00Z" with the reason "outage" gives
  // "Since 2030-01-02 · outage".
  if (p.changedAt.isEmpty()) {
    sinceLine = u"Never switched - using the deployed default"_s;
  } else {
    sinceLine = u"Since "_s + p.changedAt.left(10);
    if (!p.reason.isEmpty()) sinceLine += u" · "_s + p.reason;
  }
  since = small(sinceLine);
  lines->addWidget(since);
  liveRow->addLayout(lines, 1);
  row->addWidget(liveBox, 1);
  // The choice has two sides: whatever is not Flutterwave is offered Flutterwave. switchRail()
  // derives its target by the same test, so the button and the request agree.
  const QString target = p.isFlutterwave() ? u"SeerBit"_s : u"Flutterwave"_s;
  switchTo = new QPushButton(u"Switch to "_s + target);
  switchTo->setObjectName(u"switchProvider"_s);
  kit::Icons::showThemed(switchTo, kit::ThemedIcon(u"swap_horiz"_s, &kit::ColorScheme::primary, 18));
  kit::setButtonVariant(switchTo, kit::ButtonVariant::Outlined);
  // A rebuild can happen while a switch is being sent, so the new button takes its state from
  // busy.
  switchTo->setEnabled(!busy);
  connect(switchTo, &QPushButton::clicked, this, [this] { kit::detach(switchRail(), u"FundingProviderPanel._switchTo"_s); });
  row->addWidget(switchTo);
  box->addLayout(row);
}

kit::Task<void> FundingProviderPanel::switchRail() {
  // Without a record the direction of the switch is unknown, so nothing is asked during loading or
  // after an error.
  if (busy || !record) co_return;
  kit::Alive alive(this);
  // The direction and all texts are settled before the dialog opens. A reload while it is open
  // therefore cannot change what the user is agreeing to.
  const bool toFlutterwave = !record->isFlutterwave();
  const QString wire = toFlutterwave ? u"flutterwave"_s : u"seerbit"_s;
  const QString target = toFlutterwave ? u"Flutterwave"_s : u"SeerBit"_s;
  const QString title = (payouts ? u"Switch bank payouts to "_s : u"Switch card payments to "_s) + target + u'?';
  const QString explanation =
      payouts ? u"New withdrawals will be sent through "_s + target +
                    u" within seconds. Withdrawals already sent finish with the provider they were sent through."_s
              : u"New card payments will go through "_s + target +
                    u". Bank transfer account numbers are unaffected - those stay with Flutterwave."_s;
  kit::DialogOptions options;
  options.name = u"switchProvider"_s;
  auto asking = kit::showDialog(this, [=] { return switchQuestion(title, explanation, target); }, options);
  const kit::Value answer = co_await asking;
  const QString reason = answer.isMap() ? answer.toMap().value(u"reason"_s).asString().trimmed() : QString();
  // An answer that is not a map counts as a refusal, just as Cancel does. Nothing has been marked
  // busy yet, so leaving here needs no clean-up. An empty reason does not stop the switch.
  if (!alive || !(answer.isMap() && answer.toMap().value(u"switch"_s).asBool())) co_return;
  busy = true;
  if (switchTo) switchTo->setEnabled(false);
  try {
    auto sending = payouts ? service.setPayoutProvider(wire, reason) : service.setFundingProvider(wire, reason);
    co_await sending;
    if (alive) {
      ErrorHandler::success(this, (payouts ? u"Bank payouts now go through "_s : u"Card payments now go through "_s) + target);
      // Cleared before the reload so that a button built from its answer is enabled.
      busy = false;
      reload();
    }
  } catch (...) {
    // The failure is recorded even when the panel has gone, while the message needs a living panel
    // to appear on.
    ErrorHandler::recordError(std::current_exception(), {}, u"FundingProviderPanel._switchTo"_s);
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  if (!alive) co_return;
  busy = false;
  // After a successful switch the reload has already set switchTo to null, so this line matters
  // mainly after a failure, when the old button is still there.
  if (switchTo) switchTo->setEnabled(true);
}
