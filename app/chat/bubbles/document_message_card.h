#pragma once
// A business document a message carries (`documentRef`, written by the server): what its card shows
// and which actions it offers to the business's side and to the customer. The card reads everything
// from the reference each time it is drawn; the live message stream brings the server's changes.

#include <QList>
#include <QString>

#include "kit/value.h"

struct DocumentCardAction {
  enum class Style { filled, outlined, text, danger };
  QString key;  // "pay", "accept", "review", "decline", "open", "save", "share", "copyLink", "cancel"
  QString label;
  Style style = Style::text;
  QString icon;  // empty: none
};

struct DocumentMessageCard {
  QString merchantUid;
  QString docId;
  QString kind;    // "invoice" when absent
  QString number;
  QString title;
  QString customerName;
  qint64 totalKobo = 0;  // a fractional number cut to its whole part
  QString status;  // "open" when absent
  QString publicId;
  bool hasPdf = false;
  QString note;

  static DocumentMessageCard read(const kit::Map &documentRef);

  bool priced() const { return kind == u"invoice" || kind == u"quotation"; }
  bool openLike() const { return status == u"open" || status == u"review_requested"; }
  bool statusGood() const { return status == u"paid" || status == u"accepted"; }
  // "Quotation", "Proposal", "Letter"; "Invoice" for any other kind.
  QString kindLabel() const;
  // "Paid", "Accepted", "Declined", ...; "Awaiting payment" (invoices) or "Sent" for open and unknown.
  QString statusText() const;
  // The number, or the kind label when there is none.
  QString heading() const { return number.isEmpty() ? kindLabel() : number; }
  // The buttons, in order, for the business's side (`merchantView`) or the customer.
  QList<DocumentCardAction> actions(bool merchantView) const;
  // "Invoice INV-1 · ₦1,500\nhttps://…/d/abc"
  QString shareText(const QString &address) const;

  // "₦1,500"; "₦1,500.50" when there are kobo.
  static QString naira(qint64 kobo);
};
