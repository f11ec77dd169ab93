/*
 * Turns one business ledger entry into a printable receipt and offers it for sharing. The entry
 * and the business's identity, read from its profile and logo folder, are merged into plain
 * receipt data, and the wording, rows and amounts all derive from that data. Rendering takes two
 * passes: a layout for page or roll first queues measured pieces, then a painter draws them from
 * top to bottom. Measuring has to come first because a roll's page length is the sum of its
 * pieces. Failed reads cost the receipt its name, seal or logo, not the receipt itself.
 */
#include "app/business/counter/business_receipt.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QUrl>

#include <functional>
#include <vector>

#include "app/business/kyc_service.h"
#include "app/business/product_records.h"
#include "app/business/products/shelf_pdf.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/app_assets.h"
#include "cloud/firestore/firestore.h"
#include "cloud/storage/storage.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

// Amounts in the shared text, the page and the roll all pass through here, so they read the same:
// 1250000 kobo prints as N12,500.00.
QString businessReceiptMoney(qint64 kobo) { return ProductItem::formatNaira(kobo).replace(u"₦"_s, u"N"_s); }

QString BusinessReceiptData::amount() const { return businessReceiptMoney(amountKobo); }

// A payer of only blanks counts as none, and the "received from" words drop out while the rest of
// the sentence stands.
QString BusinessReceiptData::summary() const {
  QString first = u"Receipt from "_s + businessName + u": "_s + amount();
  if (!payer.trimmed().isEmpty()) first += u" received from "_s + payer;
  return first + u".\nReceipt no. "_s + receiptNumber;
}

QString BusinessReceiptData::fileName() const {
  static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_s);
  // Works on a copy, as replace() changes the string in place and this method is const. Each
  // character outside the set becomes one underscore, so a number such as RC-250305-91BC42D0
  // passes through unchanged.
  return u"receipt-"_s + QString(receiptNumber).replace(unsafe, u"_"_s) + u".pdf"_s;
}

QString BusinessReceiptData::footnote() const {
  if (manual)
    return u"Received by "_s + businessName + u" and recorded on Talvik. This payment did not pass through Talvik."_s;
  return u"Received into the Talvik wallet of "_s + businessName + u"."_s;
}

QList<BusinessReceiptRow> BusinessReceiptData::rows() const {
  // The C locale keeps month names in English whatever the language of the device.
  QList<BusinessReceiptRow> out{{u"Receipt no."_s, receiptNumber},
                                {u"Date"_s, QLocale::c().toString(date, u"MMM d, yyyy - HH:mm"_s)}};
  if (!payer.trimmed().isEmpty()) out.append({u"Received from"_s, payer});
  // With sold lines the items already say what was paid for, so the description is printed only
  // when there are none.
  if (lines.isEmpty() && !description.trimmed().isEmpty()) out.append({u"For"_s, description});
  out.append({u"Paid by"_s, method});
  out.append({u"Amount"_s, amount()});
  return out;
}

QList<BusinessReceiptItemRow> BusinessReceiptData::itemRows() const {
  QList<BusinessReceiptItemRow> out;
  // The line total is printed as the entry holds it; it is not worked out again from quantity
  // times unit price.
  for (const ReceiptSaleLine &l : lines)
    out.append({l.name, QString::number(l.quantity) + u" x "_s + businessReceiptMoney(l.unitKobo),
                businessReceiptMoney(l.lineKobo)});
  return out;
}

QString businessReceiptNumber(const ReceiptLedgerEntry &entry) {
  static const QRegularExpression notAlnum(u"[^A-Za-z0-9]"_s);
  // The id stands in when the entry has no reference.
  QString code = (entry.reference.isEmpty() ? entry.id : entry.reference);
  // Separators go before the cut, so the eight places hold only letters and digits. The reference
  // "tx_91bc-42d0" becomes TX91BC42D0 and then 91BC42D0; dated 5 March 2025 it gives
  // RC-250305-91BC42D0. A code of eight or fewer is kept whole.
  code = code.remove(notAlnum).toUpper();
  if (code.size() > 8) code = code.right(8);
  return u"RC-"_s + QLocale::c().toString(entry.createdAt, u"yyMMdd"_s) + u"-"_s + code;
}

QString businessReceiptMethod(const ReceiptLedgerEntry &entry) {
  // The source decides first: for an entry not recorded by hand, paidBy and the words are not
  // looked at.
  if (!entry.isManual()) return u"Talvik wallet"_s;
  if (entry.paidBy == QLatin1String("cash")) return u"Cash"_s;
  if (entry.paidBy == QLatin1String("pos_card")) return u"Card (POS)"_s;
  if (entry.paidBy == QLatin1String("bank_transfer")) return u"Bank transfer"_s;
  // Older hand entries carry no paid-by: their words tell.
  const QString words = (entry.description + u' ' + entry.narration).toLower();
  // The card words are tried before the bank words, so a text that names both a card and a
  // transfer counts as a card payment.
  if (words.contains(u"pos"_s) || words.contains(u"card"_s)) return u"Card (POS)"_s;
  if (words.contains(u"transfer"_s) || words.contains(u"bank"_s)) return u"Bank transfer"_s;
  // Cash is the answer when neither paidBy nor the words settle it.
  return u"Cash"_s;
}

QString businessReceiptDescription(const ReceiptLedgerEntry &entry) {
  // A narration wins over the description and is kept exactly as written, even when it is a
  // generic word.
  if (!entry.narration.isEmpty()) return entry.narration;
  const QString described = entry.description.trimmed();
  static const QStringList generic{u"cash sale"_s, u"money in"_s, u"card (pos)"_s, u"cash"_s, u"bank transfer"_s};
  // The whole trimmed text must equal a generic phrase, in any letter case: "Cash Sale " gives
  // nothing, while "Cash sale of rice" is kept.
  return generic.contains(described.toLower()) ? QString() : described;
}

// Does not look at isInflow, so the caller must pass money in only; issueBusinessReceipt turns
// other entries away before it gets here.
BusinessReceiptData businessReceiptOf(const ReceiptLedgerEntry &entry, const BusinessIdentity &identity) {
  BusinessReceiptData d;
  d.businessName = identity.name.isEmpty() ? u"Talvik business"_s : identity.name;
  d.verified = identity.verified;
  d.logo = identity.logo;
  d.payer = entry.counterparty;
  d.amountKobo = entry.amountKobo;
  d.method = businessReceiptMethod(entry);
  d.description = businessReceiptDescription(entry);
  d.receiptNumber = businessReceiptNumber(entry);
  d.date = entry.createdAt;
  d.manual = entry.isManual();
  d.lines = entry.lines;
  return d;
}

BusinessIdentity businessIdentityOf(const std::optional<kit::Map> &profile, const QString &fallbackName) {
  // Without a profile there is nothing to prove verification, so the receipt carries the fallback
  // name and no seal.
  if (!profile) return {fallbackName, false, {}};
  const kit::Value &name = profile->value(u"businessName"_s);
  const kit::Value &kyc = profile->value(u"kycStatus"_s);
  const kit::Value &status = profile->value(u"status"_s);
  // A status of another type makes the document unreadable for this purpose: no seal.
  if ((!kyc.isNull() && !kyc.isString()) || (!status.isNull() && !status.isString())) return {fallbackName, false, {}};
  // A missing, blank, map or list name gives way to the fallback without touching the seal, which
  // is judged from the whole profile. The logo stays empty here; loadBusinessIdentity adds it.
  const QString trimmed = name.isNull() || name.isMap() || name.isList() ? QString() : name.asString().trimmed();
  return {trimmed.isEmpty() ? fallbackName : trimmed, isVerifiedBusinessProfile(*profile), {}};
}

QString businessLogoFileName(const QString &logoUrl, const QString &businessId) {
  // Only the business's own logo folder is read, by its storage name: the address itself is a text
  // the details form wrote, never fetched as it stands.
  const QString path = QUrl::fromPercentEncoding(QUrl(logoUrl.trimmed()).path().toUtf8());
  // Anchored at the end only, so whatever a storage address puts before the folder is allowed. A
  // path ending in ai-business-logos%2Fb1%2Flogo.png is decoded first and then yields the folder
  // b1 and the name logo.png.
  static const QRegularExpression own(u"ai-business-logos/([A-Za-z0-9_-]{1,128})/(logo\\.(png|jpg|jpeg))$"_s);
  const QRegularExpressionMatch m = own.match(path);
  // The folder must be that of the business asked for; a well-formed address of another business's
  // logo gives an empty name.
  if (!m.hasMatch() || m.captured(1) != businessId) return {};
  return m.captured(2);
}

namespace {
// 2 MiB, or 2097152 bytes: the limit handed to the download of the logo.
constexpr qint64 receiptLogoMaxBytes = 2 * 1024 * 1024;

// The logo of the business's documents, from its own folder; none when it has none or it cannot be read.
kit::Task<QImage> loadBusinessLogo(QString businessId) {
  cloud::Firestore *db = AppCloud::firestore();
  cloud::Storage *storage = AppCloud::storage();
  if (!db || !storage) co_return QImage();
  // A failed read or download ends in a null image, which the layouts take as "no logo" and leave
  // no room for.
  try {
    auto reading = db->doc(u"aiBusinessProfiles/"_s + businessId).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    const QString name = businessLogoFileName(doc.data().value(u"logoUrl"_s).optString().value_or(QString()), businessId);
    if (name.isEmpty()) co_return QImage();
    // The path is rebuilt from the business's id and the matched file name, so no other part of
    // the stored address reaches the storage call.
    auto fetching = storage->ref(u"ai-business-logos/%1/%2"_s.arg(businessId, name)).getData(receiptLogoMaxBytes);
    const QByteArray bytes = co_await fetching;
    co_return QImage::fromData(bytes);
  } catch (...) {
    co_return QImage();
  }
}
}  // namespace

kit::Task<BusinessIdentity> loadBusinessIdentity(QString businessId, QString fallbackName) {
  cloud::Firestore *db = AppCloud::firestore();
  // A slash separates the parts of a Firestore path, so an id holding one would name a different
  // document; such an id, or an empty one, gets the fallback at once.
  if (!db || businessId.isEmpty() || businessId.contains(u'/')) co_return BusinessIdentity{fallbackName, false, {}};
  std::optional<kit::Map> profile;
  try {
    auto reading = db->doc(u"businessProfiles/"_s + businessId).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    if (doc.exists()) profile = doc.data();
  } catch (...) {
    // A failed read is treated like a missing profile: fallback name, no seal. The logo is still
    // tried afterwards, as it comes from another document.
    profile.reset();
  }
  BusinessIdentity identity = businessIdentityOf(profile, fallbackName);
  auto logoLoading = loadBusinessLogo(businessId);
  identity.logo = co_await logoLoading;
  co_return identity;
}

// The arguments are taken by value because the coroutine outlives the call that starts it;
// references could dangle once it is suspended.
kit::Task<void> issueBusinessReceipt(QWidget *context, QString businessId, ReceiptLedgerEntry entry, QString fallbackName) {
  if (!entry.isInflow) co_return;
  // The widget may be destroyed while the identity loads or the sheet is open. The guarded pointer
  // then turns null, and it is tested after each wait before the widget is used.
  QPointer<QWidget> screen(context);
  auto loading = loadBusinessIdentity(businessId, fallbackName);
  const BusinessIdentity identity = co_await loading;
  if (!screen) co_return;
  const BusinessReceiptData data = businessReceiptOf(entry, identity);
  bool opened = true;
  try {
    // The sheet gets a builder rather than finished bytes, so the PDF is made for the format it
    // asks for. The builder holds its own copy of the data.
    auto showing = ReceiptShareSheet::show(
        screen, [data](ReceiptPageFormat format) { return buildBusinessReceiptPdf(data, format); }, data.fileName(),
        data.summary());
    co_await showing;
  } catch (...) {
    opened = false;
  }
  if (!opened && screen) {
    ShowOptions options;
    options.message = u"Could not open the receipt."_s;
    ErrorHandler::show(screen, std::make_exception_ptr(kit::UserError(options.message)), options);
  }
}

namespace {

using shelf_pdf::cm;

const QColor receiptNavy(0x0B, 0x2A, 0x47);
const QColor receiptBlue(0x00, 0x6D, 0x9C);
const QColor receiptPale(0xE3, 0xF5, 0xFC);
const QColor receiptGrey61(0x61, 0x61, 0x61);
const QColor receiptGrey75(0x75, 0x75, 0x75);
const QColor receiptGreyBD(0xBD, 0xBD, 0xBD);
const QColor receiptGreyE0(0xE0, 0xE0, 0xE0);

const char *const receiptSealSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
    "<path fill='#006D9C' d='M12 1l2.6 2.2 3.4-.4.9 3.3 3 1.7-1.2 3.2 1.2 3.2-3 1.7-.9 3.3-3.4-.4L12 23l-2.6-2.2-3.4.4"
    "-.9-3.3-3-1.7 1.2-3.2L2.1 9.8l3-1.7.9-3.3 3.4.4z'/>"
    "<path fill='none' stroke='#FFFFFF' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round' "
    "d='M7.5 12.3l3 3 6-6.3'/></svg>";

// One piece of the receipt's column, measured before the page exists.
struct ReceiptPiece {
  // Height in points. The next piece starts exactly this far below, so paint must keep its drawing
  // within it.
  double height = 0;
  // Runs after the layout function has returned, so it must hold copies of that function's locals.
  // Its y is the top of the piece.
  std::function<void(QPainter &, double y)> paint;
};

// Collects the pieces of one column in the order they will be painted. Text is measured against
// `measure`, which must have the same resolution as the writer that is painted on, or the heights
// would not fit the drawn text.
struct ReceiptLayout {
  QPdfWriter &measure;
  const shelf_pdf::Fonts &fonts;
  double left;
  double width;
  std::vector<ReceiptPiece> pieces;

  double textHeight(const QString &t, const QFont &font, double w) const {
    // The huge height leaves the width as the only limit, so the result is the full height of the
    // wrapped text.
    return QFontMetricsF(font, &measure).boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, t).height();
  }
  void space(double h) { pieces.push_back({h, [](QPainter &, double) {}}); }
  void text(const QString &t, const QFont &font, const QColor &color, Qt::Alignment align) {
    const double h = textHeight(t, font, width);
    // Copied into locals so that the stored closure holds the numbers and not a pointer to this
    // layout.
    const double x = left, w = width;
    pieces.push_back({h, [=](QPainter &p, double y) {
                        p.setFont(font);
                        p.setPen(color);
                        // The box is one point taller than measured, as slack for rounding; the
                        // column still advances by h alone.
                        p.drawText(QRectF(x, y, w, h + 1), int(align) | Qt::TextWordWrap, t);
                      }});
  }
  void divider(double thickness, double band = 16) {
    const double x = left, w = width;
    pieces.push_back({band, [=](QPainter &p, double y) {
                        // The rule sits in the middle of its band: 0.8 thick in a band of 16, it
                        // starts 7.6 below the top.
                        p.fillRect(QRectF(x, y + (band - thickness) / 2, w, thickness), Qt::black);
                      }});
  }
  double height() const {
    double h = 0;
    for (const ReceiptPiece &piece : pieces) h += piece.height;
    return h;
  }
};

// The seal's width for a size: badge, 4 of space, the words.
double receiptSealWidth(const shelf_pdf::Fonts &fonts, QPdfWriter &measure, double size) {
  // Must add up the same parts that paintReceiptSeal draws, since the roll centres the seal by
  // this width. For size 12 that is 12, then 4, then the words at font size 6.6.
  return size + 4 + QFontMetricsF(fonts.make(0.55 * size, true), &measure).horizontalAdvance(u"Talvik verified business"_s);
}

void paintReceiptSeal(QPainter &p, const shelf_pdf::Fonts &fonts, QPointF at, double size, bool mono) {
  QSvgRenderer badge{QByteArray(receiptSealSvg)};
  badge.setAspectRatioMode(Qt::KeepAspectRatio);
  badge.render(&p, QRectF(at.x(), at.y(), size, size));
  p.setFont(fonts.make(0.55 * size, true));
  p.setPen(mono ? QColor(Qt::black) : receiptBlue);
  // The box is far wider than the words, so they stay on one line, centred on the badge's height.
  p.drawText(QRectF(at.x() + size + 4, at.y(), 1e4, size), Qt::AlignVCenter | Qt::AlignLeft, u"Talvik verified business"_s);
}

// The logo inside its square, its proportions kept.
void paintReceiptLogo(QPainter &p, const QImage &logo, const QRectF &square) {
  // A logo of 200 by 100 in a square of 44 becomes 44 by 22, and the centring then puts it 11
  // below the square's top.
  const QSizeF fitted = QSizeF(logo.size()).scaled(square.size(), Qt::KeepAspectRatio);
  const QRectF at(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
  p.drawImage(at, logo);
}

void paintReceiptBubbleRow(QPainter &p, const QImage &bubble, const QFont &font, const QColor &color, QPointF at,
                           double pictureHeight, const QString &words) {
  double x = at.x();
  if (!bubble.isNull()) {
    // The width follows the picture's proportions: 40 by 50 pixels at height 10 gives 8. The lower
    // bound of 1 keeps the division from meeting a zero height.
    const double w = pictureHeight * bubble.width() / std::max(1, bubble.height());
    p.drawImage(QRectF(x, at.y(), w, pictureHeight), bubble);
    // The gap is 6 beside the page's picture of 14 and 3 beside the roll's picture of 10.
    x += w + (pictureHeight > 12 ? 6 : 3);
  }
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRectF(x, at.y(), 1e4, pictureHeight), Qt::AlignVCenter | Qt::AlignLeft, words);
}

// Repeats the sizes and gaps of paintReceiptBubbleRow; a change to one needs the same change in
// the other, or the roll's last row is no longer centred.
double receiptBubbleRowWidth(QPdfWriter &measure, const QImage &bubble, const QFont &font, double pictureHeight,
                             const QString &words) {
  double w = QFontMetricsF(font, &measure).horizontalAdvance(words);
  if (!bubble.isNull()) w += pictureHeight * bubble.width() / std::max(1, bubble.height()) + (pictureHeight > 12 ? 6 : 3);
  return w;
}

// Only measures and queues; nothing is drawn here. The footnote and the issued-with row are left
// out, because the renderer pins them to the bottom of the sheet.
void layOutReceiptPage(ReceiptLayout &l, const BusinessReceiptData &d) {
  const shelf_pdf::Fonts &f = l.fonts;
  const double left = l.left, width = l.width;
  // 1. Head: the name (and seal) on the left, RECEIPT and its number on the right.
  const QFont nameFont = f.make(22, true), titleFont = f.make(20, true, 3), numberFont = f.make(10, false);
  // Wide enough for the longer of the title and the number, plus 8 to spare, so neither wraps; the
  // business's name wraps in what is left.
  const double rightWidth = std::max(QFontMetricsF(titleFont, &l.measure).horizontalAdvance(u"RECEIPT"_s),
                                     QFontMetricsF(numberFont, &l.measure).horizontalAdvance(d.receiptNumber)) + 8;
  // The business's logo, when it has one, stands before its name.
  const QImage logo = d.logo;
  const double logoSide = logo.isNull() ? 0 : 44, logoGap = logo.isNull() ? 0 : 12;
  const double nameLeft = left + logoSide + logoGap;
  const double nameWidth = width - rightWidth - logoSide - logoGap;
  const double nameTextH = l.textHeight(d.businessName, nameFont, nameWidth);
  // The seal adds a gap of 5 and its own 14 under the name. A verified name 27 high needs 46 and
  // outgrows the logo's 44; without the seal the logo would set the height.
  const double nameH = std::max(logoSide, nameTextH + (d.verified ? 5 + 14 : 0));
  const double rightH = l.textHeight(u"RECEIPT"_s, titleFont, rightWidth) + l.textHeight(d.receiptNumber, numberFont, rightWidth);
  const double titleH = l.textHeight(u"RECEIPT"_s, titleFont, rightWidth);
  const QString businessName = d.businessName, receiptNumber = d.receiptNumber;
  const bool verified = d.verified;
  // The fonts are captured by reference because the seal makes its font while painting. They
  // belong to the renderer's caller and outlast the painting; the rest is copied.
  l.pieces.push_back({std::max(nameH, rightH), [=, &f](QPainter &p, double y) {
                        if (!logo.isNull()) paintReceiptLogo(p, logo, QRectF(left, y, logoSide, logoSide));
                        p.setFont(nameFont);
                        p.setPen(receiptNavy);
                        const double h = nameTextH;
                        p.drawText(QRectF(nameLeft, y, nameWidth, h + 1), Qt::TextWordWrap, businessName);
                        if (verified) paintReceiptSeal(p, f, QPointF(nameLeft, y + h + 5), 14, false);
                        const double rightLeft = nameLeft + nameWidth;
                        p.setFont(titleFont);
                        p.setPen(receiptBlue);
                        p.drawText(QRectF(rightLeft, y, rightWidth, titleH + 1), Qt::AlignRight, u"RECEIPT"_s);
                        p.setFont(numberFont);
                        p.setPen(receiptGrey61);
                        p.drawText(QRectF(rightLeft, y + titleH, rightWidth, 20), Qt::AlignRight, receiptNumber);
                      }});
  // 2. The brand bar.
  l.space(10);
  l.pieces.push_back({2.5, [=](QPainter &p, double y) { p.fillRect(QRectF(left, y, width, 2.5), receiptBlue); }});
  l.space(28);
  // 3. The amount box.
  const QFont labelFont = f.make(11, false), amountFont = f.make(28, true);
  const double labelH = l.textHeight(u"Amount received"_s, labelFont, width - 40);
  const double amountH = l.textHeight(d.amount(), amountFont, width - 40);
  // Padding of 20, the label, a gap of 6, the amount, padding of 20. With a label 13 high and an
  // amount 34 high the box is 93, and the amount starts at 39, matching the offset of 26 plus the
  // label below.
  const double boxH = 20 + labelH + 6 + amountH + 20;
  const QString amountText = d.amount();
  l.pieces.push_back({boxH, [=](QPainter &p, double y) {
                        QPainterPath box;
                        box.addRoundedRect(QRectF(left, y, width, boxH), 8, 8);
                        p.fillPath(box, receiptPale);
                        p.setFont(labelFont);
                        p.setPen(receiptBlue);
                        p.drawText(QRectF(left + 20, y + 20, width - 40, labelH + 1), Qt::AlignHCenter, u"Amount received"_s);
                        p.setFont(amountFont);
                        p.setPen(receiptNavy);
                        p.drawText(QRectF(left + 20, y + 26 + labelH, width - 40, amountH + 1), Qt::AlignHCenter, amountText);
                      }});
  l.space(24);
  // 4. The items table.
  const QList<BusinessReceiptItemRow> items = d.itemRows();
  if (!items.isEmpty()) {
    // The columns share the width as 2.4 to 1.3 to 1. A width of 507 makes the unit about 107.9
    // and the columns about 258.9, 140.2 and 107.9.
    const double unit = width / (2.4 + 1.3 + 1);
    const double cols[3] = {2.4 * unit, 1.3 * unit, unit};
    const auto tableRow = [&](const QStringList &cells, const QFont &font, double pad, bool head, bool last) {
      double h = 0;
      // The tallest cell sets the row's height. The 4 taken off keeps neighbouring columns apart
      // and must be the same when drawing, or the text would wrap differently from what was
      // measured.
      for (int c = 0; c < 3; ++c) h = std::max(h, l.textHeight(cells.value(c), font, cols[c] - 4));
      const double rowH = h + 2 * pad;
      // Copies everything, the column widths included, because it is called long after this helper
      // and its locals are gone.
      l.pieces.push_back({rowH, [=](QPainter &p, double y) {
                            p.setFont(font);
                            double x = left;
                            for (int c = 0; c < 3; ++c) {
                              p.setPen(head ? receiptBlue : (c == 0 ? receiptNavy : QColor(Qt::black)));
                              const int align = (c == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextWordWrap;
                              p.drawText(QRectF(x, y + pad, cols[c] - 4, h + 1), align, cells.value(c));
                              x += cols[c];
                            }
                            // The darker line under the last row closes the table.
                            p.setPen(QPen(last ? receiptGreyBD : receiptGreyE0, 1));
                            p.drawLine(QPointF(left, y + rowH), QPointF(left + width, y + rowH));
                          }});
    };
    tableRow({u"Item"_s, u"Qty x price"_s, u"Line"_s}, f.make(9, true), 6, true, false);
    for (qsizetype i = 0; i < items.size(); ++i)
      tableRow({items[i].name, items[i].quantityAndPrice, items[i].line}, f.make(10, false), 7, false, i + 1 == items.size());
    l.space(16);
  }
  // 5. The details.
  const double labelWidth = width / 2.7, valueWidth = width - labelWidth;
  const QFont boldFont = f.make(10, true), valueFont = f.make(10, false);
  // The line above the first row; each row then draws only the one beneath itself.
  l.pieces.push_back({1, [=](QPainter &p, double y) { p.fillRect(QRectF(left, y, width, 1), receiptGreyE0); }});
  for (const BusinessReceiptRow &row : d.rows()) {
    const double h = std::max(l.textHeight(row.label, boldFont, labelWidth - 4), l.textHeight(row.value, valueFont, valueWidth));
    // The text has 9 above and below it, then a line of 1: a text 12 high makes a row of 31 with
    // its line at 30.
    l.pieces.push_back({h + 18 + 1, [=](QPainter &p, double y) {
                          p.setFont(boldFont);
                          p.setPen(receiptNavy);
                          p.drawText(QRectF(left, y + 9, labelWidth - 4, h + 1), Qt::TextWordWrap, row.label);
                          p.setFont(valueFont);
                          p.setPen(Qt::black);
                          p.drawText(QRectF(left + labelWidth, y + 9, valueWidth, h + 1), Qt::TextWordWrap, row.value);
                          p.fillRect(QRectF(left, y + h + 18, width, 1), receiptGreyE0);
                        }});
  }
  // 6. The signature block at the right.
  l.space(40);
  const QFont forFont = f.make(9, false);
  const QString forText = u"For "_s + d.businessName;
  const double forH = l.textHeight(forText, forFont, 170);
  // The 4.8 at which the words start is the rule's 0.8 plus the gap of 4 counted in the height.
  l.pieces.push_back({0.8 + 4 + forH, [=](QPainter &p, double y) {
                        const double x = left + width - 170;
                        p.fillRect(QRectF(x, y, 170, 0.8), receiptGrey75);
                        p.setFont(forFont);
                        p.setPen(receiptGrey61);
                        p.drawText(QRectF(x, y + 4.8, 170, forH + 1), Qt::AlignHCenter | Qt::TextWordWrap, forText);
                      }});
}

// The narrow form for a roll. Unlike the page, it queues the footnote and the issued-with row as
// ordinary pieces, so they count towards the length of the slip.
void layOutReceiptRoll(ReceiptLayout &l, const BusinessReceiptData &d, const QImage &bubble) {
  const shelf_pdf::Fonts &f = l.fonts;
  const double left = l.left, width = l.width;
  if (!d.logo.isNull()) {
    // A slip prints in one ink: the logo in greys, centred over the name.
    const QImage grey = d.logo.convertToFormat(QImage::Format_Grayscale8);
    const double side = 32;
    l.pieces.push_back({side, [=](QPainter &p, double y) { paintReceiptLogo(p, grey, QRectF(left + (width - side) / 2, y, side, side)); }});
    l.space(4);
  }
  l.text(d.businessName, f.make(14, true), Qt::black, Qt::AlignHCenter);
  if (d.verified) {
    l.space(3);
    const double sealW = receiptSealWidth(f, l.measure, 12);
    l.pieces.push_back({12, [=, &f](QPainter &p, double y) {
                          paintReceiptSeal(p, f, QPointF(left + (width - sealW) / 2, y), 12, true);
                        }});
  }
  l.space(6);
  l.text(u"RECEIPT"_s, f.make(10, true, 2), Qt::black, Qt::AlignHCenter);
  l.text(d.amount(), f.make(18, true), Qt::black, Qt::AlignHCenter);
  l.divider(0.8);
  const QList<BusinessReceiptItemRow> items = d.itemRows();
  const QFont small = f.make(8, false), smallBold = f.make(8, true);
  for (const BusinessReceiptItemRow &item : items) {
    l.text(item.name, smallBold, Qt::black, Qt::AlignLeft);
    // The total takes just its own width and 2 to spare, so it stays on one line while quantity
    // and price wrap in the remainder.
    const double lineW = QFontMetricsF(small, &l.measure).horizontalAdvance(item.line) + 2;
    const double h = std::max(l.textHeight(item.quantityAndPrice, small, width - lineW), l.textHeight(item.line, small, lineW));
    l.pieces.push_back({h, [=](QPainter &p, double y) {
                          p.setFont(small);
                          p.setPen(Qt::black);
                          p.drawText(QRectF(left, y, width - lineW, h + 1), Qt::TextWordWrap, item.quantityAndPrice);
                          p.drawText(QRectF(left + width - lineW, y, lineW, h + 1), Qt::AlignRight, item.line);
                        }});
    l.space(3);
  }
  // Parts the items from the details; without items the divider under the amount already does
  // that.
  if (!items.isEmpty()) l.divider(0.4);
  // A fixed label column keeps the values lined up, whatever the length of the label.
  const double labelW = 2.2 * cm;
  for (const BusinessReceiptRow &row : d.rows()) {
    const double h = std::max(l.textHeight(row.label, smallBold, labelW), l.textHeight(row.value, small, width - labelW));
    l.pieces.push_back({h, [=](QPainter &p, double y) {
                          p.setFont(smallBold);
                          p.setPen(Qt::black);
                          p.drawText(QRectF(left, y, labelW, h + 1), Qt::TextWordWrap, row.label);
                          p.setFont(small);
                          p.drawText(QRectF(left + labelW, y, width - labelW, h + 1), Qt::AlignRight | Qt::TextWordWrap,
                                     row.value);
                        }});
    l.space(3);
  }
  l.divider(0.8);
  l.text(d.footnote(), f.make(7, false), Qt::black, Qt::AlignHCenter);
  l.space(6);
  l.text(u"Thank you."_s, f.make(9, true), Qt::black, Qt::AlignHCenter);
  l.space(4);
  const QFont issued = f.make(7, false);
  const double rowW = receiptBubbleRowWidth(l.measure, bubble, issued, 10, u"Issued with Talvik"_s);
  l.pieces.push_back({10, [=](QPainter &p, double y) {
                        paintReceiptBubbleRow(p, bubble, issued, Qt::black, QPointF(left + (width - rowW) / 2, y), 10,
                                              u"Issued with Talvik"_s);
                      }});
}

QByteArray renderBusinessReceiptPdf(const BusinessReceiptData &d, const ReceiptPageFormat &format,
                                    const shelf_pdf::Fonts &fonts, const QImage &bubble) {
  const bool roll = format.unbounded();
  const double left = roll ? 0.4 * cm : 44;
  const double top = roll ? 0.4 * cm : 40;
  const double bottom = roll ? 1 * cm : 36;

  QByteArray measureBytes;
  QBuffer measureOut(&measureBytes);
  measureOut.open(QIODevice::WriteOnly);
  // A scratch PDF device that is never painted on. At 72 dots per inch one unit is one point, so
  // its text sizes hold for the real writer, which can only be set up once the height is known.
  QPdfWriter measure(&measureOut);
  measure.setResolution(72);
  ReceiptLayout layout{measure, fonts, left, format.widthPt - 2 * left, {}};
  if (roll)
    layOutReceiptRoll(layout, d, bubble);
  else
    layOutReceiptPage(layout, d);

  // The page's foot: the footnote and the issued-with row, kept at the bottom of the sheet.
  const QFont footFont = fonts.make(9, false), issuedFont = fonts.make(8, false);
  const QString issuedWords = u"Issued with Talvik  -  Connect. Chat. Pay."_s;
  // The note, a gap of 8 and the issued-with row of 14. A roll reserves nothing, as its layout
  // already holds both.
  const double footH = roll ? 0 : layout.textHeight(d.footnote(), footFont, layout.width) + 8 + 14;
  // A roll's page is cut to its content: top margin, all pieces, bottom margin. A sheet keeps the
  // height of its format.
  const QSizeF page(format.widthPt, roll ? top + layout.height() + bottom : format.heightPt);

  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&out);
    writer.setResolution(72);
    // ExactMatch keeps the computed size from being swapped for a standard paper size close to it.
    writer.setPageSize(QPageSize(page, QPageSize::Point, u"Receipt"_s, QPageSize::ExactMatch));
    // The margins are already part of the layout's coordinates, so the writer must not add its
    // own.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(u"Receipt "_s + d.receiptNumber);
    writer.setCreator(u"Talvik"_s);
    QPainter p;
    if (!p.begin(&writer)) throw kit::UserError(u"The receipt could not be written."_s);
    double y = top;
    for (const ReceiptPiece &piece : layout.pieces) {
      piece.paint(p, y);
      // Advancing by the measured height puts each piece where the layout counted it, so on a roll
      // the last one ends at the bottom margin.
      y += piece.height;
    }
    if (!roll) {
      // Counted up from the sheet's bottom. At a height of 842 with a note 11 high, the foot is 33
      // and starts at 773; the row starts at 792 and ends at 806, which is the margin of 36.
      const double footTop = page.height() - bottom - footH;
      const double noteH = layout.textHeight(d.footnote(), footFont, layout.width);
      p.setFont(footFont);
      p.setPen(receiptGrey75);
      p.drawText(QRectF(left, footTop, layout.width, noteH + 1), Qt::TextWordWrap, d.footnote());
      paintReceiptBubbleRow(p, bubble, issuedFont, receiptGrey75, QPointF(left, footTop + noteH + 8), 14, issuedWords);
    }
    p.end();
  }
  return bytes;
}

}  // namespace

kit::Task<QByteArray> buildBusinessReceiptPdf(BusinessReceiptData data, ReceiptPageFormat format) {
  const QImage bubble(AppAssets::path(u"brand/talvik-bubble.png"_s));
  // A missing brand picture stops the receipt, unlike a missing business logo. The error reaches
  // whoever awaits this task.
  if (bubble.isNull()) throw kit::UserError(u"The receipt's picture could not be loaded."_s);
  // The closure owns copies of all it needs, so rendering does not share this coroutine's
  // variables; the fonts are supplied by renderOffThread.
  auto rendering = shelf_pdf::renderOffThread([data, format, bubble](const shelf_pdf::Fonts &fonts) {
    return renderBusinessReceiptPdf(data, format, fonts, bubble);
  });
  QByteArray bytes = co_await rendering;
  co_return bytes;
}
