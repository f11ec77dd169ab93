/*
 * Builds three money sheets of a conversation and turns button presses into wallet and chat calls.
 * The payment sheet checks the typed amount, then hands the work to the chat screen that opened
 * it, one action at a time. The group sheet loads the chat's members, starts with everyone
 * selected, moves the money itself and then writes the payment message. The pay request sheet
 * moves no money: it pops its route with true or false and leaves the payment to its opener. The
 * coroutines can outlive their sheet, so they hold a QPointer to it and test that before touching
 * widgets after a wait.
 */
#include "app/chat/payments/payment_sheets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/payment_service.h"
#include "app/chat/payments/chat_money.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/require_verified_account.h"
#include "app/people/user_avatar.h"
#include "app/common/verified_tick.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_action.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

VerifiedTick::Options payTickOptions() {
  VerifiedTick::Options o;
  o.size = 15;
  return o;
}

QLabel *sheetTitle(const QString &text, QWidget *parent) {
  auto *title = new QLabel(text, parent);
  QFont f = title->font();
  f.setPixelSize(20);
  f.setWeight(QFont::ExtraBold);
  title->setFont(f);
  return title;
}

// The placeholder palette role keeps the text muted in light and dark themes alike, where a fixed
// colour would suit just one.
QLabel *mutedLine(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Hands a result to whoever pushed the sheet's route. With no navigator above the sheet this does
// nothing, and without a second argument the result is an empty value.
void popRouteOf(QWidget *sheet, kit::Value value = {}) {
  if (auto *nav = kit::Navigator::of(sheet)) nav->pop(std::move(value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The payment sheet

PaymentSheet::PaymentSheet(QPointer<ChatScreen> screen, bool isGroup, qint64 transferFeeKobo, QWidget *parent)
    : QWidget(parent), owner(std::move(screen)) {
  // The widgets depend on isGroup: a one-to-one chat gets narration, an optional fee line, Send
  // and Request, while a group gets Request, Split Bill and Send to Many. The narration and fee
  // pointers stay null when their widgets aren't built, so other methods must test them.
  setObjectName(u"PaymentSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(10);
  column->addWidget(sheetTitle(u"Payments"_s, this));
  auto *amountRow = new QHBoxLayout;
  amountRow->addWidget(new QLabel(u"₦ "_s, this));
  amount = new QLineEdit(this);
  amount->setObjectName(u"amountField"_s);
  amount->setPlaceholderText(u"Amount"_s);
  amount->setAccessibleName(u"Amount"_s);
  amountRow->addWidget(amount, 1);
  column->addLayout(amountRow);
  error = new QLabel(this);
  error->setObjectName(u"amountError"_s);
  error->setStyleSheet(u"color: #DC2626;"_s);
  error->hide();
  column->addWidget(error);
  // textEdited fires for the user's own typing and not for setText, so filling the field from code
  // leaves an error on show.
  connect(amount, &QLineEdit::textEdited, this, [this] { setError({}); });
  if (!isGroup) {
    narration = new QLineEdit(this);
    narration->setObjectName(u"narrationField"_s);
    narration->setAccessibleName(u"Narration (optional)"_s);
    narration->setPlaceholderText(u"e.g. Rent for October"_s);
    narration->setMaxLength(140);
    column->addWidget(narration);
    if (transferFeeKobo > 0) {
      fee = mutedLine(u"Sending adds a ₦%1 Talvik fee. They receive the full amount."_s.arg(chat_money::plainNaira(transferFeeKobo)), this);
      column->addWidget(fee);
    }
  }
  // Each button joins the buttons list as well as the layout. That list is what refreshButtons
  // disables and what button() searches, so a button added any other way would stay clickable
  // during an action.
  auto addButton = [&](const QString &label, const QString &name, std::function<void()> run) {
    auto *b = new QPushButton(label, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, std::move(run));
    column->addWidget(b);
    buttons << b;
  };
  QPointer<PaymentSheet> self(this);
  if (!isGroup)
    addButton(u"Send Payment"_s, u"sendPayment"_s, [this, self] {
      // The amount is checked first, so a bad one shows its error even when the owning screen is
      // already gone.
      if (!validateAmount(u"Enter a valid amount."_s) || !owner) return;
      // Text is copied out of the fields now because the coroutine below may run on after the
      // sheet and its fields are destroyed.
      const QString typed = amount->text(), note = narration->text();
      QPointer<ChatScreen> screen = owner;
      // The lambda captures values and guarded pointers, not the sheet itself. Its captures must
      // stay alive while its coroutine is suspended, which holds because runAction keeps the
      // std::function as a by-value parameter in its own frame.
      kit::detach(runAction(u"send"_s, [screen, self, typed, note]() -> kit::Task<void> {
                    if (!screen) co_return;
                    auto run = screen->submitPaymentAction(self, typed, false, note);
                    co_await run;
                  }),
                  "PaymentSheet.send");
    });
  addButton(u"Request Money"_s, u"requestMoney"_s, [this, self] {
    if (!validateAmount(u"Enter a valid amount."_s) || !owner) return;
    // This button exists in groups too, where there is no narration field, so the note is then an
    // empty string.
    const QString typed = amount->text(), note = narration ? narration->text() : QString();
    QPointer<ChatScreen> screen = owner;
    kit::detach(runAction(u"request"_s, [screen, self, typed, note]() -> kit::Task<void> {
                  if (!screen) co_return;
                  auto run = screen->submitPaymentAction(self, typed, true, note);
                  co_await run;
                }),
                "PaymentSheet.request");
  });
  if (isGroup) {
    addButton(u"Split Bill"_s, u"splitBill"_s, [this, self] {
      if (!validateAmount(u"Enter a valid bill amount."_s) || !owner) return;
      const QString typed = amount->text();
      QPointer<ChatScreen> screen = owner;
      kit::detach(runAction(u"split"_s, [screen, self, typed]() -> kit::Task<void> {
                    if (!screen) co_return;
                    auto run = screen->submitSplitBill(self, typed);
                    co_await run;
                  }),
                  "PaymentSheet.split");
    });
    // Skips both the amount check and runAction, since the group sheet has an amount field of its
    // own.
    addButton(u"Send to Many"_s, u"sendToMany"_s, [this] {
      // The screen pointer is copied before close(), because popping the route may destroy this
      // sheet and the captured this with it. After the pop only the local copy is used.
      QPointer<ChatScreen> screen = owner;
      close();
      if (screen) kit::detach(screen->openGroupPaySheet(), "ChatScreen._openGroupPaySheet");
    });
  }
  amount->setFocus();
}

// Sets or clears the error line as a side effect, so a call made just to ask whether the amount is
// valid also changes what the user sees.
bool PaymentSheet::validateAmount(const QString &message) {
  if (chat_money::koboOfTyped(amount->text())) {
    setError({});
    return true;
  }
  setError(message);
  return false;
}

void PaymentSheet::setError(const QString &text) {
  error->setText(text);
  error->setVisible(!text.isEmpty());
}

// isHidden() reports an explicit hide on the label itself, so this gives the right text even while
// the sheet as a whole isn't on screen. isVisible() would be false then.
QString PaymentSheet::errorText() const { return error->isHidden() ? QString() : error->text(); }
QString PaymentSheet::feeLine() const { return fee ? fee->text() : QString(); }

QStringList PaymentSheet::buttonLabels() const {
  QStringList out;
  for (QPushButton *b : buttons) out << b->text();
  return out;
}

// Matches the shown text or a "label" property, so a button whose text differs from its label can
// still be found. Gives null when neither matches.
QPushButton *PaymentSheet::button(const QString &label) const {
  for (QPushButton *b : buttons)
    if (b->text() == label || b->property("label").toString() == label) return b;
  return nullptr;
}

void PaymentSheet::close() {
  if (kit::Navigator::of(this)) popRouteOf(this);
}

// An empty busy string means idle, so this one field serves as both the lock and the action's
// name.
void PaymentSheet::refreshButtons() {
  for (QPushButton *b : buttons) b->setEnabled(busy.isEmpty());
}

kit::Task<void> PaymentSheet::runAction(QString name, std::function<kit::Task<void>()> action) {
  // A second action started while one is running is dropped silently, not queued. The name passed
  // in must not be empty, or the lock would never be taken.
  if (!busy.isEmpty()) co_return;
  QPointer<PaymentSheet> self(this);
  busy = name;
  refreshButtons();
  // The exception is kept aside so that the buttons are released on success and failure alike,
  // before the caller gets to see the error.
  std::exception_ptr failed;
  try {
    auto running = action();
    co_await running;
  } catch (...) {
    failed = std::current_exception();
  }
  // The action may have closed the sheet, for example by popping its route after a payment, so
  // members are reached through self only while it still exists.
  if (self) {
    self->busy.clear();
    self->refreshButtons();
  }
  if (failed) std::rethrow_exception(failed);
}

// ---------------------------------------------------------------------------------------------------
// The group pay sheet

GroupPaySheet::GroupPaySheet(QString chatId, const ChatService &chatService, const PaymentService &paymentService,
                             std::optional<MessageModel> replyTo, QWidget *parent)
    : QWidget(parent), chat(std::move(chatId)), chats(chatService), payments(paymentService), reply(std::move(replyTo)) {
  setObjectName(u"GroupPaySheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(8);
  auto *header = new QHBoxLayout;
  auto *titles = new QVBoxLayout;
  titles->addWidget(sheetTitle(u"Send to many"_s, this));
  titles->addWidget(mutedLine(u"Split one payment evenly across the people you pick."_s, this));
  header->addLayout(titles, 1);
  auto *closeButton = new QPushButton(u"✕"_s, this);
  closeButton->setObjectName(u"close"_s);
  closeButton->setToolTip(u"Close"_s);
  closeButton->setFlat(true);
  connect(closeButton, &QPushButton::clicked, this, [this] { popRouteOf(this); });
  header->addWidget(closeButton, 0, Qt::AlignTop);
  column->addLayout(header);
  auto *amountRow = new QHBoxLayout;
  amountRow->addWidget(new QLabel(u"₦ "_s, this));
  amount = new QLineEdit(this);
  amount->setObjectName(u"amountField"_s);
  amount->setPlaceholderText(u"Total amount"_s);
  amount->setAccessibleName(u"Total amount"_s);
  amountRow->addWidget(amount, 1);
  column->addLayout(amountRow);
  amountErrorLabel = new QLabel(this);
  amountErrorLabel->setStyleSheet(u"color: #DC2626;"_s);
  amountErrorLabel->hide();
  column->addWidget(amountErrorLabel);
  share = mutedLine({}, this);
  share->setObjectName(u"shareLine"_s);
  column->addWidget(share);
  // textChanged also fires for setText, unlike textEdited, so the share line follows changes made
  // from code too.
  connect(amount, &QLineEdit::textChanged, this, [this] {
    amountErrorLabel->hide();
    refresh();
  });
  listArea = new QWidget(this);
  listLayout = new QVBoxLayout(listArea);
  listLayout->setContentsMargins(0, 0, 0, 0);
  stateLabel = new QLabel(u"Loading…"_s, listArea);
  stateLabel->setAlignment(Qt::AlignCenter);
  stateLabel->setWordWrap(true);
  listLayout->addWidget(stateLabel);
  retryLoad = new QPushButton(u"Try again"_s, listArea);
  retryLoad->hide();
  connect(retryLoad, &QPushButton::clicked, this, [this] {
    // The old failure has to be cleared here: loadMembers sets it on an error but doesn't reset it
    // on success, so a stale text would make a good reload look failed.
    retryLoad->hide();
    loading = true;
    failure.clear();
    stateLabel->setText(u"Loading…"_s);
    kit::detach(loadMembers(), "GroupPaySheet._loadMembers");
  });
  listLayout->addWidget(retryLoad, 0, Qt::AlignHCenter);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(listArea);
  column->addWidget(scroll, 1);
  send = new QPushButton(u"Send"_s, this);
  send->setObjectName(u"send"_s);
  connect(send, &QPushButton::clicked, this, [this] { kit::detach(sendPayment(), "GroupPaySheet._send"); });
  column->addWidget(send);
  amount->setFocus();
  // refresh() writes to the share line and the send button, so it must come after both are
  // created.
  refresh();
  // Started last because loading can fail before its first wait, for instance with no signed-in
  // user, and the error branch then uses the state label and retry button at once.
  kit::detach(loadMembers(), "GroupPaySheet._loadMembers");
}

// The one reading of the typed amount, the same for the share line and the transfer.
double GroupPaySheet::totalAmount() const {
  // Text that can't be read as an amount counts as zero, which hides the share line instead of
  // raising an error while the user is still typing.
  const std::optional<qint64> kobo = chat_money::koboOfTyped(amount->text());
  return kobo ? chat_money::nairaOf(*kobo) : 0;
}
// Guards the division when nobody is selected. A total of ₦1,000 with four people gives 250.
double GroupPaySheet::perRecipient() const { return selected.isEmpty() ? 0 : totalAmount() / double(selected.size()); }

QString GroupPaySheet::shareLine() const { return share->isHidden() ? QString() : share->text(); }
QString GroupPaySheet::amountError() const { return amountErrorLabel->isHidden() ? QString() : amountErrorLabel->text(); }

QString GroupPaySheet::listState() const {
  // The order matters: members is also empty during loading and after a failed first load, so
  // "empty" may be reported only once those two are ruled out.
  if (loading) return u"loading"_s;
  if (!failure.isEmpty()) return u"error"_s;
  return members.isEmpty() ? u"empty"_s : u"list"_s;
}

QStringList GroupPaySheet::memberNames() const {
  QStringList out;
  for (const UserModel &u : members) out << safeDisplayNameOrFallback(u.displayName);
  return out;
}

void GroupPaySheet::setChecked(const QString &uid, bool checked) {
  // The selection is updated before the checkboxes. Changing a box emits toggled, which calls this
  // method again; by then the uid is already in place and the box matches, so the inner call
  // merely refreshes and the recursion ends.
  if (checked && !selected.contains(uid)) selected << uid;
  if (!checked) selected.removeAll(uid);
  for (QCheckBox *box : boxes)
    if (box->property("uid").toString() == uid && box->isChecked() != checked) box->setChecked(checked);
  refresh();
}

void GroupPaySheet::refresh() {
  // The line needs at least two people and a positive total, the same minimum that sendPayment
  // asks for.
  const bool shown = selected.size() >= 2 && totalAmount() > 0;
  share->setVisible(shown);
  if (shown)
    share->setText(u"≈ ₦%1 each to %2 people"_s.arg(chat_money::plainNaira(perRecipient())).arg(selected.size()));
  // The button stays enabled with a missing amount or too few people. Pressing it then explains
  // the problem, which a greyed button could not.
  send->setEnabled(!sending);
  send->setText(sending ? u"Sending…"_s : u"Send"_s);
}

kit::Task<void> GroupPaySheet::loadMembers() {
  QPointer<GroupPaySheet> self(this);
  try {
    const QString uid = AppCloud::currentUid();
    // A missing user and a missing database both go through the catch below, so they end as a
    // message with a retry button.
    if (uid.isEmpty()) throw kit::UserError(u"No authenticated user"_s);
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) throw kit::UserError(u"No authenticated user"_s);
    auto reading = db->doc(u"chats/"_s + chat).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    QStringList ids = chat_money::distinctIds(doc.data().value(u"participants"_s).asStringList());
    // The viewer is taken out, so they can't be among the recipients of their own payment.
    ids.removeAll(uid);
    const ChatService service;
    auto lookup = service.getUsers(ids);
    const QHash<QString, UserModel> found = co_await lookup;
    QList<UserModel> list;
    // Participants without a user record are left out, so the list can be shorter than the group.
    for (const QString &id : ids)
      if (found.contains(id)) list << found.value(id);
    std::sort(list.begin(), list.end(), [](const UserModel &a, const UserModel &b) {
      return a.displayName < b.displayName;
    });
    // Up to here the results sit in locals. The sheet may have closed during either wait, so its
    // members are written only after this test.
    if (!self) co_return;
    members = list;
    selected.clear();
    // Everyone starts selected; the user unticks those who should not be paid.
    for (const UserModel &u : members) selected << u.uid;
  } catch (...) {
    if (!self) co_return;
    failure = ErrorHandler::getMessage(std::current_exception());
  }
  // Reached after success and failure alike, so the loading state ends either way.
  loading = false;
  stateLabel->setText(!failure.isEmpty() ? failure : u"Add more members to this group to send to many."_s);
  stateLabel->setVisible(!failure.isEmpty() || members.isEmpty());
  // A failed load can be asked again; it never stays on "Loading…".
  retryLoad->setVisible(!failure.isEmpty());
  // Rows and the closing stretch are added only after a successful load, so repeated failures
  // leave nothing extra in the layout.
  if (!failure.isEmpty()) co_return;
  for (const UserModel &u : members) {
    auto *row = new QWidget(listArea);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto *box = new QCheckBox(row);
    box->setProperty("uid", u.uid);
    // Ticked before the signal is connected, so building the rows doesn't call setChecked. The
    // selection already holds these ids.
    box->setChecked(true);
    box->setAccessibleName(safeDisplayNameOrFallback(u.displayName));
    connect(box, &QCheckBox::toggled, this, [this, id = u.uid](bool on) { setChecked(id, on); });
    boxes << box;
    line->addWidget(box);
    line->addWidget(new UserAvatar(u, 18, u"?"_s, row));
    auto *name = new QLabel(safeDisplayNameOrFallback(u.displayName), row);
    line->addWidget(name, 1);
    line->addWidget(new VerifiedTick(u.uid, payTickOptions(), row));
    listLayout->addWidget(row);
  }
  listLayout->addStretch(1);
  refresh();
}

kit::Task<void> GroupPaySheet::sendPayment() {
  QPointer<GroupPaySheet> self(this);
  if (sending) co_return;
  // The amount is read once, before the account and PIN steps, and this value is used for both the
  // transfer and the message, even if the field changes later.
  const std::optional<qint64> totalKobo = chat_money::koboOfTyped(amount->text());
  if (!totalKobo) {
    amountErrorLabel->setText(u"Enter a valid amount."_s);
    amountErrorLabel->show();
    co_return;
  }
  if (selected.size() < 2) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Select at least 2 people to send to."_s)),
                       {.message = u"Select at least 2 people to send to."_s});
    co_return;
  }
  auto verified = requireVerifiedAccount(this);
  // The wait comes first in the condition, so self is tested after it. Swapping the two would test
  // the sheet before the user had time to close it.
  if (!co_await verified || !self) co_return;
  auto pin = requirePaymentPin(this);
  if (!co_await pin || !self) co_return;
  const QStringList ids = selected;
  const double total = chat_money::nairaOf(*totalKobo);
  // Used only in the message text; the wallet call receives the full total and the ids. For ₦1,000
  // and three people the text is built from about 333.33 while the call still gets 1000.
  const double each = total / double(ids.size());
  sending = true;
  refresh();
  try {
    // Local copies of both services keep the calls from relying on members of a sheet that may
    // close while they are running.
    PaymentService wallet = payments;
    const ChatService service = chats;
    auto moving = wallet.transferWalletFundsToMany(ids, total);
    const kit::Map answer = co_await moving;
    const QString reference = answer.value(u"reference"_s).asString();
    SendMessageOptions options;
    options.type = MessageType::payment;
    options.amount = total;
    options.paymentKind = PaymentKind::transfer;
    options.paymentStatus = PaymentStatus::completed;
    // An empty reference leaves the option unset, so the message doesn't carry a blank one.
    if (!reference.isEmpty()) options.paymentReference = reference;
    options.replyTo = reply;
    const QString text = u"Sent ₦%1 to %2 people (₦%3 each)"_s.arg(chat_money::plainNaira(*totalKobo))
                             .arg(ids.size())
                             .arg(chat_money::plainNaira(each));
    // Written only once the transfer has returned. If the transfer throws, control jumps to the
    // catch and the chat gets no payment message.
    auto writing = service.sendMessage(chat, text, options);
    co_await writing;
    if (self) {
      sending = false;
      popRouteOf(this, true);
    }
    co_return;
  } catch (...) {
    if (self) ErrorHandler::show(this, std::current_exception(), {.message = ErrorHandler::moneyOperationMessage(std::current_exception())});
  }
  // Only a failure gets here, since success returns above. Clearing the flag makes the button
  // usable again.
  if (self) {
    sending = false;
    refresh();
  }
}

// ---------------------------------------------------------------------------------------------------
// The pay request sheet

PayRequestSheet::PayRequestSheet(qint64 amountKobo, qint64 walletBalanceKobo, bool isSplitShare, QString payeeName, QString note,
                                 QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"PayRequestSheet"_s);
  const bool known = walletBalanceKobo >= 0;
  // An unknown balance doesn't block paying. A known one must cover the amount, and an exact match
  // is enough: 50000 kobo against 50000 is payable, against 49999 it is not.
  payable = !known || walletBalanceKobo >= amountKobo;
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(8);
  heading = sheetTitle(isSplitShare ? u"Pay your share"_s : u"Approve this request"_s, this);
  column->addWidget(heading);
  column->addWidget(mutedLine(u"This will move money out of your Talvik Wallet."_s, this));
  auto *box = new QWidget(this);
  box->setObjectName(u"paySummary"_s);
  auto *rowsLayout = new QVBoxLayout(box);
  rowsLayout->setContentsMargins(16, 16, 16, 16);
  // Puts each row in the layout and in summary together, so rows() reports the same labels and
  // values that are on screen.
  auto addRow = [&](const QString &label, const QString &value, std::optional<QColor> colour) {
    auto *line = new QHBoxLayout;
    line->addWidget(mutedLine(label, box), 1);
    auto *v = new QLabel(value, box);
    QFont f = v->font();
    f.setBold(true);
    v->setFont(f);
    if (colour) v->setStyleSheet(u"color: %1;"_s.arg(colour->name()));
    line->addWidget(v);
    rowsLayout->addLayout(line);
    summary << label + u": "_s + value;
  };
  if (!payeeName.trimmed().isEmpty()) addRow(u"To"_s, payeeName.trimmed(), std::nullopt);
  addRow(u"Amount"_s, naira::koboText(amountKobo), std::nullopt);
  if (!note.trimmed().isEmpty()) {
    // The requester's own words, wrapped under the figures rather than squeezed beside a label.
    auto *noteLine = new QLabel(u"“"_s + note.trimmed() + u"”"_s, box);
    noteLine->setObjectName(u"requestNote"_s);
    // QLabel otherwise guesses whether its text is rich text. Plain text shows the requester's
    // characters as typed instead of rendering them as markup.
    noteLine->setTextFormat(Qt::PlainText);
    noteLine->setWordWrap(true);
    rowsLayout->addWidget(mutedLine(u"Note"_s, box));
    rowsLayout->addWidget(noteLine);
    summary << u"Note: "_s + note.trimmed();
  }
  if (known)
    addRow(u"Wallet balance"_s, naira::koboText(walletBalanceKobo),
           payable ? std::nullopt : std::optional<QColor>(QColor(0xFFF59E0B)));
  column->addWidget(box);
  // Not payable implies a known balance below the amount, so the difference is positive. An amount
  // of 50000 kobo with 30000 in the wallet is short by 20000, or ₦200.00.
  if (!payable) {
    warning = new QLabel(u"Your wallet is short by %1. Add money to your wallet, then come back and pay this."_s.arg(
                             naira::koboText(amountKobo - walletBalanceKobo)),
                         this);
    warning->setWordWrap(true);
    warning->setStyleSheet(u"background: rgba(245,158,11,0.12); border: 1px solid rgba(245,158,11,0.4); border-radius: 16px; padding: 12px;"_s);
    column->addWidget(warning);
  }
  // One button has two roles, and its label and its click handler both go by payable, which is set
  // once in this constructor.
  main = new QPushButton(payable ? u"Pay "_s + naira::koboText(amountKobo) : u"Add money to wallet"_s, this);
  main->setObjectName(u"payMain"_s);
  column->addWidget(main);
  later = new QPushButton(u"Not now"_s, this);
  later->setObjectName(u"notNow"_s);
  later->setFlat(true);
  column->addWidget(later);
  connect(later, &QPushButton::clicked, this, [this] { popRouteOf(this, false); });
  connect(main, &QPushButton::clicked, this, [this] {
    if (payable) {
      popRouteOf(this, true);
      return;
    }
    // The navigator is looked up before the pop, because afterwards the sheet may no longer be
    // under it. The pop gives false, so the opener treats this as not paid while the add-money
    // page opens.
    kit::Navigator *nav = kit::Navigator::of(this);
    popRouteOf(this, false);
    if (!nav) return;
    if (auto route = Destinations::routeOrRecord(u"PayRequestSheet.addMoney"_s, destination::walletAction, WalletAction::addMoney))
      kit::detach(nav->push(std::move(route)), "PayRequestSheet.addMoney");
  });
}

QString PayRequestSheet::title() const { return heading->text(); }
// The warning label exists only when the wallet is short, so a null pointer means there is no
// shortfall to report.
QString PayRequestSheet::shortfall() const { return warning ? warning->text() : QString(); }
QStringList PayRequestSheet::rows() const { return summary; }
