/*
 * Shows a business's ledger as a live list by day and lets the member record cash by hand.
 * openQuery() subscribes to the ledger, and what arrives, entries or an error, becomes a fresh
 * body widget that setBody() puts in the scroll area. A tap on a row opens a receipt for money in
 * or the details for money out. The two bottom buttons run addManual(), which shows
 * ManualEntrySheet, reads its closing map through ManualEntryAnswer::fromValue(), records the
 * entry and, if asked, goes on to a receipt. The static at the end registers the screen with the
 * navigation.
 */
#include "app/business/wallet/business_transaction_history_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/page_header.h"
#include "cloud/firestore/firestore_error.h"
#include "app/business/counter/business_receipt.h"
#include "app/business/wallet/business_ledger_service.h"
#include "app/business/wallet/business_outflow_details_sheet.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

bool historyDark() { return kit::ThemeHost::instance()->theme().isDark(); }
// For text and icons on the page, so it darkens on the light theme. The fixed `historyGreen` below
// fills buttons under white words and is the same in both themes.
QString historyGreenText() { return historyDark() ? u"#1F9D55"_s : u"#15803D"_s; }
const QString historyGreen = u"#1F9D55"_s;
// The stated red and amber read on the light page; the dark page takes lighter ones, and the amber is
// deeper on light, so that both pass the contrast check.
QString historyRed() { return historyDark() ? u"#F87171"_s : u"#B91C1C"_s; }
QString historyAmber() { return historyDark() ? u"#F59E0B"_s : u"#B45309"_s; }

QLabel *historyMuted(const QString &text, int px, QWidget *parent) {
  QLabel *label = businessText(text, px, false, parent);
  label->setStyleSheet(u"color:%1;"_s.arg(kit::ThemeHost::instance()->theme().colors.onSurfaceVariant.name()));
  return label;
}

// The direction is tested first, so a purpose on money in has no effect. Money out without a
// purpose, and purposes with no icon of their own such as businessExpense, end at the plain
// outgoing arrow.
QString historyPurposeIcon(const BusinessLedgerEntry &e) {
  if (e.isInflow) return u"south_west"_s;
  if (e.purpose == OutflowPurpose::supplier) return u"local_shipping"_s;
  if (e.purpose == OutflowPurpose::ownerSalary) return u"person"_s;
  if (e.purpose == OutflowPurpose::emergency) return u"emergency"_s;
  return u"north_east"_s;
}

// Translates a ledger entry to the receipt's own type, with sums kept in kobo. The purpose and the
// frozen part are not carried over. A field added to the receipt type must be copied here and also
// set in addManual(), which fills one by hand.
ReceiptLedgerEntry historyReceiptEntry(const BusinessLedgerEntry &e) {
  ReceiptLedgerEntry r;
  r.id = e.id;
  r.isInflow = e.isInflow;
  r.amountKobo = e.amountKobo;
  r.description = e.description;
  r.counterparty = e.counterparty;
  r.reference = e.reference;
  r.narration = e.narration;
  r.createdAt = e.createdAt;
  r.source = e.source;
  r.paidBy = e.paidBy;
  for (const SaleLine &l : e.lines) r.lines.append({l.name, l.quantity, l.unitKobo, l.lineKobo});
  return r;
}

// A row that the whole of is tapped, announced as a button.
class HistoryTapRow : public QFrame {
 public:
  HistoryTapRow(std::function<void()> tap, QWidget *parent) : QFrame(parent), tap(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
    // A QFrame takes no keyboard focus by default; without this the key handler below would not be
    // reached by tabbing.
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QFrame::mouseReleaseEvent(event);
    if (tap) tap();
  }
  // Enter on the keypad and Return are different keys in Qt, so both are named. The handled keys
  // return without calling the base class, which would ignore the event and let it travel to the
  // parents, where Space could act a second time.
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space || event->key() == Qt::Key_Enter) {
      if (tap) tap();
      return;
    }
    QFrame::keyPressEvent(event);
  }

 private:
  std::function<void()> tap;
};

}  // namespace

// Turns the sheet's closing value into an answer. A value that is no map, or an `answer` other
// than the two known words, gives nullopt, which addManual() takes as nothing to record. The
// amount stays as typed text; addManual() parses it and judges it.
std::optional<ManualEntryAnswer> ManualEntryAnswer::fromValue(const kit::Value &value) {
  if (!value.isMap()) return std::nullopt;
  const kit::Map m = value.asMap();
  ManualEntryAnswer a;
  a.answer = m.value(u"answer"_s).asString();
  if (a.answer != u"receipt"_s && a.answer != u"save"_s) return std::nullopt;
  a.amountText = m.value(u"amount"_s).asString();
  a.description = m.value(u"description"_s).asString().trimmed();
  a.counterparty = m.value(u"counterparty"_s).asString().trimmed();
  a.paidBy = m.value(u"paidBy"_s).asString();
  const QString purpose = m.value(u"purpose"_s).asString();
  // Left unset for money in, whose map carries no purpose.
  if (!purpose.isEmpty()) a.purpose = outflowPurposeFromCode(purpose);
  return a;
}

// One class builds two forms. Money in has a payer field, three ways of paying and two save
// buttons; money out has five purposes and one button. Each chip's code travels in its object
// name: "chip:pos_card" loses its first 5 characters in the click handlers and gives "pos_card",
// so the prefix and the mid(5) calls must change together.
ManualEntrySheet::ManualEntrySheet(bool in, QWidget *parent) : QWidget(parent), moneyIn(in) {
  setObjectName(u"ManualEntrySheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 16);
  column->addWidget(businessText(moneyIn ? u"Money in"_s : u"Money out"_s, 20, true, this));
  column->addWidget(businessText(moneyIn ? u"Cash you received that did not come through Talvik."_s
                                         : u"Cash you spent that did not go through Talvik."_s,
                                 13, false, this));
  column->addWidget(businessText(u"Amount"_s, 12, true, this));
  auto *amount = new QLineEdit(this);
  amount->setObjectName(u"manualAmount"_s);
  amount->setPlaceholderText(u"₦"_s);
  // Digits and commas with at most two decimals: "1,500.50" can be typed, a third decimal or a
  // minus sign cannot. An empty field and a lone "." also match, so a usable amount is still
  // checked after the sheet closes.
  amount->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9,]*(\\.[0-9]{0,2})?"_s), amount));
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  column->addWidget(amount);
  auto *what = new QLineEdit(this);
  what->setObjectName(u"manualWhat"_s);
  what->setPlaceholderText(u"What was it for? (optional)"_s);
  what->setMaxLength(140);
  column->addWidget(what);
  // Stays null for money out; the `answer` lambda below then sends an empty counterparty.
  QLineEdit *from = nullptr;
  auto *chips = new QButtonGroup(this);
  chips->setExclusive(true);
  // Chips stand three to a line, so that their words are never cut at phone width.
  auto *chipLine = new QGridLayout;
  chipLine->setSpacing(6);
  int chipCount = 0;
  const QString chipStyle =
      u"QPushButton{border:1px solid rgba(128,128,128,0.5);border-radius:16px;background:transparent;color:%1;padding:6px 10px;}"
      u"QPushButton:checked{background:#0B3D2E;border-color:#0B3D2E;color:white;}"_s.arg(
          kit::ThemeHost::instance()->theme().colors.onSurface.name());
  // Captures the constructor's locals by reference, so it may only be called while the constructor
  // runs and must not be handed to a signal.
  const auto chip = [&](const QString &label, const QString &code, const QString &icon) {
    auto *b = new QPushButton(label, this);
    b->setObjectName(u"chip:"_s + code);
    b->setCheckable(true);
    b->setStyleSheet(chipStyle);
    // The count before the increment gives the cell: the fourth chip has chipCount 3 and goes to
    // row 1, column 0. The five purposes fill one row of three and one of two.
    chipLine->addWidget(b, chipCount / 3, chipCount % 3);
    ++chipCount;
    if (!icon.isEmpty()) kit::Icons::showThemed(b, kit::ThemedIcon(icon, &kit::ColorScheme::onSurfaceVariant, 18));
    chips->addButton(b);
    return b;
  };
  QPushButton *mainButton = nullptr;
  if (moneyIn) {
    from = new QLineEdit(this);
    from->setObjectName(u"manualFrom"_s);
    from->setPlaceholderText(u"Received from (optional)"_s);
    from->setMaxLength(100);
    // textEdited fires for the user's typing and not for setText(), so the correction inside does
    // not call this handler again.
    connect(from, &QLineEdit::textEdited, from, [from](const QString &text) {
      // Words start with capitals, as a name is written.
      QString fixed = text;
      // A lower-case letter is raised at the start or after a space: "ada obi" becomes "Ada Obi".
      // Letters inside a word stay as typed. Each character is replaced by one other, so the
      // length does not change.
      for (qsizetype i = 0; i < fixed.size(); ++i)
        if (fixed.at(i).isLower() && (i == 0 || fixed.at(i - 1).isSpace())) fixed[i] = fixed.at(i).toUpper();
      if (fixed != text) {
        // setText() moves the cursor to the end. Putting it back lets the user go on typing in the
        // middle of a name; the old position still fits because the length is the same.
        const int at = from->cursorPosition();
        from->setText(fixed);
        from->setCursorPosition(at);
      }
    });
    column->addWidget(from);
    column->addWidget(businessText(u"How did they pay?"_s, 13, true, this));
    // setChecked() does not emit buttonClicked, so this mark alone sets nothing. It agrees with
    // the "cash" that `paidBy` starts with; change the two together.
    chip(u"Cash"_s, u"cash"_s, u"payments"_s)->setChecked(true);
    chip(u"Card (POS)"_s, u"pos_card"_s, u"credit_card"_s);
    chip(u"Bank transfer"_s, u"bank_transfer"_s, u"account_balance"_s);
    connect(chips, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { paidBy = b->objectName().mid(5); });
  } else {
    column->addWidget(businessText(u"What kind of spending?"_s, 13, true, this));
    // No purpose is checked beforehand. `purpose` stays empty until a chip is clicked, and the
    // save button waits for that.
    for (OutflowPurpose p : {OutflowPurpose::businessExpense, OutflowPurpose::supplier, OutflowPurpose::ownerSalary,
                             OutflowPurpose::emergency, OutflowPurpose::other})
      chip(outflowPurposeLabel(p), outflowPurposeCode(p), {});
  }
  column->addLayout(chipLine);
  mainButton = new QPushButton(moneyIn ? u"Save and issue receipt"_s : u"Save"_s, this);
  mainButton->setObjectName(u"manualSave"_s);
  mainButton->setMinimumHeight(48);
  mainButton->setStyleSheet(u"QPushButton{background:%1;color:white;border-radius:14px;font-weight:bold;}"
                            u"QPushButton:disabled{background:rgba(128,128,128,0.35);}"_s.arg(moneyIn ? historyGreen : historyRed()));
  // Money in can be saved at once because a way of paying is already chosen. Money out is enabled
  // by the first chip clicked. The group is exclusive, so a choice can be changed but not taken
  // back, and the button need not be disabled again.
  mainButton->setEnabled(moneyIn);
  if (!moneyIn)
    connect(chips, &QButtonGroup::buttonClicked, this, [this, mainButton](QAbstractButton *b) {
      purpose = outflowPurposeFromCode(b->objectName().mid(5));
      mainButton->setEnabled(true);
    });
  column->addWidget(mainButton);
  // Captures the field pointers by value because it runs long after the constructor has returned.
  // The texts go out untrimmed; fromValue() trims the description and counterparty. pop() closes
  // the sheet with this map as the value that show() awaits, so the keys here must match those
  // fromValue() reads.
  const auto answer = [this, amount, what, from](const QString &a) {
    kit::Map m{{"answer", a}, {"amount", amount->text()}, {"description", what->text()},
               {"counterparty", from ? from->text() : QString()}, {"paidBy", moneyIn ? paidBy : QString()}};
    if (!moneyIn && purpose) m.insert(u"purpose"_s, outflowPurposeCode(*purpose));
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(m);
  };
  // "receipt" can only come from the money-in form. addManual() relies on this when it marks the
  // receipt as an inflow without looking again.
  connect(mainButton, &QPushButton::clicked, this, [answer, this] { answer(moneyIn ? u"receipt"_s : u"save"_s); });
  if (moneyIn) {
    auto *plain = new QPushButton(u"Save without a receipt"_s, this);
    plain->setObjectName(u"manualSaveOnly"_s);
    plain->setFlat(true);
    connect(plain, &QPushButton::clicked, this, [answer] { answer(u"save"_s); });
    column->addWidget(plain);
  }
  column->addStretch();
  amount->setFocus();
}

// Opens the sheet and waits for it to close. Closing it with anything but the map from the
// `answer` lambda gives nullopt.
kit::Task<std::optional<ManualEntryAnswer>> ManualEntrySheet::show(QWidget *context, bool moneyIn) {
  kit::SheetOptions options;
  options.name = u"ManualEntrySheet"_s;
  auto showing = kit::showSheet(context, [moneyIn] { return new ManualEntrySheet(moneyIn); }, options);
  const kit::Value value = co_await showing;
  co_return ManualEntryAnswer::fromValue(value);
}

double BusinessTransactionHistoryScreen::typedNaira(const QString &text) {
  bool ok = false;
  const double n = QString(text).remove(u',').trimmed().toDouble(&ok);
  return ok && std::isfinite(n) ? n : 0;
}

// The first text that is not empty wins, and the fixed words at the end mean a row is never
// without a title.
QString BusinessTransactionHistoryScreen::rowTitle(const BusinessLedgerEntry &e) {
  if (!e.description.isEmpty()) return e.description;
  if (!e.counterparty.isEmpty()) return e.counterparty;
  return e.isInflow ? u"Money in"_s : u"Money out"_s;
}

// The two record buttons sit outside the scroll area, so they stay usable while the body shows the
// skeleton, a message or the list. openQuery() must come last, since it fills `scroll` at once.
BusinessTransactionHistoryScreen::BusinessTransactionHistoryScreen(QString id, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"BusinessTransactionHistoryScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  QLabel *title = businessText(u"Money in and out"_s, 20, true, this);
  title->setObjectName(u"historyTitle"_s);
  auto *top = new QHBoxLayout;
  top->addWidget(new PageBackButton(this));
  top->addWidget(title, 1);
  column->addLayout(top);
  scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  column->addWidget(scroll, 1);
  auto *bar = new QHBoxLayout;
  auto *in = new QPushButton(u"Money in"_s, this);
  in->setObjectName(u"recordMoneyIn"_s);
  in->setMinimumHeight(44);
  in->setStyleSheet(u"QPushButton{background:%1;color:white;border-radius:14px;font-weight:bold;}"_s.arg(historyGreen));
  kit::Icons::showThemed(in, kit::ThemedIcon(QIcon(kit::Icons::pixmap(u"add"_s, Qt::white, 20))));
  auto *out = new QPushButton(u"Money out"_s, this);
  out->setObjectName(u"recordMoneyOut"_s);
  out->setMinimumHeight(44);
  kit::Icons::showThemed(out, kit::ThemedIcon(u"remove"_s, &kit::ColorScheme::onSurface, 20));
  // A click handler cannot await, so the coroutine is detached; the text names the task.
  connect(in, &QPushButton::clicked, this, [this] { kit::detach(addManual(true), u"BusinessTransactionHistory.addManual"_s); });
  connect(out, &QPushButton::clicked, this, [this] { kit::detach(addManual(false), u"BusinessTransactionHistory.addManual"_s); });
  bar->addWidget(in, 1);
  bar->addWidget(out, 1);
  column->addLayout(bar);
  openQuery();
}

// takeWidget() hands the old body back to us, so it must be deleted here. deleteLater() matters:
// the "Try again" button lives in the body that its own click replaces, and setWidget() alone
// would destroy it in the middle of its signal. On the first call there is no old body.
void BusinessTransactionHistoryScreen::setBody(QWidget *body) {
  if (QWidget *old = scroll->takeWidget()) old->deleteLater();
  scroll->setWidget(body);
}

// Runs at construction and again from the retry button, where assigning `subscription` replaces
// the earlier one. The skeleton goes up before listening starts, so it cannot cover a result that
// has already arrived.
void BusinessTransactionHistoryScreen::openQuery() {
  showSkeleton();
  subscription = BusinessLedgerService().watch(businessId).listen(
      this, [this](const QList<BusinessLedgerEntry> &entries) { showEntries(entries); },
      [this](std::exception_ptr error) {
        // A refusal of rights is not a bad connection: trying again would not help.
        bool refused = false;
        // An exception_ptr can only be examined by throwing it again. Another kind of error, or a
        // null pointer, leaves `refused` false and leads to the connection message with its retry
        // button. The last catch keeps the exception from leaving the callback.
        try {
          if (error) std::rethrow_exception(error);
        } catch (const cloud::FirestoreError &e) {
          refused = e.code() == u"permission-denied"_s;
        } catch (...) {
        }
        if (refused)
          showMessage(u"lock"_s, u"Only the owner and managers see the books"_s,
                      u"Ask the business owner or a manager for the figures you need. You can still take payments at the counter."_s,
                      false);
        else
          showMessage(u"cloud_off"_s, u"Could not load your records"_s, u"Check your connection and pull down to try again."_s, true);
      },
      {});
}

// Six grey rows shaped like those of ledgerRow(): a 36 px tile, two lines of text and an amount.
// Keep the sizes in step, or the page will jump when the entries arrive.
void BusinessTransactionHistoryScreen::showSkeleton() {
  auto *body = new QWidget;
  body->setObjectName(u"historySkeleton"_s);
  auto *column = new QVBoxLayout(body);
  const QString fill = u"background:palette(midlight);border-radius:6px;"_s;
  for (int i = 0; i < 6; ++i) {
    auto *row = new QHBoxLayout;
    auto *square = new QFrame(body);
    square->setFixedSize(36, 36);
    square->setStyleSheet(u"background:palette(midlight);border-radius:10px;"_s);
    row->addWidget(square);
    auto *bars = new QVBoxLayout;
    for (const QSize &s : {QSize(140, 12), QSize(80, 10)}) {
      auto *b = new QFrame(body);
      b->setFixedSize(s);
      b->setStyleSheet(fill);
      bars->addWidget(b);
    }
    row->addLayout(bars);
    row->addStretch();
    auto *right = new QFrame(body);
    right->setFixedSize(64, 14);
    right->setStyleSheet(fill);
    row->addWidget(right);
    column->addLayout(row);
  }
  column->addStretch();
  setBody(body);
}

// Serves the empty ledger, the refusal and the load failure. `retry` decides the button and also
// the object name, so a refusal is named "historyEmpty" just like a ledger without entries. The
// stretches above and below centre the block.
void BusinessTransactionHistoryScreen::showMessage(const QString &icon, const QString &title, const QString &message,
                                                   bool retry) {
  auto *body = new QWidget;
  body->setObjectName(retry ? u"historyError"_s : u"historyEmpty"_s);
  auto *column = new QVBoxLayout(body);
  column->addStretch();
  auto *mark = new QLabel(body);
  kit::Icons::showThemed(mark, icon, &kit::ColorScheme::outline, 46);
  column->addWidget(mark, 0, Qt::AlignHCenter);
  QLabel *t = businessText(title, 16, true, body);
  t->setAlignment(Qt::AlignCenter);
  t->setObjectName(u"historyMessageTitle"_s);
  column->addWidget(t);
  QLabel *m = historyMuted(message, 13, body);
  m->setAlignment(Qt::AlignCenter);
  column->addWidget(m);
  if (retry) {
    // There is no pull gesture on a desktop: the same reload sits on a button.
    auto *again = new QPushButton(u"Try again"_s, body);
    again->setObjectName(u"historyRetry"_s);
    connect(again, &QPushButton::clicked, this, [this] { openQuery(); });
    column->addWidget(again, 0, Qt::AlignHCenter);
  }
  column->addStretch();
  setBody(body);
}

// Takes the whole list on each delivery and rebuilds the body from nothing, so no row is ever
// updated in place. Groups without entries are skipped, which avoids a day heading over an empty
// box.
void BusinessTransactionHistoryScreen::showEntries(const QList<BusinessLedgerEntry> &entries) {
  if (entries.isEmpty()) {
    showMessage(u"receipt_long"_s, u"Nothing here yet"_s,
                u"When money comes in or goes out of your business wallet, it will be listed here, sorted by day."_s, false);
    return;
  }
  auto *body = new QWidget;
  body->setObjectName(u"historyList"_s);
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  for (const LedgerDayGroup &g : BusinessLedgerService::group(entries))
    if (!g.entries.isEmpty()) column->addWidget(daySection(g, body));
  column->addStretch();
  setBody(body);
}

QWidget *BusinessTransactionHistoryScreen::daySection(const LedgerDayGroup &g, QWidget *parent) {
  auto *section = new QWidget(parent);
  section->setObjectName(u"day:"_s + g.title);
  auto *column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  auto *header = new QHBoxLayout;
  header->addWidget(businessText(g.title, 14, true, section));
  header->addStretch();
  QString totals;
  // Each side appears only when above zero, and the gap only when both do: 150000 kobo in and
  // nothing out shows just "+₦1,500.00". Rich text lets one label carry two colours; nothing but
  // formatted sums and colours goes into it, so no escaping is needed.
  if (g.inflowKobo() > 0) totals += u"<span style='color:%1'>+%2</span>"_s.arg(historyGreenText(), money(g.inflowKobo()));
  if (g.inflowKobo() > 0 && g.outflowKobo() > 0) totals += u"&nbsp;&nbsp;"_s;
  if (g.outflowKobo() > 0) totals += u"<span style='color:%1'>-%2</span>"_s.arg(historyRed(), money(g.outflowKobo()));
  auto *sum = new QLabel(totals, section);
  sum->setObjectName(u"dayTotals"_s);
  sum->setTextFormat(Qt::RichText);
  header->addWidget(sum);
  column->addLayout(header);
  auto *box = new QFrame(section);
  box->setObjectName(u"dayBox"_s);
  // The selector keeps the border on the box itself. A bare declaration would pass on to the child
  // widgets, and every row would get a frame.
  box->setStyleSheet(u"#dayBox{border:1px solid rgba(128,128,128,0.3);border-radius:14px;}"_s);
  auto *rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  for (qsizetype i = 0; i < g.entries.size(); ++i) {
    // Lines go between rows and not above the first: three entries get two lines. The tile in a
    // row ends at 12 + 36 = 48 px, so the 60 px margin starts the line beyond it.
    if (i > 0) {
      auto *line = new QFrame(box);
      line->setFixedHeight(1);
      line->setStyleSheet(u"background:rgba(128,128,128,0.25);margin-left:60px;"_s);
      rows->addWidget(line);
    }
    rows->addWidget(ledgerRow(g.entries.at(i), box));
  }
  column->addWidget(box);
  return section;
}

// Builds one row, with narration, sale lines and marks added only when the entry has them. The
// labels inside take no clicks, so a press on any of them reaches the row, which is the one
// control.
QWidget *BusinessTransactionHistoryScreen::ledgerRow(const BusinessLedgerEntry &e, QWidget *parent) {
  const QString colour = e.isInflow ? historyGreenText() : historyRed();
  QPointer<BusinessTransactionHistoryScreen> self(this);
  const QString id = businessId;
  auto *row = new HistoryTapRow(
      [self, e, id] {
        if (!self) return;
        if (e.isInflow) kit::detach(issueBusinessReceipt(self, id, historyReceiptEntry(e)), u"BusinessTransactionHistory.receipt"_s);
        else kit::detach(showBusinessOutflowDetails(self, e), u"BusinessTransactionHistory.details"_s);
      },
      parent);
  row->setObjectName(u"entry:"_s + e.id);
  // Tells a screen reader what a tap does, since the labels show only the payment itself.
  row->setAccessibleName(e.isInflow ? u"Receipt for this payment"_s : u"Details of this payment"_s);
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(12, 10, 12, 10);
  auto *tile = new QLabel(row);
  tile->setFixedSize(36, 36);
  tile->setAlignment(Qt::AlignCenter);
  const QColor c(colour);
  // The tile is a faint wash of the row's own colour: #1F9D55 becomes rgba(31,157,85,0.13).
  tile->setStyleSheet(u"background:rgba(%1,%2,%3,0.13);border-radius:10px;"_s.arg(c.red()).arg(c.green()).arg(c.blue()));
  tile->setPixmap(kit::Icons::pixmap(historyPurposeIcon(e), c, 20));
  line->addWidget(tile, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  // Created empty because the text is cut with the label's own bold font metrics, which exist only
  // once the label does. The cut is at a fixed 260 px, and the tooltip keeps the whole title.
  QLabel *title = businessText({}, 14, true, row);
  title->setWordWrap(false);
  title->setObjectName(u"entryTitle"_s);
  title->setText(title->fontMetrics().elidedText(rowTitle(e), Qt::ElideRight, 260));
  title->setToolTip(rowTitle(e));
  texts->addWidget(title);
  if (!e.narration.isEmpty()) {
    QLabel *n = historyMuted(e.narration, 12, row);
    n->setObjectName(u"entryNarration"_s);
    // Caps the text at two lines plus 2 px: a line spacing of 15 gives 32 px, and further lines
    // are cut off.
    n->setMaximumHeight(n->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(n);
  }
  if (!e.lines.isEmpty()) {
    QStringList labels;
    for (const SaleLine &l : e.lines) labels << l.label();
    QLabel *sold = historyMuted(labels.join(u" · "_s), 12, row);
    sold->setMaximumHeight(sold->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(sold);
  }
  auto *marks = new QHBoxLayout;
  marks->setSpacing(6);
  if (!e.isInflow && e.purpose) {
    auto *tag = new QLabel(outflowPurposeLabel(*e.purpose), row);
    tag->setObjectName(u"entryTag"_s);
    tag->setStyleSheet(u"background:palette(midlight);border-radius:8px;padding:1px 8px;font-size:11px;"_s);
    marks->addWidget(tag);
  }
  if (e.isManual()) {
    auto *hand = new QLabel(u"Recorded by hand"_s, row);
    hand->setObjectName(u"entryManual"_s);
    hand->setStyleSheet(u"background:palette(midlight);border-radius:8px;padding:1px 8px;font-size:11px;"_s);
    marks->addWidget(hand);
  }
  // The frozen sum is shown beside the amount and is not taken off it; the figure at the right is
  // always the full amountKobo.
  if (e.frozenKobo > 0) {
    auto *lock = new QLabel(row);
    lock->setPixmap(kit::Icons::pixmap(u"lock"_s, QColor(historyAmber()), 14));
    marks->addWidget(lock);
    auto *frozen = new QLabel(money(e.frozenKobo), row);
    frozen->setObjectName(u"entryFrozen"_s);
    frozen->setStyleSheet(u"color:%1;font-size:11px;"_s.arg(historyAmber()));
    marks->addWidget(frozen);
  }
  marks->addStretch();
  texts->addLayout(marks);
  line->addLayout(texts, 1);
  // The sign comes from isInflow and not from the number, as in the day totals.
  auto *amount = new QLabel((e.isInflow ? u"+"_s : u"-"_s) + money(e.amountKobo), row);
  amount->setObjectName(u"entryAmount"_s);
  QFont f = amount->font();
  f.setBold(true);
  amount->setFont(f);
  amount->setStyleSheet(u"color:%1;"_s.arg(colour));
  line->addWidget(amount, 0, Qt::AlignTop);
  if (e.isInflow) {
    auto *receipt = new QLabel(row);
    kit::Icons::showThemed(receipt, u"receipt"_s, &kit::ColorScheme::primary, 18);
    line->addWidget(receipt, 0, Qt::AlignTop);
  }
  return row;
}

// Asks, checks, records and then perhaps issues a receipt, in that order. The screen may be closed
// during a wait, so `alive` is tested after the sheet and after the recording, before `this` is
// used again.
kit::Task<void> BusinessTransactionHistoryScreen::addManual(bool moneyIn) {
  kit::Alive alive(this);
  auto asking = ManualEntrySheet::show(this, moneyIn);
  const std::optional<ManualEntryAnswer> a = co_await asking;
  if (!alive || !a) co_return;
  const double naira = typedNaira(a->amountText);
  // Catches an empty field, a lone "." and "0.00", which the sheet lets through. Nothing has been
  // sent at this point.
  if (naira <= 0) {
    ShowOptions options;
    options.message = u"Enter an amount to record."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Enter an amount"_s)), options);
    co_return;
  }
  // Money in sends the counterparty and the way of paying; money out sends the purpose instead.
  // The other side's arguments go out empty.
  auto recording = BusinessLedgerService().recordManualEntry(businessId, moneyIn ? a->counterparty : QString(), a->description,
                                                             moneyIn, moneyIn ? a->paidBy : QString(), naira,
                                                             moneyIn ? std::nullopt : a->purpose);
  const std::optional<QString> reference = co_await recording;
  if (!alive) co_return;
  // No reference is the sign of failure. It must be ruled out before the receipt below, which is
  // built on the reference.
  if (!reference) {
    ShowOptions options;
    options.message = u"Could not save that entry. Please try again."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Could not save"_s)), options);
    co_return;
  }
  ErrorHandler::success(this, u"Recorded"_s);
  if (a->answer != u"receipt"_s) co_return;
  // The receipt is filled from what was just typed, so it does not have to wait for the live list
  // to bring the new entry. Its time is this device's clock at that moment.
  ReceiptLedgerEntry r;
  r.id = u"bt_"_s + *reference;
  r.isInflow = true;
  // Rounds rather than cuts: 19.99 * 100 comes out just under 1999 as a double, and a plain cast
  // would give 1998 kobo.
  r.amountKobo = qint64(std::llround(naira * 100));
  r.createdAt = kit::Clock::now();
  r.description = a->description;
  r.counterparty = a->counterparty;
  r.source = u"manual"_s;
  r.reference = *reference;
  r.paidBy = a->paidBy;
  auto issuing = issueBusinessReceipt(this, businessId, r);
  co_await issuing;
}

// The initialiser does the work: it runs with the program's other statics and ties the destination
// to this screen. The bool is never read, hence the attribute.
[[maybe_unused]] const bool businessHistoryDestination = Destinations::add<destination::BusinessHistoryPage>(
    destination::businessHistory,
    [](const destination::BusinessHistoryPage &p) { return new BusinessTransactionHistoryScreen(p.businessId); });
