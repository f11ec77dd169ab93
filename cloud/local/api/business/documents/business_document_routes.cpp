// A business's documents on the server: every change after the team creates one (conversion, payment
// recorded by hand, cancellation, the customer's answer, the customer's payment from the wallet), the
// chat message that carries it, and its public page and PDF, rendered here from what is stored.

#include <QDate>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/brand_kit.h"
#include "cloud/local/api/business/business_chats.h"
#include "cloud/local/api/common/business_document_pdf.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/api/common/web_visits.h"
#include "cloud/wallet_status.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_document_routes {

using wallet::refusal;

const QString notTeam = u"Only this business's team can change its documents."_s;
const QString noDocument = u"This document does not exist."_s;
// Shared by the 409 answers of convert, mark-paid, cancel, respond and pay, whenever the
// document's stored status no longer allows the step.
const QString notOpen = u"This document is no longer open."_s;
const QString notCustomer = u"Only the customer this was sent to can answer it."_s;
// Counts decoded bytes. The base64 text of a file this size is about a third longer, so
// `uploadPdf` derives its own limit for the encoded form.
inline constexpr qsizetype maxUploadBytes = 2 * 1024 * 1024;
// Compared with `QString::size()`, so it counts UTF-16 units after trimming, not bytes; a
// character outside the basic plane counts as two.
inline constexpr qsizetype maxLetterText = 20000;

// Quotations, letters and proposals live under this path too; only `kind` tells them apart. The
// business id is part of the path, so a document id is found only together with the business that
// owns it, which is what makes a role check on that business enough.
QString documentPath(const QString &merchantId, const QString &documentId) {
  return u"aiBusinessInvoices/%1/invoices/%2"_s.arg(merchantId, documentId);
}
// One entry for each document, so a second upload replaces the first. The key holds the document
// id, so an invoice converted from a quotation does not inherit the quotation's uploaded PDF.
QString uploadedPdfPath(const QString &merchantId, const QString &documentId) {
  return u"businessDocumentPdfs/%1_%2"_s.arg(merchantId, documentId);
}

// Sum of the lines before VAT, in kobo. Two at 150000 plus one at 50000 gives 350000. A document
// without lines falls back to its stored amount, and a line without a quantity counts as one.
qint64 storedSubtotal(const kit::Map &d) {
  const kit::List lines = d.value(u"lineItems"_s).asList();
  if (lines.empty()) return d.value(u"amountKobo"_s).asInt();
  qint64 sum = 0;
  for (const kit::Value &l : lines) sum += l[u"quantity"_s].asInt(1) * l[u"unitPriceKobo"_s].asInt();
  return sum;
}

// The card that the chat message carries, always from the stored document.
kit::Map cardOf(const QString &merchantId, const QString &documentId, const kit::Map &d) {
  // Missing fields get the same defaults as elsewhere here: no kind means an invoice, no status
  // means open. The title gives way to the description only when it is null; a title stored as an
  // empty string stays empty. `hasPdf` follows the public id, since the PDF is served under that
  // id and can be rendered on request.
  kit::Map card{{"merchantUid", merchantId},
                {"docId", documentId},
                {"kind", d.value(u"kind"_s).asString(u"invoice"_s)},
                {"number", d.value(u"number"_s).asString()},
                {"title", d.value(u"title"_s).isNull() ? d.value(u"description"_s).asString() : d.value(u"title"_s).asString()},
                {"customerName", d.value(u"customerName"_s).asString()},
                {"totalKobo", d.value(u"amountKobo"_s).asInt()},
                {"status", d.value(u"status"_s).asString(u"open"_s)},
                {"publicId", d.value(u"publicId"_s).asString()},
                {"pdfUrl", QString()},
                {"hasPdf", !d.value(u"publicId"_s).asString().isEmpty()}};
  if (!d.value(u"note"_s).asString().isEmpty()) card.insert(u"note"_s, d.value(u"note"_s).asString());
  return card;
}

// Writes the document's new state and the card of the chat message that carries it, in `tx`.
void writeDocument(ServerTransaction &tx, const QString &merchantId, const QString &documentId, const kit::Map &d) {
  // The caller passes the whole document, not just the changed fields, so each handler reads it,
  // edits its copy and hands that back. Every change to a document already in a chat should go
  // through here, or the card in the chat keeps showing the old status.
  tx.set(documentPath(merchantId, documentId), d);
  const QString chatId = d.value(u"chatId"_s).asString(), messageId = d.value(u"messageId"_s).asString();
  // A document not yet linked has no ids here, and the message may be gone by now. In both cases
  // the document is still stored and only the card is skipped.
  if (!chatId.isEmpty() && !messageId.isEmpty() && tx.get(u"chats/%1/messages/%2"_s.arg(chatId, messageId)))
    tx.update(u"chats/%1/messages/%2"_s.arg(chatId, messageId), kit::Map{{"documentRef", cardOf(merchantId, documentId, d)}});
}

QString moneyText(qint64 kobo) { return wallet::nairaText(kobo); }

// The document's lines under the letterhead, which carries the business's name, logo and contacts.
QList<business_documents::PdfLine> pdfLinesOf(const kit::Map &d) {
  using business_documents::PdfLine;
  // Handles every kind, letters included: `publicPdf` falls back to these lines whenever it has
  // neither an uploaded file nor a rendered letter.
  const QString kind = d.value(u"kind"_s).asString(u"invoice"_s);
  QList<PdfLine> out;
  const QString label = kind.left(1).toUpper() + kind.mid(1);
  out << PdfLine{label.toUpper() + u"  "_s + d.value(u"number"_s).asString(), 12, true};
  const QDateTime created = d.value(u"createdAt"_s).asDateTime();
  if (created.isValid()) out << PdfLine{QLocale(QLocale::English).toString(created.date(), u"d MMM yyyy"_s), 10, false};
  out << PdfLine{QString(), 8, false};
  if (kind == u"letter"_s || kind == u"proposal"_s) {
    out << PdfLine{d.value(u"title"_s).asString(), 14, true};
    // A blank line separates paragraphs. `simplified()` then folds single line breaks and runs of
    // spaces into one space, so a paragraph becomes one line entry; markdown marks are not
    // interpreted and stay in the text.
    for (const QString &paragraph : d.value(u"markdown"_s).asString().split(u"\n\n"_s)) {
      out << PdfLine{paragraph.simplified(), 11, false};
      out << PdfLine{QString(), 6, false};
    }
    for (const kit::Value &s : d.value(u"signatories"_s).asList()) {
      out << PdfLine{s[u"name"_s].asString(), 11, true};
      if (!s[u"role"_s].asString().isEmpty()) out << PdfLine{s[u"role"_s].asString(), 10, false};
    }
    // Letters and proposals end here, since the customer, item and total lines below would have
    // nothing to show for them.
    return out;
  }
  out << PdfLine{(kind == u"quotation"_s ? u"Quotation for "_s : u"Bill to "_s) + d.value(u"customerName"_s).asString(u"-"_s), 11, false};
  const kit::List lines = d.value(u"lineItems"_s).asList();
  // An invoice of one amount still gets an item line, worded as one unit of its description at the
  // full amount.
  if (lines.empty())
    out << PdfLine{d.value(u"description"_s).asString(u"Amount due"_s) + u"  1 x "_s + moneyText(d.value(u"amountKobo"_s).asInt()), 10, false};
  for (const kit::Value &l : lines) {
    // The same default quantity as in `storedSubtotal`; if the two differed, the printed lines
    // would not add up to the printed subtotal.
    const qint64 q = l[u"quantity"_s].asInt(1), p = l[u"unitPriceKobo"_s].asInt();
    out << PdfLine{u"%1  %2 x %3  =  %4"_s.arg(l[u"description"_s].asString()).arg(q).arg(moneyText(p), moneyText(q * p)), 10, false};
  }
  const qint64 subtotal = storedSubtotal(d), rate = d.value(u"taxTenthPercent"_s).asInt();
  out << PdfLine{u"Subtotal  "_s + moneyText(subtotal), 10, false};
  // The rate is held in tenths of a percent: 75 prints as 7.5%, and the division by 1000 turns it
  // into a share of the subtotal. This is the formula of `totalFromLines`, so change both
  // together.
  if (rate >= 1) out << PdfLine{u"VAT (%1%)  %2"_s.arg(QString::number(rate / 10.0, 'f', 1), moneyText(subtotal * rate / 1000)), 10, false};
  // Prints the stored total, which is also what the chat card shows. `payRefusal` compares that
  // figure with the recomputed one before any money moves.
  out << PdfLine{u"Total  "_s + moneyText(d.value(u"amountKobo"_s).asInt()), 13, true};
  out << PdfLine{u"Status: "_s + d.value(u"status"_s).asString(u"open"_s), 10, false};
  return out;
}

// The document as the team sees it; a refusal when the caller is not on the team or it is missing.
struct TeamDocument {
  // When this is set, `doc` is empty, so callers must return it before they touch the document.
  std::optional<Response> refused;
  kit::Map doc;
};
// Run inside the caller's transaction, so the role and the document that were checked belong to
// the same transaction as the write that follows.
TeamDocument teamDocument(ServerTransaction &tx, const Request &r) {
  const QString merchantId = r.param(u"businessId"_s), documentId = r.param(u"documentId"_s);
  // The role is checked before the document is read, so someone outside the team gets the same 403
  // whether or not the document exists.
  if (!business::roleIn(tx, merchantId, r.uid)) return {refusal(403, notTeam, u"NOT_MEMBER"_s), {}};
  const auto doc = tx.get(documentPath(merchantId, documentId));
  if (!doc) return {refusal(404, noDocument), {}};
  return {std::nullopt, *doc};
}

// Both ids come from the URL and are put into storage paths, so handlers call this before opening
// a transaction. A malformed id gets the same 404 as a missing document.
bool wellFormed(const Request &r) {
  return business::isWellFormedId(r.param(u"businessId"_s)) && business::isWellFormedId(r.param(u"documentId"_s));
}

QString pageUrlOf(const Request &r, const QString &publicId) {
  QString host;
  for (const auto &[name, value] : r.headers)
    if (name == "host") host = QString::fromLatin1(value);
  return u"http://"_s + (host.isEmpty() ? u"127.0.0.1"_s : host) + u"/d/"_s + publicId;
}

Response convert(Store &store, const Request &r) {
  if (!wellFormed(r)) return refusal(404, noDocument);
  // The new invoice and the quotation's change of status are written in one transaction, so a
  // quotation cannot be marked converted without its invoice, nor yield a second one: the next
  // call finds it no longer open.
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    TeamDocument t = teamDocument(tx, r);
    if (t.refused) return *t.refused;
    // Read without a default, so a document with no kind, treated as an invoice elsewhere, is
    // refused here too.
    if (t.doc.value(u"kind"_s).asString() != u"quotation"_s) return refusal(400, u"Only a quotation can be turned into an invoice."_s);
    if (t.doc.value(u"status"_s).asString() != u"open"_s) return refusal(409, notOpen);
    const QString merchantId = r.param(u"businessId"_s), invoiceId = wallet::randomId();
    kit::Map invoice = t.doc;
    // These belong to the quotation's own life. With the old chat and message ids, the invoice's
    // next write would replace the quotation's card; with the old public id, `link` would see one
    // already set, create no link entry, and the address would still lead to the quotation.
    for (const char *key : {"chatId", "messageId", "customerId", "publicId", "note", "paidAt"}) invoice.remove(QString::fromLatin1(key));
    // A readable number made of the year and the first six characters of the id: an id starting
    // a1b2c3 in 2025 gives INV-2025-A1B2C3. Look documents up by the full id, not by this.
    const QString number = u"INV-%1-%2"_s.arg(QDate::currentDate().year()).arg(invoiceId.left(6).toUpper());
    invoice.insert(u"kind"_s, u"invoice"_s);
    invoice.insert(u"number"_s, number);
    invoice.insert(u"status"_s, u"open"_s);
    invoice.insert(u"createdAt"_s, kit::Value(kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc())));
    invoice.insert(u"convertedFrom"_s, r.param(u"documentId"_s));
    // Stored directly, without `writeDocument`, because the new invoice has no chat message yet;
    // `link` attaches one later.
    tx.set(documentPath(merchantId, invoiceId), invoice);
    t.doc.insert(u"status"_s, u"converted"_s);
    // The quotation may already sit in a chat, so it goes through `writeDocument` to turn its card
    // to converted as well.
    writeDocument(tx, merchantId, r.param(u"documentId"_s), t.doc);
    return Response::ofJson(kit::Map{{"status", true}, {"number", number}, {"documentId", invoiceId}});
  });
}

Response markPaid(Store &store, const Request &r) {
  if (!wellFormed(r)) return refusal(404, noDocument);
  // The accepted values are stored as they are in `paymentMethod`. Payment from the wallet is not
  // among them; `pay` writes its own value for that.
  static const QSet<QString> methods{u"cash"_s, u"talvik_account"_s, u"bank_transfer"_s, u"pos_card"_s, u"other"_s};
  const QString method = bodyText(r, "method").trimmed();
  if (!methods.contains(method)) return refusal(400, u"Choose how the invoice was paid."_s);
  // Optional free text from the team, cut to 100 characters rather than refused when longer.
  const QString reference = bodyText(r, "reference").trimmed().left(100);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    TeamDocument t = teamDocument(tx, r);
    if (t.refused) return *t.refused;
    if (t.doc.value(u"kind"_s).asString(u"invoice"_s) != u"invoice"_s) return refusal(400, u"Only an invoice can be marked paid."_s);
    // Only an open invoice qualifies, so a payment already recorded, by hand or through the
    // wallet, cannot be overwritten by a later one.
    if (t.doc.value(u"status"_s).asString() != u"open"_s) return refusal(409, notOpen);
    t.doc.insert(u"status"_s, u"paid"_s);
    t.doc.insert(u"paidAt"_s, utcIsoNow());
    t.doc.insert(u"paymentMethod"_s, method);
    t.doc.insert(u"paymentReference"_s, reference);
    // Marked by hand: the money did not pass through the wallet, so nothing enters the ledger.
    t.doc.insert(u"paidBy"_s, u"manual"_s);
    // `paidBy` says how the payment was recorded, so the team member who recorded it is kept in a
    // field of its own.
    t.doc.insert(u"markedPaidBy"_s, r.uid);
    writeDocument(tx, r.param(u"businessId"_s), r.param(u"documentId"_s), t.doc);
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

Response cancel(Store &store, const Request &r) {
  if (!wellFormed(r)) return refusal(404, noDocument);
  const QString note = bodyText(r, "note").trimmed().left(300);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    TeamDocument t = teamDocument(tx, r);
    if (t.refused) return *t.refused;
    const QString status = t.doc.value(u"status"_s).asString(u"open"_s);
    // Lists the final states rather than the allowed ones: an accepted, rejected or
    // review-requested document can still be cancelled, and so can a letter.
    if (status == u"paid"_s || status == u"cancelled"_s || status == u"converted"_s) return refusal(409, notOpen);
    t.doc.insert(u"status"_s, u"cancelled"_s);
    // An empty note leaves the stored one in place, so a note the customer left with their answer
    // stays on the document and its card.
    if (!note.isEmpty()) t.doc.insert(u"note"_s, note);
    writeDocument(tx, r.param(u"businessId"_s), r.param(u"documentId"_s), t.doc);
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

Response respond(Store &store, const Request &r) {
  if (!wellFormed(r)) return refusal(404, noDocument);
  // Maps what the caller may send to the status that is stored. Anything outside these three keys
  // is refused before the store is touched.
  static const QHash<QString, QString> outcomes{{"accept", "accepted"}, {"reject", "rejected"}, {"review", "review_requested"}};
  const QString action = bodyText(r, "action").trimmed();
  if (!outcomes.contains(action)) return refusal(400, u"Choose accept, decline or review."_s);
  const QString note = bodyText(r, "note").trimmed().left(300);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Read directly rather than through `teamDocument`, because the caller here is the customer,
    // who need not be on the team.
    const auto doc = tx.get(documentPath(r.param(u"businessId"_s), r.param(u"documentId"_s)));
    if (!doc) return refusal(404, noDocument);
    kit::Map d = *doc;
    // A document has no customer until `link` ties it to a chat, so until then nobody can answer
    // it. The id stored from the chat is the only proof of who the customer is.
    if (d.value(u"customerId"_s).asString().isEmpty() || d.value(u"customerId"_s).asString() != r.uid)
      return refusal(403, notCustomer, u"NOT_CUSTOMER"_s);
    const QString kind = d.value(u"kind"_s).asString(u"invoice"_s), status = d.value(u"status"_s).asString(u"open"_s);
    // Asking for a review leaves the document answerable, so the customer can still accept or
    // reject afterwards. Accepting or rejecting closes it to further answers.
    if (status != u"open"_s && status != u"review_requested"_s) return refusal(409, notOpen);
    // A letter takes no answer at all. An invoice can be rejected or sent for review but not
    // accepted; it is settled by paying it.
    if (kind == u"letter"_s || (action == u"accept"_s && kind == u"invoice"_s))
      return refusal(400, u"This document cannot be answered that way."_s);
    d.insert(u"status"_s, outcomes.value(action));
    if (!note.isEmpty()) d.insert(u"note"_s, note);
    writeDocument(tx, r.param(u"businessId"_s), r.param(u"documentId"_s), d);
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

// Names the chat message that carries the document (sent by the team into a chat of this business, or
// the owner's own private chat) and gives the document its public id. The customer is taken from the
// chat, never from the caller.
Response link(Store &store, const Request &r) {
  if (!wellFormed(r)) return refusal(404, noDocument);
  const QString chatId = bodyText(r, "chatId").trimmed(), messageId = bodyText(r, "messageId").trimmed();
  // Both ids or neither. With neither, the call only makes sure the document has a public id and
  // returns its address; one without the other is refused.
  if (chatId.isEmpty() != messageId.isEmpty() || (!chatId.isEmpty() && (!business::isWellFormedId(chatId) || !business::isWellFormedId(messageId))))
    return refusal(400, u"Name both the chat and the message."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    TeamDocument t = teamDocument(tx, r);
    if (t.refused) return *t.refused;
    const QString merchantId = r.param(u"businessId"_s), documentId = r.param(u"documentId"_s);
    if (!chatId.isEmpty()) {
      const auto chat = tx.get(u"chats/"_s + chatId);
      const auto message = tx.get(u"chats/%1/messages/%2"_s.arg(chatId, messageId));
      // A missing chat, a missing message and a message sent by someone else share one answer, so
      // the caller learns nothing about chats that are not theirs. The sender must be the caller,
      // as this message's card is about to be written.
      if (!chat || !message || message->value(u"senderId"_s).asString() != r.uid)
        return refusal(404, u"That message is not yours in this chat."_s);
      QString customer;
      // In a business chat the customer is a field of the chat. Otherwise the chat must be a
      // private one and the caller's own id must be the business id; the customer is then the
      // participant who is not the caller.
      if (business_chats::isBusinessChatOf(*chat, merchantId)) {
        customer = chat->value(u"customerId"_s).asString();
      } else if (merchantId == r.uid && !chat->value(u"isGroup"_s).asBool()) {
        for (const QString &p : chat->value(u"participants"_s).asStringList())
          if (p != r.uid) customer = p;
      }
      // Also reached when a business chat has no customer recorded, so a document is not tied to a
      // chat without someone who can answer it.
      if (customer.isEmpty()) return refusal(403, u"This chat is not one of this business's customers."_s);
      const QString earlier = t.doc.value(u"messageId"_s).asString();
      // Naming the same message again is allowed, so a repeated call succeeds. A different message
      // is refused, because only one message id is stored and the earlier card would stop being
      // updated.
      if (!earlier.isEmpty() && earlier != messageId) return refusal(409, u"This document is already in a chat."_s);
      const QString carried = message->value(u"documentRef"_s).asMap().value(u"docId"_s).asString();
      // The reverse check: one message carries one document. Without it, two documents would keep
      // overwriting each other's card in the same message.
      if (!carried.isEmpty() && carried != documentId) return refusal(409, u"That message already carries another document."_s);
      t.doc.insert(u"chatId"_s, chatId);
      t.doc.insert(u"messageId"_s, messageId);
      t.doc.insert(u"customerId"_s, customer);
    }
    // Created once and then kept, so addresses already handed out go on working when the document
    // is linked again.
    QString publicId = t.doc.value(u"publicId"_s).asString();
    if (publicId.isEmpty()) {
      publicId = wallet::randomId();
      t.doc.insert(u"publicId"_s, publicId);
      // The way back from a public id to the document, which `linkedDocument` reads. It must be
      // written together with the `publicId` field: later calls see the field and do not create
      // this entry again.
      tx.set(u"businessDocumentLinks/"_s + publicId, kit::Map{{"merchantId", merchantId}, {"documentId", documentId}});
    }
    // Comes after all the inserts above, since the card is built from this map and needs the
    // public id, and the message is found through the ids just set.
    writeDocument(tx, merchantId, documentId, t.doc);
    return Response::ofJson(kit::Map{{"status", true},
                                     {"card", cardOf(merchantId, documentId, t.doc)},
                                     {"publicId", publicId},
                                     {"url", pageUrlOf(r, publicId)}});
  });
}

// A letter or proposal written in the composer: numbered and stored here, its PDF rendered from it.
Response letter(Store &store, const Request &r) {
  const QString merchantId = r.param(u"businessId"_s);
  // There is no document id in this route, so `wellFormed` does not apply and the business id is
  // checked by itself.
  if (!business::isWellFormedId(merchantId)) return refusal(403, notTeam);
  const QString kind = bodyText(r, "kind").trimmed();
  if (kind != u"letter"_s && kind != u"proposal"_s) return refusal(400, u"Choose a letter or a proposal."_s);
  const QString title = bodyText(r, "title").trimmed(), text = bodyText(r, "markdown").trimmed();
  if (title.isEmpty() || text.isEmpty()) return refusal(400, u"Give it a title and some text."_s);
  if (title.size() > 200 || text.size() > maxLetterText) return refusal(413, u"This letter is too long."_s);
  kit::List signatories;
  // Entries without a name are skipped, and after four named signatories the rest are dropped
  // without an error. Names and roles are cut to 100 characters.
  for (const kit::Value &s : r.json[u"signatories"_s].asList()) {
    const QString name = s[u"name"_s].asString().trimmed().left(100);
    if (!name.isEmpty() && signatories.size() < 4)
      signatories.push_back(kit::Value(kit::Map{{"name", name}, {"role", s[u"role"_s].asString().trimmed().left(100)}}));
  }
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (!business::roleIn(tx, merchantId, r.uid)) return refusal(403, notTeam, u"NOT_MEMBER"_s);
    const QString documentId = wallet::randomId();
    const QString number = u"%1-%2-%3"_s.arg(kind == u"letter"_s ? u"LET"_s : u"PRO"_s).arg(QDate::currentDate().year()).arg(documentId.left(6).toUpper());
    // The zero amount keeps the card and other readers of `amountKobo` uniform across kinds; it
    // can't be paid, as `payRefusal` turns away anything that is not an invoice. The title is
    // stored as the description too.
    kit::Map d{{"number", number}, {"kind", kind}, {"title", title}, {"markdown", text}, {"signatories", signatories},
               {"customerName", bodyText(r, "customerName").trimmed().left(200)}, {"description", title},
               {"amountKobo", 0}, {"status", "open"}, {"paymentReference", ""},
               {"createdAt", kit::Value(kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}, {"createdBy", r.uid}};
    // A letter gets its public id at once, so its address can be returned before it is in any
    // chat. A later `link` call finds this id and keeps it.
    const QString publicId = wallet::randomId();
    d.insert(u"publicId"_s, publicId);
    tx.set(u"businessDocumentLinks/"_s + publicId, kit::Map{{"merchantId", merchantId}, {"documentId", documentId}});
    // No chat or message id is set yet, so this only stores the letter; the card goes back in the
    // response instead.
    writeDocument(tx, merchantId, documentId, d);
    return Response::ofJson(kit::Map{{"status", true}, {"card", cardOf(merchantId, documentId, d)}, {"url", pageUrlOf(r, publicId)}});
  });
}

// The PDF of an invoice or quotation made on the device: a PDF, within the size limit, for a document
// of the team's; it is kept beside the document and served at its link.
Response uploadPdf(Store &store, const Request &r) {
  if (!wellFormed(r)) return refusal(404, noDocument);
  const QByteArray encoded = bodyText(r, "pdfBase64").toLatin1();
  // Turns away oversized text before decoding it. The limit is 2097152 × 4 / 3 + 4 = 2796206
  // characters, and a file of exactly 2097152 bytes encodes to 2796204 with padding, so the
  // largest allowed file still passes.
  if (encoded.size() > maxUploadBytes * 4 / 3 + 4) return refusal(413, u"This PDF is too large."_s);
  // Strict decoding: by default Qt skips characters that are not base64, and damaged input would
  // turn into a different file instead of an error.
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  // Looks at the opening marker only; the rest of the file is not parsed.
  if (!decoded || decoded.decoded.isEmpty() || !decoded.decoded.startsWith("%PDF-")) return refusal(400, u"This is not a PDF."_s);
  // Needed besides the check on the text: 2796204 characters can also decode to 2097153 bytes, one
  // over the limit.
  if (decoded.decoded.size() > maxUploadBytes) return refusal(413, u"This PDF is too large."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    TeamDocument t = teamDocument(tx, r);
    if (t.refused) return *t.refused;
    const QString merchantId = r.param(u"businessId"_s), documentId = r.param(u"documentId"_s);
    // Stored in the same transaction as the public id below, so the link never exists without the
    // file that was uploaded with it.
    tx.set(uploadedPdfPath(merchantId, documentId), kit::Map{{"pdf", kit::Value::bytes(decoded.decoded)}, {"uploadedBy", r.uid}});
    QString publicId = t.doc.value(u"publicId"_s).asString();
    if (publicId.isEmpty()) {
      publicId = wallet::randomId();
      t.doc.insert(u"publicId"_s, publicId);
      tx.set(u"businessDocumentLinks/"_s + publicId, kit::Map{{"merchantId", merchantId}, {"documentId", documentId}});
    }
    // Refreshes the chat card as well, so one sent before the document had a public id now reports
    // a PDF.
    writeDocument(tx, merchantId, documentId, t.doc);
    return Response::ofJson(kit::Map{{"status", true}, {"publicId", publicId}});
  });
}

// An invoice's total from what it is for: its lines plus VAT on them, or, for an invoice of one amount
// without lines, that amount. What the stored `amountKobo` says is not trusted by itself.
qint64 totalFromLines(const kit::Map &d) {
  const qint64 subtotal = storedSubtotal(d);
  const qint64 rate = d.value(u"taxTenthPercent"_s).asInt();
  // Integer arithmetic in kobo that drops any fraction. With a subtotal of 350000 and a rate of
  // 75, VAT is 350000 × 75 / 1000 = 26250 and the total 376250. For 999 at the same rate, VAT is
  // 74, not 74.925. Whatever computes `amountKobo` must round the same way, or `payRefusal`
  // reports a mismatch.
  return rate >= 1 ? subtotal + subtotal * rate / 1000 : subtotal;
}

// Why the caller may not pay this invoice now, or none; checked alike before the PIN is asked for and
// when the money moves.
std::optional<Response> payRefusal(ServerTransaction &tx, const QString &merchantId, const kit::Map &d, const QString &payer) {
  const QString customerId = d.value(u"customerId"_s).asString();
  // Once a customer is recorded, only that person may pay. Without one, the invoice is open to
  // anybody who is not on the business's team.
  if (!customerId.isEmpty() && customerId != payer)
    return refusal(403, u"Only the customer this invoice was sent to can pay it."_s, u"NOT_CUSTOMER"_s);
  if (customerId.isEmpty() && business::roleIn(tx, merchantId, payer))
    return refusal(403, u"A business cannot pay its own invoice."_s, u"OWN_INVOICE"_s);
  if (d.value(u"kind"_s).asString(u"invoice"_s) != u"invoice"_s) return refusal(400, u"Only an invoice can be paid."_s);
  // Paid has its own code ahead of the general refusal, so a client can tell a repeated payment
  // from a cancelled or rejected invoice. An invoice under review can still be paid.
  const QString status = d.value(u"status"_s).asString(u"open"_s);
  if (status == u"paid"_s) return refusal(409, u"This invoice is already paid."_s, u"ALREADY_PAID"_s);
  if (status != u"open"_s && status != u"review_requested"_s) return refusal(409, notOpen);
  const qint64 amount = totalFromLines(d);
  // The customer was shown the stored total; a document whose lines say otherwise is not charged.
  if (amount != d.value(u"amountKobo"_s).asInt())
    return refusal(409, u"This invoice's total does not match its items. Ask the business for a new one."_s, u"TOTAL_MISMATCH"_s);
  // Tested after the totals are found equal, so the limits apply to the very amount that would be
  // charged.
  if (amount <= 0 || amount > wallet::maxMovementKobo) return refusal(400, wallet::badAmount);
  if (!business_wallet::isOn(tx, merchantId))
    return refusal(409, u"This business cannot take wallet payments yet."_s, u"WALLET_OFF"_s);
  return std::nullopt;
}

// What paying the invoice would take, as the pay route would charge it: the business as the server
// names it, the number and the total from the lines. Nothing moves.
Response quote(Store &store, const Request &r) {
  // The route carries only the invoice id, while the storage path also needs the business, so that
  // comes from the query here and from the body in `pay`.
  const QString documentId = r.param(u"invoiceId"_s), merchantId = r.queryValue(u"merchantUid"_s).trimmed();
  if (!business::isWellFormedId(documentId) || !business::isWellFormedId(merchantId)) return refusal(404, noDocument);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto doc = tx.get(documentPath(merchantId, documentId));
    if (!doc) return refusal(404, noDocument);
    // Runs the same checks as `pay`, so a refusal reaches the customer before they enter a PIN. It
    // reserves nothing: the state can change in between, and `pay` checks again.
    if (auto refused = payRefusal(tx, merchantId, *doc, r.uid)) return *refused;
    return Response::ofJson(kit::Map{{"status", true},
                                     {"businessName", business_wallet::nameOf(tx, merchantId)},
                                     {"invoiceNumber", doc->value(u"number"_s).asString()},
                                     {"amountKobo", totalFromLines(*doc)},
                                     {"feeKobo", 0}});
  });
}

// A customer pays an invoice from their wallet: one sent into their chat (only by that customer), or
// one the team shows as a payment QR at the desk (by anyone outside the team who scans it). The total is
// recomputed from the lines, charged once with the PIN token, and the business is credited less the
// merchant fee in the same commit that marks the invoice paid.
Response pay(Store &store, const Request &r) {
  const QString documentId = r.param(u"invoiceId"_s), merchantId = bodyText(r, "merchantUid").trimmed();
  if (!business::isWellFormedId(documentId) || !business::isWellFormedId(merchantId)) return refusal(404, noDocument);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto doc = tx.get(documentPath(merchantId, documentId));
    if (!doc) return refusal(404, noDocument);
    kit::Map d = *doc;
    // Comes before the PIN token is spent, so an invoice that cannot be paid does not use up the
    // customer's token. A second attempt on a paid invoice stops here.
    if (auto refused = payRefusal(tx, merchantId, d, r.uid)) return *refused;
    const qint64 amount = totalFromLines(d);
    // Stale and missing tokens have separate codes, so a client can tell an expired PIN entry from
    // one that was never made.
    switch (wallet::spendPinToken(tx, r.uid, bodyText(r, "pinToken"))) {
      case wallet::PinTokenCheck::Good: break;
      case wallet::PinTokenCheck::Stale: return refusal(403, wallet::pinStale, u"PIN_TOKEN_EXPIRED"_s);
      case wallet::PinTokenCheck::Missing: return refusal(403, wallet::pinNeeded, u"PIN_REQUIRED"_s);
    }
    wallet::Ledger ledger(tx);
    // A balance equal to the amount is enough. The customer is charged the invoice total and no
    // fee on top; the merchant fee comes out of the business's side.
    if (ledger.available(r.uid) < amount) return refusal(402, wallet::insufficientBalance, u"INSUFFICIENT_BALANCE"_s);
    // One reference per invoice: the ledger's key for this payment, so it can only ever be posted once.
    const QString reference = u"BIV-"_s + documentId;
    const QString name = business_wallet::nameOf(tx, merchantId), number = d.value(u"number"_s).asString();
    // The business's side of the payment: the gross amount, with the payer's wallet as its source.
    // The fee is worked out in `credit` and comes back in `credited.feeKobo`.
    business_wallet::Credit c;
    c.businessId = merchantId;
    c.grossKobo = amount;
    c.from = wallet::walletAccount(r.uid);
    c.kind = u"business_invoice_payment"_s;
    c.reference = reference;
    c.channel = u"wallet"_s;
    c.counterparty = d.value(u"customerName"_s).asString();
    c.description = u"Invoice "_s + number;
    c.details = kit::Map{{"invoiceId", documentId}, {"from", r.uid}};
    const business_wallet::Credited credited = business_wallet::credit(ledger, tx, c);
    // One timestamp for the ledger record, the invoice and the receipt, so the three agree
    // exactly.
    const QString now = utcIsoNow();
    // The payer's own record of the payment. It carries the same reference as the credit, which
    // ties both sides and the invoice together.
    const QString transactionId = ledger.record(r.uid, kit::Map{{"direction", "debit"}, {"type", "invoice_payment"}, {"status", cloud::wallet_status::completed},
                                                                {"amountKobo", amount}, {"feeKobo", 0}, {"totalChargeKobo", amount},
                                                                {"reference", reference}, {"counterpartyName", name},
                                                                {"description", u"Invoice "_s + number}, {"createdAt", now}});
    d.insert(u"status"_s, u"paid"_s);
    d.insert(u"paidAt"_s, now);
    d.insert(u"paymentMethod"_s, u"talvik_wallet"_s);
    d.insert(u"paymentReference"_s, reference);
    // Holds the payer's id for a wallet payment, where `markPaid` stores the word manual; readers
    // must expect both.
    d.insert(u"paidBy"_s, r.uid);
    writeDocument(tx, merchantId, documentId, d);
    // Built from the values just charged, so the client can show a receipt without another
    // request.
    const kit::Map receipt{{"reference", reference}, {"amountKobo", amount}, {"feeKobo", 0}, {"totalChargeKobo", amount},
                           {"paidAt", now}, {"recipientName", name}, {"paymentType", "Invoice payment"},
                           {"invoiceNumber", number}, {"transactionId", transactionId}, {"status", cloud::wallet_status::completed}};
    return Response::ofJson(kit::Map{{"status", true}, {"reference", reference}, {"merchantFeeKobo", credited.feeKobo}, {"receipt", receipt}});
  });
}

// The public page and PDF of a document at its link: anyone with the link may read it.
std::optional<kit::Map> linkedDocument(Store &store, const QString &publicId, QString &merchantId, QString &documentId) {
  // The public id comes straight from the URL and goes into a storage path, so its form is checked
  // first. The two out parameters are filled only once a link entry is found, and callers should
  // use them only when a document is returned.
  if (!business::isWellFormedId(publicId)) return std::nullopt;
  const auto link = readDocument(store, u"businessDocumentLinks/"_s + publicId);
  if (!link) return std::nullopt;
  merchantId = link->value(u"merchantId"_s).asString();
  documentId = link->value(u"documentId"_s).asString();
  return readDocument(store, documentPath(merchantId, documentId));
}

// A letter or proposal set on the business's letterhead in its saved design, as the letter stands.
QByteArray letterPdfOf(Store &store, Files *files, const QString &merchantId, const kit::Map &d) {
  brand_kit::LetterContent letter;
  letter.title = d.value(u"title"_s).asString();
  letter.text = d.value(u"markdown"_s).asString();
  letter.reference = d.value(u"number"_s).asString();
  const QDateTime created = d.value(u"createdAt"_s).asDateTime();
  // Converted to local time so the letter shows the server's calendar day; near midnight that can
  // differ from the UTC date. Without a valid creation time the date is left unset.
  if (created.isValid()) letter.date = QLocale(QLocale::English).toString(created.toLocalTime().date(), u"d MMMM yyyy"_s);
  for (const kit::Value &s : d.value(u"signatories"_s).asList())
    letter.signatories << brand_kit::Signatory{s[u"name"_s].asString(), s[u"role"_s].asString()};
  return brand_kit::renderLetter(letter, brand_kit::letterheadOf(store, files, merchantId));
}

Response publicPdf(Store &store, Files *files, const Request &r) {
  QString merchantId, documentId;
  const auto d = linkedDocument(store, r.param(u"publicId"_s), merchantId, documentId);
  if (!d) return Response::error(404, noDocument);
  QByteArray pdf;
  // An uploaded file wins over rendering, so the reader gets the very PDF the team made. The other
  // two sources are tried only while `pdf` is empty.
  if (const auto uploaded = readDocument(store, uploadedPdfPath(merchantId, documentId))) pdf = uploaded->value(u"pdf"_s).toBytes();
  const QString kind = d->value(u"kind"_s).asString();
  if (pdf.isEmpty() && (kind == u"letter"_s || kind == u"proposal"_s)) pdf = letterPdfOf(store, files, merchantId, *d);
  // Rendered on each request from the stored document, so the printed status is current; an
  // uploaded PDF stays as it was when uploaded.
  if (pdf.isEmpty()) pdf = brand_kit::renderLinesOnLetterhead(pdfLinesOf(*d), brand_kit::letterheadOf(store, files, merchantId));
  Response out = Response::ofBytes(pdf, "application/pdf");
  // Without `download=1` no disposition header is added, and the browser may show the PDF in
  // place.
  if (r.queryValue(u"download"_s) == u"1"_s)
    out.headers.append({"Content-Disposition", "attachment; filename=\"" + d->value(u"number"_s).asString().toLatin1() + ".pdf\""});
  return out;
}

Response publicPage(Store &store, const Request &r) {
  QString merchantId, documentId;
  const auto d = linkedDocument(store, r.param(u"publicId"_s), merchantId, documentId);
  if (!d) return Response::error(404, noDocument);
  // The number and status are put into HTML, so they are escaped. The public id below needs no
  // escaping of its own: `linkedDocument` has already checked its form.
  const QString number = d->value(u"number"_s).asString().toHtmlEscaped();
  // The three values go into a single `arg` call, which replaces all markers in one pass, so a
  // percent marker inside a number is not expanded by a later value.
  const QString html = u"<!doctype html><meta charset=utf-8><title>%1</title><h1>%1</h1><p>%2</p><p><a href=\"%3/pdf\">Open the PDF</a></p>"_s
                           .arg(number, d->value(u"status"_s).asString().toHtmlEscaped(), r.param(u"publicId"_s));
  return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8");
}

}  // namespace business_document_routes

void registerBusinessDocumentRoutes(Router &router, ApiContext &context) {
  using namespace business_document_routes;
  // The handlers keep this pointer, and `files` below, for as long as the router holds them, so
  // both objects must outlive the router.
  Store *store = context.store;
  // Shared by the routes that name both a business and a document. Signing in is all the router
  // demands; team or customer rights are checked inside each handler. The inner lambda copies the
  // store pointer and the function pointer, so it does not depend on this local helper after
  // registration.
  const auto post = [&](const QString &tail, Response (*handler)(Store &, const Request &)) {
    router.add("POST", u"/api/business/documents/{businessId}/{documentId}/"_s + tail, Access::SignedIn,
               [store, handler](const Request &r) { return handler(*store, r); });
  };
  post(u"convert"_s, convert);
  post(u"mark-paid"_s, markPaid);
  post(u"cancel"_s, cancel);
  post(u"respond"_s, respond);
  post(u"link"_s, link);
  post(u"pdf"_s, uploadPdf);
  router.add("POST", u"/api/business/documents/{businessId}/letter"_s, Access::SignedIn,
             [store](const Request &r) { return letter(*store, r); });
  // The one route here that moves money, and the only one wrapped in the account restriction
  // check. The quote route is not wrapped, so a quote alone does not show that the account may
  // pay.
  router.add("POST", u"/api/business/invoices/{invoiceId}/pay"_s, Access::SignedIn,
             admin::unlessRestricted(store, [store](const Request &r) { return pay(*store, r); }));
  router.add("GET", u"/api/business/invoices/{invoiceId}/quote"_s, Access::SignedIn, [store](const Request &r) { return quote(*store, r); });
  // Visits are counted for the page only; opening the PDF below adds none.
  router.add("GET", u"/d/{publicId}"_s, Access::Public,
             web_visits::counted(store, [store](const Request &r) { return publicPage(*store, r); }));
  Files *files = context.files;
  router.add("GET", u"/d/{publicId}/pdf"_s, Access::Public, [store, files](const Request &r) { return publicPdf(*store, files, r); });
}

}  // namespace cloud::local
