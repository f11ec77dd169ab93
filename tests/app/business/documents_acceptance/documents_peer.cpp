/*
 * Answers one-line text commands by driving the chat app's own widgets: sending an invoice,
 * reading its card, paying it from the card and trying to pay it twice. `documentsMain` hands
 * `documentsAnswer` to the serving loop, which gives each line first to the common steps and then
 * to the verbs here. The helpers find a message by its document number and work out where its
 * painted card and buttons lie. They share one window pointer, whose address the serving loop
 * receives, and look the chat up anew on each call. Answers start with ok or fail.
 */
#include "documents_peer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../../chat/acceptance/messenger_peer.h"
#include "app/business/documents/invoice_creator_screen.h"
#include "app/chat/bubbles/document_message_card.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "kit/ui/navigator.h"
#include "app/chat/conversation/composer_previews.h"
#include "support/acceptance_steps.h"
#include "support/pdf_reading.h"
#include "support/payment_pin_answer.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace documents_acceptance {

namespace {

// Returns a reference, so `servePeer` can be given the pointer's address and the helpers see
// whatever window is stored there when they run. It is null until then.
QWidget *&documentsWindow() {
  static QWidget *window = nullptr;
  return window;
}

ChatScreen *documentsChat() { return shownIn<ChatScreen>(documentsWindow()); }

// The chat's message carrying the document numbered `number`, as the server wrote its reference.
std::optional<MessageModel> documentMessage(const QString &number) {
  // Returns a copy of the message, so the result stays usable when the model's rows change.
  // Without a chat on screen the answer is the same as for an unknown number, which lets callers
  // poll through a screen change.
  ChatScreen *chat = documentsChat();
  if (!chat) return std::nullopt;
  for (int row = 0; row < chat->messageModel()->rowCount(); ++row)
    if (const MessageModel *m = chat->messageModel()->messageAt(row);
        m && m->documentRef && m->documentRef->value(u"number"_s).asString() == number)
      return *m;
  return std::nullopt;
}

// The list is scrolled first because `visualRect` depends on the scroll position. A message no
// longer in the model gives empty parts. The chat must be on screen; callers make sure of that by
// getting the message from `documentMessage` first.
MessageBubbleParts documentParts(const MessageModel &message) {
  ChatScreen *chat = documentsChat();
  const int row = chat->messageModel()->rowOfMessage(message.id);
  if (row < 0) return {};
  const QModelIndex index = chat->messageModel()->index(row, 0);
  chat->messageList()->scrollTo(index);
  return chat->messageDelegate()->parts(index, chat->messageList()->visualRect(index));
}

// The painted card's texts, " | " between them.
QString documentCardTexts(const MessageModel &message) { return documentParts(message).cardTexts.join(u" | "_s); }

// The centre of the card's button for `action`; a null point when the card has none.
QPoint documentButton(const MessageModel &message, const QString &action) {
  // The tap areas say only that a document action is there, not which one. Each area's centre is
  // therefore put through the delegate's `hitTest`, the action name is read from `hit.url`, and
  // the first match gives the point to click.
  ChatScreen *chat = documentsChat();
  const int row = chat->messageModel()->rowOfMessage(message.id);
  if (row < 0) return {};
  const QModelIndex index = chat->messageModel()->index(row, 0);
  const QRect rowRect = chat->messageList()->visualRect(index);
  for (const auto &[kind, rect] : documentParts(message).cardTaps) {
    if (kind != MessageBubbleHit::Kind::documentAction) continue;
    const MessageBubbleHit hit = chat->messageDelegate()->hitTest(index, rowRect, rect.center());
    if (hit.kind == MessageBubbleHit::Kind::documentAction && hit.url == action) return rect.center();
  }
  return {};
}

// Takes the line by value, so the coroutine owns its text across every suspension. Missing words
// read as empty strings through `value()`, and an empty line ends up at "unknown command".
kit::Task<QString> documentsAnswer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // A common step that recognises the words answers for good, so a verb handled there never
  // reaches the branches below.
  if (const std::optional<QString> said = co_await common) co_return *said;

  if (verb == u"chat"_s) {
    // Passes on everything after the first space, so "chat" serves as a prefix for the messenger's
    // own commands.
    auto answering = messaging_acceptance::messengerStep(line.section(u' ', 1));
    co_return co_await answering;
  }
  if (verb == u"set-pin"_s) {
    auto setting = setFirstPin(documentsWindow(), words.value(1));
    co_return co_await setting;
  }
  if (verb == u"send-invoice"_s) {
    // send-invoice <item> <qty> <naira> <customer>: the attach sheet's "Business document", "Invoice",
    // the creator's form with VAT, "Save & send invoice"; answers the number, the id and the card
    auto picking = messaging_acceptance::pickBusinessDocument(documentsWindow(), documentsChat(), u"invoice"_s);
    if (const QString missing = co_await picking; !missing.isEmpty()) co_return fail(missing);
    auto creatorShown = until([] { return onScreen<InvoiceCreatorScreen>() != nullptr; });
    const bool creatorDone = co_await creatorShown;
    if (!creatorDone) co_return fail(u"no invoice creator"_s);
    InvoiceCreatorScreen *creator = onScreen<InvoiceCreatorScreen>();
    // The customer is the rest of the line and may contain spaces; item, quantity and price are
    // one word each.
    QTest::keyClicks(named<QLineEdit>(creator, u"invoiceCustomer"_s), words.mid(4).join(u' '));
    QTest::keyClicks(named<QLineEdit>(creator, u"invoiceItem"_s), words.value(1));
    // Set, not typed, so it replaces any quantity already in the field instead of adding digits to
    // it.
    named<QLineEdit>(creator, u"invoiceQty"_s)->setText(words.value(2));
    QTest::keyClicks(named<QLineEdit>(creator, u"invoicePrice"_s), words.value(3));
    named<QCheckBox>(creator, u"invoiceVat"_s)->setChecked(true);
    auto saving = tap(named<QPushButton>(creator, u"invoiceSaveSend"_s));
    co_await saving;
    // The creator going away is taken as the sign that saving worked. If it stays, the snack texts
    // are returned as the reason.
    auto closed = until([] { return onScreen<InvoiceCreatorScreen>() == nullptr; });
    const bool closedDone = co_await closed;
    if (!closedDone) co_return fail(u"the creator stayed: "_s + snacks());
    // The server links the document to the message and writes the card onto it.
    QString number;
    // Waits for a message of this user whose document has a public id, since the message can be in
    // the list before the server has filled in its reference. `number` is captured by reference;
    // it lives in this coroutine's frame, which lasts through the wait.
    auto linked = until([&number] {
      ChatScreen *c = documentsChat();
      if (!c) return false;
      for (int row = 0; row < c->messageModel()->rowCount(); ++row)
        if (const MessageModel *m = c->messageModel()->messageAt(row);
            m && m->documentRef && m->senderId == AppCloud::currentUid() && !m->documentRef->value(u"publicId"_s).asString().isEmpty()) {
          number = m->documentRef->value(u"number"_s).asString();
          return true;
        }
      return false;
    });
    const bool linkedDone = co_await linked;
    if (!linkedDone) co_return fail(u"no card on the message; "_s + snacks());
    const MessageModel sent = *documentMessage(number);
    // The id comes right after the number because `pay-again` takes the document id, while `card`
    // and `pay-card` take the number.
    co_return ok(number + u" "_s + sent.documentRef->value(u"docId"_s).asString() + u" | "_s + documentCardTexts(sent));
  }
  if (verb == u"card"_s) {  // card <number> <status label>: the card, once it says that
    const QString number = words.value(1);
    const QString status = words.mid(2).join(u' ');
    // Both the status read from the message's data and the text painted on the card must agree, so
    // a card that still shows the old status is not accepted.
    auto showing = until([number, status] {
      const std::optional<MessageModel> m = documentMessage(number);
      return m && DocumentMessageCard::read(*m->documentRef).statusText() == status && documentParts(*m).cardTexts.contains(status);
    });
    const bool shownDone = co_await showing;
    const std::optional<MessageModel> m = documentMessage(number);
    if (!m) co_return fail(u"no card "_s + number);
    // A wait that ran out still reports the card's texts, so the failure shows what the card said
    // instead.
    co_return (shownDone ? ok(u""_s) : fail(u""_s)) + documentCardTexts(*m);
  }
  if (verb == u"pay-card"_s) {  // pay-card <number> <pin>: the card's "Pay ₦…", then the PIN
    const QString number = words.value(1);
    auto arrived = until([number] {
      const std::optional<MessageModel> m = documentMessage(number);
      return m && !documentButton(*m, u"pay"_s).isNull();
    });
    const bool arrivedDone = co_await arrived;
    if (!arrivedDone) co_return fail(u"no Pay on "_s + number);
    // The button where the list has settled: inside the view, and in the same place twice running.
    QPoint at;
    // `at` starts as a null point, so the first look can't succeed and at least two are needed. A
    // button at (200, 340) is accepted only when the next look finds (200, 340) again, inside the
    // viewport; a list still scrolling would make the click miss.
    auto settled = until([number, &at] {
      const std::optional<MessageModel> m = documentMessage(number);
      const QPoint now = m ? documentButton(*m, u"pay"_s) : QPoint();
      const bool same = !now.isNull() && now == at && documentsChat()->messageList()->viewport()->rect().contains(now);
      at = now;
      return same;
    });
    const bool settledDone = co_await settled;
    if (!settledDone) co_return fail(u"Pay is not on screen"_s);
    // Clicked on the viewport, not the list, because the row and button rectangles are in viewport
    // coordinates.
    QTest::mouseClick(documentsChat()->messageList()->viewport(), Qt::LeftButton, {}, at);
    auto pin = answerPin(words.value(2));
    const QString pinned = co_await pin;
    // A PIN step that failed returns its own answer unchanged, so the caller sees the actual
    // cause.
    if (!pinned.startsWith(u"ok"_s)) co_return pinned;
    // The receipt opens over the chat; the person reads it and goes back.
    auto receipt = until([] { return onScreen<WalletPaymentReceiptScreen>() != nullptr; });
    const bool receiptShown = co_await receipt;
    if (!receiptShown) co_return fail(u"no receipt; "_s + snacks());
    // What the receipt says once the payment's record is read, and what its PDF says of it.
    const auto headline = [] {
      WalletPaymentReceiptScreen *r = onScreen<WalletPaymentReceiptScreen>();
      QLabel *label = r ? r->findChild<QLabel *>(u"receiptHeadline"_s) : nullptr;
      return label ? label->text() : QString();
    };
    auto successful = until([headline] { return headline() == u"Payment successful"_s; }, 5000);
    // The result of this wait is ignored on purpose: after five seconds the headline is reported
    // whatever it says, and the caller judges it.
    co_await successful;
    const QString said = headline();
    const QByteArray pdf = onScreen<WalletPaymentReceiptScreen>()->buildPdf(ReceiptPageFormat::a4());
    const QString printed = talvik::test::pdfText(pdf).simplified();
    // "not proof of payment" is tested first, so a page that holds both phrases is not reported as
    // successful. With neither, the first 300 characters are returned to show what was printed.
    const QString proof = printed.contains(u"not proof of payment"_s) ? u"not proof"_s
                          : printed.contains(u"PAYMENT SUCCESSFUL"_s)    ? u"successful"_s
                                                                         : u"says neither: "_s + printed.left(300);
    kit::Navigator::of(onScreen<WalletPaymentReceiptScreen>())->pop();
    // The step is done only when the receipt has gone and the chat can be found again, as the next
    // command may need the chat at once.
    auto back = until([] { return onScreen<WalletPaymentReceiptScreen>() == nullptr && documentsChat() != nullptr; });
    const bool backDone = co_await back;
    co_return backDone ? ok(u"receipt "_s + said + u"|"_s + proof) : fail(u"the receipt stayed"_s);
  }
  if (verb == u"pay-again"_s) {  // pay-again <docId> <merchantUid> <pin>: the same invoice paid once more, as a client may try
    // The PIN request is held without being awaited until `answerPin` has done its part. Awaiting
    // it first would wait for an answer that this same coroutine has yet to give.
    auto pin = requirePaymentPin(documentsWindow());
    auto answering = answerPin(words.value(3));
    const QString pinned = co_await answering;
    const bool confirmed = co_await pin;
    if (!confirmed) co_return fail(u"no PIN: "_s + pinned);
    // The outcome is turned round: a payment that goes through is the failure, and a refusal is
    // the success. The refusal's sentence is passed on so the caller can check its wording. Only
    // `kit::UserError` counts as a refusal.
    try {
      auto paying = PaymentService().payBusinessInvoice(words.value(1), words.value(2));
      const kit::Map reply = co_await paying;
      co_return fail(u"paid again "_s + reply.value(u"status"_s).asString());
    } catch (const kit::UserError &e) {
      co_return ok(u"refused "_s + e.sentence());
    }
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

// The messenger's preparation changes or reads the same platform object that `servePeer` then runs
// on, so it has to come before serving starts.
int documentsMain() {
  kit::Platform platform = peerPlatform();
  messaging_acceptance::prepareMessengerSteps(platform);
  return servePeer(platform, documentsAnswer, &documentsWindow());
}

}  // namespace documents_acceptance
