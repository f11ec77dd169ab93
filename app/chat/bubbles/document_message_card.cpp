/*
 * Reads a business document out of a message's map and derives what its card shows: labels, price
 * text and a list of buttons. read() fills absent fields with defaults, and the other methods work
 * only from the resulting fields, so a changed reference needs a new read(). Status, kind and the
 * viewer's side together decide the buttons, whose keys name the action to run.
 */
#include "app/chat/bubbles/document_message_card.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QString documentRefText(const kit::Map &ref, const QString &key, const QString &fallback = {}) {
  const kit::Value v = ref.value(key);
  // A missing key gives the fallback, and so does an empty text when the fallback has content;
  // without a fallback, empty stays empty.
  if (v.isNull()) return fallback;
  const QString text = v.asString();
  return text.isEmpty() && !fallback.isEmpty() ? fallback : text;
}
}  // namespace

DocumentMessageCard DocumentMessageCard::read(const kit::Map &ref) {
  DocumentMessageCard c;
  c.merchantUid = documentRefText(ref, u"merchantUid"_s);
  c.docId = documentRefText(ref, u"docId"_s);
  c.kind = documentRefText(ref, u"kind"_s, u"invoice"_s);
  c.number = documentRefText(ref, u"number"_s);
  c.title = documentRefText(ref, u"title"_s);
  c.customerName = documentRefText(ref, u"customerName"_s);
  const kit::Value total = ref.value(u"totalKobo"_s);
  // Truncation goes toward zero: 1500.9 becomes 1500 and -1500.9 becomes -1500.
  c.totalKobo = total.isDouble() ? qint64(std::trunc(total.toDouble())) : total.asInt(0);
  c.status = documentRefText(ref, u"status"_s, u"open"_s);
  c.publicId = documentRefText(ref, u"publicId"_s);
  c.hasPdf = ref.value(u"hasPdf"_s).asBool(false) || !documentRefText(ref, u"pdfUrl"_s).isEmpty();
  c.note = documentRefText(ref, u"note"_s).trimmed();
  return c;
}

QString DocumentMessageCard::kindLabel() const {
  if (kind == u"quotation") return u"Quotation"_s;
  if (kind == u"proposal") return u"Proposal"_s;
  if (kind == u"letter") return u"Letter"_s;
  return u"Invoice"_s;
}

QString DocumentMessageCard::statusText() const {
  if (status == u"paid") return u"Paid"_s;
  if (status == u"accepted") return u"Accepted"_s;
  if (status == u"rejected") return u"Declined"_s;
  if (status == u"review_requested") return u"Review requested"_s;
  if (status == u"converted") return u"Converted to an invoice"_s;
  if (status == u"cancelled" || status == u"void") return u"Cancelled"_s;
  return kind == u"invoice" ? u"Awaiting payment"_s : u"Sent"_s;
}

QList<DocumentCardAction> DocumentMessageCard::actions(bool merchantView) const {
  using Style = DocumentCardAction::Style;
  QList<DocumentCardAction> out;
  const bool customerMayAct = !merchantView && openLike();
  // An open invoice of 150000 kobo offers the customer "Pay ₦1,500", then review and decline. With
  // a total of zero the pay button is left out and the other two stay.
  if (customerMayAct && kind == u"invoice" && totalKobo > 0) out << DocumentCardAction{u"pay"_s, u"Pay "_s + naira(totalKobo), Style::filled, {}};
  if (customerMayAct && (kind == u"quotation" || kind == u"proposal")) out << DocumentCardAction{u"accept"_s, u"Accept"_s, Style::filled, {}};
  if (customerMayAct && kind != u"letter") {
    out << DocumentCardAction{u"review"_s, u"Request a review"_s, Style::outlined, {}};
    out << DocumentCardAction{u"decline"_s, u"Decline"_s, Style::text, {}};
  }
  // A public id alone is enough for this button, but saving below needs a PDF.
  if (hasPdf || !publicId.isEmpty())
    out << DocumentCardAction{u"open"_s, hasPdf ? u"Open"_s : u"View"_s, Style::outlined, u"open_in_new"_s};
  if (hasPdf) out << DocumentCardAction{u"save"_s, u"Save PDF"_s, Style::text, u"download"_s};
  if (merchantView) {
    out << DocumentCardAction{u"share"_s, u"Share"_s, Style::outlined, u"share"_s};
    out << DocumentCardAction{u"copyLink"_s, u"Copy link"_s, Style::text, u"link"_s};
    if (status != u"paid" && status != u"cancelled" && status != u"converted")
      out << DocumentCardAction{u"cancel"_s, u"Cancel"_s, Style::danger, {}};
  }
  return out;
}

QString DocumentMessageCard::shareText(const QString &address) const {
  QString text = kindLabel() + u" "_s + number;
  if (priced() && totalKobo > 0) text += u" · "_s + naira(totalKobo);
  return text + u"\n"_s + address;
}

QString DocumentMessageCard::naira(qint64 kobo) {
  // The sign is taken off first, so grouping and the remainder work on a positive number.
  const bool negative = kobo < 0;
  const qint64 abs = negative ? -kobo : kobo;
  QString digits = QString::number(abs / 100);
  // Commas go in from the right: 1234567 becomes 1234,567 and then 1,234,567. Stopping above zero
  // keeps 123 from gaining a leading comma.
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, u',');
  QString out = (negative ? u"-₦"_s : u"₦"_s) + digits;
  // Padding keeps small remainders right: 5 kobo gives ₦0.05, not ₦0.5.
  if (abs % 100 != 0) out += u'.' + QString::number(abs % 100).rightJustified(2, u'0');
  return out;
}
