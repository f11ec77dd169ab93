/*
 * Lets a member of a business pay a person or another business from the business wallet. The
 * screen opens on a loading page while the allowance and the fee schedule are fetched side by
 * side; the allowance decides between a refusal panel and the main page. The main page holds a
 * chooser and a form, shown one at a time, and picking a row sets either person or business and
 * moves to the form. send() then checks the amount against the allowance, asks for details and the
 * PIN, and spends under a key that stays the same when an unchanged payment is tried again. Code
 * that resumes after a wait first checks that the screen still exists.
 */
#include "app/common/text/amount_field.h"
#include "app/people/user_avatar.h"
#include "app/common/busy_button.h"
#include "app/business/wallet/business_money_out_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/page_header.h"
#include "app/business/business_directory_service.h"
#include "app/business/wallet/business_wallet_records.h"
#include "app/business/wallet/money_out_sheet.h"
#include "app/chat/chat_service.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/display_text.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// takeAt() hands over the layout item, so it is deleted here; stretches have no widget. The
// widgets go through deleteLater(), which keeps a row alive while one of its own signals is still
// being delivered.
void moneyOutClear(QVBoxLayout *rows) {
  while (QLayoutItem *item = rows->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
}

// initialOrIcon is an icon name when icon is true and otherwise the letter to show; with photoOf
// set it is handed to the avatar and icon is ignored. photoOf is read only during the call.
QPushButton *moneyOutRow(const QString &name, const QString &initialOrIcon, bool icon, const QString &title,
                         const QString &second, QWidget *parent, const UserModel *photoOf = nullptr) {
  auto *row = new QPushButton(parent);
  row->setObjectName(name);
  row->setFlat(true);
  row->setAccessibleName(title);
  // A QPushButton takes its size hint from its own text and not from a layout placed inside it, so
  // the height is set by hand: 60 with a second line, 48 without.
  row->setMinimumHeight(second.isEmpty() ? 48 : 60);
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(8, 6, 8, 6);
  if (photoOf) {
    // A person: their photo, else their initial, as everywhere people are shown.
    auto *avatar = new UserAvatar(*photoOf, 18, initialOrIcon, row);
    // Lets a press on the photo reach the button underneath, so the whole row can be clicked.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);
  } else {
    auto *mark = new QLabel(row);
    mark->setFixedSize(36, 36);
    mark->setAlignment(Qt::AlignCenter);
    if (icon) kit::Icons::showThemed(mark, initialOrIcon, &kit::ColorScheme::primary, 24);
    else {
      mark->setText(initialOrIcon);
      mark->setStyleSheet(u"border-radius:18px;background:rgba(31,157,85,0.16);font-weight:bold;"_s);
    }
    line->addWidget(mark);
  }
  auto *texts = new QVBoxLayout;
  texts->addWidget(businessText(title, 14, true, row));
  if (!second.isEmpty()) texts->addWidget(businessText(second, 12, false, row));
  line->addLayout(texts, 1);
  return row;
}

QString moneyOutPersonInitial(const UserModel &user) {
  const QString name = user.displayName.trimmed();
  return name.isEmpty() ? u"?"_s : name.left(1).toUpper();
}

}  // namespace

// Turns typed naira into whole kobo, or nothing when it is not a payable amount. "1,250.50" loses
// its comma and gives 125050; "0.99" is under the minimum of 1 naira and "12.345" has too many
// decimals.
std::optional<qint64> BusinessMoneyOutScreen::typedKobo(const QString &text) {
  const QString plain = QString(text.trimmed()).remove(u',');
  bool ok = false;
  const double naira = plain.toDouble(&ok);
  if (!ok || !std::isfinite(naira) || naira < 1) return std::nullopt;
  // Kobo are the smallest unit: a third decimal is not an amount anyone can pay.
  const qsizetype dot = plain.indexOf(u'.');
  if (dot >= 0 && plain.size() - dot - 1 > 2) return std::nullopt;
  // Rounded and not cut off: 19.99 * 100 comes out just under 1999 in floating point, and a plain
  // cast would lose a kobo.
  return qint64(std::llround(naira * 100));
}

// The rate is in hundredths of a percent and a part kobo rounds up: 125050 at 150 is 1875.75, so
// 1876. The floor is applied first and the cap last, so the cap wins if they conflict: a floor of
// 2000 raises the fee to 2000, and a cap of 1800 brings it down to 1800. A cap of zero or less
// means no cap.
qint64 BusinessMoneyOutScreen::feeFor(const FeeRule &rule, qint64 amountKobo) {
  if (amountKobo <= 0) return 0;
  qint64 fee = qint64(std::ceil(double(amountKobo) * double(rule.rateBps) / 10000.0));
  if (fee < rule.floorKobo) fee = rule.floorKobo;
  if (rule.capKobo > 0 && fee > rule.capKobo) fee = rule.capKobo;
  return fee;
}

// Returns the reason a payment does not fit, or nothing when it fits. The fee counts too: with
// 200000 spendable, an amount of 190000 plus a fee of 15000 is refused.
std::optional<QString> BusinessMoneyOutScreen::overAllowance(const BusinessSpendAllowance &a, qint64 amountKobo,
                                                             qint64 feeKobo) {
  const qint64 available = std::max<qint64>(0, a.availableKobo());
  const qint64 spendable = a.spendableKobo();
  if (spendable >= amountKobo + feeKobo) return std::nullopt;
  // Names the tighter bound. The daily limit is blamed only when less is left of it than the
  // wallet has available, with a negative balance counted as 0; otherwise the message is about the
  // wallet.
  if (a.remainingTodayKobo && *a.remainingTodayKobo < available)
    return u"That is over your remaining daily limit of "_s + businessMoney(*a.remainingTodayKobo) + u"."_s;
  return u"The business wallet has "_s + businessMoney(spendable) + u" available."_s;
}

// An unset remainingTodayKobo means there is no daily limit, which differs from 0, where the limit
// is used up.
QString BusinessMoneyOutScreen::limitLine(const BusinessSpendAllowance &a) {
  QString line = a.remainingTodayKobo ? businessMoney(*a.remainingTodayKobo) + u" left of your daily limit"_s
                                      : u"You can send any amount in this wallet."_s;
  if (a.spentTodayKobo >= 1) line += u" · "_s + businessMoney(a.spentTodayKobo) + u" sent today"_s;
  return line;
}

QString BusinessMoneyOutScreen::feeLine(qint64 amountKobo, qint64 feeKobo) {
  if (feeKobo <= 0) return u"No fee on this payment"_s;
  return u"Fee "_s + businessMoney(feeKobo) + u" · Total "_s + businessMoney(amountKobo + feeKobo) +
         u" from the business wallet"_s;
}

// Keys are the clock's microseconds as text. Two calls can fall within the same microsecond, so a
// result equal to previous is raised by one; it is compared with that one key only.
QString BusinessMoneyOutScreen::newKey(const QString &previous) {
  qint64 micros = kit::Clock::nowTimestamp().toMicros();
  if (QString::number(micros) == previous) ++micros;
  return QString::number(micros);
}

// Ties the key to recipient and amount. Trying the same payment again returns the same key, while
// going from 125050 to 130000 kobo, or to another recipient, draws a new one. With no signature
// stored yet, the current key is used as it stands.
QString BusinessMoneyOutScreen::keyFor(const QString &recipientUid, qint64 amountKobo) {
  const QString signature = recipientUid + u'|' + QString::number(amountKobo);
  if (!keySignature.isEmpty() && keySignature != signature) key = newKey(key);
  keySignature = signature;
  return key;
}

BusinessMoneyOutScreen::BusinessMoneyOutScreen(QString id, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), key(newKey({})) {
  setObjectName(u"BusinessMoneyOutScreen"_s);
  searchTimer = new kit::Timer(this);
  connect(searchTimer, &kit::Timer::timeout, this, [this] {
    // Reads the field when the timer fires, so the search uses the latest text. The field exists
    // only once buildMain() has run.
    kit::detach(searchPeople(search ? search->text().trimmed() : QString()), u"BusinessMoneyOutScreen.search"_s);
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  QLabel *title = businessText(u"Money out"_s, 20, true, this);
  title->setObjectName(u"moneyOutTitle"_s);
  auto *top = new QHBoxLayout;
  top->addWidget(new PageBackButton(this));
  top->addWidget(title, 1);
  column->addLayout(top);
  pages = new QStackedWidget(this);
  column->addWidget(pages, 1);
  auto *loading = new QLabel(u"Loading…"_s, pages);
  loading->setObjectName(u"moneyOutLoading"_s);
  loading->setAlignment(Qt::AlignCenter);
  pages->addWidget(loading);
  // The two loads may finish in either order. If the fees come first there is no form to refresh
  // yet, and the form picks them up from the member later.
  kit::detach(loadAllowance(), u"BusinessMoneyOutScreen.allowance"_s);
  kit::detach(loadFees(), u"BusinessMoneyOutScreen.fees"_s);
}

// Child objects are deleted by the base class after this class's members are gone; stopping the
// timer here keeps a timeout from arriving in between.
BusinessMoneyOutScreen::~BusinessMoneyOutScreen() { searchTimer->stop(); }

kit::Task<void> BusinessMoneyOutScreen::loadAllowance() {
  kit::Alive alive(this);
  auto reading = spender.fetchAllowance(businessId);
  const BusinessSpendAllowance read = co_await reading;
  // The screen may have been closed during the wait, and touching a member then would be a use
  // after free.
  if (!alive) co_return;
  allowance = read;
  showState();
}

kit::Task<void> BusinessMoneyOutScreen::loadFees() {
  kit::Alive alive(this);
  // Held in the coroutine's frame, so the service lives until the awaited call is done.
  PaymentService payments;
  auto fetching = payments.fetchWalletFees();
  const WalletFeeSchedule schedule = co_await fetching;
  if (!alive) co_return;
  fees = schedule;
  if (form) refreshForm();
}

// Needs the allowance to be set. In the refusal case buildMain() is not run, so the chooser, form
// and search field do not exist, and loadFees() tests for the form for that reason.
void BusinessMoneyOutScreen::showState() {
  if (!allowance->canSpend) {
    auto *panel = new QWidget(pages);
    panel->setObjectName(u"moneyOutCannotSpend"_s);
    auto *column = new QVBoxLayout(panel);
    column->addStretch();
    auto *lock = new QLabel(panel);
    kit::Icons::showThemed(lock, u"lock"_s, &kit::ColorScheme::outline, 46);
    column->addWidget(lock, 0, Qt::AlignHCenter);
    // An empty role is read as not belonging to the business; another role without the right to
    // spend gets the second heading.
    QLabel *heading = businessText(allowance->role.isEmpty() ? u"You are not part of this business"_s
                                                             : u"Only the owner and managers can send money"_s,
                                   17, true, panel);
    heading->setAlignment(Qt::AlignCenter);
    heading->setObjectName(u"cannotSpendTitle"_s);
    column->addWidget(heading);
    QLabel *line = businessText(allowance->role == u"staff"_s ? u"You can still take payments and raise invoices."_s
                                                              : u"Ask the business owner if you need this."_s,
                                13, false, panel);
    line->setAlignment(Qt::AlignCenter);
    line->setObjectName(u"cannotSpendLine"_s);
    column->addWidget(line);
    column->addStretch();
    pages->addWidget(panel);
    pages->setCurrentWidget(panel);
    return;
  }
  buildMain();
  pages->setCurrentWidget(main);
}

// Builds the chooser and the form into the same column and ends in showChooser(), which hides the
// form. The allowance texts in the header are filled in once, here.
void BusinessMoneyOutScreen::buildMain() {
  main = new QWidget(pages);
  mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  auto *header = new QFrame(main);
  header->setObjectName(u"moneyOutAllowance"_s);
  // The id selector keeps the background and the round corners on the frame itself, while the
  // second rule reaches the labels inside it.
  header->setStyleSheet(u"#moneyOutAllowance{background:#0B3D2E;border-radius:20px;} QLabel{color:white;}"_s);
  auto *headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(20, 16, 20, 16);
  headerColumn->addWidget(businessText(u"Business wallet"_s, 13, false, header));
  QLabel *available = businessText(businessMoney(allowance->availableKobo()), 28, true, header);
  available->setObjectName(u"allowanceAvailable"_s);
  headerColumn->addWidget(available);
  QLabel *limit = businessText(limitLine(*allowance), 13, false, header);
  limit->setObjectName(u"allowanceLimit"_s);
  headerColumn->addWidget(limit);
  if (allowance->heldKobo > 0) {
    QLabel *held = businessText(businessMoney(allowance->heldKobo) + u" held for payments in progress"_s, 12, false, header);
    held->setObjectName(u"allowanceHeld"_s);
    headerColumn->addWidget(held);
  }
  mainColumn->addWidget(header);

  // The chooser.
  chooser = new QWidget(main);
  auto *c = new QVBoxLayout(chooser);
  c->setContentsMargins(0, 12, 0, 0);
  c->addWidget(businessText(u"Who are you paying?"_s, 15, true, chooser));
  auto *modes = new QHBoxLayout;
  personMode = new QPushButton(u"A person"_s, chooser);
  personMode->setObjectName(u"modePerson"_s);
  businessModeButton = new QPushButton(u"A business"_s, chooser);
  businessModeButton->setObjectName(u"modeBusiness"_s);
  for (QPushButton *b : {personMode, businessModeButton}) {
    b->setCheckable(true);
    b->setMinimumHeight(40);
    b->setStyleSheet(u"QPushButton{border:1px solid rgba(128,128,128,0.5);border-radius:20px;background:transparent;"
                     u"color:%1;font-weight:bold;} QPushButton:checked{background:#0B3D2E;border-color:#0B3D2E;color:white;}"_s
                         .arg(kit::ThemeHost::instance()->theme().colors.onSurface.name()));
    modes->addWidget(b);
  }
  personMode->setChecked(true);
  connect(personMode, &QPushButton::clicked, this, [this] { setMode(false); });
  connect(businessModeButton, &QPushButton::clicked, this, [this] { setMode(true); });
  c->addLayout(modes);
  auto *searchLine = new QHBoxLayout;
  search = new QLineEdit(chooser);
  search->setObjectName(u"moneyOutSearch"_s);
  businessFieldDecoration(search, u"Name or @username"_s);
  searchLine->addWidget(search, 1);
  searchSpinner = new QLabel(u"…"_s, chooser);
  searchSpinner->setObjectName(u"moneyOutSearching"_s);
  searchSpinner->hide();
  searchLine->addWidget(searchSpinner);
  c->addLayout(searchLine);
  connect(search, &QLineEdit::textChanged, this, &BusinessMoneyOutScreen::searchChanged);
  results = new QWidget(chooser);
  resultRows = new QVBoxLayout(results);
  resultRows->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(chooser);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(results);
  c->addWidget(scroll, 1);
  mainColumn->addWidget(chooser, 1);

  // The form.
  form = new QWidget(main);
  auto *f = new QVBoxLayout(form);
  f->setContentsMargins(0, 12, 0, 0);
  auto *card = new QWidget(form);
  auto *cardLine = new QHBoxLayout(card);
  // The card has two pictures side by side, an icon label for a business and a photo for a person;
  // showForm() leaves one of them visible.
  recipientAvatar = new QLabel(card);
  recipientAvatar->setFixedSize(40, 40);
  recipientAvatar->setAlignment(Qt::AlignCenter);
  cardLine->addWidget(recipientAvatar);
  recipientPhoto = new UserAvatar(UserModel{}, 20, u"?"_s, card);
  recipientPhoto->setObjectName(u"recipientPhoto"_s);
  cardLine->addWidget(recipientPhoto);
  auto *names = new QVBoxLayout;
  recipientName = businessText({}, 15, true, card);
  recipientName->setObjectName(u"recipientName"_s);
  names->addWidget(recipientName);
  recipientLine = businessText({}, 12, false, card);
  recipientLine->setObjectName(u"recipientLine"_s);
  names->addWidget(recipientLine);
  cardLine->addLayout(names, 1);
  change = new QPushButton(u"Change"_s, card);
  change->setObjectName(u"changeRecipient"_s);
  // Drops the recipient but leaves the typed amount, so it is still there for the next choice.
  // keyFor() then sees another recipient and changes the key.
  connect(change, &QPushButton::clicked, this, [this] {
    person.reset();
    business.reset();
    showChooser();
  });
  cardLine->addWidget(change);
  f->addWidget(new BusinessCard(card, 12, false, form));
  f->addWidget(businessText(u"Amount"_s, 13, true, form));
  amount = new QLineEdit(form);
  amount->setObjectName(u"moneyOutAmount"_s);
  setFieldPrefix(amount, u"₦"_s);
  // Allows digits, commas and at most two decimals while typing. An empty field or "0" still gets
  // through, so typedKobo() has the final say.
  amount->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9,]*(\\.[0-9]{0,2})?"_s), amount));
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  f->addWidget(amount);
  fee = businessText({}, 12, false, form);
  fee->setObjectName(u"moneyOutFee"_s);
  f->addWidget(fee);
  connect(amount, &QLineEdit::textChanged, this, [this] { refreshForm(); });
  sendButton = new BusyButton(u"Continue →"_s, form);
  sendButton->setBusyText(u"Sending..."_s);
  sendButton->setObjectName(u"moneyOutSend"_s);
  sendButton->setMinimumHeight(48);
  connect(sendButton, &QPushButton::clicked, this, [this] { kit::detach(send(), u"BusinessMoneyOutScreen.send"_s); });
  f->addWidget(sendButton);
  f->addStretch();
  mainColumn->addWidget(form, 1);
  pages->addWidget(main);
  showChooser();
}

// The rows are rebuilt for the current mode. After a person was picked the stored results are
// empty, so that list starts blank again.
void BusinessMoneyOutScreen::showChooser() {
  form->hide();
  chooser->show();
  if (businessMode) fillBusinesses();
  else fillPeople(people);
  search->setFocus();
}

void BusinessMoneyOutScreen::showForm() {
  chooser->hide();
  form->show();
  // The row handlers set one recipient and reset the other, so at most one is present here;
  // business is tested first, as in send().
  if (business) {
    recipientName->setText(business->businessName);
    recipientLine->setText(u"Verified business · paid to its business wallet"_s);
    kit::Icons::showThemed(recipientAvatar, u"storefront"_s, &kit::ColorScheme::primary, 28);
    recipientAvatar->show();
    recipientPhoto->hide();
  } else if (person) {
    recipientName->setText(person->displayName);
    recipientLine->setText(person->username && !person->username->isEmpty() ? u"@"_s + *person->username : QString());
    recipientPhoto->setUser(*person);
    recipientPhoto->show();
    recipientAvatar->hide();
  }
  recipientLine->setVisible(!recipientLine->text().isEmpty());
  refreshForm();
  amount->setFocus();
}

void BusinessMoneyOutScreen::setMode(bool toBusiness) {
  businessMode = toBusiness;
  // The buttons are checkable but not in an exclusive group, so clicking the checked one would
  // uncheck it. Setting both each time keeps exactly one checked.
  personMode->setChecked(!toBusiness);
  businessModeButton->setChecked(toBusiness);
  people.clear();
  searchTimer->stop();
  searching = false;
  searchSpinner->hide();
  // Without this, clearing the field would call searchChanged() and build the rows an extra time
  // before the fill at the end.
  const QSignalBlocker quiet(search);
  search->clear();
  search->setPlaceholderText(toBusiness ? u"Business name"_s : u"Name or @username"_s);
  // Loaded on the first switch to businesses and then kept. The loading flag stops a second
  // request when the user switches back and forth during the wait.
  if (toBusiness && !businesses && !businessesLoading) kit::detach(loadBusinesses(), u"BusinessMoneyOutScreen.businesses"_s);
  if (toBusiness) fillBusinesses();
  else fillPeople({});
}

kit::Task<void> BusinessMoneyOutScreen::loadBusinesses() {
  kit::Alive alive(this);
  businessesLoading = true;
  QList<PayableBusiness> list;
  try {
    auto loading = BusinessDirectoryService().loadVerifiedBusinesses();
    list = co_await loading;
  } catch (...) {
    // A failed load counts as an empty list. businesses then holds a value, so the loading row
    // goes away and the load is not started again.
    list.clear();
  }
  if (!alive) co_return;
  businessesLoading = false;
  QList<PayableBusiness> others;
  for (const PayableBusiness &b : list)
    if (b.id != businessId) others << b;
  businesses = others;
  // The user may have changed mode or opened the form meanwhile; the rows are then filled on the
  // next showChooser() or setMode().
  if (businessMode && chooser->isVisible()) fillBusinesses();
}

// Filters the loaded list in memory, so it can run on each keystroke without the delay that the
// people search uses.
void BusinessMoneyOutScreen::fillBusinesses() {
  moneyOutClear(resultRows);
  if (!businesses) {
    auto *wait = new QLabel(u"Loading businesses…"_s, results);
    wait->setObjectName(u"businessesLoading"_s);
    resultRows->addWidget(wait);
    resultRows->addStretch();
    return;
  }
  const QString query = search->text().trimmed().toLower();
  int shown = 0;
  for (const PayableBusiness &b : *businesses) {
    // The count covers rows added, not businesses looked at: the first 20 without a query, the
    // first 10 matches with one.
    if (query.isEmpty() ? shown >= 20 : shown >= 10) break;
    if (!query.isEmpty() && !b.businessName.toLower().contains(query)) continue;
    ++shown;
    QPushButton *row = moneyOutRow(u"payBusiness:"_s + b.id, u"storefront"_s, true, b.businessName + u" ✓"_s, b.address, results);
    // The business is captured by value, so the handler does not depend on the list it came from.
    connect(row, &QPushButton::clicked, this, [this, b] {
      business = b;
      person.reset();
      // Clearing the field silently keeps the rows, including the one whose click is being
      // handled, from being rebuilt at this point.
      const QSignalBlocker quiet(search);
      search->clear();
      showForm();
    });
    resultRows->addWidget(row);
  }
  if (shown == 0) {
    QLabel *none = businessText(u"No verified business by that name."_s, 13, false, results);
    none->setObjectName(u"noBusinessMatch"_s);
    resultRows->addWidget(none);
  }
  resultRows->addStretch();
}

void BusinessMoneyOutScreen::fillPeople(const QList<UserModel> &list) {
  // showChooser() passes people itself as the list; assigning it to itself leaves it unchanged, so
  // the loop below still sees the rows.
  people = list;
  moneyOutClear(resultRows);
  for (const UserModel &u : list) {
    QPushButton *row = moneyOutRow(u"payPerson:"_s + u.uid, moneyOutPersonInitial(u), false, u.displayName,
                                   u.username && !u.username->isEmpty() ? u"@"_s + *u.username : QString(), results, &u);
    connect(row, &QPushButton::clicked, this, [this, u] {
      person = u;
      business.reset();
      people.clear();
      const QSignalBlocker quiet(search);
      search->clear();
      showForm();
    });
    resultRows->addWidget(row);
  }
  resultRows->addStretch();
}

// Restarts the wait at each keystroke, so "ada" typed quickly leads to one search 280 ms after the
// last letter. Fewer than two characters after trimming clear the rows at once and cancel the
// pending search.
void BusinessMoneyOutScreen::searchChanged(const QString &text) {
  if (businessMode) {
    fillBusinesses();
    return;
  }
  searchTimer->stop();
  if (text.trimmed().size() < 2) {
    searching = false;
    searchSpinner->hide();
    fillPeople({});
    return;
  }
  searching = true;
  searchSpinner->show();
  searchTimer->start(std::chrono::milliseconds(280));
}

kit::Task<void> BusinessMoneyOutScreen::searchPeople(QString text) {
  kit::Alive alive(this);
  QPointer<BusinessMoneyOutScreen> self(this);
  // An answer counts only while the same question is open: screen alive, people mode, same trimmed
  // text, chooser visible. If "ad" answers after the field has become "ada", its rows are dropped
  // and the spinner is left to the newer search.
  const auto stillAsked = [self, text] {
    return self && !self->businessMode && self->search && self->search->text().trimmed() == text && self->chooser->isVisible();
  };
  try {
    ChatService chats;
    // The callback can run while the search is still going, so it holds a guarded pointer and not
    // the bare this.
    auto finding = chats.searchUsers(text, [self, stillAsked](const QList<UserModel> &early) {
      if (stillAsked()) self->fillPeople(early);
    });
    const QList<UserModel> found = co_await finding;
    if (!alive || !stillAsked()) co_return;
    QList<UserModel> others;
    // send() uses a business's id as the recipient uid, so comparing uid with businessId takes the
    // paying business out of the final results.
    for (const UserModel &u : found)
      if (u.uid != businessId) others << u;
    searching = false;
    searchSpinner->hide();
    // Replaces any early rows with the final list. After an error the rows already on screen stay
    // and only the spinner goes.
    fillPeople(others);
  } catch (...) {
    if (!alive || !stillAsked()) co_return;
    searching = false;
    searchSpinner->hide();
  }
}

// Runs on each edit and again when the fee schedule arrives. The fee line is hidden while the text
// is not a payable amount, and it uses the same typedKobo() and feeFor() as send().
void BusinessMoneyOutScreen::refreshForm() {
  if (!amount) return;
  const auto kobo = typedKobo(amount->text());
  fee->setVisible(kobo.has_value());
  if (kobo) fee->setText(feeLine(*kobo, feeFor(fees.businessSpend, *kobo)));
}

// Locks the amount, the Change button and the send button together, so recipient and amount stay
// as they were checked while the PIN and the payment are pending.
void BusinessMoneyOutScreen::setSending(bool on) {
  sending = on;
  amount->setEnabled(!on);
  change->setEnabled(!on);
  sendButton->setEnabled(!on);
  sendButton->setBusy(on, u"Sending"_s);
}

kit::Task<void> BusinessMoneyOutScreen::send() {
  // The sending flag turns away a second call while a payment is under way, besides the disabled
  // button.
  if ((!person && !business) || !allowance || sending) co_return;
  kit::Alive alive(this);
  const auto kobo = typedKobo(amount->text());
  if (!kobo) {
    ShowOptions options;
    options.message = u"Enter a valid amount."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(options.message)), options);
    co_return;
  }
  const qint64 feeKobo = feeFor(fees.businessSpend, *kobo);
  // Checked against the allowance read when the screen opened, with the fee included.
  if (const auto over = overAllowance(*allowance, *kobo, feeKobo)) {
    ShowOptions options;
    options.message = *over;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(*over)), options);
    co_return;
  }
  auto asking = MoneyOutSheet::show(this, allowance->spendableKobo(), feeKobo);
  const std::optional<MoneyOutRequest> request = co_await asking;
  // Nothing has been locked yet, so closing the sheet without a request needs no clean-up.
  if (!alive || !request) co_return;
  setSending(true);
  auto pinning = requirePaymentPin(this);
  const bool pinned = co_await pinning;
  if (!alive) co_return;
  // Without a PIN nothing has been sent; the controls are released and the form keeps its values.
  if (!pinned) {
    setSending(false);
    co_return;
  }
  // A business recipient fills both fields with its id; a person leaves the business id empty.
  const QString recipientUid = business ? business->id : person->uid;
  const QString recipientBusinessId = business ? business->id : QString();
  const QString paymentKey = keyFor(recipientUid, *kobo);
  try {
    // The service takes naira, so 125050 kobo goes out as 1250.5.
    auto paying = spender.spend(businessId, recipientUid, recipientBusinessId, double(*kobo) / 100.0,
                                outflowPurposeCode(request->purpose), request->narration, paymentKey);
    const kit::Map reply = co_await paying;
    if (!alive) co_return;
    // Only a completed payment retires the key. Paying the same recipient the same amount again is
    // then a new payment, whereas after an exception the key and its signature stay for the retry.
    key = newKey(key);
    keySignature.clear();
    const kit::Map receipt = reply.value(u"receipt"_s).asMap();
    if (kit::Navigator *nav = kit::Navigator::of(this)) {
      auto page = Destinations::routeOrRecord(u"BusinessMoneyOutScreen.receipt"_s, destination::paymentReceipt,
                                              destination::PaymentReceiptPage{receipt});
      if (page) {
        // The receipt takes this screen's place, so the controls stay locked on this path. With no
        // navigator or no page, the code falls through to the unlock at the end.
        kit::detach(nav->pushReplacement(std::move(page)), u"BusinessMoneyOutScreen.receipt"_s);
        co_return;
      }
    }
  } catch (...) {
    if (!alive) co_return;
    const std::exception_ptr error = std::current_exception();
    ShowOptions options;
    // The message is worded for money operations, and the original exception goes along with it to
    // the handler.
    options.message = ErrorHandler::moneyOperationMessage(error);
    ErrorHandler::show(this, error, options);
  }
  if (alive) setSending(false);
}

// Runs during static initialisation and registers how to build the screen from a destination page,
// so other code can open it by destination without including this class. The variable exists only
// to trigger the call.
[[maybe_unused]] const bool businessMoneyOutDestination = Destinations::add<destination::BusinessMoneyOutPage>(
    destination::businessMoneyOut, [](const destination::BusinessMoneyOutPage &p) { return new BusinessMoneyOutScreen(p.businessId); });
