/*
 * Lists the desk's terminals, narrowed by a status chip and a search text, and offers three ways
 * to bring terminals in. Typing or choosing a chip changes searchText or status and calls
 * refresh(), which rebuilds the rows from desk.overview(). The stock and register dialogs only
 * gather values: they pop a kit::Map through the navigator, and the tab's coroutine makes the
 * service call. The import sheet is given the service itself and answers with a bool. After a
 * success the coroutines call desk.reload, where refresh() would merely redraw the overview at
 * hand.
 */
#include "app/admin/pos/admin_pos_terminals_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/admin/console/admin_console_views.h"
#include "app/admin/pos/admin_pos_import_sheet.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace pos_terminals_tab {

// The first of each pair is compared with a terminal's status, except "all", which lets every
// status through. The order matters: setFilter() pairs this list with chips by index.
const QList<std::pair<QString, QString>> terminalFilters{{u"all"_s, u"All"_s},           {u"pending"_s, u"Pending"_s},
                                                 {u"approved"_s, u"Approved"_s}, {u"stock"_s, u"In stock"_s},
                                                 {u"suspended"_s, u"Suspended"_s}, {u"revoked"_s, u"Revoked"_s}};

// Closes the dialog with value as its answer. Cancel passes an empty value, which the callers tell
// from a confirmed one with isMap().
void closeTerminalDialog(QWidget *box, kit::Value value) {
  if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(std::move(value));
}

// answer is called when the confirm button is clicked, not when the row is built, so it reads the
// fields as they stand then. The click handler keeps its own copy, since the parameter is gone
// once this function returns.
QHBoxLayout *terminalDialogButtons(QWidget *box, const QString &confirm, std::function<kit::Value()> answer) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, box);
  cancel->setObjectName(u"posDialogCancel"_s);
  auto *ok = new QPushButton(confirm, box);
  ok->setObjectName(u"posDialogConfirm"_s);
  ok->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(ok);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeTerminalDialog(box, {}); });
  QObject::connect(ok, &QPushButton::clicked, box, [box, answer] { closeTerminalDialog(box, answer()); });
  return row;
}

// Adds a caption and a field, but returns just the field. A caption that has to be hidden later
// must be built by hand, as the stock dialog does for its TID.
QLineEdit *terminalField(QWidget *box, QVBoxLayout *col, const QString &label, const QString &name) {
  col->addWidget(admin_console::mutedText(label, 9, box));
  auto *edit = new QLineEdit(box);
  edit->setObjectName(name);
  col->addWidget(edit);
  return edit;
}

// "Register a terminal by hand": the serial, TID and business id as typed, or none admin_pos::when cancelled.
class PosRegisterDialog : public QWidget {
 public:
  PosRegisterDialog() {
    setObjectName(u"posRegisterDialog"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(admin_console::headingText(u"Register a terminal by hand"_s, this));
    QLineEdit *serial = terminalField(this, col, u"Serial number"_s, u"posRegisterSerial"_s);
    QLineEdit *tid = terminalField(this, col, u"Terminal ID (TID)"_s, u"posRegisterTid"_s);
    QLineEdit *business = terminalField(this, col, u"Business ID (owner uid)"_s, u"posRegisterBusiness"_s);
    // Copies the field pointers, not their text; the fields are children of the dialog and live as
    // long as it does. The map's keys must match those registerByHand() reads.
    col->addLayout(terminalDialogButtons(this, u"Register and approve"_s, [=] {
      return kit::Value(kit::Map{{"serial", serial->text().trimmed()}, {"terminalId", tid->text().trimmed()},
                                 {"businessId", business->text().trimmed()}});
    }));
    serial->setFocus();
  }
};

// "Add a device to stock".
class PosStockDialog : public QWidget {
 public:
  PosStockDialog() {
    setObjectName(u"posStockDialog"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(admin_console::headingText(u"Add a device to stock"_s, this));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto *olive = new QPushButton(u"OlivePay"_s, this);
    olive->setObjectName(u"posStockOlive"_s);
    auto *flutterwave = new QPushButton(u"Flutterwave"_s, this);
    flutterwave->setObjectName(u"posStockFlutterwave"_s);
    // The two buttons are checkable but not in an exclusive group, so choose() sets both states
    // itself. That also covers a click on the chosen one: Qt unchecks it, and choose() checks it
    // again.
    for (QPushButton *b : {olive, flutterwave}) {
      b->setCheckable(true);
      segments->addWidget(b);
    }
    segments->addStretch(1);
    olive->setChecked(true);
    col->addLayout(segments);
    QLineEdit *serial = terminalField(this, col, u"Serial number"_s, u"posStockSerial"_s);
    // Kept in a variable, unlike the other captions, so that choose() can hide it together with
    // its field.
    auto *tidLabel = admin_console::mutedText(u"Terminal ID (TID), if OlivePay gave one"_s, 9, this);
    col->addWidget(tidLabel);
    auto *tid = new QLineEdit(this);
    tid->setObjectName(u"posStockTid"_s);
    tid->setInputMethodHints(Qt::ImhPreferUppercase);
    col->addWidget(tid);
    QLineEdit *model = terminalField(this, col, u"Model"_s, u"posStockModel"_s);
    model->setText(u"OlivePay i9100"_s);
    QLineEdit *cost = terminalField(this, col, u"What it cost (₦, optional)"_s, u"posStockCost"_s);
    // The hint only suggests a keyboard and does not filter input, so typedNairaAsKobo() is given
    // the text as typed.
    cost->setInputMethodHints(Qt::ImhDigitsOnly);
    // Switches the provider and everything that hangs on it. The model is reset on each click,
    // even on the provider already chosen, so a model typed earlier is replaced.
    auto choose = [=, this](const QString &p) {
      provider = p;
      olive->setChecked(p == "olive"_L1);
      flutterwave->setChecked(p == "flutterwave"_L1);
      tidLabel->setVisible(p == "olive"_L1);
      tid->setVisible(p == "olive"_L1);
      model->setText(p == "flutterwave"_L1 ? u"HorizonPay K11"_s : u"OlivePay i9100"_s);
    };
    connect(olive, &QPushButton::clicked, this, [choose] { choose(u"olive"_s); });
    connect(flutterwave, &QPushButton::clicked, this, [choose] { choose(u"flutterwave"_s); });
    col->addLayout(terminalDialogButtons(this, u"Add to stock"_s, [=, this] {
      // A TID typed for "olive" stays in its hidden field after a switch to "flutterwave", so the
      // provider is checked again here and an empty TID is sent instead.
      return kit::Value(kit::Map{{"provider", provider},
                                 {"serial", serial->text().trimmed()},
                                 {"terminalId", provider == "olive"_L1 ? tid->text().trimmed() : QString()},
                                 {"model", model->text().trimmed()},
                                 {"costKobo", admin_pos::typedNairaAsKobo(cost->text())}});
    }));
    serial->setFocus();
  }

 private:
  // The starting value has to agree with the button checked and the model filled in by the
  // constructor, because choose() does not run until a click.
  QString provider = u"olive"_s;
};

}  // namespace pos_terminals_tab

using namespace pos_terminals_tab;

AdminPosTerminalsTab::AdminPosTerminalsTab(AdminPosDesk deskContext, QWidget *parent) : QWidget(parent), desk(std::move(deskContext)) {
  setObjectName(u"AdminPosTerminalsTab"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 0);
  outer->setSpacing(8);
  search = new QLineEdit(this);
  search->setObjectName(u"posTerminalSearch"_s);
  search->setPlaceholderText(u"Serial, TID, merchant or business"_s);
  search->setClearButtonEnabled(true);
  // This leads to refresh(), which needs list. Text must therefore not be put into search before
  // list is made further down.
  connect(search, &QLineEdit::textChanged, this, [this](const QString &t) {
    searchText = t.trimmed();
    refresh();
  });
  outer->addWidget(search);

  auto *chipScroll = new QScrollArea(this);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setWidgetResizable(true);
  auto *chipRow = new QWidget(chipScroll);
  auto *chipLayout = new QHBoxLayout(chipRow);
  chipLayout->setContentsMargins(0, 0, 0, 4);
  chipLayout->setSpacing(6);
  // These chips go into chips in the order of terminalFilters, which setFilter() relies on. The
  // action chips added below stay out of chips and are not checkable.
  for (const auto &[key, label] : terminalFilters) {
    auto *chip = new kit::Chip(label, chipRow);
    chip->setObjectName(u"posFilter_"_s + key);
    chip->setCheckable(true);
    chip->setShowCheckmark(false);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chip->setChecked(key == status);
    connect(chip, &QAbstractButton::clicked, this, [this, key] { setFilter(key); });
    chipLayout->addWidget(chip);
    chips << chip;
  }
  // Each callback passed in just returns the task of a member coroutine and is no coroutine
  // itself, so the task does not depend on the callback's captures while it waits.
  auto addAction = [&](const QString &label, std::function<kit::Task<void>()> run) {
    auto *chip = new kit::Chip(label, chipRow);
    chip->setObjectName(u"posTerminalAction"_s);
    chip->setShowCheckmark(false);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(chip, &QAbstractButton::clicked, this, [run] { kit::detach(run(), u"AdminPosTerminalsTab.action"_s); });
    chipLayout->addWidget(chip);
  };
  addAction(u"Add to stock"_s, [this] { return addToStock(); });
  addAction(u"Import a list"_s, [this] { return importList(); });
  addAction(u"Register by hand"_s, [this] { return registerByHand(); });
  chipLayout->addStretch(1);
  chipScroll->setWidget(chipRow);
  // Measured after the last chip is in, because the row's size hint depends on its contents; a
  // chip added later would not be counted in this fixed height.
  chipScroll->setFixedHeight(chipRow->sizeHint().height() + 6);
  outer->addWidget(chipScroll);

  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(u"posTerminalList"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *page = new QWidget(scroll);
  list = new QVBoxLayout(page);
  list->setContentsMargins(0, 0, 0, 16);
  list->setSpacing(8);
  scroll->setWidget(page);
  outer->addWidget(scroll, 1);
  // Comes last, since refresh() fills list and takes the parent for its rows from it.
  refresh();
}

// Sets every chip and not just the new one, because a click toggles a checkable chip by itself.
// With "approved", index 2 is checked and the others are cleared; choosing the same filter again
// leaves it checked.
void AdminPosTerminalsTab::setFilter(const QString &key) {
  status = key;
  for (int i = 0; i < chips.size(); ++i) chips[i]->setChecked(terminalFilters[i].first == key);
  refresh();
}

// Looks only among the chips named as actions, so a filter chip is not found by its label. Null
// when nothing matches.
QAbstractButton *AdminPosTerminalsTab::actionChip(const QString &label) const {
  for (QAbstractButton *b : findChildren<QAbstractButton *>(u"posTerminalAction"_s))
    if (b->text() == label) return b;
  return nullptr;
}

// Reads the rows back from the layout in display order. The closing stretch has no widget and the
// "No terminals match." label is of another type, so the cast drops both.
QList<AdminPosTerminalRow *> AdminPosTerminalsTab::rows() const {
  QList<AdminPosTerminalRow *> out;
  for (int i = 0; i < list->count(); ++i)
    if (auto *row = qobject_cast<AdminPosTerminalRow *>(list->itemAt(i)->widget())) out << row;
  return out;
}

// Rebuilds the list from nothing, so row pointers got from rows() earlier are invalid afterwards.
void AdminPosTerminalsTab::refresh() {
  QWidget *page = list->parentWidget();
  // The stretch at the end is taken out too; its widget is null, and deleting null does nothing.
  while (QLayoutItem *item = list->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QString needle = searchText.toLower();
  int shown = 0;
  for (const PosTerminalView &t : desk.overview().terminals) {
    // The status and the search must both match. With "pending" chosen and "ab" typed, an approved
    // terminal is dropped here, and a pending one with serial "XAB1" passes the search below.
    if (status != "all"_L1 && t.status != status) continue;
    if (!needle.isEmpty()) {
      bool found = false;
      // One matching field is enough. Both sides are lowered, so case does not matter, and the
      // text may stand anywhere in the field.
      for (const QString *s : {&t.serial, &t.terminalId, &t.businessName, &t.businessId, &t.merchantId})
        if (s->toLower().contains(needle)) found = true;
      if (!found) continue;
    }
    list->addWidget(new AdminPosTerminalRow(t, desk, page));
    ++shown;
  }
  if (shown == 0) {
    auto *none = admin_console::mutedText(u"No terminals match."_s, 10, page);
    none->setObjectName(u"posNoTerminals"_s);
    none->setAlignment(Qt::AlignCenter);
    list->addWidget(none);
  }
  // Takes up the spare height so that a few rows stay at the top instead of spreading out.
  list->addStretch(1);
}

// Registers through the same "approve" action as the terminal sheet, but with a typed serial; the
// note is left empty.
kit::Task<void> AdminPosTerminalsTab::registerByHand() {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [] { return new PosRegisterDialog(); });
  const kit::Value answer = co_await asking;
  // A cancelled dialog yields no map, so nothing is sent.
  if (!alive || !answer.isMap()) co_return;
  const kit::Map a = answer.toMap();
  try {
    auto posting = desk.service->posTerminalAction(a.value(u"serial"_s).toString(), u"approve"_s, a.value(u"businessId"_s).toString(),
                                                   a.value(u"terminalId"_s).toString(), {});
    co_await posting;
  } catch (...) {
    // The sheet or tab may be gone when the call fails, so the failure is shown only if this tab
    // is still alive; either way the coroutine ends without a reload.
    if (alive) admin_pos::showFailure(this, std::current_exception());
    co_return;
  }
  if (!alive) co_return;
  ErrorHandler::success(this, u"Registered and approved."_s);
  if (desk.reload) desk.reload();
}

kit::Task<void> AdminPosTerminalsTab::addToStock() {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [] { return new PosStockDialog(); });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  const kit::Map a = answer.toMap();
  try {
    // Arguments follow the service's order, not the map's: cost comes third, provider and TID
    // last. Four of the five are strings, so a mix-up among those would not be caught by the
    // compiler.
    auto posting = desk.service->posAddStock(a.value(u"serial"_s).toString(), a.value(u"model"_s).toString(),
                                             a.value(u"costKobo"_s).asInt(), a.value(u"provider"_s).toString(),
                                             a.value(u"terminalId"_s).toString());
    co_await posting;
  } catch (...) {
    if (alive) admin_pos::showFailure(this, std::current_exception());
    co_return;
  }
  if (!alive) co_return;
  ErrorHandler::success(this, u"In stock."_s);
  if (desk.reload) desk.reload();
}

kit::Task<void> AdminPosTerminalsTab::importList() {
  kit::Alive alive(this);
  // Copied out so that the sheet's factory captures just the service pointer and not this tab.
  AdminService *service = desk.service;
  kit::SheetOptions options;
  options.heightFraction = 0.9;
  options.name = u"posImportSheet"_s;
  auto showing = kit::showSheet(this, [service] { return new AdminPosImportSheet(service); }, options);
  const kit::Value answer = co_await showing;
  // Only a true answer reloads the desk; an answer of false or of another type leaves it as it is.
  if (alive && answer.isBool() && answer.toBool() && desk.reload) desk.reload();
}
