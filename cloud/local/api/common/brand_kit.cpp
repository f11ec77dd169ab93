/*
 * Turns a business's stored profile, colour and logo into PDF pages: letterheads, letters,
 * business cards and staff cards. letterheadOf gathers the data into one Letterhead, and the
 * render functions draw from it without reading the store. Each render function builds its own
 * document, adds the logo to it once and passes the image's index on, with -1 meaning no logo.
 * Positions are in points, with y growing down the page. The flowing texts keep a running y and
 * open a new page when the next line would cross the bottom limit.
 */
#include "cloud/local/api/common/brand_kit.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <qrencode.h>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/files/files.h"
#include "cloud/storage/storage_location.h"

using namespace Qt::StringLiterals;

namespace cloud::local::brand_kit {

namespace {

// A4 in points of 1/72 inch: 210 mm * 72 / 25.4 is about 595.
constexpr double a4Width = 595, a4Height = 842;
constexpr PdfColor navy{0x0B, 0x2A, 0x47};
constexpr PdfColor grey{0x5A, 0x6B, 0x7A};
constexpr PdfColor white{0xFF, 0xFF, 0xFF};
constexpr PdfColor paleLine{0xD5, 0xE2, 0xEA};

// A blank name gives "B", so a mark drawn without a logo is never empty; " ada stores" gives "A".
QString initialOf(const QString &name) {
  const QString t = name.trimmed();
  return t.isEmpty() ? u"B"_s : t.left(1).toUpper();
}

// A missing document and a blank field both come back as an empty string, so callers test only for
// that.
QString textOfMap(const std::optional<kit::Map> &m, const char *key) {
  return m ? m->value(QString::fromLatin1(key)).asString().trimmed() : QString();
}

// The logo, or the business's initial, centred in a box.
void drawMark(PdfPage &page, const Letterhead &head, int logoImage, double cx, double cy, double side, PdfColor onColour) {
  // The index places the image and head.logo supplies its proportions, so both are needed. The
  // longer side fills the box: with side 48, a 200 by 100 logo is drawn 48 by 24.
  if (logoImage >= 0 && head.logo) {
    const double ratio = double(head.logo->width) / head.logo->height;
    const double w = ratio >= 1 ? side : side * ratio, h = ratio >= 1 ? side / ratio : side;
    page.image(logoImage, cx - w / 2, cy - h / 2, w, h);
    return;
  }
  // The text position is a baseline, so it is set below the centre to make the letter look
  // centred. For side 48 the type is 24 points and the baseline lies 8.64 below cy.
  page.textCentred(cx, cy + side * 0.18, initialOf(head.businessName), side * 0.5, onColour, true);
}

// Tide's wave across the top of a page of width w, scaled from the A4 drawing.
void tideBand(PdfPage &page, const PdfColor &colour, double w, double h) {
  // The solid band. Its lower edge runs from 0.125 of the height at the left to 0.1 at the right,
  // which on A4 is 105 and 84 points.
  page.moveTo(0, 0);
  page.lineTo(w, 0);
  page.lineTo(w, 0.1 * h);
  page.curveTo(0.7 * w, 0.14 * h, 0.4 * w, 0.07 * h, 0, 0.125 * h);
  page.fill(colour);
  // A second, fainter ribbon follows below the band, drawn as an upper curve to the right and a
  // lower curve back.
  page.moveTo(0, 0.135 * h);
  page.curveTo(0.4 * w, 0.1 * h, 0.7 * w, 0.16 * h, w, 0.115 * h);
  page.lineTo(w, 0.13 * h);
  page.curveTo(0.7 * w, 0.175 * h, 0.4 * w, 0.115 * h, 0, 0.15 * h);
  page.fill(colour, 0.35);
}

// The QR code of `payload` as dark squares in a box of `side` points at (x, y).
void drawQr(PdfPage &page, const QString &payload, double x, double y, double side) {
  const QByteArray utf8 = payload.toUtf8();
  // Version 0 lets the library pick the smallest symbol that fits the data. Level M lets a scanner
  // recover from about 15% damage, and the last argument keeps upper and lower case apart.
  QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  // On failure the box stays empty and the rest of the page is still drawn.
  if (!code) return;
  const int n = code->width;
  // The two extra cells leave a margin of one cell on each side. A symbol of 21 modules in 66
  // points gets cells of 66 / 23, about 2.87 points.
  const double cell = side / (n + 2);
  for (int row = 0; row < n; ++row) {
    int run = -1;
    // Goes one column past the end, where dark is false, so a run that touches the right edge is
    // closed and drawn too. The col < n test also keeps that extra step from reading the next
    // row's data.
    for (int col = 0; col <= n; ++col) {
      const bool dark = col < n && (code->data[row * n + col] & 1);
      if (dark && run < 0) run = col;
      if (!dark && run >= 0) {
        // Neighbouring dark cells become one rectangle, and the extra 0.05 makes rectangles
        // overlap slightly so that no light seams show between them.
        page.rect(x + cell * (run + 1), y + cell * (row + 1), cell * (col - run) + 0.05, cell + 0.05, navy);
        run = -1;
      }
    }
  }
  // The library allocated the symbol and leaves it to the caller to free.
  QRcode_free(code);
}

}  // namespace

// A key added here also needs a name in designName and its own drawing branches: drawLetterheadTop
// draws tide for a key it does not know, while renderBusinessCard falls through to the monogram
// rule.
const QStringList &designKeys() {
  static const QStringList keys{u"tide"_s, u"meridian"_s, u"monogram"_s};
  return keys;
}

QString designName(const QString &key) {
  if (key == u"tide"_s) return u"Tide"_s;
  if (key == u"meridian"_s) return u"Meridian"_s;
  if (key == u"monogram"_s) return u"Monogram"_s;
  return {};
}

QString logoPath(const QString &businessId) { return u"business_brand/%1/logo"_s.arg(businessId); }

// Reads the file behind a stored download address, or returns none if any check fails. The address
// must be a storage location, lie directly in the given folder, carry a token that checkToken
// accepts and stay within the size limit.
std::optional<QByteArray> storedFileAt(const Files &files, const QString &address, const QString &folder, qint64 maxBytes) {
  const QUrl url(address);
  if (address.isEmpty() || !cloud::isStorageLocation(url)) return std::nullopt;
  // The path is kept encoded until "/o/" has been found, so slashes inside the object name are
  // still %2F. "/o/logos%2Fb1%2Fa.png" then decodes to "logos/b1/a.png".
  const QString encoded = url.path(QUrl::FullyEncoded);
  const qsizetype at = encoded.indexOf(u"/o/"_s);
  if (at < 0) return std::nullopt;
  const QString path = QUrl::fromPercentEncoding(encoded.mid(at + 3).toLatin1());
  // The rest of the path after the folder must be a plain file name, so subfolders and other
  // businesses' folders are refused. An empty folder turns this check off.
  if (!folder.isEmpty() && (!path.startsWith(folder) || path.mid(folder.size()).contains(u'/'))) return std::nullopt;
  try {
    if (!files.checkToken(path, QUrlQuery(url).queryItemValue(u"token"_s))) return std::nullopt;
    const auto meta = files.metadata(path);
    // The size comes from the metadata, so a file that is too large is refused before its content
    // is loaded.
    if (!meta || meta->size > maxBytes) return std::nullopt;
    return files.read(path);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::optional<QByteArray> logoBytes(Store &store, const Files &files, const QString &businessId) {
  const QString address = textOfMap(readDocument(store, u"aiBusinessProfiles/"_s + businessId), "logoUrl");
  // The logo named in the business's details wins. If its address is blank or fails a check, the
  // file at the fixed logoPath is tried, under its own size limit.
  if (auto own = storedFileAt(files, address, u"ai-business-logos/%1/"_s.arg(businessId), maxDetailsLogoBytes)) return own;
  const auto meta = files.metadata(logoPath(businessId));
  if (!meta || meta->size > maxLogoBytes) return std::nullopt;
  return files.read(logoPath(businessId));
}

Letterhead letterheadOf(Store &store, Files *files, const QString &businessId, const QString &design) {
  auto profile = readDocument(store, u"businessProfiles/"_s + businessId);
  // The team's own letterhead carries its registration number and contacts from the private part.
  if (const auto hidden = readDocument(store, business::privateProfilePath(businessId))) {
    if (!profile) profile = kit::Map{};
    // Private fields only fill gaps: a key already in the public profile is kept, even when its
    // value is blank.
    for (const auto &e : *hidden)
      if (!profile->contains(e.key)) profile->insert(e.key, e.value);
  }
  const auto details = readDocument(store, u"aiBusinessProfiles/"_s + businessId);
  // The profile's value comes first, and the details are used when it is blank or missing.
  const auto either = [&](const char *key) {
    const QString p = textOfMap(profile, key);
    return p.isEmpty() ? textOfMap(details, key) : p;
  };
  Letterhead head;
  const QString saved = textOfMap(details, "letterheadDesign");
  // The first known key wins: the requested design, then the saved one, then tide. A request for
  // an unknown design with "monogram" saved gives monogram.
  head.design = designKeys().contains(design) ? design : designKeys().contains(saved) ? saved : u"tide"_s;
  head.businessName = either("businessName");
  if (head.businessName.isEmpty()) head.businessName = u"Your business"_s;
  head.address = either("address");
  QStringList contacts;
  // Blank contacts are left out before joining, so the line never has a separator with nothing
  // beside it.
  for (const char *key : {"phoneNumber", "contactEmail", "website"})
    if (const QString v = either(key); !v.isEmpty()) contacts << v;
  head.contactLine = contacts.join(u"  |  "_s);
  head.rcNumber = either("rcNumber");
  head.colour = PdfColor::fromHex(textOfMap(details, "brandColorHex"), defaultBrandColour);
  // Read from the profile without falling back to the details, so a status written among the
  // details does not earn the verified line.
  head.verified = textOfMap(profile, "status") == u"verified"_s;
  if (files)
    if (const auto bytes = logoBytes(store, *files, businessId)) head.logo = PdfImage::decode(*bytes);
  return head;
}

kit::documents::BusinessDocumentBrand documentBrandOf(Store &store, Files *files, const QString &businessId) {
  // Called without files, so the logo is not loaded and decoded here; the brand takes the raw
  // bytes below instead.
  const Letterhead head = letterheadOf(store, nullptr, businessId);
  const auto details = readDocument(store, u"aiBusinessProfiles/"_s + businessId);
  kit::documents::BusinessDocumentBrand brand;
  brand.businessName = head.businessName;
  brand.headerLine1 = head.address;
  brand.headerLine2 = head.contactLine;
  if (files)
    if (const auto bytes = logoBytes(store, *files, businessId)) brand.logo = *bytes;
  const QString colour = textOfMap(details, "brandColorHex");
  brand.brandColor = colour.isEmpty() ? u"#006D9C"_s : colour;
  brand.documentFontKey = textOfMap(details, "documentFont");
  return brand;
}

// Draws the heading and returns the y where the body may start: on A4 about 154 for meridian, 170
// for monogram and 160 for tide. Bands and marks scale with the page, but type sizes and line
// steps are fixed points.
double drawLetterheadTop(PdfPage &page, const Letterhead &head, int logoImage) {
  const double W = page.width(), H = page.height();
  if (head.design == u"meridian"_s) {
    page.rect(0, 0, 0.035 * W, H, head.colour);
    page.circle(0.17 * W, 0.07 * H, 0.05 * W, head.colour);
    drawMark(page, head, logoImage, 0.17 * W, 0.07 * H, 0.064 * W, white);
    page.text(0.26 * W, 0.055 * H + 15, head.businessName, 18, navy, true);
    page.text(0.26 * W, 0.055 * H + 30, head.address, 8.5, grey);
    page.text(0.26 * W, 0.055 * H + 42, head.contactLine, 8.5, grey);
    page.rect(0.1 * W, 0.135 * H, 0.82 * W, 0.004 * H, head.colour);
    return 0.135 * H + 40;
  }
  if (head.design == u"monogram"_s) {
    page.circle(0.5 * W, 0.065 * H, 0.055 * W, head.colour);
    drawMark(page, head, logoImage, 0.5 * W, 0.065 * H, 0.07 * W, white);
    page.rect(0.1 * W, 0.128 * H, 0.16 * W, 0.003 * H, head.colour, 0.35);
    page.rect(0.74 * W, 0.128 * H, 0.16 * W, 0.003 * H, head.colour, 0.35);
    page.textCentred(0.5 * W, 0.128 * H + 3, head.businessName, 16, navy, true);
    page.textCentred(0.5 * W, 0.128 * H + 20, head.address, 8.5, grey);
    page.textCentred(0.5 * W, 0.128 * H + 32, head.contactLine, 8.5, grey);
    return 0.128 * H + 62;
  }
  tideBand(page, head.colour, W, H);
  page.text(48, 38, head.businessName, 20, white, true);
  page.text(48, 54, head.address, 8.5, white);
  page.text(48, 66, head.contactLine, 8.5, white);
  // Tide shows a mark only when there is a logo; the other two designs fall back to the initial.
  if (head.logo) drawMark(page, head, logoImage, W - 80, 40, 48, white);
  return 0.15 * H + 34;
}

void drawLetterheadFoot(PdfPage &page, const Letterhead &head) {
  const double W = page.width(), H = page.height();
  page.rect(0.08 * W, 0.95 * H, 0.84 * W, 0.004 * H, head.colour, 0.35);
  QStringList bits;
  // The prefix is added only when it is not there already, in either case: "12345" becomes "RC
  // 12345" and "rc12345" stays as it is.
  if (!head.rcNumber.isEmpty())
    bits << (head.rcNumber.startsWith(u"RC"_s, Qt::CaseInsensitive) ? head.rcNumber : u"RC "_s + head.rcNumber);
  if (head.verified) bits << u"Verified business on Talvik"_s;
  if (!head.contactLine.isEmpty()) bits << head.contactLine;
  page.textCentred(W / 2, 0.95 * H + 14, bits.join(u"  |  "_s), 7.5, grey);
}

QByteArray renderLetterheadPage(const Letterhead &head) {
  business_documents::PdfDocument doc;
  const int logoImage = head.logo ? doc.addImage(*head.logo) : -1;
  PdfPage &page = doc.addPage(a4Width, a4Height);
  // The sample lines start at the lower of this y and 0.26 of the height. On A4 that is 219
  // points, below the heading of each design, so the lines sit at the same place in all three.
  const double top = drawLetterheadTop(page, head, logoImage);
  // Faint lines where a letter's text goes, as on the design's picture.
  for (int i = 0; i < 7; ++i)
    page.rect(0.12 * a4Width, qMax(top, 0.26 * a4Height) + i * 0.06 * a4Height, (i == 6 ? 0.43 : 0.76) * a4Width, 0.008 * a4Height * 0.3, paleLine);
  drawLetterheadFoot(page, head);
  return doc.write();
}

QByteArray renderLinesOnLetterhead(const QList<business_documents::PdfLine> &lines, const Letterhead &head) {
  business_documents::PdfDocument doc;
  const int logoImage = head.logo ? doc.addImage(*head.logo) : -1;
  // Margins of 64 points on both sides leave 467 for text. The bottom limit of 772 stays clear of
  // the foot, whose rule lies at about 800.
  constexpr double left = 64, width = a4Width - 128, bottom = a4Height - 70;
  double y = 0;
  PdfPage *page = nullptr;
  // Replaces page and resets y together, and must run once before any text because page starts as
  // null. The count is read after the page is added, so 1 means the first page; later ones have no
  // heading and start at 72.
  const auto newPage = [&] {
    page = &doc.addPage(a4Width, a4Height);
    y = doc.pageCount() == 1 ? drawLetterheadTop(*page, head, logoImage) : 72;
    drawLetterheadFoot(*page, head);
  };
  newPage();
  for (const business_documents::PdfLine &l : lines) {
    // An empty line is a vertical gap of its own size.
    if (l.text.isEmpty()) {
      y += l.size;
      continue;
    }
    for (const QString &part : business_documents::pdfWrap(l.text, l.size, width, l.bold)) {
      // Tested for each wrapped piece, so a long paragraph can continue on the next page. At size
      // 11, a piece at y 755 ends at 766 and fits; the next starts near 771, would end at 782 and
      // moves over.
      if (y + l.size > bottom) newPage();
      page->text(left, y + l.size, part, l.size, navy, l.bold);
      y += l.size * 1.45;
    }
  }
  return doc.write();
}

QByteArray renderLetter(const LetterContent &letter, const std::optional<Letterhead> &head, const std::optional<PdfImage> &background) {
  business_documents::PdfDocument doc;
  const int logoImage = head && head->logo ? doc.addImage(*head->logo) : -1;
  const int backgroundImage = background ? doc.addImage(*background) : -1;
  constexpr double left = 64, width = a4Width - 128, bottom = a4Height - 70, lineGap = 15.5;
  double y = 0;
  PdfPage *page = nullptr;
  const auto newPage = [&] {
    page = &doc.addPage(a4Width, a4Height);
    // Painted before any text, so the letter lies on top of it.
    if (backgroundImage >= 0) page->image(backgroundImage, 0, 0, a4Width, a4Height);
    y = 72;
    // With a background, text starts at about 168 on each page, which leaves the top fifth to the
    // picture.
    if (backgroundImage >= 0) y = 0.2 * a4Height;
    // A background replaces the letterhead entirely, heading and foot, so the two are never drawn
    // over each other.
    if (head && !background) {
      if (doc.pageCount() == 1) y = drawLetterheadTop(*page, *head, logoImage);
      drawLetterheadFoot(*page, *head);
    }
  };
  const auto line = [&](const QString &text, double size, bool bold, PdfColor colour = navy) {
    for (const QString &part : business_documents::pdfWrap(text, size, width, bold)) {
      if (y + size > bottom) newPage();
      page->text(left, y + size, part, size, colour, bold);
      y += size * 1.42;
    }
  };
  newPage();
  if (!letter.date.isEmpty()) line(letter.date, 10.5, false);
  if (!letter.reference.isEmpty()) line(u"Ref: "_s + letter.reference, 10.5, false);
  // The gap is added only if a date or reference was printed above it.
  if (!letter.date.isEmpty() || !letter.reference.isEmpty()) y += 8;
  if (!letter.title.isEmpty()) {
    line(letter.title, 13, true);
    y += 6;
  }
  QString text = letter.text;
  // Line ends are unified first because the paragraph pattern knows only \n; a \r left between two
  // breaks would hide a blank line from it.
  text.replace(u"\r\n"_s, u"\n"_s);
  // A line holding only spaces or tabs also separates paragraphs.
  for (const QString &paragraph : text.split(QRegularExpression(u"\\n[ \\t]*\\n"_s))) {
    for (QString row : paragraph.split(u'\n')) {
      bool bold = false;
      // A # in the first column makes the row a bold heading, and all leading # signs are dropped:
      // "## Terms" prints as "Terms".
      if (row.startsWith(u'#')) {
        row = row.mid(row.indexOf(QRegularExpression(u"[^#]"_s))).trimmed();
        bold = true;
      }
      // Bold marks inside a row are removed without changing the weight, so "**Total** due" prints
      // as "Total due" in the row's own style.
      row.remove(u"**"_s);
      // Tested after the marks are removed, so a row made only of ** counts as blank too.
      if (row.trimmed().isEmpty()) {
        y += lineGap;
        continue;
      }
      line(row, 11, bold);
    }
    y += 7;
  }
  // The signature lines, two to a row.
  for (int i = 0; i < letter.signatories.size(); i += 2) {
    // A row of signatures uses 36 points above its rule and 34 below, so the whole 70 must fit. At
    // y 710 it would end at 780, past 772, and moves to a new page instead of being split.
    if (y + 70 > bottom) newPage();
    y += 36;
    for (int k = 0; k < 2 && i + k < letter.signatories.size(); ++k) {
      const Signatory &s = letter.signatories[i + k];
      // The columns start at 64 and 305.5, so two rules of 170 points fit inside the margins. With
      // three signatories the last one stands alone at the left.
      const double x = left + k * (width / 2 + 8);
      page->rect(x, y, 170, 0.8, navy);
      page->text(x, y + 14, s.name, 10.5, navy, true);
      page->text(x, y + 27, s.title, 9, grey);
    }
    y += 34;
  }
  return doc.write();
}

QString cardPayAddress(const QString &businessId) {
  // The id is percent-encoded so that it stays a single path segment: "a/b" becomes "a%2Fb".
  return QStringLiteral(TALVIK_WEB_SITE) + u"/pay/"_s + QString::fromLatin1(QUrl::toPercentEncoding(businessId));
}

QByteArray renderBusinessCard(const Letterhead &head, const CardPerson &person, const QString &payUrl) {
  // Millimetres to points: 85 by 55 mm is about 241 by 156 points.
  constexpr double w = 85 * 72 / 25.4, h = 55 * 72 / 25.4;
  business_documents::PdfDocument doc;
  const int logoImage = head.logo ? doc.addImage(*head.logo) : -1;
  PdfPage &front = doc.addPage(w, h);
  front.rect(0, 0, w, h, head.colour);
  if (head.design == u"tide"_s) {
    front.moveTo(0, h * 0.72);
    front.curveTo(w * 0.4, h * 0.6, w * 0.7, h * 0.9, w, h * 0.74);
    front.lineTo(w, h);
    front.lineTo(0, h);
    front.fill(white, 0.18);
  } else if (head.design == u"meridian"_s) {
    front.rect(0, 0, w * 0.035, h, white, 0.55);
  } else {
    front.rect(w * 0.1, h * 0.78, w * 0.8, 0.8, white, 0.5);
  }
  drawMark(front, head, logoImage, w / 2, h * 0.38, 44, white);
  front.textCentred(w / 2, h * 0.7, head.businessName, 12, white, true);

  PdfPage &back = doc.addPage(w, h);
  back.rect(0, 0, w * 0.03, h, head.colour);
  double y = 26;
  back.text(16, y, person.name, 11, navy, true);
  y += 12;
  back.text(16, y, person.title, 7.5, head.colour, true);
  y += 16;
  // Blank details take up no line. Text wraps at w - 100 from x 16, so it ends at w - 84 and stays
  // clear of the QR code, which starts at w - 78.
  for (const QString &detail : {person.phone, person.email, head.address})
    if (!detail.isEmpty())
      for (const QString &part : business_documents::pdfWrap(detail, 6.5, w - 100)) {
        back.text(16, y, part, 6.5, grey);
        y += 9;
      }
  // Placed from the bottom edge, so the position does not depend on how many detail lines came
  // before.
  back.text(16, h - 16, head.businessName, 7, navy, true);
  if (head.verified) back.text(16, h - 8, u"Verified business on Talvik"_s, 5.5, head.colour, true);
  // The code fills 66 points from y 18 to 84, and its caption below is centred on the same box, at
  // w - 78 + 33.
  drawQr(back, payUrl, w - 78, 18, 66);
  back.textCentred(w - 45, 94, u"Scan to pay"_s, 6, grey, true);
  return doc.write();
}

QByteArray renderIdCard(const Letterhead &head, const CardPerson &person, const std::optional<PdfImage> &photo) {
  // The size of a bank card, about 243 by 153 points.
  constexpr double w = 85.6 * 72 / 25.4, h = 53.98 * 72 / 25.4;
  business_documents::PdfDocument doc;
  const int logoImage = head.logo ? doc.addImage(*head.logo) : -1;
  PdfPage &front = doc.addPage(w, h);
  front.rect(0, 0, w, 34, head.colour);
  if (head.design == u"tide"_s) {
    front.moveTo(0, 34);
    front.curveTo(w * 0.4, 28, w * 0.7, 44, w, 30);
    front.lineTo(w, 34);
    front.fill(head.colour, 0.35);
  }
  drawMark(front, head, logoImage, 20, 17, 22, white);
  front.text(36, 21, head.businessName, 10, white, true);
  front.text(36, 30, u"STAFF IDENTITY CARD"_s, 5.5, white, true);
  constexpr double px = 12, py = 44, pw = 56, ph = 70;
  // One point larger than the photo box on each side. The box is painted over it, which leaves a
  // thin frame.
  front.rect(px - 1, py - 1, pw + 2, ph + 2, head.colour, 0.35);
  if (photo) {
    const double ratio = double(photo->width) / photo->height, boxRatio = pw / ph;
    // Fits the whole photo into the 56 by 70 box without cropping. A square photo is wider than
    // the box's ratio of 0.8, so it becomes 56 by 56 and is centred with 7 points above and below.
    const double dw = ratio > boxRatio ? pw : ph * ratio, dh = ratio > boxRatio ? pw / ratio : ph;
    // White fills the strips that a photo of another shape leaves uncovered.
    front.rect(px, py, pw, ph, white);
    front.image(doc.addImage(*photo), px + (pw - dw) / 2, py + (ph - dh) / 2, dw, dh);
  } else {
    front.rect(px, py, pw, ph, paleLine);
    front.textCentred(px + pw / 2, py + ph / 2 + 3, u"Photo"_s, 7, grey);
  }
  double y = 56;
  front.text(80, y, person.name, 11, navy, true);
  y += 12;
  front.text(80, y, person.title, 7.5, head.colour, true);
  y += 16;
  // y moves on only when there is a number, so without one the expiry line takes its place at 84
  // instead of 94.
  if (!person.idNumber.isEmpty()) {
    front.text(80, y, u"ID No. "_s + person.idNumber, 7, grey);
    y += 10;
  }
  if (!person.validUntil.isEmpty()) front.text(80, y, u"Valid until "_s + person.validUntil, 7, grey);
  if (head.verified) front.text(80, h - 10, u"Verified business on Talvik"_s, 5.5, head.colour, true);

  PdfPage &back = doc.addPage(w, h);
  back.rect(0, h - 10, w, 10, head.colour);
  y = 24;
  back.text(14, y, u"If found, please return this card to"_s, 7.5, grey);
  y += 14;
  back.text(14, y, head.businessName, 10, navy, true);
  y += 12;
  for (const QString &detail : {head.address, head.contactLine})
    for (const QString &part : business_documents::pdfWrap(detail, 7, w - 28)) {
      // An empty piece is skipped before y moves, so a missing address or contact line leaves no
      // gap.
      if (part.isEmpty()) continue;
      back.text(14, y, part, 7, grey);
      y += 10;
    }
  back.text(14, h - 18, u"This card remains the property of "_s + head.businessName + u"."_s, 6, grey);
  return doc.write();
}

}  // namespace cloud::local::brand_kit
