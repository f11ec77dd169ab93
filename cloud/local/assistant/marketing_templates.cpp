/*
 * Paints marketing pictures and video cards from a brand, a template choice and a prompt.
 * picture() and videoFrames() create the image and painter, then pass them to one painter function
 * per layout, and those share the helpers for fonts, ground, mark, masthead and label. Nearly all
 * positions are fractions of the target rectangle, which is how the price list and flyer serve
 * both the still sizes and the video size. Callers should ask canPaint() first. Nothing is kept
 * between calls except constant patterns and word lists.
 */
#include "cloud/local/assistant/marketing_templates.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

// Families are tried in order, so the later ones serve where the earlier are not installed. The
// size is cut to a whole number and held at 8 or more (47.9 gives 47), because QFont refuses a
// pixel size of zero or less.
QFont marketingFont(qreal pixels, int weight) {
  QFont f;
  f.setFamilies({u"Manrope"_s, u"Inter"_s, u"DejaVu Sans"_s});
  f.setPixelSize(std::max(8, int(pixels)));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// The largest size (from `start` down) at which `text` wraps inside `box`.
QFont fittedMarketingFont(const QString &text, const QRectF &box, qreal start, int weight) {
  // Each try is 8% smaller: from 100 it goes 100, 92, 84.6 and so on until the text fits or the
  // size reaches 14. A start of 14 or less skips the loop and gets 14.
  for (qreal size = start; size > 14; size *= 0.92) {
    const QFont f = marketingFont(size, weight);
    // Word wrap does not break inside a word, so one long word can be wider than the box even when
    // the height fits; that is why both sides are tested. The half pixel absorbs rounding.
    const QRectF needed = QFontMetricsF(f).boundingRect(box, Qt::TextWordWrap | Qt::AlignCenter, text);
    if (needed.width() <= box.width() + 0.5 && needed.height() <= box.height() + 0.5) return f;
  }
  // The floor is returned without measuring, so a caller cannot take it as proof that the text
  // fits.
  return marketingFont(14, weight);
}

// Draws with whatever pen is current, so callers set the colour first. The font chosen here stays
// set on the painter afterwards.
void fitMarketingText(QPainter &p, const QRectF &box, const QString &text, qreal start, int weight, int align = Qt::AlignCenter) {
  p.setFont(fittedMarketingFont(text, box, start, weight));
  p.drawText(box, Qt::TextWordWrap | align, text);
}

// Lightness is the mean of the strongest and weakest channel. Talvik's green (7, 94, 84) gives (94
// + 7) / 510, about 0.2, so it gets white ink; a ground above 0.62 gets near-black.
QColor marketingInk(const QColor &ground) { return ground.lightnessF() > 0.62 ? QColor(0x11, 0x18, 0x27) : QColor(Qt::white); }

// The ground runs from a lighter to a darker shade of the colour, while marketingInk() judges the
// plain colour between them. Stronger shading could make the ink hard to read at one corner.
void paintMarketingGround(QPainter &p, const QRect &r, const QColor &colour) {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, colour.lighter(118));
  g.setColorAt(1, colour.darker(135));
  p.fillRect(r, g);
}

// The logo in a white disc, or the business's initial when there is no logo.
void paintBusinessMark(QPainter &p, const QRectF &disc, const MarketingBrand &brand) {
  // The clip set below would cut everything painted later down to this disc if the state were not
  // saved here and restored at the end.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(disc);
  QPainterPath clip;
  // Clipping 4 pixels inside the disc leaves a white ring around the logo.
  clip.addEllipse(disc.adjusted(4, 4, -4, -4));
  p.setClipPath(clip);
  if (!brand.logo.isNull()) {
    // Expanding makes the logo cover the whole disc. A 400 x 200 logo on a 100 pixel disc becomes
    // 200 x 100, is centred, and loses 50 pixels at each side to the clip.
    const QImage scaled = brand.logo.scaled(disc.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(disc.center() - QPointF(scaled.width() / 2.0, scaled.height() / 2.0), scaled);
  } else {
    p.setPen(brand.colour);
    p.setFont(marketingFont(disc.height() * 0.5, QFont::Bold));
    p.drawText(disc, Qt::AlignCenter, brand.name.trimmed().left(1).toUpper());
  }
  p.restore();
}

// The business's mark, name and trade along the top.
void paintMarketingMasthead(QPainter &p, const QRectF &band, const MarketingBrand &brand, const QColor &ink) {
  // The mark is a square as high as the band. With a band 950 wide and 100 high, the words start
  // 130 from its left and are 820 wide, so they end at the band's right edge.
  const qreal disc = band.height();
  paintBusinessMark(p, QRectF(band.left(), band.top(), disc, disc), brand);
  const QRectF words(band.left() + disc + disc * 0.3, band.top(), band.width() - disc * 1.3, band.height());
  p.setPen(ink);
  // Without a trade the name takes the full height, centred. With one, the name sits at the bottom
  // of the upper 60% and the trade at the top of the lower 38%, which keeps the two lines close
  // together.
  if (brand.trade.isEmpty()) {
    fitMarketingText(p, words, brand.name, disc * 0.5, QFont::Bold, Qt::AlignLeft | Qt::AlignVCenter);
    return;
  }
  fitMarketingText(p, QRectF(words.left(), words.top(), words.width(), words.height() * 0.6), brand.name, disc * 0.45, QFont::Bold,
          Qt::AlignLeft | Qt::AlignBottom);
  QColor soft = ink;
  soft.setAlphaF(0.8);
  p.setPen(soft);
  fitMarketingText(p, QRectF(words.left(), words.top() + words.height() * 0.62, words.width(), words.height() * 0.38), brand.trade,
          disc * 0.26, QFont::Medium, Qt::AlignLeft | Qt::AlignTop);
}

void paintTemplateLabel(QPainter &p, const QRectF &strip, const QColor &ink) {
  QColor soft = ink;
  soft.setAlphaF(0.85);
  p.setPen(soft);
  p.setFont(marketingFont(strip.height() * 0.55, QFont::Medium));
  p.drawText(strip, Qt::AlignCenter, MarketingTemplates::label);
}

QRectF marketingInset(const QRect &r, qreal margin) { return QRectF(r).adjusted(margin, margin, -margin, -margin); }

// On a 1080 pixel square the masthead ends at about 173, the stage runs from about 238 to 907, and
// the label strip starts near 982. Changing one fraction means checking its neighbours.
void paintProductPhoto(QPainter &p, const QRect &r, const MarketingBrand &b, const QString &prompt) {
  paintMarketingGround(p, r, b.colour);
  const QColor ink = marketingInk(b.colour);
  const QRectF page = marketingInset(r, r.width() * 0.06);
  paintMarketingMasthead(p, QRectF(page.left(), page.top(), page.width(), r.height() * 0.1), b, ink);
  // The product on a white stage with a soft shadow beneath.
  const QRectF stage(page.left(), page.top() + r.height() * 0.16, page.width(), r.height() * 0.62);
  p.setPen(Qt::NoPen);
  // The shadow goes down before the stage and 12 pixels lower, so only its bottom edge stays
  // visible.
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawRoundedRect(stage.translated(0, 12), 36, 36);
  p.setBrush(QColor(0xFA, 0xFA, 0xF7));
  p.drawRoundedRect(stage, 36, 36);
  p.setBrush(b.colour.lighter(170));
  p.drawEllipse(QRectF(stage.center().x() - stage.width() * 0.32, stage.bottom() - stage.height() * 0.2, stage.width() * 0.64,
                       stage.height() * 0.1));
  p.setPen(QColor(0x11, 0x18, 0x27));
  // The text box stops a quarter of the stage's height above its bottom, clear of the ellipse,
  // which begins a fifth above it.
  fitMarketingText(p, stage.adjusted(50, 50, -50, -stage.height() * 0.25), prompt, r.height() * 0.09, QFont::ExtraBold);
  paintTemplateLabel(p, QRectF(r.left(), r.bottom() - r.height() * 0.09, r.width(), r.height() * 0.05), ink);
}

// The title and rows are placed from zero rather than from r.left(), so r must start at the
// origin, as image.rect() does.
void paintPriceList(QPainter &p, const QRect &r, const MarketingBrand &b, const QString &prompt) {
  p.fillRect(r, QColor(0xFA, 0xFA, 0xF7));
  const QRectF head(r.left(), r.top(), r.width(), r.height() * 0.2);
  paintMarketingGround(p, head.toRect(), b.colour);
  const QColor ink = marketingInk(b.colour);
  paintMarketingMasthead(p, head.adjusted(r.width() * 0.06, head.height() * 0.2, -r.width() * 0.06, -head.height() * 0.2), b, ink);
  const QStringList rows = MarketingTemplates::priceRows(prompt);
  p.setPen(b.colour);
  p.setFont(marketingFont(r.height() * 0.04, QFont::ExtraBold));
  const QRectF title(r.width() * 0.08, head.bottom() + r.height() * 0.03, r.width() * 0.84, r.height() * 0.06);
  p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, u"PRICE LIST"_s);
  const qreal top = title.bottom() + r.height() * 0.02, bottom = r.height() * 0.88;
  // At 1350 pixels high the rows have from 418.5 to 1188. Seven rows would get about 110 each and
  // are capped at 101.25; eight get about 96. The max() keeps the division valid for an empty
  // list, though priceRows() returns at least one row.
  const qreal rowHeight = std::min<qreal>(r.height() * 0.075, (bottom - top) / std::max<qsizetype>(1, rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    const QRectF row(title.left(), top + i * rowHeight, title.width(), rowHeight);
    if (i % 2 == 0) p.fillRect(row, b.colour.lighter(190));
    p.setPen(QColor(0x11, 0x18, 0x27));
    // Each row is fitted on its own, so a long row can come out smaller than its neighbours.
    fitMarketingText(p, row.adjusted(24, 4, -24, -4), rows[i], rowHeight * 0.5, QFont::DemiBold, Qt::AlignLeft | Qt::AlignVCenter);
  }
  // A fixed grey here, because the label lies on the pale page and not on the brand colour that
  // `ink` was chosen for.
  paintTemplateLabel(p, QRectF(r.left(), r.bottom() - r.height() * 0.08, r.width(), r.height() * 0.04), QColor(0x4B, 0x55, 0x63));
}

void paintFlyer(QPainter &p, const QRect &r, const MarketingBrand &b, const QString &prompt) {
  paintMarketingGround(p, r, b.colour);
  const QColor ink = marketingInk(b.colour);
  const QRectF page = marketingInset(r, r.width() * 0.07);
  paintMarketingMasthead(p, QRectF(page.left(), page.top(), page.width(), r.height() * 0.07), b, ink);
  // A burst of rays behind the announcement.
  p.save();
  // The origin moves to the centre and each turn adds to the last: 12 x 30 degrees makes the full
  // circle. The rays are as long as the picture is high, which on 1080 x 1920 passes the corners,
  // 1101 away. The restore below matters because the moved origin would otherwise shift everything
  // after it.
  p.translate(r.width() / 2.0, r.height() * 0.5);
  p.setPen(Qt::NoPen);
  QColor ray = ink;
  ray.setAlphaF(0.09);
  p.setBrush(ray);
  for (int i = 0; i < 12; ++i) {
    p.rotate(30);
    QPolygonF wedge({QPointF(0, 0), QPointF(-r.width() * 0.08, -r.height()), QPointF(r.width() * 0.08, -r.height())});
    p.drawPolygon(wedge);
  }
  p.restore();
  p.setPen(ink);
  p.setFont(marketingFont(r.height() * 0.035, QFont::Bold));
  p.drawText(QRectF(page.left(), r.height() * 0.17, page.width(), r.height() * 0.06), Qt::AlignCenter, u"DON'T MISS IT"_s);
  // The prompt fills 25% to 75% of the height, between the headline ending at 23% and the ribbon
  // starting at 79%.
  fitMarketingText(p, QRectF(page.left(), r.height() * 0.25, page.width(), r.height() * 0.5), prompt, r.height() * 0.085, QFont::ExtraBold);
  // The business's name on a white ribbon near the foot.
  const QRectF ribbon(page.left(), r.height() * 0.79, page.width(), r.height() * 0.08);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(ribbon, ribbon.height() / 2, ribbon.height() / 2);
  // Brand-coloured text on white relies on the colour having come through brandColour(), which
  // turns away the palest ones.
  p.setPen(b.colour);
  fitMarketingText(p, ribbon.adjusted(30, 6, -30, -6), b.name, ribbon.height() * 0.5, QFont::ExtraBold);
  paintTemplateLabel(p, QRectF(r.left(), r.bottom() - r.height() * 0.07, r.width(), r.height() * 0.03), ink);
}

void paintShopSign(QPainter &p, const QRect &r, const MarketingBrand &b, const QString &prompt) {
  paintMarketingGround(p, r, b.colour);
  const QColor ink = marketingInk(b.colour);
  const qreal margin = r.height() * 0.1;
  p.setPen(QPen(ink, r.height() * 0.015));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(marketingInset(r, margin * 0.5), 24, 24);
  const qreal disc = r.height() * 0.5;
  paintBusinessMark(p, QRectF(margin * 1.4, (r.height() - disc) / 2, disc, disc), b);
  // On 1800 x 600 the margin is 60 and the disc 300, so the words run from 444 to 1716, leaving
  // the same 84 pixels at the right as the mark has at the left.
  const QRectF words(margin * 1.4 + disc * 1.2, margin, r.width() - disc * 1.2 - margin * 2.8, r.height() - margin * 2.4);
  p.setPen(ink);
  fitMarketingText(p, QRectF(words.left(), words.top(), words.width(), words.height() * 0.55), b.name.toUpper(), words.height() * 0.45,
          QFont::Black, Qt::AlignLeft | Qt::AlignVCenter);
  fitMarketingText(p, QRectF(words.left(), words.top() + words.height() * 0.58, words.width(), words.height() * 0.42),
          b.trade.isEmpty() ? prompt : b.trade + u" · "_s + prompt, words.height() * 0.2, QFont::DemiBold,
          Qt::AlignLeft | Qt::AlignVCenter);
  paintTemplateLabel(p, QRectF(r.left(), r.bottom() - margin * 1.05, r.width(), margin * 0.45), ink);
}

void paintSocialPost(QPainter &p, const QRect &r, const MarketingBrand &b, const QString &prompt) {
  p.fillRect(r, QColor(0xFA, 0xFA, 0xF7));
  // A diagonal band of the brand colour.
  QPainterPath band;
  band.moveTo(0, r.height() * 0.58);
  band.lineTo(r.width(), r.height() * 0.42);
  band.lineTo(r.width(), r.height());
  band.lineTo(0, r.height());
  band.closeSubpath();
  p.fillPath(band, b.colour);
  QPainterPath top;
  top.addRect(QRectF(0, 0, r.width(), r.height() * 0.16));
  p.fillPath(top, b.colour);
  const QColor ink = marketingInk(b.colour);
  const QRectF page = marketingInset(r, r.width() * 0.06);
  paintMarketingMasthead(p, QRectF(page.left(), r.height() * 0.03, page.width(), r.height() * 0.1), b, ink);
  p.setPen(QColor(0x11, 0x18, 0x27));
  fitMarketingText(p, QRectF(page.left(), r.height() * 0.2, page.width(), r.height() * 0.3), prompt, r.height() * 0.08, QFont::ExtraBold);
  p.setPen(ink);
  // The band's upper edge slopes from 58% at the left to 42% at the right. Starting at 62% keeps
  // the name wholly on the brand colour, where `ink` can be read.
  fitMarketingText(p, QRectF(page.left(), r.height() * 0.62, page.width(), r.height() * 0.2), b.name, r.height() * 0.07, QFont::Bold);
  paintTemplateLabel(p, QRectF(r.left(), r.bottom() - r.height() * 0.09, r.width(), r.height() * 0.05), ink);
}

// The video's first and last cards.
void paintVideoCard(QPainter &p, const QRect &r, const MarketingBrand &b, bool closing) {
  paintMarketingGround(p, r, b.colour);
  const QColor ink = marketingInk(b.colour);
  const qreal disc = r.width() * 0.36;
  paintBusinessMark(p, QRectF((r.width() - disc) / 2, r.height() * 0.26, disc, disc), b);
  p.setPen(ink);
  const QRectF name(r.width() * 0.08, r.height() * 0.26 + disc * 1.15, r.width() * 0.84, r.height() * 0.14);
  fitMarketingText(p, name, b.name, r.height() * 0.06, QFont::ExtraBold);
  // The trade line and the closing line use the same place under the name, so only one of them may
  // be painted; the closing card leaves the trade out.
  if (!b.trade.isEmpty() && !closing)
    fitMarketingText(p, name.translated(0, name.height()).adjusted(0, 0, 0, -name.height() * 0.4), b.trade, r.height() * 0.03, QFont::Medium);
  if (closing) {
    p.setFont(marketingFont(r.height() * 0.028, QFont::DemiBold));
    p.drawText(name.translated(0, name.height()), Qt::AlignCenter | Qt::TextWordWrap, u"Find us on Talvik"_s);
  }
  paintTemplateLabel(p, QRectF(r.left(), r.bottom() - r.height() * 0.08, r.width(), r.height() * 0.03), ink);
}

}  // namespace

// Case and outer spaces do not matter, but the rest must match the whole phrase: " Printed
// Signage" finds the shop sign, "signage" falls through to the social post.
MarketingTemplate MarketingTemplates::forPurpose(const QString &purpose) {
  const QString p = purpose.trimmed().toLower();
  if (p == u"product listing and social post") return MarketingTemplate::productPhoto;
  if (p == u"whatsapp status and forwarding") return MarketingTemplate::priceList;
  if (p == u"whatsapp status, vertical" || p == u"short vertical advert for whatsapp status") return MarketingTemplate::flyer;
  if (p == u"printed signage") return MarketingTemplate::shopSign;
  return MarketingTemplate::socialPost;
}

// With no default case, a compiler can warn when a new template is added without a size here.
QSize MarketingTemplates::sizeOf(MarketingTemplate kind) {
  switch (kind) {
    case MarketingTemplate::priceList: return {1080, 1350};
    case MarketingTemplate::flyer: return {1080, 1920};
    case MarketingTemplate::shopSign: return {1800, 600};
    case MarketingTemplate::productPhoto:
    case MarketingTemplate::socialPost: break;
  }
  return {1080, 1080};
}

// "#0f8a5f" has lightness (138 + 15) / 510 = 0.3 and is kept. "F5F5DC" gives 465 / 510 = 0.91 and
// becomes the green, as do short forms such as "#FFF", which fail the pattern.
QColor MarketingTemplates::brandColour(const QString &hex) {
  static const QRegularExpression six(u"^#?([0-9A-Fa-f]{6})$"_s);
  const auto m = six.match(hex.trimmed());
  if (!m.hasMatch()) return talvikGreen;
  const QColor c(u"#"_s + m.captured(1));
  return c.isValid() && c.lightnessF() < 0.85 ? c : talvikGreen;
}

// The cast of a null instance is null, so this is false both with no application and with a plain
// QCoreApplication.
bool MarketingTemplates::canPaint() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

QString MarketingTemplates::subjectOf(const QString &prompt) {
  static const QStringList leadIns{u"A clean product photograph of "_s, u"A clear, readable price list graphic for "_s,
                                   u"An eye-catching promotional flyer announcing "_s, u"A shop signboard design for "_s,
                                   u"A social media post image about "_s};
  QString subject = prompt.simplified();
  // The first lead-in that matches is removed, and only when words follow it: "A shop signboard
  // design for bola stores" becomes "Bola stores".
  for (const QString &lead : leadIns)
    if (subject.startsWith(lead, Qt::CaseInsensitive) && subject.size() > lead.size()) {
      subject = subject.mid(lead.size());
      break;
    }
  return subject.left(1).toUpper() + subject.mid(1);
}

QStringList MarketingTemplates::priceRows(const QString &prompt) {
  // The word boundaries keep "and" inside other words whole: "rice 500, beans 300 and sand 200"
  // gives three rows, the last "sand 200".
  static const QRegularExpression cuts(u"\\s*(?:[,;\\n]|\\band\\b)\\s*"_s, QRegularExpression::CaseInsensitiveOption);
  QStringList rows;
  for (const QString &part : prompt.split(cuts, Qt::SkipEmptyParts)) {
    const QString row = part.simplified();
    if (!row.isEmpty()) rows << row;
    if (rows.size() == 8) break;
  }
  // A prompt made of separators alone leaves no parts, so it is shown as it stands and the list is
  // never empty.
  if (rows.isEmpty()) rows << prompt.simplified();
  return rows;
}

QImage MarketingTemplates::picture(const MarketingBrand &brand, MarketingTemplate kind, const QString &prompt) {
  QImage image(sizeOf(kind), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before anything is painted on it.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect r = image.rect();
  const QString subject = subjectOf(prompt);
  switch (kind) {
    case MarketingTemplate::productPhoto: paintProductPhoto(p, r, brand, subject); break;
    case MarketingTemplate::priceList: paintPriceList(p, r, brand, subject); break;
    case MarketingTemplate::flyer: paintFlyer(p, r, brand, subject); break;
    case MarketingTemplate::shopSign: paintShopSign(p, r, brand, subject); break;
    case MarketingTemplate::socialPost: paintSocialPost(p, r, brand, subject); break;
  }
  return image;
}

QList<QImage> MarketingTemplates::videoFrames(const MarketingBrand &brand, const QString &prompt, const QString &purpose) {
  const QSize size(720, 1280);
  QList<QImage> frames;
  for (int i = 0; i < 3; ++i) {
    // This image is not filled first, so each painter called below must begin by covering the
    // whole rectangle, as all three now do.
    QImage frame(size, QImage::Format_RGB32);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (i == 1) {
      // Only the price list keeps its own layout here; the other purposes, printed signage
      // included, get the flyer, whose layout is made for a tall picture.
      const MarketingTemplate kind = forPurpose(purpose);
      // The middle card is the purpose's own template, drawn full height in the vertical format.
      if (kind == MarketingTemplate::priceList) paintPriceList(p, frame.rect(), brand, subjectOf(prompt));
      else paintFlyer(p, frame.rect(), brand, subjectOf(prompt));
    } else {
      paintVideoCard(p, frame.rect(), brand, i == 2);
    }
    // The painter ends before the frame goes into the list, because copying a QImage that is still
    // being painted on makes a full copy of its pixels.
    p.end();
    frames << frame;
  }
  return frames;
}

}  // namespace cloud::local::assistant
