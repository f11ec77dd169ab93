/*
 * Builds, paints and hit-tests the cards inside a message bubble. A builder turns a message or map
 * into a BubbleCard: items in paint order, tap areas in order of priority and the texts shown,
 * with rectangles relative to the card's own corner. paint and hitTest read that same card, so
 * what is drawn and what is clicked agree. Pictures come from a table shared by address, and a
 * late one calls back for a repaint. BubbleTranslations keeps a state per message id and emits
 * changed when a row must be rebuilt, and cardsFingerprint folds what the cards show into one
 * number for the caches.
 */
#include "app/chat/bubbles/message_bubble_cards.h"
#include "app/chat/bubbles/document_message_card.h"

#include <QUrl>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

#include "app/business/products/product_message_card.h"
#include "app/chat/bubbles/location_message_card.h"
#include "app/chat/share/share_message_card.h"
#include "app/common/adlam/adlam_preference.h"
#include "app/theme/color_mix.h"
#include "app/common/files/http_get.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/media/app_network_image.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/completer.h"
#include "kit/json.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

using CardItem = BubbleCardItem;
using CardHit = MessageBubbleHit::Kind;

// Sizes are rounded to whole pixels with halves going up, so 12.5 gives 13 and 9.5 gives 10. The
// builders measure and paint with the same rounded font, which keeps their rectangles true.
// Spacing is set only when it is above zero.
QFont cardFont(qreal pixels, int weight = 400, qreal spacing = 0) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  f.setPixelSize(int(std::lround(pixels)));
  f.setWeight(QFont::Weight(weight));
  if (spacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

// Multiplies the alpha the colour already has instead of replacing it, so repeated calls compound:
// 0.7 and then 0.5 leaves 0.35.
QColor cardAlpha(QColor c, qreal alpha) {
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

// The height of a text wrapped at `width` over at most `lines` lines.
qreal cardTextHeight(const QString &text, const QFont &font, qreal width, int lines) {
  const QFontMetricsF metrics(font);
  // An empty text still gets the height of one line, so the content below it does not jump.
  if (lines <= 1 || text.isEmpty()) return std::ceil(metrics.height());
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  qreal h = 0;
  // A text longer than the limit counts just its first `lines` lines: with a limit of 2, a
  // five-line text gives the height of two. drawCardText cuts at the same limit, with the same
  // wrap mode, and the two must stay alike or the text would leave its rectangle.
  for (QTextLine l = layout.createLine(); l.isValid() && count < lines; l = layout.createLine(), ++count) {
    l.setLineWidth(width);
    h += l.height();
  }
  layout.endLayout();
  return std::ceil(h);
}

// Rounded up to a whole pixel, so that a rectangle made from it is not a fraction too narrow,
// which would make elidedText cut a text that fits.
qreal cardTextWidth(const QString &text, const QFont &font) { return std::ceil(QFontMetricsF(font).horizontalAdvance(text)); }

// A text item; its width is the smaller of the text's and `maxWidth`.
CardItem cardText(const QString &text, const QFont &font, const QColor &colour, QPointF at, qreal maxWidth,
                  int lines = 1, bool stretch = false) {
  CardItem item;
  item.kind = CardItem::Kind::text;
  item.text = text;
  item.font = font;
  item.colour = colour;
  item.stretch = stretch;
  const qreal w = std::min(maxWidth, cardTextWidth(text, font));
  // A text that fits stays one line: wrapped within its own advance, a last letter that leans out
  // (the "f" of ".pdf") would break onto a line the card has no room for.
  if (lines > 1 && cardTextWidth(text, font) <= maxWidth && !text.contains(u'\n')) lines = 1;
  item.lines = lines;
  // A wrapped text takes the whole `maxWidth`, while a one-line text takes its own advance, capped
  // at `maxWidth`. Builders that size a card from item widths therefore get the full width as soon
  // as one text wraps.
  item.rect = QRectF(at, QSizeF(lines > 1 ? maxWidth : w, cardTextHeight(text, font, maxWidth, lines)));
  return item;
}

// The icon's name travels in `text`, and paint looks up its glyph and takes the font size from the
// height of the rectangle.
CardItem cardIcon(const QString &name, qreal size, const QColor &colour, QPointF at) {
  CardItem item;
  item.kind = CardItem::Kind::icon;
  item.text = name;
  item.colour = colour;
  item.rect = QRectF(at, QSizeF(size, size));
  return item;
}

// An invalid `border`, the default, means no outline. The radius also matters to paint: the first
// box with a radius of 16 or more becomes the shape that pictures are cut to.
CardItem cardBox(const QRectF &rect, const QColor &fill, qreal radius, const QColor &border = {}, bool stretch = false) {
  CardItem item;
  item.kind = CardItem::Kind::box;
  item.rect = rect;
  item.colour = fill;
  item.border = border;
  item.radius = radius;
  item.stretch = stretch;
  return item;
}

// The width of 1 is a placeholder. The final card width is not known yet when the line is added,
// so paint draws it across the whole card.
CardItem cardHairline(qreal y, const QColor &colour) {
  CardItem item;
  item.kind = CardItem::Kind::hairline;
  item.rect = QRectF(0, y, 1, 1);
  item.colour = colour;
  item.stretch = true;
  return item;
}

// The accent of the document tile and the receipt card: white on the viewer's own bubble.
QColor cardAccent(bool mine) { return mine ? QColor(Qt::white) : kit::theme().colors.primary; }

void drawCardText(QPainter &p, const CardItem &item) {
  p.setPen(item.colour);
  p.setFont(item.font);
  const QFontMetricsF metrics(item.font);
  const QRectF r = item.rect;
  const Qt::Alignment side = item.rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  // One line is centred vertically in its rectangle and elided at the right edge. Builders use
  // this to align a label with a pill: they give the text the pill's height and leave the centring
  // to this branch.
  if (item.lines <= 1) {
    p.drawText(r, side | Qt::AlignVCenter, metrics.elidedText(item.text, Qt::ElideRight, r.width()));
    return;
  }
  QTextLayout layout(item.text, item.font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(item.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  option.setAlignment(side);
  layout.setTextOption(option);
  layout.beginLayout();
  QList<QTextLine> lines;
  qreal y = 0;
  // Lines are collected first and drawn afterwards, because only after the loop is it known which
  // one is last and whether text remains behind it.
  for (QTextLine l = layout.createLine(); l.isValid() && lines.size() < item.lines; l = layout.createLine()) {
    l.setLineWidth(r.width());
    l.setPosition(QPointF(0, y));
    y += l.height();
    lines << l;
  }
  layout.endLayout();
  for (int i = 0; i < lines.size(); ++i) {
    const QTextLine &l = lines[i];
    // When the last permitted line does not reach the end of the text, the whole remainder from
    // that line's start is elided to the width. The reader sees "…" there instead of a text that
    // just stops.
    if (i == lines.size() - 1 && l.textStart() + l.textLength() < item.text.size()) {
      p.drawText(QRectF(r.left(), r.top() + l.y(), r.width(), l.height()), side,
                 metrics.elidedText(item.text.mid(l.textStart()), Qt::ElideRight, r.width()));
    } else {
      l.draw(&p, r.topLeft());
    }
  }
}

// Pictures from addresses for painted cards, shared with every card that shows the same one; a failed
// address is not asked again in this run.
QHash<QString, QImage> &cardPictures() {
  // One table for the whole run with no eviction: a picture stays until the program ends. It has
  // no lock, so it must be used from one thread.
  static QHash<QString, QImage> pictures;
  return pictures;
}

// The presence of a key, even with an empty list, means a request for that address is running.
// cardPicture adds the key and fetchCardPicture removes it.
QHash<QString, QList<std::function<void()>>> &cardPicturesOnTheirWay() {
  static QHash<QString, QList<std::function<void()>>> waiting;
  return waiting;
}

// Both parameters are taken by value because the coroutine goes on after its caller has returned,
// and references could then point at nothing.
kit::Task<void> fetchCardPicture(QString url, QSize limit) {
  QImage image;
  try {
    auto getting = httpGet(QUrl(url), std::chrono::seconds(30));
    const HttpGetResult reply = co_await getting;
    // Another status, an exception or a body that is no picture all leave `image` null, so every
    // kind of failure ends in the same path below.
    if (reply.status >= 200 && reply.status < 300) image = QImage::fromData(reply.body);
  } catch (...) {
  }
  // A larger picture is shrunk until it just covers the limit with its proportions kept; a smaller
  // one is not enlarged. With a limit of 544 by 284, a picture of 2000 by 1000 becomes 568 by 284.
  if (!image.isNull() && (image.width() > limit.width() || image.height() > limit.height()))
    image = image.scaled(limit, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  // Stored before the waiters run: a waiter that repaints at once then finds the picture in the
  // table and does not start a second request.
  cardPictures().insert(url, image);  // a null picture marks a failed address
  // Taking the list out of the table ends the "on its way" state and leaves a private copy, so a
  // waiter may call cardPicture without changing the list being walked. After a failure the
  // waiters are dropped without a call, since there is nothing new to paint.
  const auto waiters = cardPicturesOnTheirWay().take(url);
  if (!image.isNull())
    for (const auto &w : waiters) w();
}

// The picture when it is here; otherwise asks for it once and calls `arrived` when it comes.
QImage cardPicture(const QString &url, QSize limit, const std::function<void()> &arrived) {
  // A null picture found here is a remembered failure. It is returned as it is, so the caller
  // draws nothing and no new request starts.
  if (auto it = cardPictures().constFind(url); it != cardPictures().cend()) return *it;
  // Must be read before the lines below add the key; afterwards the address would always look as
  // if it were already asked for.
  const bool first = !cardPicturesOnTheirWay().contains(url);
  // Later callers for the same address just join the list. Without a callback the key is still
  // created, so the request is known to be running.
  if (arrived) cardPicturesOnTheirWay()[url] << arrived;
  else cardPicturesOnTheirWay()[url];
  if (first) kit::detach(fetchCardPicture(url, limit), u"MessageBubble.cardPicture"_s);
  return {};
}

}  // namespace

// ---- texts and rules ----

QString BubbleCards::fileExtension(const QString &name) {
  // Takes what follows the last dot: "a.tar.gz" gives "gz". A name without a dot, or one that ends
  // in a dot such as "notes.", gives an empty string.
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || dot == name.size() - 1) return {};
  return name.mid(dot + 1);
}

// The extension is compared in lower case, so "REPORT.PDF" gets the same icon as "report.pdf".
// Unknown and missing extensions share the plain document icon.
QString BubbleCards::documentIcon(const QString &name) {
  const QString ext = fileExtension(name).toLower();
  if (ext == u"pdf"_s) return u"picture_as_pdf"_s;
  if (ext == u"doc"_s || ext == u"docx"_s) return u"article"_s;
  if (ext == u"ppt"_s || ext == u"pptx"_s) return u"slideshow"_s;
  if (ext == u"xls"_s || ext == u"xlsx"_s) return u"table_chart"_s;
  return u"description"_s;
}

QString BubbleCards::formatDocumentSize(std::optional<qint64> bytes) {
  // An absent, zero or negative size gives an empty string, which documentMetaLine leaves out.
  if (!bytes || *bytes < 1) return {};
  static const QStringList units{u"B"_s, u"KB"_s, u"MB"_s, u"GB"_s};
  double value = double(*bytes);
  int unit = 0;
  // Steps are of 1024 and stop at GB, so a larger file shows a high number of GB instead of
  // running past the end of the unit list.
  while (value >= 1024 && unit < units.size() - 1) {
    value /= 1024;
    ++unit;
  }
  // Whole bytes and values from 10 up have no decimals, smaller ones have one. 500 gives "500 B",
  // 1536 gives "1.5 KB" and 26214400 gives "25 MB".
  const int decimals = unit == 0 || value >= 10 ? 0 : 1;
  return QString::number(value, 'f', decimals) + u' ' + units[unit];
}

QString BubbleCards::documentMetaLine(const MessageModel &m) {
  QStringList parts;
  const QString name = m.text.trimmed().isEmpty() ? u"Document"_s : m.text.trimmed();
  if (const QString ext = fileExtension(name).toUpper(); !ext.isEmpty()) parts << ext;
  if (const QString size = formatDocumentSize(m.mediaSize); !size.isEmpty()) parts << size;
  return parts.join(u" · "_s);
}

// The message's text is the file's name. The fallback is in lower case here, unlike the title
// "Document" on the tile.
QString BubbleCards::documentFileName(const MessageModel &m) {
  return m.text.trimmed().isEmpty() ? u"document"_s : m.text.trimmed();
}

BubbleCards::ReceiptContent BubbleCards::readReceipt(const MessageModel &m) {
  ReceiptContent out;
  const QString receiptText = m.receiptText.value_or(QString());
  // The receipt's own text wins; when it is absent or blank, the message text is read in its
  // place.
  const QString source = receiptText.trimmed().isEmpty() ? m.text : receiptText;
  QStringList lines;
  for (const QString &line : source.trimmed().split(u'\n'))
    if (const QString t = line.trimmed(); !t.isEmpty()) lines << t;
  out.title = lines.isEmpty() ? u"Receipt"_s : lines.first();
  // The prefix is eight characters long, hence the 8. "Receipt: Electricity" becomes
  // "Electricity".
  if (out.title.startsWith(u"Receipt:"_s)) out.title = out.title.mid(8).trimmed();
  out.token = m.receiptToken.value_or(QString()).trimmed();
  // Starts at 1 because the first line is already the title.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString &line = lines[i];
    const qsizetype colon = line.indexOf(u':');
    // A colon at position 1 to 27 splits a line into label and value. "Meter: 123" has it at 5 and
    // gives the label "Meter" and the value "123". With no colon, a leading one or one further in,
    // the whole line becomes a row without a label, which receiptCard draws across the full width.
    if (colon <= 0 || colon > 27) {
      out.rows << ReceiptRow{QString(), line};
      continue;
    }
    const QString label = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    if (label.toLower() == u"token"_s) {
      // The message's own token field has priority and the first token line fills in when that is
      // empty. A token line never becomes a row, so the token is not shown twice, once as a row
      // and once in its box.
      if (out.token.isEmpty()) out.token = value;
      continue;
    }
    out.rows << ReceiptRow{label, value};
  }
  return out;
}

QString BubbleCards::receiptPdfName(const MessageModel &m) {
  QString name = u"Talvik receipt"_s;
  // The reference is added only when it is not blank, which keeps a stray space from ending up
  // before ".pdf".
  if (const QString ref = m.receiptReference.value_or(QString()).trimmed(); !ref.isEmpty()) name += u' ' + ref;
  return name + u".pdf"_s;
}

// Either a media address or a media path is enough for receiptCard to offer "Open PDF".
bool BubbleCards::receiptHasPdf(const MessageModel &m) {
  return !m.mediaUrl.value_or(QString()).isEmpty() || !m.mediaPath.value_or(QString()).isEmpty();
}

namespace {
// A missing signature reads as an empty string, just like an empty field, so callers need a single
// check for emptiness.
QString signatureField(const MessageModel &m, const QString &key) {
  return m.senderSignature ? m.senderSignature->value(key).asString().trimmed() : QString();
}

// The letterhead's and the signature's colour on the bubble.
QColor letterColour(bool mine) {
  const kit::ColorScheme &scheme = kit::theme().colors;
  // A theme may leave the container colour unset; `onPrimary` then serves, because painting with
  // an invalid colour would not follow the theme.
  if (mine) return scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : scheme.onPrimary;
  return ChatBubbleColors::of(false).text;
}
}  // namespace

// The staff name comes first, then the role, with whichever of them is present. The general label
// appears only when both are empty, so the letterhead always has a second line.
QString BubbleCards::letterSubtitle(const MessageModel &m) {
  QStringList parts;
  if (const QString staff = m.senderStaffName.trimmed(); !staff.isEmpty()) parts << staff;
  if (const QString role = signatureField(m, u"role"_s); !role.isEmpty()) parts << role;
  return parts.isEmpty() ? u"Business message"_s : parts.join(u" · "_s);
}

// The same texts in the same order as the signature card: staff, role, business, address, phone
// with email, website, registration number. A change to one belongs in the other too.
QStringList BubbleCards::signatureLines(const MessageModel &m) {
  QStringList lines;
  auto add = [&](const QString &t) {
    if (!t.trimmed().isEmpty()) lines << t.trimmed();
  };
  add(m.senderStaffName);
  add(signatureField(m, u"role"_s));
  lines << m.senderDisplayName.trimmed();
  add(signatureField(m, u"address"_s));
  QStringList contact;
  if (const QString phone = signatureField(m, u"phone"_s); !phone.isEmpty()) contact << phone;
  if (const QString email = signatureField(m, u"email"_s); !email.isEmpty()) contact << email;
  add(contact.join(u" · "_s));
  add(signatureField(m, u"website"_s));
  if (const QString rc = signatureField(m, u"rcNumber"_s); !rc.isEmpty()) lines << u"RC "_s + rc;
  return lines;
}

// ---- the cards ----

namespace {

// A file badge: the icon over the extension label, in a tinted 42 by 50 box.
void addFileBadge(BubbleCard &card, const QString &name, const QColor &accent, QPointF at) {
  QString label = BubbleCards::fileExtension(name).toUpper();
  if (label.isEmpty()) label = u"FILE"_s;
  // Four characters are what the 42-pixel badge has room for, so a longer extension is cut:
  // "NUMBERS" shows as "NUMB".
  if (label.size() > 4) label = label.left(4);
  card.items << cardBox(QRectF(at, QSizeF(42, 50)), cardAlpha(accent, 0.16), 10);
  card.items << cardIcon(BubbleCards::documentIcon(name), 20, accent, at + QPointF(11, 8));
  CardItem text = cardText(label, cardFont(9.5, 800, 0.6), accent, {}, 40);
  // Centres the label below the icon: 8 above the icon, 20 for the icon and 2 between them. The
  // label's height is known only after cardText has measured it, so the rectangle is moved
  // afterwards.
  text.rect.moveCenter(QPointF(at.x() + 21, at.y() + 8 + 20 + 2 + text.rect.height() / 2));
  card.items << text;
  card.texts << label;
}

// A pill with an icon and a label; returns its width.
qreal addDocAction(BubbleCard &card, const QString &icon, const QString &label, const QColor &accent,
                   const QColor &textColour, QPointF at, CardHit hit) {
  const QFont font = cardFont(12.5, 700);
  // Left padding, icon, gap, label and right padding, in that order. receiptCard repeats this sum
  // to place its pill against the right edge before the pill exists, so both must change together.
  const qreal w = 12 + 15 + 5 + cardTextWidth(label, font) + 12;
  const QRectF pill(at, QSizeF(w, 30));
  card.items << cardBox(pill, cardAlpha(accent, 0.12), 15);
  card.items << cardIcon(icon, 15, textColour, at + QPointF(12, 7.5));
  // The label starts at 32, which is 12 + 15 + 5 from the sum above. Its rectangle then gets the
  // pill's height of 30, so drawCardText centres it beside the icon.
  CardItem text = cardText(label, font, textColour, at + QPointF(32, 0), w);
  text.rect.setHeight(30);
  card.items << text;
  card.taps << BubbleCardTap{pill, hit, {}, false};
  card.texts << label;
  return w;
}

}  // namespace

BubbleCard BubbleCards::documentTile(const MessageModel &m, bool mine, const ChatBubbleColors &side, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::document;
  const QColor accent = cardAccent(mine);
  const QString name = m.text.trimmed().isEmpty() ? u"Document"_s : m.text.trimmed();
  const qreal width = std::min<qreal>(268, maxWidth);
  const qreal pad = 10;
  addFileBadge(card, name, accent, {pad, pad});
  const qreal columnX = pad + 42 + 10;
  // The floor of 20 keeps the text column from getting a zero or negative width in a very narrow
  // bubble.
  const qreal columnW = std::max<qreal>(20, width - columnX - pad);
  CardItem title = cardText(name, cardFont(14.5, 700), side.text, {columnX, pad}, columnW, 2);
  card.items << title;
  card.texts << name;
  // The buttons go below the lowest of badge, title and meta line. When the texts are no taller
  // than the badge, `bottom` is 60, the buttons start at 68 and the tile is 68 + 30 + 10 = 108
  // high.
  qreal bottom = pad + 50;
  const QString meta = documentMetaLine(m);
  if (!meta.isEmpty()) {
    card.items << cardText(meta, cardFont(12), side.meta, {columnX, title.rect.bottom() + 3}, columnW);
    card.texts << meta;
    bottom = std::max(bottom, card.items.last().rect.bottom());
  }
  bottom = std::max(bottom, title.rect.bottom());
  const qreal actions = bottom + 8;
  const qreal openW = addDocAction(card, u"open_in_new"_s, u"Open"_s, accent, side.text, {pad, actions}, CardHit::documentOpen);
  addDocAction(card, u"download"_s, u"Save"_s, accent, side.text, {pad + openW + 8, actions}, CardHit::documentSave);
  const qreal height = actions + 30 + pad;
  // The background is made last, because its height depends on the content, but is prepended so
  // that it is painted first and lies under everything else.
  card.items.prepend(cardBox(QRectF(0, 0, width, height), cardAlpha(accent, mine ? 0.14 : 0.06), 16,
                             cardAlpha(accent, 0.18)));
  // Anywhere else on the tile opens the document, as "Open" does.
  card.taps << BubbleCardTap{QRectF(0, 0, width, height), CardHit::documentOpen, {}, false};
  // Set at the origin: the card is laid out without knowing its place in the row. paint and
  // hitTest shift by the top left corner of this rectangle.
  card.rect = QRectF(0, 0, width, height);
  return card;
}

// An address alone is not enough: without a title or a description the card would have nothing to
// say beyond the link itself. Fields of blanks count as empty.
bool BubbleCards::usableLinkPreview(const std::optional<kit::Map> &preview) {
  if (!preview) return false;
  const QString url = preview->value(u"url"_s).asString().trimmed();
  return !url.isEmpty() && (!preview->value(u"title"_s).asString().trimmed().isEmpty() ||
                            !preview->value(u"description"_s).asString().trimmed().isEmpty());
}

BubbleCard BubbleCards::linkPreviewCard(const kit::Map &preview, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::linkPreview;
  const kit::ColorScheme &scheme = kit::theme().colors;
  const QString url = preview.value(u"url"_s).asString().trimmed();
  const qreal width = std::min<qreal>(272, maxWidth);
  const qreal top = 4;
  qreal y = top;
  const QString image = preview.value(u"imageUrl"_s).asString().trimmed();
  if (!image.isEmpty()) {
    CardItem picture;
    picture.kind = CardItem::Kind::image;
    // The picture area has a fixed ratio whatever the picture's real size, so the row's height
    // does not change when it arrives. At a width of 272 the area is 142 high.
    picture.rect = QRectF(0, y, width, std::round(width / 1.91));
    picture.imageUrl = image;
    card.items << picture;
    y += picture.rect.height();
  }
  const qreal padX = 12;
  const qreal innerW = width - 2 * padX;
  y += 8;
  QString site = preview.value(u"siteName"_s).asString().trimmed();
  // Without a site name the host of the address is shown, and the title below falls back in the
  // same way. An address with no host leaves the line out altogether.
  if (site.isEmpty()) site = QUrl(url).host();
  if (!site.isEmpty()) {
    CardItem line = cardText(site.toUpper(), cardFont(10.5, 700, 0.6), scheme.onSurfaceVariant, {padX, y}, innerW);
    card.items << line;
    card.texts << site;
    y = line.rect.bottom() + 2;
  }
  QString title = preview.value(u"title"_s).asString().trimmed();
  if (title.isEmpty()) title = QUrl(url).host();
  if (!title.isEmpty()) {
    CardItem heading = cardText(title, cardFont(14, 700), scheme.onSurface, {padX, y}, innerW, 2);
    card.items << heading;
    card.texts << title;
    y = heading.rect.bottom() + 2;
  }
  const QString description = preview.value(u"description"_s).asString().trimmed();
  if (!description.isEmpty()) {
    CardItem body = cardText(description, cardFont(12.5), scheme.onSurfaceVariant, {padX, y}, innerW, 2);
    card.items << body;
    card.texts << description;
    y = body.rect.bottom();
  }
  y += 10;
  const QRectF frame(0, top, width, y - top);
  // The frame starts at `top`, not at 0, so the gap above the card belongs to its rectangle but is
  // neither painted nor clickable.
  card.items.prepend(cardBox(frame, scheme.surface, 14, cardAlpha(scheme.primary, 0.18)));
  // The address travels in the tap's value, and hitTest hands it on as the hit's `url`.
  card.taps << BubbleCardTap{frame, CardHit::link, url, false};
  card.rect = QRectF(0, 0, width, y + 2);
  return card;
}

BubbleCard BubbleCards::receiptCard(const MessageModel &m, bool mine, const ChatBubbleColors &side, qreal width) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::receipt;
  card.fullWidth = true;
  const QColor accent = cardAccent(mine);
  const ReceiptContent content = readReceipt(m);
  const qreal padX = 12, padY = 10;
  // A floor for narrow rows, so the title and token widths derived from it do not collapse.
  const qreal innerW = std::max<qreal>(40, width - 2 * padX);
  qreal y = padY;
  card.items << cardIcon(u"receipt_long"_s, 14, accent, {padX, y});
  card.items << cardText(u"TALVIK RECEIPT"_s, cardFont(10.5, 800, 1.1), accent, {padX + 18, y}, innerW - 18);
  card.texts << u"TALVIK RECEIPT"_s;
  y += 14 + 6;
  CardItem title = cardText(content.title, cardFont(15, 700), side.text, {padX, y}, innerW, 3);
  card.items << title;
  card.texts << content.title;
  y = title.rect.bottom();
  if (!content.rows.isEmpty()) y += 8;
  for (const ReceiptRow &row : content.rows) {
    if (row.label.isEmpty()) {
      CardItem free = cardText(row.value, cardFont(13), side.text, {padX, y}, innerW, 4);
      card.items << free;
      card.texts << row.value;
      y = free.rect.bottom() + 5;
      continue;
    }
    CardItem label = cardText(row.label, cardFont(12.5), side.meta, {padX, y}, 96, 2);
    // Labels have a fixed column of 96 and a gap of 8, hence the 104 taken from the value's width.
    // In a card 300 wide the inner width is 276 and the value gets 172.
    CardItem value = cardText(row.value, cardFont(13.5, 600), side.text, {padX + 96 + 8, y}, innerW - 104, 4);
    card.items << label << value;
    card.texts << row.label + u": "_s + row.value;
    // Label and value wrap independently, so the next row starts below the taller of the two.
    y = std::max(label.rect.bottom(), value.rect.bottom()) + 5;
  }
  if (!content.token.isEmpty()) {
    y += 4;
    const qreal top = y;
    CardItem heading = cardText(u"TOKEN"_s, cardFont(9.5, 800, 1), accent, {padX + 10, y + 8}, innerW - 20);
    const QFont tokenFont = cardFont(17, 800, 0.8);
    // The text starts 10 inside the box and gives up 48, so it ends at least 10 before the copy
    // icon, which sits 28 from the right edge. A longer token is elided on screen, while the tap
    // below carries it whole.
    CardItem token = cardText(content.token, tokenFont, side.text, {padX + 10, heading.rect.bottom() + 2}, innerW - 48);
    const qreal boxH = token.rect.bottom() + 8 - top;
    // The box is added before the heading and the token although its height comes from them: items
    // are painted in list order, and a box added later would tint the text.
    card.items << cardBox(QRectF(padX, top, innerW, boxH), cardAlpha(accent, 0.12), 12) << heading << token;
    card.items << cardIcon(u"content_copy"_s, 18, side.meta, {padX + innerW - 28, token.rect.top() + 2});
    card.taps << BubbleCardTap{QRectF(padX, top, innerW, boxH), CardHit::receiptToken, content.token, false};
    card.texts << u"TOKEN "_s + content.token;
    y = top + boxH;
  }
  y += 8;
  const QString ref = m.receiptReference.value_or(QString()).trimmed();
  qreal rowH = 16;
  qreal refRoom = innerW;
  if (receiptHasPdf(m)) {
    const qreal w = 12 + 15 + 5 + cardTextWidth(u"Open PDF"_s, cardFont(12.5, 700)) + 12;
    addDocAction(card, u"picture_as_pdf"_s, u"Open PDF"_s, accent, side.text, {padX + innerW - w, y}, CardHit::receiptPdf);
    // The reference is elided before the pill, with a gap of 8, instead of running under it.
    refRoom = innerW - w - 8;
    rowH = 30;
  }
  if (!ref.isEmpty()) {
    CardItem refText = cardText(u"Ref "_s + ref, cardFont(11.5), side.meta, {padX, y}, std::max<qreal>(20, refRoom));
    // Given the height of the pill's row, 30 with a PDF and 16 without, the reference is centred
    // on the same line as the pill.
    refText.rect.setHeight(rowH);
    card.items << refText;
    card.texts << u"Ref "_s + ref;
  }
  const qreal height = y + rowH + padY;
  card.items.prepend(cardBox(QRectF(0, 0, width, height), cardAlpha(accent, mine ? 0.14 : 0.06), 16,
                             cardAlpha(accent, 0.18)));
  card.rect = QRectF(0, 0, width, height);
  return card;
}

BubbleCard BubbleCards::letterHeader(const MessageModel &m, bool mine, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::letterHeader;
  card.fullWidth = true;
  const kit::ColorScheme &scheme = kit::theme().colors;
  const QColor main = letterColour(mine);
  const QColor secondary = cardAlpha(main, 0.7);
  const QString name = m.senderDisplayName.trimmed();
  const QString logo = signatureField(m, u"logoUrl"_s);
  // The circle is drawn even when there is a logo, so the place is not empty while the picture is
  // loading or after it failed.
  CardItem circle = cardBox(QRectF(0, 0, 34, 34), scheme.primary, 17);
  card.items << circle;
  if (!logo.isEmpty()) {
    CardItem picture;
    picture.kind = CardItem::Kind::image;
    picture.rect = circle.rect;
    picture.imageUrl = logo;
    picture.circle = true;
    card.items << picture;
  } else {
    QString initial = u"?"_s;
    if (!name.isEmpty()) {
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
      // Takes the first character as a reader sees it. A letter with combining marks or an emoji
      // made of several code units stays whole, where a cut after one unit could leave half a
      // character.
      const qsizetype end = graphemes.toNextBoundary();
      initial = name.left(end > 0 ? end : 1).toUpper();
    }
    CardItem letter = cardText(initial, cardFont(15, 700), Qt::white, {0, 0}, 34);
    letter.rect = circle.rect;
    card.items << letter;
    card.texts << initial;
  }
  const qreal x = 44;
  const qreal columnW = std::max<qreal>(40, maxWidth - x);
  // 18 is kept free for the verified mark, which needs a gap of 3 and 14 for the icon. A long name
  // is elided before the mark and does not push it out of the card.
  CardItem title = cardText(name, cardFont(14, 700), main, {x, 0}, columnW - 18);
  card.items << title;
  card.items << cardIcon(u"verified"_s, 14, mine ? main : scheme.primary,
                         {x + title.rect.width() + 3, title.rect.center().y() - 7});
  const QString subtitle = letterSubtitle(m);
  CardItem sub = cardText(subtitle, cardFont(12), secondary, {x, title.rect.bottom() + 1}, columnW);
  card.items << sub;
  card.texts << name << subtitle;
  // The circle is 34 high, so the hairline never cuts through it when the two text lines are
  // shorter.
  const qreal content = std::max<qreal>(34, sub.rect.bottom());
  card.items << cardHairline(content + 8, cardAlpha(main, 0.14));
  // The width the content asks for, capped at `maxWidth` in the rectangle below. The hairline has
  // no part in it, since it adapts to whatever width the card ends up with.
  const qreal natural = std::max(x + title.rect.width() + 18, x + sub.rect.width());
  card.rect = QRectF(0, 0, std::min(maxWidth, natural), content + 9);
  return card;
}

BubbleCard BubbleCards::signature(const MessageModel &m, bool mine, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::signature;
  card.fullWidth = true;
  const QColor main = letterColour(mine);
  const QColor secondary = cardAlpha(main, 0.7);
  card.items << cardHairline(0, cardAlpha(main, 0.14));
  qreal y = 8;
  qreal natural = 0;
  // Skips blank texts, so missing fields leave no gap, and moves `y` on for the next line.
  // `natural` gathers the widest line, which becomes the card's width.
  auto line = [&](const QString &text, const QFont &font, const QColor &colour) {
    if (text.trimmed().isEmpty()) return;
    CardItem item = cardText(text.trimmed(), font, colour, {0, y}, maxWidth, 2);
    card.items << item;
    card.texts << text.trimmed();
    natural = std::max(natural, item.rect.width());
    y = item.rect.bottom() + 1;
  };
  line(m.senderStaffName, cardFont(13, 700), main);
  // The alpha is taken from `secondary`, which is already at 0.7, so the role ends at about 0.5 of
  // the main colour and is the faintest line.
  line(signatureField(m, u"role"_s), cardFont(12), cardAlpha(secondary, 0.72));
  line(m.senderDisplayName, cardFont(12.5, 600), main);
  line(signatureField(m, u"address"_s), cardFont(12), secondary);
  QStringList contact;
  if (const QString phone = signatureField(m, u"phone"_s); !phone.isEmpty()) contact << phone;
  if (const QString email = signatureField(m, u"email"_s); !email.isEmpty()) contact << email;
  line(contact.join(u" · "_s), cardFont(12), secondary);
  line(signatureField(m, u"website"_s), cardFont(12), secondary);
  if (const QString rc = signatureField(m, u"rcNumber"_s); !rc.isEmpty()) line(u"RC "_s + rc, cardFont(11.5), secondary);
  card.rect = QRectF(0, 0, std::min(maxWidth, natural), y);
  return card;
}

BubbleCard BubbleCards::shareCard(const kit::Map &ref, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::share;
  const kit::ColorScheme &scheme = kit::theme().colors;
  const bool flow = ShareMessageCard::typeOf(ref) == u"flow"_s;
  const qreal width = std::min<qreal>(260, maxWidth);
  const qreal top = 4;  // the card's margin above
  qreal y = top;
  if (flow) {
    // A flow without a preview picture has no picture area at all: the card then starts with its
    // label line. The image address is looked up only for the other types.
    if (const QImage preview = ShareMessageCard::flowPreview(ref); !preview.isNull()) {
      CardItem picture;
      picture.kind = CardItem::Kind::image;
      picture.rect = QRectF(0, y, width, 200);
      picture.image = preview;
      card.items << picture;
      CardItem play;
      play.kind = CardItem::Kind::ring;
      // Centres the 44-pixel play mark in the 200-high preview: (200 - 44) / 2 = 78. It is added
      // after the picture so that it is painted on top.
      play.rect = QRectF(width / 2 - 22, y + 78, 44, 44);
      play.colour = QColor(0, 0, 0, 115);
      play.border = QColor(255, 255, 255, 150);
      card.items << play;
      y += 200;
    }
  } else if (const QString url = ShareMessageCard::imageUrlOf(ref); !url.isEmpty()) {
    CardItem picture;
    picture.kind = CardItem::Kind::image;
    picture.rect = QRectF(0, y, width, 140);
    picture.imageUrl = url;
    card.items << picture;
    y += 140;
  }
  const qreal padX = 12;
  const qreal innerW = width - 2 * padX;
  y += 10;
  const QColor secondaryText = scheme.onSurfaceVariant;
  card.items << cardIcon(flow ? u"play_circle"_s : u"article"_s, 14, scheme.primary, {padX, y});
  const QString label = ShareMessageCard::labelOf(ref);
  card.items << cardText(label, cardFont(10.5, 700, 1), secondaryText, {padX + 18, y}, innerW - 18);
  card.texts << label;
  y += 14;
  const QString text = ShareMessageCard::textOf(ref);
  if (!text.isEmpty()) {
    y += 4;
    CardItem body = cardText(text, cardFont(14, 600), scheme.onSurface, {padX, y}, innerW, 3);
    card.items << body;
    card.texts << text;
    y = body.rect.bottom();
  }
  const QString author = ShareMessageCard::authorOf(ref);
  if (!author.isEmpty()) {
    y += 4;
    CardItem by = cardText(author, cardFont(12.5), secondaryText, {padX, y}, innerW);
    card.items << by;
    card.texts << author;
    y = by.rect.bottom();
  }
  y += 8;
  const QString action = ShareMessageCard::actionOf(ref);
  CardItem call = cardText(action, cardFont(13, 600), scheme.primary, {padX, y}, innerW);
  card.items << call;
  card.texts << action;
  y = call.rect.bottom() + 10;
  const QRectF frame(0, top, width, y - top);
  card.items.prepend(cardBox(frame, scheme.surface, 20, cardAlpha(scheme.primary, 0.18)));
  // The whole frame is one target, so the action line at the bottom needs no tap of its own.
  card.taps << BubbleCardTap{frame, CardHit::sharedPost, {}, false};
  card.rect = QRectF(0, 0, width, y + 2);
  return card;
}

std::optional<BubbleCards::PaymentCodeContent> BubbleCards::readPaymentCode(const QString &text) {
  const QString t = text.trimmed();
  // A cheap test that spares ordinary texts both parsers. Blanks around the code are ignored, but
  // any other text before or after the braces makes the message no payment code.
  if (!t.startsWith(u'{') || !t.endsWith(u'}')) return std::nullopt;
  // The invoice form is tried first and yields no amount, so its card shows a title and the button
  // alone. A text that neither parser accepts gives nullopt.
  if (wallet_code::parseInvoicePayload(t)) return PaymentCodeContent{u"Invoice payment code"_s, {}};
  const std::optional<WalletPaymentCode> code = wallet_code::parsePayload(t);
  if (!code) return std::nullopt;
  PaymentCodeContent out;
  out.title = code->businessId.isEmpty() ? u"Wallet payment code"_s : u"Business payment code"_s;
  if (code->amount) out.amount = naira::moneyText(*code->amount);
  return out;
}

BubbleCard BubbleCards::paymentCodeCard(const PaymentCodeContent &code, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::paymentCode;
  const kit::ColorScheme &scheme = kit::theme().colors;
  const qreal width = std::min<qreal>(280, maxWidth);
  const qreal top = 4, padX = 12;
  const qreal innerW = width - 2 * padX;
  qreal y = top + 12;
  card.items << cardIcon(u"qr_code_2"_s, 22, scheme.primary, {padX, y});
  CardItem title = cardText(code.title, cardFont(15, 700), scheme.onSurface, {padX + 30, y}, innerW - 30);
  title.rect.moveTop(y + (22 - title.rect.height()) / 2);
  card.items << title;
  card.texts << code.title;
  y += 28;
  const QString line = u"Tap Pay to see who is paid. Nothing moves before you confirm with your PIN."_s;
  CardItem said = cardText(line, cardFont(12.5), scheme.onSurfaceVariant, {padX, y}, innerW, 3);
  card.items << said;
  card.texts << line;
  y = said.rect.bottom() + 8;
  const qreal rowHeight = 32;
  if (!code.amount.isEmpty()) {
    QFont priceFont = cardFont(16, 800);
    CardItem amount = cardText(code.amount, priceFont, scheme.onSurface, {padX, y}, innerW);
    amount.rect.moveTop(y + (rowHeight - amount.rect.height()) / 2);
    card.items << amount;
    card.texts << code.amount;
  }
  const QString label = u"Pay"_s;
  const QFont f = cardFont(13, 700);
  // 18 on each side of the label; the text item below gets `w - 36`, which is the label's measured
  // width again, so it is not elided.
  const qreal w = cardTextWidth(label, f) + 36;
  const QRectF pay(width - padX - w, y, w, rowHeight);
  card.items << cardBox(pay, scheme.primary, rowHeight / 2);
  CardItem text = cardText(label, f, scheme.onPrimary, {pay.left() + 18, 0}, w - 36);
  text.rect.moveTop(pay.top() + (rowHeight - text.rect.height()) / 2);
  card.items << text;
  card.texts << label;
  y += rowHeight + 10;
  const QRectF frame(0, top, width, y - top);
  card.items.prepend(cardBox(frame, scheme.surface, 16, cardAlpha(scheme.onSurfaceVariant, 0.3)));
  // Only the button is a target. A click elsewhere on the card gives an empty hit from hitTest, so
  // touching the text does not start a payment.
  card.taps << BubbleCardTap{pay, CardHit::paymentCode, {}, false};
  card.rect = QRectF(0, 0, width, y + 2);
  return card;
}

BubbleCard BubbleCards::productCard(const kit::Map &ref, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::product;
  const kit::ColorScheme &scheme = kit::theme().colors;
  const ProductMessageCard product = ProductMessageCard::read(ref);
  const qreal width = std::min<qreal>(300, maxWidth);
  const qreal top = 4;
  qreal y = top;
  if (!product.imageUrl.isEmpty()) {
    // Under the photo, what shows when it cannot be had: a muted picture-missing mark.
    const QRectF frame(0, y, width, std::round(width / 1.6));
    // This block and the icon are always laid down, and the photo is painted over them once it is
    // there. Their order in the list is what makes the placeholder disappear.
    card.items << cardBox(frame, scheme.surfaceVariant, 0);
    card.items << cardIcon(u"hide_image"_s, 32, cardAlpha(scheme.onSurfaceVariant, 0.6),
                           {frame.center().x() - 16, frame.center().y() - 16});
    CardItem picture;
    picture.kind = CardItem::Kind::image;
    picture.rect = frame;
    picture.imageUrl = product.imageUrl;
    card.items << picture;
    y = frame.bottom();
  }
  const qreal padX = 12;
  const qreal innerW = width - 2 * padX;
  y += 10;
  CardItem name = cardText(product.name, cardFont(15, 700), scheme.onSurface, {padX, y}, innerW, 2);
  card.items << name;
  card.texts << product.name;
  y = name.rect.bottom();
  if (!product.businessName.isEmpty()) {
    y += 2;
    CardItem by = cardText(product.businessName, cardFont(12.5), scheme.onSurfaceVariant, {padX, y}, innerW);
    card.items << by;
    card.texts << product.businessName;
    y = by.rect.bottom();
  }
  y += 8;
  const QString price = product.price();
  QFont priceFont = cardFont(16, 800);
  priceFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  const qreal rowHeight = 32;
  CardItem amount = cardText(price, priceFont, scheme.onSurface, {padX, y}, innerW);
  amount.rect.moveTop(y + (rowHeight - amount.rect.height()) / 2);
  card.items << amount;
  card.texts << price;
  // Stays empty when the product cannot be bought, and then neither the button nor its tap exists.
  std::optional<QRectF> buy;
  if (product.canBuy()) {
    const QString label = u"Buy now"_s;
    const QFont f = cardFont(13, 700);
    const qreal w = cardTextWidth(label, f) + 28;
    buy = QRectF(width - padX - w, y, w, rowHeight);
    card.items << cardBox(*buy, scheme.primary, rowHeight / 2);
    CardItem text = cardText(label, f, scheme.onPrimary, {buy->left() + 14, 0}, w - 28);
    text.rect.moveTop(buy->top() + (rowHeight - text.rect.height()) / 2);
    card.items << text;
    card.texts << label;
  }
  y += rowHeight + 10;
  const QRectF frame(0, top, width, y - top);
  card.items.prepend(cardBox(frame, scheme.surface, 16, cardAlpha(scheme.onSurfaceVariant, 0.3)));
  // The button lies inside the frame and hitTest returns the first match, so its tap must come
  // before the frame's. The other way round, "Buy now" would open the business page.
  if (buy) card.taps << BubbleCardTap{*buy, CardHit::productBuy, {}, false};
  card.taps << BubbleCardTap{frame, CardHit::productOpen, {}, false};
  card.rect = QRectF(0, 0, width, y + 2);
  return card;
}

BubbleCard BubbleCards::businessDocumentCard(const kit::Map &ref, bool merchantView, bool busy, qreal maxWidth) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::businessDocument;
  const kit::ColorScheme &scheme = kit::theme().colors;
  const DocumentMessageCard doc = DocumentMessageCard::read(ref);
  const qreal width = std::min<qreal>(300, maxWidth);
  const qreal pad = 14;
  const qreal innerW = width - 2 * pad;
  qreal y = 4 + pad;
  // The kind's badge, its label over the number, and the status pill at the right.
  const QString icon = doc.kind == u"quotation"_s ? u"request_quote"_s
                       : doc.kind == u"proposal"_s ? u"article"_s
                       : doc.kind == u"letter"_s   ? u"mail"_s
                                                   : u"receipt_long"_s;
  card.items << cardBox(QRectF(pad, y, 36, 36), cardAlpha(scheme.primary, 0.14), 18);
  card.items << cardIcon(icon, 20, scheme.primary, {pad + 8, y + 8});
  const QString status = doc.statusText();
  const QFont pillFont = cardFont(11.5, 700);
  // The status pill is measured first, because the kind and heading beside it get what it leaves.
  // In a card 300 wide with an 80-wide pill, the pill starts at 206, the texts start at 60 and
  // they have 206 - 8 - 60 = 138.
  const qreal pillW = cardTextWidth(status, pillFont) + 20;
  const QRectF pill(width - pad - pillW, y + 6, pillW, 24);
  card.items << cardBox(pill, doc.statusGood() ? scheme.secondaryContainer : scheme.surfaceVariant, 12);
  CardItem pillText = cardText(status, pillFont, doc.statusGood() ? scheme.onSecondaryContainer : scheme.onSurfaceVariant,
                               {pill.left() + 10, 0}, pillW - 20);
  pillText.rect.moveTop(pill.top() + (pill.height() - pillText.rect.height()) / 2);
  card.items << pillText;
  const qreal textX = pad + 46;
  const qreal textW = pill.left() - 8 - textX;
  CardItem kindLine = cardText(doc.kindLabel().toUpper(), cardFont(10.5, 600, 1.0), scheme.onSurfaceVariant, {textX, y}, textW);
  card.items << kindLine;
  CardItem heading = cardText(doc.heading(), cardFont(15, 700), scheme.onSurface, {textX, kindLine.rect.bottom()}, textW, 2);
  card.items << heading;
  card.texts << doc.kindLabel() << doc.heading() << status;
  // Continues below the badge or below the heading, whichever reaches lower, because a two-line
  // heading can be taller than the 36-pixel badge.
  y = std::max(y + 36, heading.rect.bottom()) + 8;
  if (!doc.title.isEmpty()) {
    CardItem t = cardText(doc.title, cardFont(13.5, 600), scheme.onSurface, {pad, y}, innerW, 2);
    card.items << t;
    card.texts << doc.title;
    y = t.rect.bottom() + 4;
  }
  if (!doc.customerName.isEmpty()) {
    const QString who = u"For "_s + doc.customerName;
    CardItem t = cardText(who, cardFont(12), scheme.onSurfaceVariant, {pad, y}, innerW);
    card.items << t;
    card.texts << who;
    y = t.rect.bottom() + 4;
  }
  // A total is shown only for a priced kind with an amount above zero, so an unpriced document
  // does not display a zero sum.
  if (doc.priced() && doc.totalKobo > 0) {
    const QString total = DocumentMessageCard::naira(doc.totalKobo);
    CardItem t = cardText(total, cardFont(22, 800), scheme.primary, {pad, y}, innerW);
    card.items << t;
    card.texts << total;
    y = t.rect.bottom() + 4;
  }
  if (!doc.note.isEmpty()) {
    const QString quoted = u"“"_s + doc.note + u"”"_s;
    QFont f = cardFont(12.5);
    f.setItalic(true);
    CardItem t = cardText(quoted, f, scheme.onSurfaceVariant, {pad, y}, innerW, 3);
    card.items << t;
    card.texts << quoted;
    y = t.rect.bottom() + 4;
  }
  y += 6;
  QList<BubbleCardTap> buttons;
  // While an action runs, the spinner replaces the buttons and `buttons` stays empty, so the card
  // offers nothing to press a second time.
  if (busy) {
    CardItem spin;
    spin.kind = CardItem::Kind::spinner;
    spin.rect = QRectF(pad, y, 20, 20);
    spin.colour = scheme.primary;
    card.items << spin;
    y += 20;
  } else {
    // The buttons wrap onto as many rows as they need.
    const qreal h = 32;
    qreal x = pad;
    const QList<DocumentCardAction> actions = doc.actions(merchantView);
    for (const DocumentCardAction &a : actions) {
      const QFont f = cardFont(12.5, 700);
      const qreal iconRoom = a.icon.isEmpty() ? 0 : 20;
      // A button is never wider than the row; a longer label is elided inside it.
      const qreal w = std::min(innerW, cardTextWidth(a.label, f) + 24 + iconRoom);
      // Wraps when the button would pass the right padding, but not at the start of a row, since a
      // button that fills the row would otherwise leave an empty row above it. In a card 300 wide
      // the limit is 286: after a button of 150 the next one starts at 170, and with a width of
      // 130 it would end at 300, so it moves down.
      if (x > pad && x + w > width - pad) {
        x = pad;
        y += h + 6;
      }
      const QRectF r(x, y, w, h);
      // The label starts in the primary colour, and a style without a branch below keeps that and
      // gets no box.
      QColor fg = scheme.primary;
      using Style = DocumentCardAction::Style;
      if (a.style == Style::filled) {
        card.items << cardBox(r, scheme.primary, h / 2);
        fg = scheme.onPrimary;
      } else if (a.style == Style::outlined) {
        card.items << cardBox(r, Qt::transparent, h / 2, cardAlpha(scheme.outline, 0.8));
      } else if (a.style == Style::danger) {
        fg = scheme.error;
      }
      if (!a.icon.isEmpty()) card.items << cardIcon(a.icon, 16, fg, {r.left() + 12, r.top() + (h - 16) / 2});
      CardItem t = cardText(a.label, f, fg, {r.left() + 12 + iconRoom, 0}, w - 24 - iconRoom);
      t.rect.moveTop(r.top() + (h - t.rect.height()) / 2);
      card.items << t;
      card.texts << a.label;
      // `a.key` is what tells the buttons apart: they share one hit kind, and the key reaches the
      // host as the hit's `url`.
      buttons << BubbleCardTap{r, CardHit::documentAction, a.key, false};
      x += w + 6;
    }
    if (!actions.isEmpty()) y += h;
  }
  y += pad;
  const QRectF frame(0, 4, width, y - 4);
  card.items.prepend(cardBox(frame, scheme.surface, 16, cardAlpha(scheme.onSurfaceVariant, 0.3)));
  card.taps = buttons;
  card.rect = QRectF(0, 0, width, y + 2);
  return card;
}

// ---- painting and taps ----

void BubbleCards::paint(QPainter &p, const BubbleCard &card, const std::function<void()> &arrived) {
  p.save();
  // From here on items are painted in the card's own coordinates, the ones the builders used.
  p.translate(card.rect.topLeft());
  const qreal width = card.rect.width();
  // Everything of a card stays inside its rounded frame (pictures reach its edges).
  std::optional<QPainterPath> clip;
  for (const CardItem &source : card.items) {
    // A copy, because stretching changes the rectangle and the card is const, shared with hit
    // testing and later paints.
    CardItem item = source;
    // A stretched box keeps the same margin on both sides: one starting at 12 in a card 300 wide
    // ends at 288. Other stretched items run to the card's right edge.
    if (item.stretch) item.rect.setRight(width - (item.kind == CardItem::Kind::box ? item.rect.left() : 0));
    switch (item.kind) {
      case CardItem::Kind::box:
        p.setPen(item.border.isValid() ? QPen(item.border, 1) : Qt::NoPen);
        p.setBrush(item.colour);
        // The inset of half a pixel keeps the one-pixel outline inside the rectangle, as a pen is
        // centred on the path it draws.
        p.drawRoundedRect(item.rect.adjusted(0.5, 0.5, -0.5, -0.5), item.radius, item.radius);
        // The first box that is round enough sets the shape for pictures. The builders prepend
        // their frame, so it is met before smaller round parts such as buttons and badges.
        if (!clip && item.radius >= 16) {
          clip = QPainterPath();
          clip->addRoundedRect(item.rect, item.radius, item.radius);
        }
        break;
      case CardItem::Kind::text:
        drawCardText(p, item);
        break;
      case CardItem::Kind::icon:
        p.setPen(item.colour);
        p.setFont(kit::Icons::font(int(item.rect.height())));
        p.drawText(item.rect, Qt::AlignCenter, kit::Icons::glyph(item.text));
        break;
      case CardItem::Kind::hairline:
        p.fillRect(QRectF(0, item.rect.top(), width, 1), item.colour);
        break;
      case CardItem::Kind::spinner:
        // A still three-quarter arc: the row repaints when the action ends, not on a timer.
        p.setPen(QPen(item.colour, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, with negative ones running clockwise:
        // the arc starts at twelve o'clock and covers 270 degrees.
        p.drawArc(item.rect.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
        break;
      case CardItem::Kind::ring: {
        p.setPen(QPen(item.border, 1));
        p.setBrush(item.colour);
        p.drawEllipse(item.rect);
        QPainterPath arrow;
        const QPointF c = item.rect.center();
        arrow.moveTo(c + QPointF(-6, -9));
        arrow.lineTo(c + QPointF(10, 0));
        arrow.lineTo(c + QPointF(-6, 9));
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
      }
      case CardItem::Kind::map:
        LocationMessageCard::paintMap(p, item.rect, kit::theme().isDark(), item.seed,
                                      item.pulse ? std::optional(LocationMessageCard::pulseValue()) : std::nullopt,
                                      item.radius);
        break;
      case CardItem::Kind::image: {
        QImage image = item.image;
        if (image.isNull() && !item.imageUrl.isEmpty())
          image = cardPicture(item.imageUrl, item.rect.size().toSize() * 2, arrived);
        // Nothing to draw yet, or a failed address: whatever was painted below stays visible, and
        // `arrived` gives the host its chance to repaint when the picture comes.
        if (image.isNull()) break;
        // The clip set below holds for this picture alone; without the matching restore it would
        // also cut the items that follow.
        p.save();
        QPainterPath shape;
        if (item.circle)
          shape.addEllipse(item.rect);
        else
          shape.addRect(item.rect);
        if (clip) shape = shape.intersected(*clip);
        p.setClipPath(shape);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF target = item.rect.size();
        const QSizeF scaled = QSizeF(image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
        // Picks the centred part of the picture that fills the target without distortion, worked
        // out at the scaled size and converted back to source pixels. A 400 by 200 picture in a
        // 100 by 100 area scales to 200 by 100, so the source part starts at 100, 0 and measures
        // 200 by 200.
        const QRectF sourceRect((scaled.width() - target.width()) / 2 * image.width() / scaled.width(),
                                (scaled.height() - target.height()) / 2 * image.height() / scaled.height(),
                                target.width() * image.width() / scaled.width(),
                                target.height() * image.height() / scaled.height());
        p.drawImage(item.rect, image, sourceRect);
        p.restore();
        break;
      }
    }
  }
  p.restore();
}

MessageBubbleHit BubbleCards::hitTest(const BubbleCard &card, const QPointF &at) {
  const QPointF local = at - card.rect.topLeft();
  // The first tap area that contains the point wins. Builders with overlapping areas must
  // therefore list the small ones before the large one around them.
  for (const BubbleCardTap &tap : card.taps) {
    QRectF r = tap.rect;
    // The right edge follows the card's final width, as a stretched item does in paint, so the
    // target matches what is seen.
    if (tap.stretch) r.setRight(card.rect.width());
    if (!r.contains(local)) continue;
    MessageBubbleHit hit;
    hit.kind = tap.kind;
    hit.url = tap.value;
    return hit;
  }
  return {};
}

// ---- the translation line ----

BubbleTranslations::BubbleTranslations(QObject *parent) : QObject(parent) {
  TranslationService::instance().ensureLoaded();
  AdlamPreference::instance().ensureStarted();
  // An empty id means every row: this setting decides for any text whether a translation is
  // offered, so no single message can be named.
  connect(&AdlamPreference::instance().enabled(), &kit::ChangeNotifier::changed, this, [this] { emit changed({}); });
  connect(&TranslationService::instance().autoTranslate(), &kit::ChangeNotifier::changed, this,
          [this] { emit changed({}); });
}

std::optional<TranslateTo> BubbleTranslations::targetFor(const QString &text) {
  // Most rows hold neither Adlam nor, for people without Adlam, anything to offer: no pattern runs.
  const bool adlamOn = AdlamPreference::instance().enabled().value();
  // Without the preference, a text holding no Adlam letters has no target, and this scan settles
  // it before directionFor is asked.
  if (!adlamOn && !app::containsAdlam(text)) return std::nullopt;
  return TranslationService::directionFor(text, adlamOn);
}

BubbleTranslations::Line BubbleTranslations::line(const QString &messageId, const QString &text) const {
  auto it = lines.find(messageId);
  // An unknown message is answered with an idle line and not stored, so scrolling through a long
  // chat does not fill the table.
  if (it == lines.end()) return Line{State::idle, text, {}, {}};
  if (it->text != text) {
    // Handed another text: back to idle; the old source stays, so a later tap asks afresh.
    it->text = text;
    it->state = State::idle;
    it->translated.clear();
  }
  return *it;
}

void BubbleTranslations::tap(const QString &messageId, const QString &text) {
  const std::optional<TranslateTo> to = targetFor(text);
  if (!to) return;
  const Line current = line(messageId, text);
  // A hidden translation of this same text is shown again from memory, without a new request.
  // Since `source` is the text that was translated, an edited message fails this test and is
  // loaded afresh.
  if (current.state == State::hidden && current.source == text) {
    lines[messageId].state = State::shown;
    emit changed(messageId);
    return;
  }
  kit::detach(load(messageId, text, *to), u"TranslationLine.load"_s);
}

void BubbleTranslations::hide(const QString &messageId) {
  auto it = lines.find(messageId);
  // Only a shown line can be hidden. Hiding a loading one would be undone when its answer arrives,
  // as load sets the state itself.
  if (it == lines.end() || it->state != State::shown) return;
  it->state = State::hidden;
  emit changed(messageId);
}

void BubbleTranslations::shown(const QString &messageId, const QString &text) const {
  // Called for a row while it is painted, possibly many times in a row; `scheduled` lets one
  // queued check per message stand at a time.
  if (!TranslationService::instance().autoTranslate().value() || scheduled.contains(messageId)) return;
  // Failed and hidden lines are left alone: a failure is not retried on each repaint, and a
  // translation the viewer has hidden does not come back by itself.
  if (line(messageId, text).state != State::idle) return;
  scheduled.insert(messageId);
  QPointer<BubbleTranslations> self(const_cast<BubbleTranslations *>(this));
  // After the frame being painted, and only if the line is still idle then.
  QMetaObject::invokeMethod(
      self,
      [self, messageId, text] {
        if (!self) return;
        // Cleared before the checks below, which may return early; left in place, the id would
        // block this message from being scheduled again.
        self->scheduled.remove(messageId);
        const auto to = targetFor(text);
        if (!to || !TranslationService::instance().autoTranslate().value()) return;
        // Asked a second time because a tap may have started the load between the paint and this
        // call.
        if (self->line(messageId, text).state != State::idle) return;
        kit::detach(self->load(messageId, text, *to), u"TranslationLine.load"_s);
      },
      Qt::QueuedConnection);
}

kit::Task<void> BubbleTranslations::load(QString messageId, QString text, TranslateTo to) {
  Line &entry = lines[messageId];
  // A request is already running for this line and its answer will serve, so a second tap does
  // nothing.
  if (entry.state == State::loading) co_return;
  entry.text = text;
  entry.state = State::loading;
  // `entry` is not used after this point: a listener may add lines to the table and make the
  // reference invalid. That is why the line is looked up again after the wait.
  emit changed(messageId);
  // The object can be destroyed while the request is on its way; `alive` is checked before any
  // member is touched again.
  kit::Alive alive(this);
  bool ok = false;
  QString result;
  try {
    auto translating = TranslationService::instance().translate(text, to, TranslateKind::chat);
    result = co_await translating;
    ok = true;
  } catch (...) {
  }
  if (!alive) co_return;
  auto it = lines.find(messageId);
  // The message's text changed meanwhile: the answer belongs to nothing shown.
  if (it == lines.end() || it->text != text) co_return;
  if (ok) {
    it->translated = result;
    it->source = text;
  }
  // An answer of nothing but blanks counts as failed, so the row offers its link again instead of
  // an empty box.
  it->state = ok && !result.trimmed().isEmpty() ? State::shown : State::failed;
  emit changed(messageId);
}

BubbleCard BubbleTranslations::card(const QString &messageId, const QString &text, TranslateTo to,
                                    const ChatBubbleColors &side, qreal maxWidth) const {
  BubbleCard card;
  card.kind = BubbleCard::Kind::translation;
  // Reading the line also resets it when the text has changed, so a card for an edited message
  // starts from the link again.
  const Line l = line(messageId, text);
  const QColor muted = cardAlpha(side.text, 0.7);
  const QFont small = cardFont(12.5);
  const QFont linkFont = cardFont(12.5, 600);
  qreal natural = 0;
  qreal height = 0;
  // Shared by the three states that show only a link. The tap covers icon and label together, from
  // the left edge to the end of the label.
  auto link = [&](const QString &label, CardHit hit) {
    card.items << cardIcon(u"translate"_s, 14, side.text, {0, 3});
    CardItem t = cardText(label, linkFont, side.text, {18, 2}, std::max<qreal>(20, maxWidth - 18));
    card.items << t;
    card.texts << label;
    natural = t.rect.right();
    height = t.rect.bottom() + 2;
    card.taps << BubbleCardTap{QRectF(0, 0, natural, height), hit, {}, false};
  };
  switch (l.state) {
    case State::idle:
    case State::hidden:
    case State::failed:
      link(TranslationLine::linkText(l.state, to), CardHit::translate);
      break;
    case State::loading: {
      CardItem ring;
      ring.kind = CardItem::Kind::box;
      ring.rect = QRectF(0, 4, 12, 12);
      ring.colour = Qt::transparent;
      ring.border = muted;
      ring.radius = 6;
      card.items << ring;
      const QString status = u"Translating\u2026"_s;
      CardItem t = cardText(status, small, muted, {18, 2}, std::max<qreal>(20, maxWidth - 18));
      card.items << t;
      card.texts << status;
      natural = t.rect.right();
      height = t.rect.bottom() + 2;
      break;
    }
    case State::shown: {
      const qreal innerW = std::max<qreal>(20, maxWidth - 20);
      CardItem body = cardText(l.translated, cardFont(14.5), side.text, {10, 10}, innerW, 12);
      body.rightToLeft = app::textDirectionOf(l.translated).value_or(Qt::LeftToRight) == Qt::RightToLeft;
      // Right-aligned text needs the full inner width, since a rectangle as narrow as the text
      // would leave it at the left side of the box.
      if (body.rightToLeft) body.rect.setWidth(innerW);
      const QString note = TranslationLine::noteText(to);
      CardItem noteItem = cardText(note, small, muted, {10, body.rect.bottom() + 4}, innerW);
      CardItem hideItem = cardText(u"Hide"_s, linkFont, side.text, {noteItem.rect.right(), noteItem.rect.top()}, 60);
      natural = std::max(body.rect.right(), hideItem.rect.right()) + 10;
      height = hideItem.rect.bottom() + 8;
      const QColor accent = kit::theme().isDark() ? QColor(0xFF5CC8F2) : QColor(0xFF006D9C);
      // The box is added ahead of the texts, though its size is taken from them, so that it is
      // painted beneath.
      card.items << cardBox(QRectF(0, 2, natural, height - 2), cardAlpha(accent, 0.16), 12, cardAlpha(accent, 0.3));
      card.items << body << noteItem << hideItem;
      card.texts << l.translated << note << u"Hide"_s;
      // Grown by 4 on each side to make the short word easier to hit. The rest of the box has no
      // target.
      card.taps << BubbleCardTap{hideItem.rect.adjusted(-4, -4, 4, 4), CardHit::translationHide, {}, false};
      break;
    }
  }
  card.rect = QRectF(0, 0, std::min(maxWidth, natural), height);
  return card;
}

// ---- what the cards of a row show, for the bubble's caches ----

size_t MessageBubble::cardsFingerprint(const MessageModel &m) const {
  // Of the media address and path only their presence is hashed, as that decides whether the
  // receipt offers its PDF. A size of -1 stands for none. Anything new that a card shows has to be
  // added in this method, or a cached row would keep its old look.
  size_t seed = qHashMulti(0, m.mediaSize.value_or(-1), !m.mediaUrl.value_or(QString()).isEmpty(),
                           !m.mediaPath.value_or(QString()).isEmpty(), m.receiptToken.value_or(QString()),
                           AdlamPreference::instance().enabled().value());
  // Maps are hashed through their JSON text, so a change in any field counts. Each step passes the
  // previous value on as the seed, which keeps the earlier parts in the result.
  if (m.shareRef) seed = qHashMulti(seed, kit::json::encode(kit::Value(*m.shareRef)));
  if (m.senderSignature) seed = qHashMulti(seed, kit::json::encode(kit::Value(*m.senderSignature)));
  if (m.productRef) seed = qHashMulti(seed, kit::json::encode(kit::Value(*m.productRef)));
  // The server rewrites a document's reference as its state changes; the card follows it.
  if (m.documentRef) seed = qHashMulti(seed, kit::json::encode(kit::Value(*m.documentRef)));
  // A live location's status reads the clock: its text and state are part of what the card shows.
  if (m.type == MessageType::location)
    if (const std::optional<SharedLocation> shared = SharedLocation::fromMap(m.location); shared && shared->isLive())
      seed = qHashMulti(seed, LocationMessageCard::liveStatusText(*shared), shared->isLiveActive());
  // An idle line adds nothing, so a row with no translation keeps the same value. Loading, shown,
  // hidden and failed give different ones, because the card's height differs between them.
  const BubbleTranslations::Line line = lines->line(m.id, m.text);
  if (line.state != BubbleTranslations::State::idle) seed = qHashMulti(seed, int(line.state), line.translated);
  return seed;
}
