/*
 * Shows terminal applications as filterable cards and opens one in a sheet, where the operator can
 * approve it, decline it or issue a device. The tab keeps the last successful read in apps;
 * refresh() filters that into shown and rebuilds the cards, so a filter change needs no new read.
 * A tapped card hands the sheet copies of the application, the stock and the desk, plus a
 * callback. The sheet's buttons lead to act(), directly or through a dialog that returns its
 * answer through the navigator. After a successful action the sheet closes and the callback
 * reloads both the tab and the desk.
 */
#include "app/admin/pos/admin_pos_applications_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/people/admin_group_views.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace pos_applications_tab {

// Each pair is a filter key and its chip label, in chip order. "open" and "all" are not matched as
// plain statuses: refresh() gives them their own tests, while the other keys are compared with the
// application's status. setFilter() pairs chips with this list by position.
const QList<std::pair<QString, QString>> applicationFilters{{u"open"_s, u"Open"_s},       {u"applied"_s, u"Applied"_s},
                                                 {u"approved"_s, u"Approved"_s}, {u"issued"_s, u"Issued"_s},
                                                 {u"declined"_s, u"Declined"_s}, {u"all"_s, u"All"_s}};

// A status outside these four is shown as it came, so a new one stays visible before it gets a
// label here.
QString applicationStatusLabel(const QString &status) {
  if (status == "applied"_L1) return u"Applied"_s;
  if (status == "approved"_L1) return u"Approved"_s;
  if (status == "issued"_L1) return u"Issued"_s;
  if (status == "declined"_L1) return u"Declined"_s;
  return status;
}

// Grey covers "declined" and also any status without a colour of its own.
QColor applicationStatusColour(const QString &status) {
  if (status == "applied"_L1) return admin_pos::amber;
  if (status == "approved"_L1) return admin_pos::blue;
  if (status == "issued"_L1) return admin_pos::green;
  return admin_pos::grey();
}

QString applicationName(const PosApplication &a) { return a.businessName.isEmpty() ? a.businessId : a.businessName; }

// Pops the dialog with its answer, which the coroutine awaiting showDialog() receives. An empty
// value means cancelled; outside a navigator the call does nothing.
void closeApplicationDialog(QWidget *box, kit::Value value) {
  if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(std::move(value));
}

// A card that reports clicks through a plain callback instead of a signal, so it needs no
// Q_OBJECT.
class PosApplicationCard : public QFrame {
 public:
  std::function<void()> onClick;

 protected:
  // The base handler still runs on this card after onClick, so the callback must not delete the
  // card before it returns. openRow() only starts a sheet, which keeps to that.
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && onClick) onClick();
    QFrame::mouseReleaseEvent(event);
  }
};

// Asks for the decline note and answers with the trimmed text as a string. Cancel answers with an
// empty value, which decline() tells apart by type; a blank note also closes the dialog, and
// decline() then sends nothing.
class PosDeclineDialog : public QWidget {
 public:
  PosDeclineDialog() {
    setObjectName(u"posDeclineDialog"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(admin_console::headingText(u"Decline this application"_s, this));
    col->addWidget(admin_console::mutedText(u"Why, in a line the business will read"_s, 9, this));
    auto *reason = new QLineEdit(this);
    reason->setObjectName(u"posDeclineReason"_s);
    reason->setPlaceholderText(u"One terminal per shop for now."_s);
    // The same limit is written into the counter's text below, so the two must change together. A
    // note of 42 characters shows "42/300".
    reason->setMaxLength(300);
    col->addWidget(reason);
    auto *counter = admin_console::mutedText(u"0/300"_s, 8, this);
    counter->setAlignment(Qt::AlignRight);
    connect(reason, &QLineEdit::textChanged, counter, [counter](const QString &t) { counter->setText(u"%1/300"_s.arg(t.size())); });
    col->addWidget(counter);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"posDialogCancel"_s);
    auto *ok = new QPushButton(u"Decline"_s, this);
    ok->setObjectName(u"posDialogConfirm"_s);
    admin_console::markRefusal(ok);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, [this] { closeApplicationDialog(this, {}); });
    connect(ok, &QPushButton::clicked, this, [this, reason] { closeApplicationDialog(this, kit::Value(reason->text().trimmed())); });
    reason->setFocus();
  }
};

// Collects the serial, model, deposit and monthly fee for a device and answers with a map. The
// stock list only prefills the fields: serial and model stay editable, so a device that is not in
// stock can be typed in.
class PosIssueDialog : public QWidget {
 public:
  explicit PosIssueDialog(const QList<PosTerminalView> &stock) {
    setObjectName(u"posIssueDialog"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(admin_console::headingText(u"Issue a device"_s, this));
    // Stays null when there is no stock; the picker and its handler are then left out.
    QComboBox *from = nullptr;
    if (!stock.isEmpty()) {
      col->addWidget(admin_console::mutedText(u"From stock"_s, 9, this));
      from = new QComboBox(this);
      from->setObjectName(u"posIssueFromStock"_s);
      // The item's data holds the bare serial, because the visible text may have the model
      // appended and could not be used to find the device.
      for (const PosTerminalView &t : stock)
        from->addItem(t.deviceModel.isEmpty() ? t.serial : t.serial + u" · "_s + t.deviceModel, t.serial);
      col->addWidget(from);
    }
    auto field = [&](const QString &label, const QString &name, const QString &text) {
      col->addWidget(admin_console::mutedText(label, 9, this));
      auto *edit = new QLineEdit(text, this);
      edit->setObjectName(name);
      col->addWidget(edit);
      return edit;
    };
    // The first stock device fills the fields because a combo box selects its first item by
    // itself, so picker and fields agree from the start.
    QLineEdit *serial = field(u"Serial number"_s, u"posIssueSerial"_s, stock.isEmpty() ? QString() : stock.first().serial);
    QLineEdit *model = field(u"Model"_s, u"posIssueModel"_s, stock.isEmpty() ? u"HorizonPay K11"_s : stock.first().deviceModel);
    QLineEdit *deposit = field(u"Deposit (naira)"_s, u"posIssueDeposit"_s, {});
    QLineEdit *fee = field(u"Monthly fee (naira)"_s, u"posIssueFee"_s, {});
    deposit->setInputMethodHints(Qt::ImhDigitsOnly);
    fee->setInputMethodHints(Qt::ImhDigitsOnly);
    if (from)
      connect(from, &QComboBox::activated, this, [from, serial, model, stock](int) {
        // activated fires only when the user picks an item, so text typed afterwards stays until
        // the next pick. The handler owns a copy of stock, since the constructor's reference does
        // not outlive the call.
        const QString picked = from->currentData().toString();
        serial->setText(picked);
        for (const PosTerminalView &t : stock)
          if (t.serial == picked) {
            model->setText(t.deviceModel);
            break;
          }
      });
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"posDialogCancel"_s);
    auto *ok = new QPushButton(u"Issue"_s, this);
    ok->setObjectName(u"posDialogConfirm"_s);
    ok->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, [this] { closeApplicationDialog(this, {}); });
    connect(ok, &QPushButton::clicked, this, [=, this] {
      // These keys are read back by name in issue(), so a renamed key must change in both places.
      // The two amounts are typed in naira and leave here in kobo, 100 to the naira.
      closeApplicationDialog(this, kit::Value(kit::Map{{"serial", serial->text().trimmed()},
                                          {"model", model->text().trimmed()},
                                          {"depositKobo", admin_pos::typedNairaAsKobo(deposit->text())},
                                          {"monthlyFeeKobo", admin_pos::typedNairaAsKobo(fee->text())}}));
    });
  }
};

}  // namespace pos_applications_tab

using namespace pos_applications_tab;

// ---- the sheet ----

AdminPosApplicationSheet::AdminPosApplicationSheet(PosApplication application, QList<PosTerminalView> stockDevices,
                                                   AdminPosDesk deskContext, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), app(std::move(application)), stock(std::move(stockDevices)), desk(std::move(deskContext)),
      changed(std::move(onChanged)) {
  setObjectName(u"AdminPosApplicationSheet"_s);
  // The column belongs to an inner page widget, so the labels and buttons below take that page as
  // parent, not the sheet itself.
  auto *col = admin_pos::sheetColumn(this, 6);
  QWidget *page = col->parentWidget();

  auto *title = new QLabel(applicationName(app), page);
  title->setObjectName(u"posApplicationTitle"_s);
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setWeight(QFont::DemiBold);
  title->setFont(big);
  col->addWidget(title);
  col->addWidget(admin_console::mutedText(u"%1 · applied %2"_s.arg(applicationStatusLabel(app.status), admin_pos::when(app.appliedAt)), 9, page));
  // Rows with an empty value are skipped below, so each optional part must come out empty as a
  // whole. That is why the holder's phone is added only when there is a name: otherwise a lone
  // separator would be left. The volume row always has text because of its suffix.
  const QList<std::pair<QString, QString>> details{
      {u"Plan"_s, admin_pos::planLabel(app.plan)},
      {u"Expected volume"_s, admin_pos::naira(app.monthlyVolumeKobo) + u" a month"_s},
      {u"Where"_s, app.address},
      {u"Held by"_s, app.holderName.isEmpty() ? QString() : app.holderName + (app.holderPhone.isEmpty() ? QString() : u" · "_s + app.holderPhone)},
      {u"Their note"_s, app.note},
      {u"Decision"_s, app.decisionNote},
      {u"Terminal"_s, app.terminalSerial},
      {u"Business ID"_s, app.businessId}};
  for (const auto &[label, value] : details) {
    if (value.isEmpty()) continue;
    auto *row = new QHBoxLayout;
    auto *l = admin_console::mutedText(label, 9, page);
    l->setFixedWidth(130);
    row->addWidget(l);
    auto *v = new QLabel(value, page);
    v->setObjectName(u"posApplicationDetail"_s);
    v->setWordWrap(true);
    row->addWidget(v, 1);
    col->addLayout(row);
  }
  auto *actions = new QWidget(page);
  auto *wrap = new admin_groups::WrapLayout(actions, 8);
  // Builds one action button and records it in buttons, so that act() can disable the whole set.
  // The label also picks the approval or refusal styling, so rewording "Approve" or "Decline"
  // means changing the comparisons too.
  auto add = [&](const QString &label, std::function<kit::Task<void>()> run) {
    auto *b = new QPushButton(label, actions);
    b->setObjectName(u"posApplicationAction"_s);
    if (label == u"Approve"_s) admin_console::markApproval(b);
    if (label == u"Decline"_s) admin_console::markRefusal(b);
    wrap->addWidget(b);
    buttons << b;
    connect(b, &QPushButton::clicked, this, [run] { kit::detach(run(), u"AdminPosApplicationSheet.action"_s); });
  };
  // The status decides the buttons. An "applied" request can be approved, an "approved" one can be
  // given a device, and Decline is offered while isOpen() holds. With three devices in stock the
  // issue button reads "Issue from stock (3)".
  if (app.status == "applied"_L1) add(u"Approve"_s, [this] { return act(u"approve"_s); });
  if (app.status == "approved"_L1)
    add(stock.isEmpty() ? u"Issue a device"_s : u"Issue from stock (%1)"_s.arg(stock.size()), [this] { return issue(); });
  if (app.isOpen()) add(u"Decline"_s, [this] { return decline(); });
  col->addSpacing(8);
  col->addWidget(actions);
  if (app.status == "approved"_L1 && stock.isEmpty()) {
    auto *none = admin_console::mutedText(u"No device in stock. Add one on the Terminals tab, or type the serial when you issue."_s, 8, page);
    none->setObjectName(u"posApplicationNoStock"_s);
    none->setWordWrap(true);
    col->addWidget(none);
  }
  col->addStretch(1);
}

// Collects the text of every non-empty label at any depth in the sheet; button captions are not
// labels and do not appear.
QStringList AdminPosApplicationSheet::lineTexts() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

// Every action ends here. The buttons are disabled during the request so that a second click
// cannot post again; a failure enables them and keeps the sheet open for another try.
kit::Task<void> AdminPosApplicationSheet::act(QString action, QString note, QString serial, QString model, qint64 depositKobo,
                                              qint64 monthlyFeeKobo) {
  kit::Alive alive(this);
  for (QPushButton *b : buttons) b->setEnabled(false);
  std::exception_ptr failure;
  try {
    auto posting = desk.service->posApplicationAction(app.id, action, note, serial, model, depositKobo, monthlyFeeKobo);
    co_await posting;
  } catch (...) {
    failure = std::current_exception();
  }
  // The sheet may have been closed during the request, so no member is touched before this check.
  if (!alive) co_return;
  for (QPushButton *b : buttons) b->setEnabled(true);
  if (failure) {
    admin_pos::showFailure(this, failure);
    co_return;
  }
  ErrorHandler::success(this, u"Done."_s);
  // Copied to a local because popping may destroy the sheet, and the member with it, before the
  // callback is called.
  const std::function<void()> after = changed;
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(true));
  if (after) after();
}

kit::Task<void> AdminPosApplicationSheet::decline() {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [] { return new PosDeclineDialog(); });
  const kit::Value answer = co_await asking;
  // Cancel gives a value that is not a string, and a blank note is dropped too, so no decline is
  // posted without a reason.
  if (!alive || !answer.isString() || answer.toString().trimmed().isEmpty()) co_return;
  auto declining = act(u"decline"_s, answer.toString().trimmed());
  co_await declining;
}

kit::Task<void> AdminPosApplicationSheet::issue() {
  kit::Alive alive(this);
  // The dialog is built from this copy, so its factory does not depend on the sheet's own member.
  const QList<PosTerminalView> devices = stock;
  auto asking = kit::showDialog(this, [devices] { return new PosIssueDialog(devices); });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  const kit::Map a = answer.toMap();
  // A serial is the one required field; without it nothing is posted and the sheet stays as it
  // was.
  if (a.value(u"serial"_s).toString().isEmpty()) co_return;
  auto issuing = act(u"issue"_s, {}, a.value(u"serial"_s).toString(), a.value(u"model"_s).toString(),
                     a.value(u"depositKobo"_s).asInt(), a.value(u"monthlyFeeKobo"_s).asInt());
  co_await issuing;
}

// ---- the tab ----

AdminPosApplicationsTab::AdminPosApplicationsTab(AdminPosDesk deskContext, QWidget *parent)
    : QWidget(parent), desk(std::move(deskContext)) {
  setObjectName(u"AdminPosApplicationsTab"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 0);
  outer->setSpacing(8);
  auto *chipBox = new QWidget(this);
  auto *chipRow = new admin_groups::WrapLayout(chipBox, 6);
  for (const auto &[key, label] : applicationFilters) {
    auto *chip = new kit::Chip(label, chipBox);
    chip->setObjectName(u"posAppFilter_"_s + key);
    chip->setCheckable(true);
    chip->setShowCheckmark(false);
    chip->setChecked(key == filter);
    // clicked is used because setChecked() does not emit it, so setFilter() can update the chips
    // without calling itself. Clicking the active chip would uncheck it, and setFilter() checks it
    // again.
    connect(chip, &QAbstractButton::clicked, this, [this, key] { setFilter(key); });
    chipRow->addWidget(chip);
    chips << chip;
  }
  outer->addWidget(chipBox);
  body = new AdminConsoleStates(this);
  body->setLoadingText(u"Reading the applications..."_s);
  outer->addWidget(body, 1);
  // Comes last because the result of the read is shown in body, which must exist by then.
  reload();
}

void AdminPosApplicationsTab::setFilter(const QString &key) {
  filter = key;
  for (int i = 0; i < chips.size(); ++i) chips[i]->setChecked(applicationFilters[i].first == key);
  refresh();
}

// Reads the desk's overview at each call, so a sheet opened after a desk reload gets the current
// stock.
QList<PosTerminalView> AdminPosApplicationsTab::stockDevices() const {
  QList<PosTerminalView> out;
  for (const PosTerminalView &t : desk.overview().terminals)
    if (t.isStock()) out << t;
  return out;
}

void AdminPosApplicationsTab::reload() { kit::detach(load(), u"AdminPosApplicationsTab.load"_s); }

kit::Task<void> AdminPosApplicationsTab::load() {
  kit::Alive alive(this);
  // Numbers this read so that only the newest one is shown. If reload() runs twice, the first
  // holds 1 while generation is 2, and its late reply is dropped below, whether it succeeded or
  // failed.
  const int mine = ++generation;
  std::exception_ptr failure;
  QList<PosApplication> read;
  try {
    auto loading = desk.service->posApplications();
    read = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || mine != generation) co_return;
  if (failure) {
    // With apps empty, refresh() returns at once, so a filter click cannot replace the error with
    // an outdated list.
    apps.reset();
    body->showError(failure, u"Could not load the applications"_s, {}, u"posApplicationsError"_s);
    co_return;
  }
  apps = read;
  refresh();
}

QStringList AdminPosApplicationsTab::rowTitles() const {
  QStringList out;
  for (const PosApplication &a : shown) out << applicationName(a);
  return out;
}

void AdminPosApplicationsTab::openRow(int index) {
  if (index < 0 || index >= shown.size()) return;
  // Copies, because a refresh can rebuild shown while the sheet is open.
  const PosApplication a = shown[index];
  const QList<PosTerminalView> stock = stockDevices();
  const AdminPosDesk d = desk;
  // The sheet's callback can run after the tab is gone, so it holds a guarded pointer and then
  // does nothing.
  QPointer<AdminPosApplicationsTab> self(this);
  std::function<void()> changed = [self] {
    if (!self) return;
    self->reload();
    if (self->desk.reload) self->desk.reload();
  };
  kit::SheetOptions options;
  options.heightFraction = 0.8;
  options.name = u"posApplicationSheet"_s;
  kit::detach(kit::showSheet(this, [a, stock, d, changed] { return new AdminPosApplicationSheet(a, stock, d, changed); }, options),
              u"AdminPosApplicationsTab.open"_s);
}

void AdminPosApplicationsTab::refresh() {
  // Nothing has been read yet or the last read failed. A filter chosen now is kept and applied
  // when a read succeeds.
  if (!apps) return;
  shown.clear();
  for (const PosApplication &a : *apps) {
    if (filter == "all"_L1 || (filter == "open"_L1 && a.isOpen()) || a.status == filter) shown << a;
  }
  QVBoxLayout *col = body->useColumn(QWIDGETSIZE_MAX, {0, 4, 0, 16}, 8);
  QWidget *page = body->column();
  // takeAt() hands over the item, so both it and its widget are deleted here. The trailing stretch
  // has no widget, and deleting null does nothing.
  while (QLayoutItem *item = col->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (shown.isEmpty()) {
    auto *none = admin_console::mutedText(filter == "open"_L1 ? u"No business is waiting."_s : u"Nothing here."_s, 10, page);
    none->setObjectName(u"posNoApplications"_s);
    none->setAlignment(Qt::AlignCenter);
    col->addWidget(none);
  }
  for (int i = 0; i < shown.size(); ++i) {
    const PosApplication &a = shown[i];
    auto *card = new PosApplicationCard;
    card->setParent(page);
    card->setObjectName(u"posApplicationRow"_s);
    card->setCursor(Qt::PointingHandCursor);
    // The selector names this card, so the border is not inherited by the labels inside it.
    card->setStyleSheet(u"QFrame#posApplicationRow{border:1px solid %1;border-radius:12px;}"_s.arg(admin_console::themeColor("outline").name()));
    // The captured number is an index into shown. It stays valid because shown and the cards are
    // always rebuilt together here.
    card->onClick = [this, i] { openRow(i); };
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(14, 10, 14, 10);
    v->setSpacing(3);
    auto *top = new QHBoxLayout;
    auto *name = new QLabel(applicationName(a), card);
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    // An ignored width hint lets a long name be cut by the layout instead of widening the card and
    // pushing the status pill out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(name, 1);
    top->addWidget(admin_pos::pill(applicationStatusLabel(a.status), applicationStatusColour(a.status), card));
    v->addLayout(top);
    QString second = u"%1 · expects %2/month · %3"_s.arg(admin_pos::planLabel(a.plan), admin_pos::naira(a.monthlyVolumeKobo), a.holderName);
    if (!a.terminalSerial.isEmpty()) second += u" · terminal "_s + a.terminalSerial;
    auto *line2 = admin_console::mutedText(second, 9, card);
    line2->setObjectName(u"posApplicationLine"_s);
    v->addWidget(line2);
    auto *line3 = admin_console::mutedText(u"%1 · applied %2"_s.arg(a.address, admin_pos::when(a.appliedAt)), 9, card);
    line3->setObjectName(u"posApplicationWhere"_s);
    line3->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(line3);
    col->addWidget(card);
  }
  col->addStretch(1);
  body->showContent();
}
