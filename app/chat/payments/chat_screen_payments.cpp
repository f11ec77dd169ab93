// Money inside the conversation: the payment sheet's actions, the group pay sheet, the pay button of
// requests and split bills, and votes on polls. The transfer always comes first; the message that
// records it follows, and a failed write after a transfer is told, never undone.

#include <QHBoxLayout>
#include <QToolButton>

#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/payments/payment_sheets.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/chat/payments/chat_money.h"
#include "app/wallet/payment_confirmation.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/require_verified_account.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

// The visible text is a lone symbol, so the tooltip doubles as the accessible name.
QToolButton *moneyBarButton(const QString &text, const QString &tip, const QString &name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setObjectName(name);
  b->setAutoRaise(true);
  return b;
}

void showMoneyFailure(QWidget *context, std::exception_ptr error) {
  ErrorHandler::show(context, error, {.message = ErrorHandler::moneyOperationMessage(error)});
}

}  // namespace

void ChatScreen::addMoneyAndSearchButtons(QHBoxLayout *row, QWidget *bar) {
  if (group) {
    auto *search = moneyBarButton(u"🔍"_s, u"Search messages"_s, u"searchMessages"_s, bar);
    connect(search, &QToolButton::clicked, this, [this] { kit::detach(showMessageSearch(), "ChatScreen._showMessageSearch"); });
    row->addWidget(search);
  }
  auto *money = moneyBarButton(u"₦"_s, u"Payments"_s, u"payments"_s, bar);
  connect(money, &QToolButton::clicked, this, [this] { kit::detach(showPaymentSheet(), "ChatScreen._showPaymentSheet"); });
  row->addWidget(money);
}

kit::Task<void> ChatScreen::loadTransferFee() {
  kit::Alive alive(this);
  PaymentService wallet;
  auto fees = wallet.fetchWalletFees();
  const WalletFeeSchedule schedule = co_await fees;
  // The screen may close during the fetch, so the member is written only while the screen still
  // exists.
  if (alive) feeKobo = schedule.transferFeeKobo;
}

kit::Task<void> ChatScreen::showPaymentSheet() {
  QPointer<ChatScreen> self(this);
  const bool isGroup = group;
  // The sheet is handed the fee known when it opens. submitPaymentAction reads feeKobo again for
  // its confirmation.
  const qint64 fee = feeKobo;
  auto sheet = kit::showSheet(this, [self, isGroup, fee] { return new PaymentSheet(self, isGroup, fee); },
                              {.name = u"PaymentSheet"_s});
  co_await sheet;
}

// Runs the sheet's transfer or request: amount, right to send, verified account, confirmation for
// a transfer, PIN, then the money or the message. The parameters are taken by value because the
// coroutine goes on after its caller has returned. Until the sheet is closed below, every early
// return leaves the wallet untouched and no message written.
kit::Task<void> ChatScreen::submitPaymentAction(QPointer<PaymentSheet> sheet, QString amountText, bool request,
                                                QString narration) {
  kit::Alive alive(this);
  const std::optional<qint64> kobo = chat_money::koboOfTyped(amountText);
  if (!kobo) {
    if (sheet) sheet->setError(u"Enter a valid amount"_s);
    co_return;
  }
  try {
    // Whether this chat accepts a message is settled before any money moves, because the
    // transfer's message is written after the transfer.
    auto check = chatService.ensureCanSendToChat(chat);
    co_await check;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
    co_return;
  }
  if (!alive) co_return;
  auto verified = requireVerifiedAccount(this);
  // Each prompt can outlast the screen or the sheet. `alive` covers the screen and the QPointer
  // turns null when the sheet is deleted; either loss counts as giving up, just like a refused
  // prompt.
  if (!co_await verified || !alive || !sheet) co_return;
  if (!request) {
    // The payee and the amount are seen and agreed to before the PIN, also when a first PIN is set.
    PaymentConfirmation c;
    c.payeeName = other.safeDisplayName();
    if (other.username && !other.username->trimmed().isEmpty()) c.payeeLine = u"@"_s + other.username->trimmed();
    c.amountKobo = *kobo;
    c.feeKobo = feeKobo;
    if (!narration.trimmed().isEmpty()) c.note = u"Narration: "_s + narration.trimmed();
    auto confirming = confirmWalletPayment(this, c);
    if (!co_await confirming || !alive || !sheet) co_return;
  }
  auto pin = requirePaymentPin(this);
  if (!co_await pin || !alive || !sheet) co_return;
  // The last point at which losing the screen or the sheet stops the action. The `alive` checks
  // further down guard only what is shown, not the transfer or the message.
  sheet->close();

  const QString amount = chat_money::plainNaira(*kobo);
  const double naira = chat_money::nairaOf(*kobo);
  // Read while the screen surely exists, since after the next co_await its composer may be gone.
  const std::optional<MessageModel> reply = replyTo();
  // The money and its message go on when the screen closes meanwhile: nothing here is the screen's.
  const QString chat = this->chat;
  const QString recipient = other.uid.trimmed();
  const ChatService chatService;
  PaymentService payments;
  try {
    if (request) {
      SendMessageOptions options;
      options.type = MessageType::payment;
      options.amount = naira;
      options.paymentKind = PaymentKind::request;
      // At most 140 UTF-16 units are kept, and a blank narration leaves paymentNote unset. No
      // paymentStatus is set for a request either, which the receipt screen reads as pending.
      if (const QString note = narration.trimmed().left(140); !note.isEmpty()) options.paymentNote = note;
      options.replyTo = reply;
      auto sending = chatService.sendMessage(chat, u"Payment request: ₦"_s + amount, options);
      co_await sending;
      if (!alive) co_return;
      cancelComposerMode();
      ErrorHandler::success(this, u"Payment request sent."_s);
      co_return;
    }
    // Thrown inside the try, so it reaches the user through the same handler as a refused
    // transfer, before any money has moved.
    if (recipient.isEmpty()) throw kit::UserError(u"Recipient wallet was not found."_s);
    auto moving = payments.transferWalletFunds(recipient, naira, {}, narration.trimmed());
    // Must finish before the message is built: the answer carries the reference, and a throw here
    // skips the message, so no message claims a payment that failed.
    const kit::Map answer = co_await moving;
    const QString reference = answer.value(u"reference"_s).asString();
    SendMessageOptions options;
    options.type = MessageType::payment;
    options.amount = naira;
    options.paymentKind = PaymentKind::transfer;
    // Reached only after the transfer returned without throwing, so the message can be stored as
    // completed straight away.
    options.paymentStatus = PaymentStatus::completed;
    // With an empty reference the key stays unset and the receipt shows "Not available yet".
    if (!reference.isEmpty()) options.paymentReference = reference;
    options.replyTo = reply;
    auto sending = chatService.sendMessage(chat, u"Wallet payment: ₦"_s + amount, options);
    co_await sending;
    if (!alive) co_return;
    // The reply is dropped only once the message is written; after a failure the composer keeps it
    // for another try.
    cancelComposerMode();
    ErrorHandler::success(this, u"Paid ₦%1 from your Talvik wallet."_s.arg(amount));
  } catch (...) {
    if (alive) showMoneyFailure(this, std::current_exception());
  }
}

// Asks the group for money by writing one message with a share for each member. No transfer takes
// place here, though the account check and the PIN are still required; members pay later through
// confirmThenPay.
kit::Task<void> ChatScreen::submitSplitBill(QPointer<PaymentSheet> sheet, QString amountText) {
  kit::Alive alive(this);
  const std::optional<qint64> total = chat_money::koboOfTyped(amountText);
  if (!total) {
    if (sheet) sheet->setError(u"Enter a valid bill amount"_s);
    co_return;
  }
  const QString uid = AppCloud::currentUid();
  auto verified = requireVerifiedAccount(this);
  if (!co_await verified || !alive || !sheet) co_return;
  auto pin = requirePaymentPin(this);
  if (!co_await pin || !alive || !sheet) co_return;
  sheet->close();
  const std::optional<MessageModel> reply = replyTo();
  const QString chat = this->chat;
  const ChatService chatService;
  try {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) throw kit::UserError(u"No authenticated user"_s);
    // The members come from the stored chat document, read at this moment, not from what the
    // screen holds.
    auto reading = db->doc(u"chats/"_s + chat).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    // Duplicates have to go before counting. With distinct ids and the sender among them,
    // members.size() equals the number of shares splitShares makes, so paymentSplitCount and
    // paymentSharesKobo agree.
    const QStringList members = chat_money::distinctIds(doc.data().value(u"participants"_s).asStringList());
    if (members.size() < 2 || !members.contains(uid)) {
      if (alive)
        ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Add another member before splitting a bill."_s)),
                           {.message = u"Add another member before splitting a bill."_s});
      co_return;
    }
    const qsizetype count = members.size();
    // An average for display, which need not be a whole number of kobo. For ₦1000.00 among three
    // the text says "₦333.33 each", while paymentSharesKobo holds 33334 for the sender and 33333
    // for each of the others, 100000 in all.
    const double share = chat_money::nairaOf(*total) / double(count);
    SendMessageOptions options;
    options.type = MessageType::payment;
    options.amount = share;
    options.paymentKind = PaymentKind::split;
    options.paymentTotalAmount = chat_money::nairaOf(*total);
    options.paymentSplitCount = count;
    options.paymentSharesKobo = chat_money::sharesMap(chat_money::splitShares(*total, uid, members));
    options.replyTo = reply;
    const QString text =
        u"Split bill: ₦%1 • ₦%2 each"_s.arg(chat_money::plainNaira(*total), chat_money::plainNaira(share));
    auto sending = chatService.sendMessage(chat, text, options);
    co_await sending;
    if (!alive) co_return;
    cancelComposerMode();
    ErrorHandler::success(this, u"Split bill request sent."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
}

kit::Task<void> ChatScreen::openGroupPaySheet() {
  kit::Alive alive(this);
  const std::optional<MessageModel> reply = replyTo();
  const QString chatId = chat;
  // The sheet works on copies of the services and the reply, so its builder does not reach back
  // into the screen.
  const ChatService chats = chatService;
  const PaymentService money = payments;
  auto sheet = kit::showSheet(this, [chatId, chats, money, reply] { return new GroupPaySheet(chatId, chats, money, reply); },
                              {.heightFraction = 0.88, .name = u"GroupPaySheet"_s});
  const kit::Value result = co_await sheet;
  // Only an explicit true ends reply mode; a sheet dismissed without a result leaves the composer
  // as it was.
  if (alive && result.optBool() == std::optional<bool>(true)) cancelComposerMode();
}

// Marks or unmarks a message as being paid. The delegate gets the new set before the row is
// refreshed, so that the row is redrawn with the new state. A message without a row in the model
// gives a negative index and needs no refresh.
void ChatScreen::setPaying(const QString &messageId, bool on) {
  if (on) paying.insert(messageId);
  else paying.remove(messageId);
  delegate->setPaying(paying);
  const int row = model->rowOfMessage(messageId);
  if (row >= 0) model->refreshRow(row);
}

// Gathers the balance and the payee's name, shows them with the amount, and hands over to
// payRequest once the viewer agrees. Neither lookup can block the payment: each has a fallback
// value.
kit::Task<void> ChatScreen::confirmThenPay(MessageModel message) {
  kit::Alive alive(this);
  const std::optional<qint64> owed = message.owedKoboBy(viewerUid);
  // Nothing owed covers the viewer's own request and a part already paid.
  if (!owed || paying.contains(message.id)) co_return;
  qint64 balance = 0;
  if (!viewerUid.isEmpty()) {
    try {
      cloud::Firestore *db = AppCloud::firestore();
      if (!db) throw kit::UserError(u"No authenticated user"_s);
      auto reading = db->doc(u"wallets/"_s + viewerUid).get();
      const cloud::DocumentSnapshot wallet = co_await reading;
      balance = wallet.data().value(u"balanceKobo"_s).asInt(0);
    } catch (...) {
      // -1 tells the sheet that the balance could not be read, as distinct from a wallet holding
      // 0.
      balance = -1;
    }
  }
  if (!alive) co_return;
  // Whom the money goes to, by the name the chat shows for them, else their profile's.
  QString payee = message.senderDisplayName.trimmed();
  // `other` names the payee in a two-person chat only. In a group the name has to come from the
  // sender's profile, read below.
  if (payee.isEmpty() && !group) payee = other.safeDisplayName();
  if (payee.isEmpty()) {
    try {
      cloud::Firestore *db = AppCloud::firestore();
      if (!db) throw kit::UserError(u"No authenticated user"_s);
      auto naming = db->doc(u"users/"_s + message.senderId).get();
      const cloud::DocumentSnapshot person = co_await naming;
      payee = safeDisplayNameOrFallback(person.data().value(u"displayName"_s).optString());
    } catch (...) {
      payee = u"Talvik user"_s;
    }
    if (!alive) co_return;
  }
  const bool split = message.paymentKind == PaymentKind::split;
  const qint64 amount = *owed;
  const QString note = message.paymentNote.value_or(QString()).trimmed();
  auto sheet = kit::showSheet(this, [amount, balance, split, payee, note] { return new PayRequestSheet(amount, balance, split, payee, note); },
                              {.name = u"PayRequestSheet"_s});
  const kit::Value confirmed = co_await sheet;
  // Closing the sheet without an answer is not consent, so anything but true stops here.
  if (!alive || confirmed.optBool() != std::optional<bool>(true)) co_return;
  auto paid = payRequest(message);
  co_await paid;
}

// Moves the money for a request or a split share. Unlike submitPaymentAction it writes no message
// of its own: PaidRequest names the existing message the transfer belongs to.
kit::Task<void> ChatScreen::payRequest(MessageModel message) {
  kit::Alive alive(this);
  // Worked out again from the message, so this method does not depend on the amount shown by the
  // sheet.
  const std::optional<qint64> owed = message.owedKoboBy(viewerUid);
  if (!owed || paying.contains(message.id)) co_return;
  auto verified = requireVerifiedAccount(this);
  if (!co_await verified || !alive) co_return;
  auto pin = requirePaymentPin(this);
  if (!co_await pin || !alive) co_return;
  const QString messageId = message.id;
  // Copies and a local service, so the transfer can run to its end after the screen has closed.
  const QString chat = this->chat;
  PaymentService payments;
  // Set after the last prompt, so backing out of the verification or the PIN leaves no mark to
  // clear.
  setPaying(messageId, true);
  const QString amount = chat_money::plainNaira(*owed);
  std::exception_ptr error;
  try {
    auto moving = payments.transferWalletFunds(message.senderId, chat_money::nairaOf(*owed), {}, {}, {},
                                               PaymentService::PaidRequest{chat, messageId});
    co_await moving;
    // The server records the outcome on the message with the money, a refusal in its own words: the
    // live message stream shows it.
    if (alive) ErrorHandler::success(this, u"Paid ₦%1."_s.arg(amount));
  } catch (...) {
    // Kept instead of returning, so that success and failure both reach the setPaying call below.
    // Without it the message would stay marked as being paid.
    error = std::current_exception();
  }
  if (error && alive) showMoneyFailure(this, error);
  if (alive) setPaying(messageId, false);
}

// Sends the chosen option and reports a failure; the message held by the screen is not changed
// here.
kit::Task<void> ChatScreen::votePoll(MessageModel message, QString answer) {
  kit::Alive alive(this);
  try {
    auto voting = chatService.setPollVote(chat, message, answer);
    co_await voting;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not save vote."_s});
  }
}
