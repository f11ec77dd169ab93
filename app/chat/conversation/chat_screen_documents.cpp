// Business documents in the conversation: who may send one, the kind picker, the creator or composer
// it opens, the message that carries it (the server writes its document reference when the document
// is linked to the message), and the buttons of a document card.

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/business/business_inbox_service.h"
#include "app/business/documents/business_documents_service.h"
#include "app/business/documents/kesu_business_invoice.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/chat/bubbles/document_message_card.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/platform_url.h"
#include "app/common/talvik_icons.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/require_verified_account.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// One choice in the kind sheet. The kind string is what the sheet returns and what
// sendBusinessDocument compares with "invoice" and "quotation", so a changed spelling here sends
// that kind down the letter path. The label, line and icon are for display.
struct DocumentKindRow {
  QString kind;
  QString label;
  QString line;
  QString icon;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the rows in the sheet.
const QList<DocumentKindRow> &documentKindRows() {
  static const QList<DocumentKindRow> rows{
      {u"invoice"_s, u"Invoice"_s, u"Priced lines the customer pays from the chat"_s, u"receipt_long"_s},
      {u"quotation"_s, u"Quotation"_s, u"Priced lines the customer can accept"_s, u"request_quote"_s},
      {u"proposal"_s, u"Proposal"_s, u"On your letterhead, for the customer to accept"_s, u"article"_s},
      {u"letter"_s, u"Letter"_s, u"On your letterhead"_s, u"mail"_s},
};
  return rows;
}

// "Send a business document": one row per kind; a tap closes the sheet with that kind.
class DocumentKindSheet : public QWidget {
 public:
  explicit DocumentKindSheet(QWidget *parent = nullptr) : QWidget(parent) {
    setObjectName(u"documentKindSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(6);
    auto *heading = new QLabel(u"Send a business document"_s, this);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    for (const DocumentKindRow &row : documentKindRows()) {
      auto *button = new QPushButton(this);
      button->setObjectName(u"documentKind_"_s + row.kind);
      // The button has no text of its own, its words being child labels, so the name a screen
      // reader speaks has to be set here.
      button->setAccessibleName(row.label);
      button->setFlat(true);
      button->setMinimumHeight(56);
      auto *line = new QHBoxLayout(button);
      line->setContentsMargins(12, 6, 12, 6);
      auto *icon = new QLabel(button);
      icon->setPixmap(TalvikIcons::icon(row.icon, kit::theme().colors.primary, false, 24).pixmap(24, 24));
      line->addWidget(icon);
      auto *texts = new QVBoxLayout;
      auto *title = new QLabel(row.label, button);
      QFont tf = title->font();
      tf.setBold(true);
      title->setFont(tf);
      texts->addWidget(title);
      texts->addWidget(new QLabel(row.line, button));
      line->addLayout(texts, 1);
      const QString kind = row.kind;
      // The click closes the route with the kind as a string value. Closing the sheet any other
      // way yields no such string, which sendBusinessDocument takes as a cancelled choice. A sheet
      // that sits in no route ignores the click.
      connect(button, &QPushButton::clicked, this, [this, kind] {
        if (auto *route = kit::Route::of(this)) route->close(kit::Value(kind));
      });
      column->addWidget(button);
    }
  }
};

// A note for the other side: the field's text trimmed (maybe empty), or none when left.
class DocumentNoteDialog : public QWidget {
 public:
  // Builds the note field with its two ways out. Back closes with an empty value and confirm
  // closes with a string, possibly an empty one; askDocumentNote tells the two apart by type, so
  // Back must not return an empty string.
  DocumentNoteDialog(const QString &title, const QString &hint, const QString &confirm, QWidget *parent = nullptr)
      : QWidget(parent) {
    setObjectName(u"documentNoteDialog"_s);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPixelSize(17);
    heading->setFont(f);
    column->addWidget(heading);
    field = new QPlainTextEdit(this);
    field->setObjectName(u"documentNote"_s);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(60);
    connect(field, &QPlainTextEdit::textChanged, this, [this] {
      // At most 300 characters.
      const QString text = field->toPlainText();
      // Setting the text fires textChanged again from inside this handler. The second pass sees
      // exactly 300 characters and stops, so the strict comparison is what ends the recursion.
      // Replacing the text also resets the cursor, hence the move to the end.
      if (text.size() > 300) {
        field->setPlainText(text.left(300));
        field->moveCursor(QTextCursor::End);
      }
    });
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *back = new QPushButton(u"Back"_s, this);
    back->setObjectName(u"documentNoteBack"_s);
    connect(back, &QPushButton::clicked, this, [this] {
      if (auto *route = kit::Route::of(this)) route->close(kit::Value());
    });
    auto *ok = new QPushButton(confirm, this);
    ok->setObjectName(u"documentNoteConfirm"_s);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
      if (auto *route = kit::Route::of(this)) route->close(kit::Value(field->toPlainText().trimmed()));
    });
    buttons->addWidget(back);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    field->setFocus();
  }

 private:
  QPlainTextEdit *field;
};

// The 11 removed characters are the length of "Exception: " with its space, so "Exception: No
// network" becomes "No network". The match is case-sensitive and one prefix at most is removed.
QString withoutExceptionPrefix(QString text) {
  if (text.startsWith(u"Exception: "_s)) text.remove(0, 11);
  return text;
}

// Turns a caught error into a sentence for the user by rethrowing it and sorting it by type.
// UserError is tried first so that its own sentence is used rather than what(). The pointer must
// not be null, since rethrowing a null one is undefined; the callers here pass the current
// exception from inside a catch block.
QString exceptionText(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const kit::UserError &e) {
    return withoutExceptionPrefix(e.sentence());
  } catch (const std::exception &e) {
    return withoutExceptionPrefix(QString::fromUtf8(e.what()));
  } catch (...) {
  }
  return u"Something went wrong."_s;
}

}  // namespace

// Hands over to ChatService, so the wording of the message text is kept in one place.
QString ChatScreen::businessDocumentText(const QString &kindLabel, const kit::Map &documentRef) {
  return ChatService::businessDocumentText(kindLabel, documentRef);
}

// Builds the line of text that stands for the document in the chat. For label "Invoice", number
// "A7", totalKobo 125005 and title "Roof" it gives "Invoice A7 · ₦1250.05 · Roof".
QString ChatService::businessDocumentText(const QString &kindLabel, const kit::Map &documentRef) {
  QString text = kindLabel + u" "_s + documentRef.value(u"number"_s).asString();
  const qint64 total = documentRef.value(u"totalKobo"_s).asInt(0);
  // A missing, zero or negative total leaves the amount out, so a letter shows no price.
  if (total >= 1) {
    text += u" · ₦"_s + QString::number(total / 100);
    // Kobo appear when they are not zero, padded to two digits: 125005 ends in ".05" and not ".5",
    // while 125000 gives plain "₦1250".
    if (total % 100 != 0) text += u'.' + QString::number(total % 100).rightJustified(2, u'0');
  }
  const QString title = documentRef.value(u"title"_s).asString();
  if (!title.trimmed().isEmpty()) text += u" · "_s + title;
  return text;
}

// Sending as the business is enough by itself. Otherwise the chat must belong to a business, the
// viewer must be known, and the viewer must not be the customer in it, which leaves the business's
// side of the chat.
bool ChatScreen::canSendBusinessDocument() const {
  if (sendAsBusiness) return true;
  if (chatBusinessId.isEmpty() || viewerUid.isEmpty()) return false;
  return viewerUid != chatCustomerId;
}

// Runs the whole send: pick a kind, read the business profile, let the matching page create the
// document, post a text message for it, then link the two. Leaving the sheet or the page ends it
// quietly before anything is posted. The screen may close during a wait, so alive is tested after
// each step that waits on a page.
kit::Task<void> ChatScreen::sendBusinessDocument() {
  kit::Alive alive(this);
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) co_return;
  // A chat with no business id falls back to the signed-in user's uid, the same key
  // businessToSendDocumentsFrom uses for the viewer's own profile.
  const QString businessId = chatBusinessId.isEmpty() ? uid : chatBusinessId;
  auto picking = kit::showSheet(this, [] { return new DocumentKindSheet; }, {.name = u"DocumentKindSheet"_s});
  const kit::Value picked = co_await picking;
  if (!alive || !picked.isString()) co_return;
  const QString kind = picked.asString();
  const QString label = businessDocumentKindLabel(businessDocumentKindFrom(kind));
  try {
    // The profile stays empty when there is no Firestore or the document holds no data. The name
    // and contacts are then blank and the flow carries on.
    kit::Map profile;
    if (cloud::Firestore *db = AppCloud::firestore()) {
      auto reading = db->doc(u"businessProfiles/"_s + businessId).get();
      const cloud::DocumentSnapshot snap = co_await reading;
      profile = snap.data();
    }
    if (!alive) co_return;
    const QString businessName = profile.value(u"businessName"_s).asString();
    kit::Map documentRef;
    // Kinds with priced lines go to the invoice creator, which is also given the bank account and
    // contact details. Other kinds need neither and go to the letter composer.
    if (kind == u"invoice"_s || kind == u"quotation"_s) {
      auto provisioning = BusinessWalletService().provisionAccountNumber(businessId);
      const std::optional<BusinessBankAccount> account = co_await provisioning;
      if (!alive) co_return;
      QStringList contacts;
      // Phone comes before email, and an empty one is skipped so that the joined text has no stray
      // separator.
      for (const QString &key : {u"phoneNumber"_s, u"email"_s})
        if (const QString v = profile.value(key).asString(); !v.isEmpty()) contacts << v;
      // No account is not an error here: the creator opens with empty account number, bank and
      // account name.
      const BusinessBankAccount a = account.value_or(BusinessBankAccount{});
      auto creating = Destinations::push(this, u"ChatScreen._sendBusinessDocument"_s, destination::invoiceCreator,
                                         destination::InvoiceCreatorPage{kind, businessName, contacts.join(u" · "_s), a.accountNumber,
                                                                         a.bankName, a.accountName, businessId, true});
      const kit::Value made = co_await creating;
      // A page closed without a finished document returns something other than a map, and then no
      // message is sent.
      if (!alive || !made.isMap()) co_return;
      documentRef = made.toMap();
    } else {
      // Letters and proposals: the server numbers and renders them on the letterhead.
      auto composing = Destinations::push(this, u"ChatScreen._sendBusinessDocument"_s, destination::businessLetterComposer,
                                          destination::BusinessLetterComposerPage{businessId, businessName, kind});
      const kit::Value made = co_await composing;
      if (!alive || !made.isMap()) co_return;
      documentRef = made.toMap();
    }
    if (!alive) co_return;
    // The message goes out as plain text; the server puts the document reference on it when the
    // document is linked to it, so no client can write a document's status or total into a chat.
    SendMessageOptions options;
    options.sendAsBusiness = sendAsBusiness;
    // The message has to go first, because linking needs the id that the send returns.
    auto sending = chatService.sendMessage(chat, businessDocumentText(label, documentRef), options);
    const MessageModel sent = co_await sending;
    const QString docId = documentRef.value(u"docId"_s).asString();
    const QString chatId = chat;
    // Linking runs detached, so the send does not wait for it and the screen may close meanwhile.
    // The ids are passed as parameters, which are copied into the coroutine's frame; captures
    // would be lost with the temporary lambda at the first suspension.
    kit::detach(
        [](QString docId, QString businessId, QString chatId, QString messageId) -> kit::Task<void> {
          try {
            auto linking = BusinessDocumentsService().link(docId, businessId, chatId, messageId);
            const BusinessDocumentLink linked = co_await linking;
            Q_UNUSED(linked);
          } catch (...) {
            // A failed link is recorded and not shown to the user. The message has already gone
            // out and stays in the chat as plain text.
            ErrorHandler::recordError(std::current_exception(), {}, u"ChatScreen._sendBusinessDocument link"_s);
          }
        }(docId, businessId, chatId, sent.id),
        u"ChatScreen._sendBusinessDocument link"_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), ShowOptions{exceptionText(std::current_exception())});
  }
}

// Gives the viewer's uid and business name when the viewer has a business profile and is talking
// to somebody else. A missing profile, a chat with oneself and a failed read all give the same
// empty answer, so callers cannot tell an error from having no business.
kit::Task<std::optional<std::pair<QString, QString>>> ChatScreen::businessToSendDocumentsFrom() const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db || viewerUid.isEmpty() || other.uid.isEmpty() || other.uid == viewerUid) co_return std::nullopt;
  try {
    auto reading = db->doc(u"businessProfiles/"_s + viewerUid).get();
    const cloud::DocumentSnapshot snap = co_await reading;
    if (!snap.exists()) co_return std::nullopt;
    const QString name = snap.data().value(u"businessName"_s).asString().trimmed();
    // A profile with a blank name still counts as a business and gets a general wording in place
    // of the name.
    co_return std::pair{viewerUid, name.isEmpty() ? u"your business"_s : name};
  } catch (...) {
    co_return std::nullopt;
  }
}

// Both names go into a single arg call, which fills the markers in one pass. With two chained
// calls, a business name containing "%2" would be filled in by the second.
QString ChatScreen::businessDocumentsWhereText(const QString &businessName, const QString &customerName) {
  return u"Invoices (with VAT when you switch it on), quotations, proposals and letters go to a customer from %1's own "
         "chat with them, where your team sees them and the customer can pay an invoice from its card.\n\nOpen %1's chat "
         "with %2, then tap Attach and choose Business document."_s.arg(businessName, customerName);
}

// Explains that documents go out from the business's chat and, if the user agrees, opens that chat
// with the same person. The strings are taken by value because the coroutine still needs them
// after it has been suspended.
kit::Task<void> ChatScreen::sendDocumentFromBusinessChat(QString businessId, QString businessName) {
  kit::Alive alive(this);
  kit::AlertOptions where;
  where.title = u"Send it from "_s + businessName;
  where.content = businessDocumentsWhereText(businessName, other.safeDisplayName());
  where.actions = {{u"Not now"_s, false}, {u"Open business chat"_s, true, kit::DialogAction::Role::Primary}};
  auto asking = kit::showAlert(this, where);
  const kit::Value answer = co_await asking;
  // Anything but a true answer ends it here, so dismissing the alert counts as "Not now".
  if (!alive || !(answer.isBool() && answer.asBool())) co_return;
  try {
    auto opening = BusinessInboxService().openChat(businessId, other.uid);
    const QString chatId = co_await opening;
    auto showing = NavigationService::openChatById(chatId);
    co_await showing;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), ShowOptions{exceptionText(std::current_exception())});
  }
}

// Asks for a note and returns nothing when the user backs out. An empty string is a real answer:
// the user confirmed without writing anything.
kit::Task<std::optional<QString>> ChatScreen::askDocumentNote(QString title, QString hint, QString confirm) {
  auto asking = kit::showDialog(this, [title, hint, confirm] { return new DocumentNoteDialog(title, hint, confirm); },
                                {.name = u"DocumentNoteDialog"_s});
  const kit::Value answer = co_await asking;
  if (!answer.isString()) co_return std::nullopt;
  co_return answer.asString();
}

// The public page's address: the card's own, else the one the server gives when asked for the link.
kit::Task<QString> ChatScreen::documentAddress(DocumentMessageCard doc) {
  if (!doc.publicId.isEmpty()) co_return BusinessDocumentsService::pageUrl(doc.publicId);
  // Asks for the link by document and merchant alone, with no chat or message id, unlike the call
  // made after sending.
  auto linking = BusinessDocumentsService().link(doc.docId, doc.merchantUid);
  const BusinessDocumentLink linked = co_await linking;
  co_return linked.url;
}

// Handles every button of a document card in two stages: first the questions an action needs, then
// the server call or the link. The paying set marks a card busy for all actions, not just payment,
// and each way out on a living screen must clear the mark or the card stays blocked.
kit::Task<void> ChatScreen::documentCardAction(MessageModel message, QString action) {
  kit::Alive alive(this);
  if (!message.documentRef || paying.contains(message.id)) co_return;
  const DocumentMessageCard doc = DocumentMessageCard::read(*message.documentRef);
  const QString lower = doc.kindLabel().toLower();
  // The card is busy from the first tap, so a second tap cannot start the same action twice.
  setPaying(message.id, true);
  std::optional<QString> note;
  // Actions that ask nothing, such as accept, open and share, keep this true and go straight to
  // the second stage.
  bool go = true;
  if (action == u"cancel"_s) {
    auto asking = askDocumentNote(u"Cancel this "_s + lower + u"?"_s, u"A word for the customer (optional)"_s, u"Cancel it"_s);
    note = co_await asking;
    // Tests that an answer was given, not that it has text, so an empty note still goes ahead. It
    // also guarantees that the note holds a value where it is dereferenced further down.
    go = note.has_value();
  } else if (action == u"decline"_s) {
    auto asking = askDocumentNote(u"Decline this "_s + lower + u"?"_s, u"A word for the business (optional)"_s, u"Decline"_s);
    note = co_await asking;
    go = note.has_value();
  } else if (action == u"review"_s) {
    auto asking = askDocumentNote(u"What should change?"_s, u"Tell the business what to look at again"_s, u"Send"_s);
    note = co_await asking;
    go = note.has_value();
  } else if (action == u"pay"_s) {
    try {
      // The account check comes before the PIN, and the PIN is asked for only if the check passed.
      // An error in either stops the payment.
      auto verified = requireVerifiedAccount(this);
      go = co_await verified;
      if (go && alive) {
        auto pin = requirePaymentPin(this);
        go = co_await pin;
      }
    } catch (...) {
      go = false;
      if (alive) ErrorHandler::show(this, std::current_exception(), ShowOptions{exceptionText(std::current_exception())});
    }
  }
  if (!alive) co_return;
  if (!go) {
    setPaying(message.id, false);
    co_return;
  }
  try {
    const BusinessDocumentsService documents;
    if (action == u"pay"_s) {
      PaymentService payments;
      auto charging = payments.payBusinessInvoice(doc.docId, doc.merchantUid);
      const kit::Map reply = co_await charging;
      // The payment has been made by now, whether or not the screen is still open; a closed screen
      // only skips the receipt.
      if (alive) {
        const kit::Value receipt = reply.value(u"receipt"_s);
        if (receipt.isMap())
          Destinations::open(this, u"DocumentMessageCard._pay"_s, destination::paymentReceipt,
                             destination::PaymentReceiptPage{receipt.toMap()});
        else
          ErrorHandler::success(this, u"Paid."_s);
      }
    } else if (action == u"accept"_s) {
      auto answering = documents.respond(u"accept"_s, doc.docId, doc.merchantUid, QString());
      const kit::Map reply = co_await answering;
      Q_UNUSED(reply);
      if (alive) ErrorHandler::success(this, doc.kindLabel() + u" accepted."_s);
    } else if (action == u"decline"_s || action == u"review"_s) {
      // The button's "decline" is called "reject" in the service's request, while "review" keeps
      // its name. Both carry the note.
      auto answering = documents.respond(action == u"decline"_s ? u"reject"_s : u"review"_s, doc.docId, doc.merchantUid, *note);
      const kit::Map reply = co_await answering;
      Q_UNUSED(reply);
      if (alive)
        ErrorHandler::success(this, action == u"decline"_s ? u"Declined. The business has been told."_s
                                                           : u"Sent. The business will review it."_s);
    } else if (action == u"cancel"_s) {
      auto cancelling = documents.cancel(doc.docId, doc.merchantUid, *note);
      const kit::Map reply = co_await cancelling;
      Q_UNUSED(reply);
      if (alive) ErrorHandler::success(this, doc.kindLabel() + u" cancelled."_s);
    } else if (action == u"open"_s || action == u"save"_s) {
      auto addressing = documentAddress(doc);
      const QString page = co_await addressing;
      // When the card has no public id, it is taken from the fetched address as whatever follows
      // the last slash: an address ending in "/ab12" gives "ab12".
      const QString publicId = doc.publicId.isEmpty() ? page.section(u'/', -1) : doc.publicId;
      // The second argument tells saving from opening. Without a PDF both buttons lead to the
      // public page.
      const QString address = doc.hasPdf ? BusinessDocumentsService::pdfUrl(publicId, action == u"save"_s)
                                         : BusinessDocumentsService::pageUrl(publicId);
      openPlatformUrl(address);
    } else if (action == u"copyLink"_s) {
      auto addressing = documentAddress(doc);
      const QString address = co_await addressing;
      if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(address);
      if (alive) ErrorHandler::success(this, u"Link copied."_s);
    } else if (action == u"share"_s) {
      auto addressing = documentAddress(doc);
      const QString address = co_await addressing;
      if (auto share = AppCloud::platform().share) share->share(kit::ShareRequest{{}, doc.shareText(address), {}});
    }
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), ShowOptions{exceptionText(std::current_exception())});
  }
  // Reached after success and after a reported error alike, so a failed action can be tried again.
  if (alive) setPaying(message.id, false);
}
