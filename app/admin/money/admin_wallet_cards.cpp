/*
 * Turns wallet, bill and webhook records into cards and shows them in a list drawn by a delegate.
 * A builder for each record type fills a Card; the model holds the cards with the captions, the
 * busy record ids and the spin angle, and the delegate draws from it. One function, lay(), both
 * measures and paints, so row heights, painted cells, the button's click area and the focus rings
 * come from the same arithmetic. Whatever changes a card's height, such as new captions or a new
 * width, must schedule a new layout.
 */
#include "app/admin/money/admin_wallet_cards.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <algorithm>
#include <cstdlib>

#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace wallet_monitor {

// The amount is split by whole-number division, so no rounding takes place: 123456789 gives "NGN
// 1,234,567.89". The US locale is fixed so the grouping does not follow the machine's settings.
QString money(qint64 kobo) {
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  // The parts lose their sign here, and it is taken from `kobo` itself below. For -5 the whole
  // part is 0 and could not carry it; the result is "NGN -0.05", with the 5 padded to two digits.
  const qint64 whole = std::llabs(kobo / 100), rest = std::llabs(kobo % 100);
  return u"NGN "_s + (kobo < 0 ? u"-"_s : QString()) + us.toString(whole) + u'.' +
         QString::number(rest).rightJustified(2, u'0');
}

// "withdrawal_refund" becomes "Withdrawal Refund". Repeated underscores or spaces leave no empty
// words, and letters after the first keep their case, so "OTP" stays as it is.
QString titleCase(const QString &text) {
  QString spaced = text;
  spaced.replace(u'_', u' ');
  QStringList words;
  for (const QString &w : spaced.split(u' ', Qt::SkipEmptyParts)) words << w.left(1).toUpper() + w.mid(1);
  return words.join(u' ');
}

// A text that is not blank is returned as it came, untrimmed. The builders below all pass their
// time through here, so their cards always have a second header line.
QString dateOrFallback(const QString &text) { return text.trimmed().isEmpty() ? u"No timestamp"_s : text; }

namespace {

struct State {
  const char *label;
  QColor color;
};

// Several stored statuses share one label: "completed" and "processed" both read "Successful". The
// keys match exactly, so "Completed" with a capital is not found and takes the fallback of the two
// functions that look here.
const QHash<QString, State> &states() {
  static const QHash<QString, State> table{
      {u"completed"_s, {"Successful", green}},      {u"success"_s, {"Successful", green}},
      {u"successful"_s, {"Successful", green}},     {u"processed"_s, {"Successful", green}},
      {u"failed"_s, {"Failed", red}},               {u"rejected_signature"_s, {"Failed", red}},
      {u"refunded"_s, {"Refunded", blue}},          {u"reversed"_s, {"Refunded", blue}},
      {u"withdrawal_refund"_s, {"Refunded", blue}}, {u"unmatched"_s, {"Needs review", amber}},
      {u"creating_recipient"_s, {"Preparing", amber}}, {u"pending_otp"_s, {"Awaiting OTP", amber}},
      {u"processing"_s, {"Processing", blue}},      {u"pending"_s, {"Pending", amber}},
      {u"received"_s, {"Pending", amber}}};
  return table;
}

void add(QList<Detail> &details, const QString &label, const QString &value, const QString &uid = {}) {
  // Blank values are dropped here, which lets the builders pass every field they have without
  // testing it. A value that must not show is therefore passed as an empty string.
  if (value.trimmed().isEmpty()) return;
  // A `uid` marks the value as belonging to a person, and lay() looks up the caption to draw under
  // it by that id.
  details.append({label, value, uid.trimmed().isEmpty() ? QString() : uid});
}

// Calls itself for list items and mapText() for maps, so nested data comes out whole: a map with
// key "k" holding a list of null and an empty map gives "{k: [null, {}]}".
QString valueText(const kit::Value &v) {
  if (v.isMap()) return mapText(v.toMap());
  if (v.isList()) {
    QStringList items;
    for (const kit::Value &item : v.toList()) items << valueText(item);
    return u"["_s + items.join(u", "_s) + u"]"_s;
  }
  if (v.isNull()) return u"null"_s;
  return v.asString();
}

Card cardOf(const QString &icon, const QString &title, const QString &time, const QString &label = {},
            const QColor &color = {}) {
  Card c;
  c.icon = icon;
  c.title = title;
  c.time = time;
  c.statusLabel = label;
  c.statusColor = color;
  return c;
}

}  // namespace

// An unknown status is shown in its own words: "on_hold" reads "On Hold". paymentStateColor()
// gives it amber, so a new status stands out instead of looking finished.
QString paymentStateLabel(const QString &status) {
  const auto it = states().constFind(status);
  return it != states().constEnd() ? QString::fromLatin1(it->label) : titleCase(status);
}

QColor paymentStateColor(const QString &status) {
  const auto it = states().constFind(status);
  return it != states().constEnd() ? it->color : amber;
}

QString mapText(const kit::Map &map) {
  QStringList parts;
  for (const auto &e : map) parts << e.key + u": "_s + valueText(e.value);
  return u"{"_s + parts.join(u", "_s) + u"}"_s;
}

// The card as text, which the model returns for display and accessibility. It is put together
// apart from the painting, so a new part of the card has to be added both here and in lay().
QString Card::plainText() const {
  QStringList parts{title, time, statusLabel};
  if (!warning.trimmed().isEmpty()) parts << warning;
  for (const Detail &d : details) parts << d.label + u": "_s + d.value;
  if (action != Action::none) parts << u"Resolve"_s;
  return parts.join(u'\n');
}

Card fundingCard(const AdminWalletFundingRecord &r) {
  Card c = cardOf(u"add_card"_s, u"Funding - "_s + money(r.amountKobo), dateOrFallback(r.createdAt),
         paymentStateLabel(r.status), paymentStateColor(r.status));
  // The id is passed twice, once as the value shown and once as the key for the person's caption.
  add(c.details, u"User ID"_s, r.uid, r.uid);
  add(c.details, u"Email"_s, r.email);
  add(c.details, u"Reference"_s, r.reference);
  add(c.details, u"Paystack status"_s, r.paystackStatus);
  add(c.details, u"Completed"_s, r.completedAt);
  add(c.details, u"Failed"_s, r.failedAt);
  return c;
}

Card ledgerCard(const AdminWalletLedgerRecord &r) {
  // Anything other than exactly "debit" is shown as money coming in. A debit of 250000 with type
  // "transfer_out" is titled "Transfer Out - -NGN 2,500.00".
  const bool debit = r.direction == "debit"_L1;
  Card c = cardOf(debit ? u"north_east"_s : u"south_west"_s,
         titleCase(r.type) + u" - "_s + (debit ? u"-"_s : u"+"_s) + money(r.amountKobo), dateOrFallback(r.createdAt),
         paymentStateLabel(r.status), paymentStateColor(r.status));
  add(c.details, u"User ID"_s, r.uid, r.uid);
  add(c.details, u"Direction"_s, titleCase(r.direction));
  // money() never returns a blank text, so a zero balance is shown too.
  add(c.details, u"Balance after"_s, money(r.balanceAfterKobo));
  add(c.details, u"Reference"_s, r.reference);
  add(c.details, u"Counterparty"_s, r.counterpartyUid, r.counterpartyUid);
  add(c.details, u"Funding ID"_s, r.fundingId);
  add(c.details, u"Withdrawal ID"_s, r.withdrawalId);
  add(c.details, u"Completed"_s, r.completedAt);
  add(c.details, u"Failed"_s, r.failedAt);
  return c;
}

// The status is left out of cardOf() because the two branches below choose it. The held branch is
// also the one that gives the card its action and record id, so other withdrawals have no button.
Card withdrawalCard(const AdminWalletWithdrawalRecord &r) {
  Card c = cardOf(u"account_balance"_s, u"Withdrawal - "_s + money(r.amountKobo), dateOrFallback(r.createdAt));
  if (r.needsManualReview) {
    // Held: the money has not left and waits for a person, whatever the stored status says.
    c.statusLabel = u"Needs review"_s;
    c.statusColor = amber;
    c.warning = r.manualReviewReason.isEmpty() ? u"Flagged for manual review."_s : r.manualReviewReason;
    c.action = Action::resolveWithdrawal;
    c.recordId = r.id;
  } else {
    c.statusLabel = paymentStateLabel(r.status);
    c.statusColor = paymentStateColor(r.status);
  }
  add(c.details, u"User ID"_s, r.uid, r.uid);
  add(c.details, u"Reference"_s, r.reference);
  add(c.details, u"Provider"_s, titleCase(r.provider));
  add(c.details, u"Provider status"_s, r.providerStatus);
  add(c.details, u"Payout ID"_s, r.payoutId);
  add(c.details, u"Bank code"_s, r.bankCode);
  // Tested before the stars are added, because "****" alone is not blank and add() would show it
  // for a missing number.
  add(c.details, u"Account"_s, r.accountNumberLast4.isEmpty() ? QString() : u"****"_s + r.accountNumberLast4);
  add(c.details, u"Account name"_s, r.accountName);
  add(c.details, u"Paystack status"_s, r.paystackStatus);
  add(c.details, u"Recipient code"_s, r.recipientCode);
  add(c.details, u"Transfer code"_s, r.transferCode);
  add(c.details, u"OTP requested"_s, r.otpRequestedAt);
  add(c.details, u"OTP request status"_s, r.otpRequestStatus);
  add(c.details, u"OTP request message"_s, r.otpRequestMessage);
  add(c.details, u"Submitted"_s, r.submittedAt);
  add(c.details, u"Completed"_s, r.completedAt);
  add(c.details, u"Failed"_s, r.failedAt);
  return c;
}

Card billCard(const AdminBillReview &r) {
  // This picks the status label and its colour. The warning and the Resolve button are set
  // whichever way it goes, so a person still decides.
  const bool safe = r.providerNeverReceived();
  Card c = cardOf(u"receipt_long"_s, r.label() + u" - "_s + money(r.totalChargeKobo), dateOrFallback(r.createdAt),
         safe ? u"Safe to refund"_s : u"Needs review"_s, safe ? green : amber);
  c.warning = r.manualReviewReason;
  c.action = Action::resolveBill;
  c.recordId = r.id;
  add(c.details, u"Customer"_s, r.customerId);
  add(c.details, u"Paid by"_s, r.ownerName);
  add(c.details, u"Account"_s, r.ownerEmail);
  add(c.details, u"User ID"_s, r.uid, r.uid);
  add(c.details, u"Bill amount"_s, money(r.amountKobo));
  add(c.details, u"Held (incl. fee)"_s, money(r.totalChargeKobo));
  add(c.details, u"Provider"_s, titleCase(r.provider));
  add(c.details, u"Provider says"_s, r.providerMessage);
  add(c.details, u"Provider status"_s, r.providerRawStatus);
  add(c.details, u"Provider reference"_s, r.providerReference);
  add(c.details, u"Talvik reference"_s, r.reference);
  add(c.details, u"Flagged"_s, r.flaggedAt);
  return c;
}

Card paystackCard(const AdminPaystackWebhookEventRecord &r) {
  Card c = cardOf(u"webhook"_s, r.eventName.isEmpty() ? u"Paystack webhook"_s : r.eventName, dateOrFallback(r.lastSeenAt),
         paymentStateLabel(r.status), paymentStateColor(r.status));
  add(c.details, u"Reference"_s, r.reference);
  // Zero stands for no HTTP status, and below an amount under 1 for none; both turn into empty
  // text so that add() drops them. The number of attempts is shown even at zero.
  add(c.details, u"HTTP status"_s, r.httpStatus == 0 ? QString() : QString::number(r.httpStatus));
  add(c.details, u"Paystack status"_s, r.paystackStatus);
  add(c.details, u"Attempts"_s, QString::number(r.attempts));
  add(c.details, u"Amount"_s, r.amountKobo >= 1 ? money(r.amountKobo) : QString());
  add(c.details, u"Channel"_s, r.channel);
  add(c.details, u"Transfer code"_s, r.transferCode);
  add(c.details, u"Message"_s, r.message);
  add(c.details, u"First seen"_s, r.firstSeenAt);
  return c;
}

Card seerbitCard(const AdminSeerbitWebhookEventRecord &r) {
  // The match decides the title, label and colour here instead of the status table, and an
  // unmatched event also gets the warning.
  const bool unmatched = r.matchedType == "unmatched"_L1;
  Card c = cardOf(u"webhook"_s, unmatched ? u"Unmatched SeerBit webhook"_s : u"SeerBit "_s + r.matchedType + u" webhook"_s,
         dateOrFallback(r.receivedAt), unmatched ? u"Unmatched"_s : u"Matched"_s, unmatched ? amber : green);
  if (unmatched)
    c.warning = u"SeerBit sent this but Talvik could not match it to any withdrawal or funding - check the candidate "
                "references below against SeerBit's dashboard directly."_s;
  add(c.details, u"Matched ID"_s, r.matchedId);
  add(c.details, u"Candidate references"_s, r.candidateReferences.join(u", "_s));
  // mapText() gives at least "{}", so this detail is on the card even when the payload is empty.
  add(c.details, u"Raw payload"_s, mapText(r.rawBody));
  return c;
}

}  // namespace wallet_monitor

namespace wallet_card_paint {

using wallet_monitor::Card;

// Pixel sizes shared by measuring, painting and hit testing. `cellMin` is the width a detail needs
// before another column is added.
constexpr int pad = 16, gap = 10, disc = 40, pillHeight = 24, buttonHeight = 36, cellMin = 200, maxWidth = 920;

QFont sized(const QFont &base, int px, int weight = QFont::Normal) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// The flags must stay the same as in the drawText() calls that use this height, or text would be
// cut off or leave a gap. Wrapping anywhere lets a long reference without spaces break, and the
// 100000 stands for no limit on height.
int wrapped(const QFont &f, const QString &text, int width) {
  return QFontMetrics(f).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height();
}

QColor tinted(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// Filled by the measuring pass and the painting pass alike. The rectangles start from the card's
// corner, so callers move them by cardRect()'s top left before comparing them with the mouse or
// drawing focus rings.
struct Layout {
  int height = 0;
  QRect button;        // relative to the card's top left
  QList<QRect> cells;  // the details' cells, the same way
};

// Measures the card at `width` and, with a painter, draws it at `origin`.
Layout lay(QPainter *p, const QPoint &origin, int width, const Card &card, const QFont &base,
           const wallet_monitor::Captions &captions, bool busy, qreal spinAngle = 0) {
  const kit::ColorScheme &c = kit::theme().colors;
  const int inner = width - 2 * pad;
  int y = pad;
  const QFont pillFont = sized(base, 12, QFont::Bold), titleFont = sized(base, 15, QFont::DemiBold),
              timeFont = sized(base, 12), warnFont = sized(base, 13), labelFont = sized(base, 11, QFont::Bold),
              valueFont = sized(base, 13), captionFont = sized(base, 12, QFont::DemiBold), buttonFont = sized(base, 14, QFont::DemiBold);
  // Without a painter nothing is drawn but `y` advances just the same. Each step that adds height
  // therefore stays outside the `if (p)` blocks; inside one, the measured height would differ from
  // the painted one.
  if (p) {
    p->save();
    p->translate(origin);
    p->setRenderHint(QPainter::Antialiasing);
  }
  // Header.
  const QString status = card.statusLabel;
  // The 20 is 10 pixels of room on each side of the status. The pill takes its width first and the
  // title gets what remains.
  const int statusWidth = QFontMetrics(pillFont).horizontalAdvance(status) + 20;
  if (p) {
    p->setPen(Qt::NoPen);
    p->setBrush(tinted(card.statusColor, 0.14));
    p->drawEllipse(QRect(pad, y, disc, disc));
    // The icon is asked for at the device's pixel ratio so it stays sharp on dense screens, with 2
    // when the painter has no device.
    const QPixmap glyph = kit::Icons::pixmap(card.icon, card.statusColor, 22, p->device() ? p->device()->devicePixelRatioF() : 2);
    if (!glyph.isNull()) p->drawPixmap(QRect(pad + 9, y + 9, 22, 22), glyph);
    const QRect pill(width - pad - statusWidth, y + (disc - pillHeight) / 2, statusWidth, pillHeight);
    p->setBrush(tinted(card.statusColor, 0.14));
    p->drawRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
    p->setFont(pillFont);
    p->setPen(card.statusColor);
    p->drawText(pill, Qt::AlignCenter, status);
    // The space between the disc and the pill, with 12 pixels kept clear at both ends. On a very
    // narrow card it can fall below zero, which is why the eliding calls limit it to 0.
    const int textLeft = pad + disc + 12, textWidth = pill.left() - 12 - textLeft;
    p->setFont(titleFont);
    p->setPen(c.onSurface);
    // Without a time the title takes the disc's full height and is centred beside it.
    const QRect titleRect(textLeft, y, textWidth, card.time.isEmpty() ? disc : disc / 2 + 2);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(titleFont).elidedText(card.title, Qt::ElideRight, std::max(0, textWidth)));
    if (!card.time.isEmpty()) {
      p->setFont(timeFont);
      p->setPen(c.onSurfaceVariant);
      p->drawText(QRect(textLeft, y + disc / 2 + 2, textWidth, disc / 2 - 2), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(timeFont).elidedText(card.time, Qt::ElideRight, std::max(0, textWidth)));
    }
  }
  y += disc;
  // The warning.
  if (!card.warning.trimmed().isEmpty()) {
    y += gap;
    // The text starts 40 pixels into the box, past the icon, and taking off 54 makes it end 14
    // pixels before the right edge.
    const int textWidth = inner - 24 - 30;
    // At least 20 pixels are kept for the content so the 18 pixel icon fits beside a single short
    // line; the other 20 are 10 of padding above and below.
    const int h = std::max(20, wrapped(warnFont, card.warning, textWidth)) + 20;
    if (p) {
      p->setPen(QPen(tinted(wallet_monitor::amber, 0.6), 1));
      p->setBrush(tinted(wallet_monitor::amber, 0.10));
      // The half pixel puts the one-pixel outline on pixel centres, so it is not smeared across
      // two rows.
      p->drawRoundedRect(QRectF(pad + 0.5, y + 0.5, inner - 1, h - 1), 10, 10);
      const QPixmap warn = kit::Icons::pixmap(u"warning"_s, wallet_monitor::amber, 18, p->device() ? p->device()->devicePixelRatioF() : 2);
      if (!warn.isNull()) p->drawPixmap(QRect(pad + 12, y + 11, 18, 18), warn);
      p->setFont(warnFont);
      // On a light theme a darker shade is used, because amber text on its own pale tint is hard
      // to read.
      p->setPen(c.dark ? wallet_monitor::amber : QColor(0xB4, 0x53, 0x09));
      p->drawText(QRect(pad + 40, y + 10, textWidth, h - 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, card.warning);
    }
    y += h;
  }
  // The details, in equal cells that wrap.
  Layout out;
  if (!card.details.isEmpty()) {
    y += gap;
    // One gap is added to the width because n cells have n - 1 gaps between them. A 920 card has
    // 888 inside: 898 / 210 gives 4 columns, each (888 - 30) / 4 = 214 wide. A narrow card still
    // gets one column.
    const int columns = std::max(1, (inner + gap) / (cellMin + gap));
    const int cellWidth = (inner - (columns - 1) * gap) / columns;
    for (int i = 0; i < card.details.size(); i += columns) {
      int rowHeight = 0;
      for (int k = 0; k < columns && i + k < card.details.size(); ++k) {
        const wallet_monitor::Detail &d = card.details[i + k];
        int h = QFontMetrics(labelFont).height() + 2 + wrapped(valueFont, d.value, cellWidth);
        // A person without a caption yet gets none and takes no room for it, so the cell grows
        // when the caption arrives.
        const QString caption = d.uid.isEmpty() ? QString() : captions.value(d.uid);
        if (!caption.isEmpty()) h += 2 + QFontMetrics(captionFont).height();
        rowHeight = std::max(rowHeight, h);
        // One rectangle is added for each detail, in order, so cell i belongs to detail i;
        // valuesOf() and valueRects() rely on that. It has the cell's own height, not the row's,
        // so a focus ring fits its text.
        out.cells.append(QRect(pad + k * (cellWidth + gap), y, cellWidth, h));
        if (p) {
          const int x = pad + k * (cellWidth + gap);
          int ty = y;
          p->setFont(labelFont);
          p->setPen(c.onSurfaceVariant);
          p->drawText(QRect(x, ty, cellWidth, QFontMetrics(labelFont).height()), Qt::AlignLeft | Qt::AlignVCenter, d.label);
          ty += QFontMetrics(labelFont).height() + 2;
          const int vh = wrapped(valueFont, d.value, cellWidth);
          p->setFont(valueFont);
          p->setPen(c.onSurface);
          p->drawText(QRect(x, ty, cellWidth, vh), Qt::TextWordWrap | Qt::TextWrapAnywhere, d.value);
          ty += vh + 2;
          if (!caption.isEmpty()) {
            p->setFont(captionFont);
            p->setPen(c.primary);
            p->drawText(QRect(x, ty, cellWidth, QFontMetrics(captionFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(captionFont).elidedText(caption, Qt::ElideRight, cellWidth));
          }
        }
      }
      // The tallest cell sets the row's height, and the gap is added between rows but not after
      // the last.
      y += rowHeight + (i + columns < card.details.size() ? gap : 0);
    }
  }
  if (card.action != wallet_monitor::Action::none) {
    y += gap + 2;
    const QString label = busy ? u"Resolving..."_s : u"Resolve"_s;
    // The 60 covers the 42 before the text (18 of padding, the 18 icon and 6 between) and the 12
    // after it, with 6 to spare.
    const int w = QFontMetrics(buttonFont).horizontalAdvance(label) + 60;
    out.button = QRect(pad, y, w, buttonHeight);
    if (p) {
      p->setPen(Qt::NoPen);
      p->setBrush(busy ? tinted(c.primary, 0.5) : c.primary);
      p->drawRoundedRect(out.button, buttonHeight / 2.0, buttonHeight / 2.0);
      const QRect iconRect(out.button.left() + 18, y + 9, 18, 18);
      if (busy) {
        kit::ProgressRing::paintRing(*p, iconRect, spinAngle, c.onPrimary, 2.5);
      } else {
        const QPixmap icon = kit::Icons::pixmap(u"checklist"_s, c.onPrimary, 18, p->device() ? p->device()->devicePixelRatioF() : 2);
        if (!icon.isNull()) p->drawPixmap(iconRect, icon);
      }
      p->setFont(buttonFont);
      p->setPen(c.onPrimary);
      p->drawText(out.button.adjusted(42, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    y += buttonHeight;
  }
  out.height = y + pad;
  if (p) p->restore();
  return out;
}

class Delegate : public QStyledItemDelegate {
 public:
  Delegate(WalletCardModel *model, WalletCardList *list) : QStyledItemDelegate(list), model(model), list(list) {}
  // Centres the card in its row: in a row 1000 wide the card is 920 with 40 on each side. Half the
  // gap goes above and half below, which takes back the gap sizeHint() added. Hit tests use this
  // function too, so clicks land where the card is painted.
  static QRect cardRect(const QRect &row) {
    const int w = std::min(maxWidth, row.width() - 32);
    return QRect(row.left() + (row.width() - w) / 2, row.top() + gap / 2, w, row.height() - gap);
  }
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const Card &card = model->cards().at(index.row());
    const QRect r = cardRect(option.rect);
    const bool busy = model->busy.contains(card.recordId);
    // The frame first, at its measured height, then the content over it.
    const kit::ColorScheme &c = kit::theme().colors;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(c.outlineVariant, 1));
    p->setBrush(c.surface);
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p->restore();
    // Draws the content and also returns where the cells and the button went, which the focus
    // rings below need.
    const Layout layout = lay(p, r.topLeft(), r.width(), card, option.font, model->captions, busy, model->spinAngle);
    if (!list->isFocusedCard(index.row())) return;
    AdminCopyableList::paintFocusRing(*p, r, 14);
    const int value = list->paintedFocusValue(index.row());
    // A value of 0 or more names a detail's cell and a negative one stands for the button, if the
    // card has one. The button's ring is 3 pixels larger all round, so its radius is 18 + 3 = 21.
    if (value >= 0 && value < layout.cells.size())
      AdminCopyableList::paintFocusRing(*p, layout.cells[value].translated(r.topLeft()).adjusted(-6, -4, 6, 4), 8);
    else if (value < 0 && !layout.button.isEmpty())
      AdminCopyableList::paintFocusRing(*p, layout.button.translated(r.topLeft()).adjusted(-3, -3, 3, 3), 21);
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The height depends on where the text wraps, so the width is limited here as in cardRect().
    // The floor of 280 keeps a very narrow row from being measured with almost no room for its
    // text.
    const int width = std::min(maxWidth, std::max(280, option.rect.width() - 32));
    const Card &card = model->cards().at(index.row());
    // Measured as not busy: the busy state changes the button's label and width, but its height is
    // fixed.
    return QSize(option.rect.width(), lay(nullptr, {}, width, card, option.font, model->captions, false).height + gap);
  }

 private:
  WalletCardModel *model;
  WalletCardList *list;
};

}  // namespace wallet_card_paint

void WalletCardModel::setCards(QList<wallet_monitor::Card> next) {
  // The swap happens inside the reset, so the view drops its old rows and sizes before it asks
  // about the new cards.
  beginResetModel();
  list = std::move(next);
  endResetModel();
}

QVariant WalletCardModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= list.size()) return {};
  // Serves text for reading the card. The delegate takes the Card itself from the model, so these
  // roles do not affect the painting.
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return list.at(index.row()).plainText();
  return {};
}

// The model is made first because the delegate keeps a plain pointer to it and to the list. Both
// are children of the list and are deleted with it.
WalletCardList::WalletCardList(QWidget *parent) : AdminCopyableList(parent), model(new WalletCardModel(this)) {
  setModel(model);
  setItemDelegate(new wallet_card_paint::Delegate(model, this));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setMouseTracking(true);
  setStyleSheet(u"QListView { background: transparent; }"_s);
  viewport()->setAutoFillBackground(false);
}

void WalletCardList::setCards(QList<wallet_monitor::Card> cards) { model->setCards(std::move(cards)); }

void WalletCardList::setCaptions(const wallet_monitor::Captions &captions) {
  model->captions = captions;
  // A caption adds a line to its cell, so rows can change height and a repaint alone would draw
  // over the next card.
  scheduleDelayedItemsLayout();
  viewport()->update();
}

void WalletCardList::setBusy(const QString &recordId, bool busy) {
  // Kept by record id, not by row, so the state stays with its record when a new list moves it to
  // another place.
  if (busy) model->busy.insert(recordId);
  else model->busy.remove(recordId);
  // The busy button's ring turns only while a decision is under way.
  if (model->busy.isEmpty()) {
    // Reached when the last busy record is done; while another decision is still running the ring
    // goes on turning.
    if (spin) spin->stop();
  } else if (kit::Motion::enabled()) {
    // The animation is made on first need and used again after that. With motion turned off none
    // is started: the button still reads "Resolving..." and its ring stands still.
    if (!spin) {
      spin = kit::ProgressRing::makeSpin(this, [this](qreal angle) {
        model->spinAngle = angle;
        viewport()->update();
      });
    }
    if (spin->state() != QAbstractAnimation::Running) spin->start();
  }
  viewport()->update();
}

// The Resolve button's place in the viewport, measured anew on each call so it follows scrolling
// and resizing. A card without an action, or a row out of range, gives an empty rectangle that
// contains no point.
QRect WalletCardList::actionRect(int row) const {
  if (row < 0 || row >= model->cards().size()) return {};
  const wallet_monitor::Card &card = model->cards().at(row);
  if (card.action == wallet_monitor::Action::none) return {};
  const QRect rowRect = visualRect(model->index(row));
  const QRect r = wallet_card_paint::Delegate::cardRect(rowRect);
  const auto layout = wallet_card_paint::lay(nullptr, {}, r.width(), card, font(), model->captions, false);
  return layout.button.translated(r.topLeft());
}

QList<AdminCopyableList::Value> WalletCardList::valuesOf(int row) const {
  QList<Value> values;
  if (row < 0 || row >= model->cards().size()) return values;
  for (const wallet_monitor::Detail &d : model->cards().at(row).details) values.append({d.label, d.value});
  return values;
}

// The same order and number as valuesOf(), so one index serves for a value's text and its
// rectangle.
QList<QRect> WalletCardList::valueRects(int row) const {
  if (row < 0 || row >= model->cards().size()) return {};
  const QRect r = wallet_card_paint::Delegate::cardRect(visualRect(model->index(row)));
  QList<QRect> rects = wallet_card_paint::lay(nullptr, {}, r.width(), model->cards().at(row), font(), model->captions, false).cells;
  for (QRect &cell : rects) cell.translate(r.topLeft());
  return rects;
}

bool WalletCardList::activate(int row) {
  if (row < 0 || row >= model->cards().size()) return false;
  const wallet_monitor::Card &card = model->cards().at(row);
  if (card.action == wallet_monitor::Action::none) return false;
  // A busy record sends no second signal, yet the call still returns true because the card does
  // have an action. False means there was nothing to press.
  if (!model->busy.contains(card.recordId)) emit actionPressed(row);
  return true;
}

void WalletCardList::mouseReleaseEvent(QMouseEvent *event) {
  const QModelIndex index = indexAt(event->pos());
  // The same busy test as in activate(), so a decision under way cannot be asked for twice by
  // mouse either. The base class gets the release in any case.
  if (index.isValid() && actionRect(index.row()).contains(event->pos()) &&
      !model->busy.contains(model->cards().at(index.row()).recordId))
    emit actionPressed(index.row());
  AdminCopyableList::mouseReleaseEvent(event);
}

void WalletCardList::resizeEvent(QResizeEvent *event) {
  AdminCopyableList::resizeEvent(event);
  // A new width moves the line breaks and the number of columns, so the row heights have to be
  // measured again.
  scheduleDelayedItemsLayout();
}
