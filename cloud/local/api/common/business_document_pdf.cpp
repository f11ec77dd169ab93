/*
 * Builds PDF bytes by hand in two ways that share the text escaping and the two Helvetica faces.
 * One flows plain text lines down A4 pages in a single pass. The other gathers drawing operators
 * per page and pictures per document, and numbers and joins them only in the final write. A
 * picture is decoded into samples, added to the document for an index, then placed on pages by
 * that index. Page methods take distances from the top left corner and flip them, since PDF
 * measures from the bottom. Opacities are collected while drawing because the final write must
 * declare each one by name.
 */
#include "cloud/local/api/common/business_document_pdf.h"

#include <zlib.h>

#include <QImage>

using namespace Qt::StringLiterals;

namespace cloud::local::business_documents {

namespace {

// Text in a PDF string of the standard Latin encoding: brackets and backslashes escaped, the naira sign
// spelled "NGN", and anything else outside Latin-1 shown as "?".
QByteArray pdfLiteral(const QString &text) {
  QString t = text;
  // Replaced before the loop, which would otherwise turn the sign into "?": "₦500" becomes "NGN
  // 500".
  t.replace(u"₦"_s, u"NGN "_s);
  QByteArray out;
  for (QChar c : t) {
    const ushort u = c.unicode();
    if (u == '(' || u == ')' || u == '\\') out += '\\';
    // Control characters fail the lower bound, so a tab or line break inside the text also prints
    // as "?".
    out += u < 256 && u >= 32 ? char(u) : '?';
  }
  return out;
}

// Wraps at about the width a line of this size holds on A4 with 56-point margins.
QStringList pdfWrapped(const QString &text, int size) {
  // Counts characters rather than measuring them, taking an average letter as 0.52 of the size:
  // size 11 gives int(480 / 5.72) = 83 a line. Very large sizes still get 20.
  const int perLine = qMax(20, int(480.0 / (size * 0.52)));
  QStringList out;
  QString line;
  for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
    if (!line.isEmpty() && line.size() + 1 + word.size() > perLine) {
      out << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : u" "_s) + word;
  }
  // Added even when empty, so an empty text yields one blank line and still takes up height on the
  // page.
  out << line;
  return out;
}

}  // namespace

QByteArray renderTextPdf(const QList<PdfLine> &lines) {
  QList<QByteArray> pages;
  QByteArray page;
  double y = 786;
  for (const PdfLine &l : lines) {
    for (const QString &part : pdfWrapped(l.text, l.size)) {
      // Checked before a line is drawn, so a page is started only when there is something to put
      // on it. At size 11 each line moves down 15.95 points, which fits 46 lines between 786 and
      // 56.
      if (y < 56) {
        pages << page;
        page.clear();
        y = 786;
      }
      page += "BT /" + QByteArray(l.bold ? "F2" : "F1") + ' ' + QByteArray::number(l.size) + " Tf 56 " +
              QByteArray::number(y, 'f', 1) + " Td (" + pdfLiteral(part) + ") Tj ET\n";
      y -= l.size * 1.45;
    }
  }
  pages << page;
  QList<QByteArray> objects;
  objects << "<< /Type /Catalog /Pages 2 0 R >>";
  QByteArray kids;
  // Objects 1 to 4 are the catalogue, the page tree and the two fonts; page i then takes 5 + 2i
  // and its content 6 + 2i. The loop below must append them in exactly that order, or these
  // references point at the wrong objects.
  for (int i = 0; i < pages.size(); ++i) kids += QByteArray::number(5 + 2 * i) + " 0 R ";
  objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
  objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
  for (int i = 0; i < pages.size(); ++i) {
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> "
               "/Contents " + QByteArray::number(6 + 2 * i) + " 0 R >>";
    objects << "<< /Length " + QByteArray::number(pages[i].size()) + " >>\nstream\n" + pages[i] + "endstream";
  }
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    // The cross-reference table needs each object's byte position from the start of the file, so
    // it is noted just before the object is appended.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // Every entry must be exactly 20 bytes, as readers seek into the table by object number: hence
  // the ten padded digits and the space before the line break.
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}


// ---- drawn pages ----

namespace {

QByteArray num(double v) {
  QByteArray t = QByteArray::number(v, 'f', 2);
  while (t.contains('.') && (t.endsWith('0') || t.endsWith('.'))) t.chop(1);
  return t.isEmpty() || t == "-" ? QByteArray("0") : t;
}

// Names an opacity by its rounded percentage, 0.35 giving "/A35". Drawing and the page's resource
// list both use this, so the two names agree.
QByteArray alphaName(double opacity) { return "/A" + QByteArray::number(qRound(opacity * 100)); }

// Reads four bytes without a bounds check; the caller makes sure that at + 3 lies inside the data.
quint32 bigEndian32(const QByteArray &b, qsizetype at) {
  return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8) | uchar(b[at + 3]);
}

constexpr int maxImageSide = 4000;

// Walks the segments only as far as the frame header to learn the size and component count; the
// compressed data is kept whole for the PDF reader to decode. Four-component files are turned down
// here.
std::optional<PdfImage> decodeJpeg(const QByteArray &b) {
  qsizetype i = 2;
  // The furthest byte read below is i + 9, the component count of a frame header.
  while (i + 9 < b.size()) {
    if (uchar(b[i]) != 0xFF) return std::nullopt;
    const uchar marker = uchar(b[i + 1]);
    const int length = (uchar(b[i + 2]) << 8) | uchar(b[i + 3]);
    // C0 to CF are frame headers except C4, C8 and CC, which carry other things and must be
    // stepped over like any other segment.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      PdfImage img;
      img.jpeg = true;
      img.height = (uchar(b[i + 5]) << 8) | uchar(b[i + 6]);
      img.width = (uchar(b[i + 7]) << 8) | uchar(b[i + 8]);
      img.components = uchar(b[i + 9]);
      img.samples = b;
      if (img.components != 1 && img.components != 3) return std::nullopt;
      if (img.width < 1 || img.height < 1 || img.width > maxImageSide || img.height > maxImageSide) return std::nullopt;
      return img;
    }
    // The stored length counts its own two bytes but not the two of the marker: a segment at 2
    // with length 16 is followed by one at 20.
    i += 2 + length;
  }
  return std::nullopt;
}

// PNG's Paeth predictor: the neighbour closest to a + b - c, ties going to a, then b. With a = 10,
// b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is chosen.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = qAbs(p - a), pb = qAbs(p - b), pc = qAbs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

std::optional<PdfImage> decodePng(const QByteArray &b) {
  int width = 0, height = 0, depth = 0, type = -1, interlace = 0;
  QByteArray palette, trns, idat;
  qsizetype i = 8;
  while (i + 12 <= b.size()) {
    const quint32 length = bigEndian32(b, i);
    // The loop condition keeps the subtraction from going below zero. Comparing this way round
    // also avoids overflow from a huge stated length.
    if (length > quint32(b.size() - i - 12)) return std::nullopt;
    const QByteArray kind = b.mid(i + 4, 4), data = b.mid(i + 8, length);
    if (kind == "IHDR" && length >= 13) {
      width = int(bigEndian32(data, 0));
      height = int(bigEndian32(data, 4));
      depth = uchar(data[8]);
      type = uchar(data[9]);
      interlace = uchar(data[12]);
    } else if (kind == "PLTE") {
      palette = data;
    } else if (kind == "tRNS") {
      trns = data;
    } else if (kind == "IDAT") {
      // The picture data may be split over several chunks, which together form one zlib stream, so
      // they are joined before inflating.
      idat += data;
    } else if (kind == "IEND") {
      break;
    }
    i += 12 + length;
  }
  // A stated side above the int range turns negative and is caught by the lower bound. Checking
  // here, before the buffers are sized, also bounds the memory taken.
  if (width < 1 || height < 1 || width > maxImageSide || height > maxImageSide || depth != 8 || interlace != 0) return std::nullopt;
  const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
  if (channels == 0 || (type == 3 && palette.isEmpty())) return std::nullopt;
  const qsizetype stride = qsizetype(width) * channels;
  // Each row is preceded by one byte naming its filter, hence stride + 1. Data that inflates to
  // any other total is refused.
  QByteArray raw(qsizetype(height) * (stride + 1), '\0');
  uLongf rawSize = uLongf(raw.size());
  if (uncompress(reinterpret_cast<Bytef *>(raw.data()), &rawSize, reinterpret_cast<const Bytef *>(idat.constData()), uLong(idat.size())) != Z_OK ||
      qsizetype(rawSize) != raw.size())
    return std::nullopt;
  QByteArray pixels(qsizetype(height) * stride, '\0');
  auto *out = reinterpret_cast<uchar *>(pixels.data());
  const auto *in = reinterpret_cast<const uchar *>(raw.constData());
  for (int y = 0; y < height; ++y) {
    const int filter = in[y * (stride + 1)];
    const uchar *src = in + y * (stride + 1) + 1;
    uchar *row = out + y * stride;
    const uchar *up = y > 0 ? out + (y - 1) * stride : nullptr;
    for (qsizetype x = 0; x < stride; ++x) {
      // Left, above and above-left are already restored bytes of the same channel, and count as 0
      // outside the picture. Rows must therefore be restored top to bottom and left to right.
      const int a = x >= channels ? row[x - channels] : 0, u = up ? up[x] : 0, c = up && x >= channels ? up[x - channels] : 0;
      int v = src[x];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += u; break;
        case 3: v += (a + u) / 2; break;
        case 4: v += paeth(a, u, c); break;
        default: return std::nullopt;
      }
      // Filter sums wrap at 256: 200 + 100 is stored as 44.
      row[x] = uchar(v & 0xFF);
    }
  }
  PdfImage img;
  img.width = width;
  img.height = height;
  const qsizetype count = qsizetype(width) * height;
  const bool grey = type == 0 || type == 4;
  img.components = grey ? 1 : 3;
  img.samples.resize(count * img.components);
  const bool hasAlpha = type == 4 || type == 6 || (type == 3 && !trns.isEmpty());
  if (hasAlpha) img.alpha.resize(count);
  for (qsizetype p = 0; p < count; ++p) {
    const uchar *px = out + p * channels;
    if (type == 3) {
      const int index = px[0];
      if ((index + 1) * 3 > palette.size()) return std::nullopt;
      for (int k = 0; k < 3; ++k) img.samples[p * 3 + k] = palette[index * 3 + k];
      // The transparency table may be shorter than the palette; colours past its end are opaque.
      if (hasAlpha) img.alpha[p] = index < trns.size() ? trns[index] : char(0xFF);
    } else {
      for (int k = 0; k < img.components; ++k) img.samples[p * img.components + k] = char(px[k]);
      if (hasAlpha) img.alpha[p] = char(px[channels - 1]);
    }
  }
  return img;
}

QByteArray deflated(const QByteArray &data) {
  // The buffer starts at zlib's worst case and is cut to the real size afterwards, since the
  // caller writes that size as the stream length.
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), '\0');
  if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 6) != Z_OK)
    return {};
  out.resize(qsizetype(size));
  return out;
}

}  // namespace

PdfColor PdfColor::fromHex(const QString &text, PdfColor fallback) {
  QString t = text;
  t.remove(u'#');
  bool ok = false;
  const uint v = t.toUInt(&ok, 16);
  // The length test turns down short forms such as "#09C", which would parse as a number but give
  // the wrong colour. "#006D9C" gives 0, 109, 156.
  if (t.size() != 6 || !ok) return fallback;
  return PdfColor{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

QString PdfColor::hex() const {
  return u"#%1%2%3"_s.arg(red, 2, 16, QChar(u'0')).arg(green, 2, 16, QChar(u'0')).arg(blue, 2, 16, QChar(u'0')).toUpper();
}

// Any picture the image readers know (16-bit, interlaced or low-depth PNG, CMYK JPEG, WebP, GIF, BMP), as
// plain samples, no larger than the PDF takes.
static std::optional<PdfImage> decodeAny(const QByteArray &bytes) {
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) return std::nullopt;
  if (image.width() > maxImageSide || image.height() > maxImageSide)
    image = image.scaled(maxImageSide, maxImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Asked before the conversion, because the RGBA format below has an alpha channel whatever the
  // source had, and opaque pictures would then gain a needless mask.
  const bool hasAlpha = image.hasAlphaChannel();
  image = image.convertToFormat(QImage::Format_RGBA8888);
  PdfImage img;
  img.width = image.width();
  img.height = image.height();
  img.components = 3;
  const qsizetype count = qsizetype(img.width) * img.height;
  img.samples.resize(count * 3);
  if (hasAlpha) img.alpha.resize(count);
  qsizetype p = 0;
  for (int y = 0; y < img.height; ++y) {
    const uchar *row = image.constScanLine(y);
    for (int x = 0; x < img.width; ++x, ++p) {
      for (int k = 0; k < 3; ++k) img.samples[p * 3 + k] = char(row[x * 4 + k]);
      if (hasAlpha) img.alpha[p] = char(row[x * 4 + 3]);
    }
  }
  return img;
}

// Tries the direct decoder that matches the leading signature; whatever it refuses, and any other
// format, goes through the general image reader. A JPEG taken directly keeps its original
// compression.
std::optional<PdfImage> PdfImage::decode(const QByteArray &bytes) {
  std::optional<PdfImage> quick;
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) quick = decodePng(bytes);
  else if (bytes.startsWith("\xFF\xD8")) quick = decodeJpeg(bytes);
  return quick ? quick : decodeAny(bytes);
}

double pdfTextWidth(const QString &text, double size, bool bold) {
  static const QString narrow = u"iljtfrI.,;:'!|() "_s;
  double units = 0;
  for (QChar c : text) {
    if (narrow.contains(c)) units += 0.28;
    else if (c == u'm' || c == u'w' || c == u'M' || c == u'W') units += 0.85;
    else if (c.isUpper()) units += 0.68;
    else if (c.isDigit()) units += 0.556;
    else units += 0.53;
  }
  return units * size * (bold ? 1.06 : 1.0);
}

QStringList pdfWrap(const QString &text, double size, double width, bool bold) {
  QStringList out;
  QString line;
  for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
    const QString joined = line.isEmpty() ? word : line + u' ' + word;
    // A single word wider than the limit stays whole on its own line, as words are never split.
    if (!line.isEmpty() && pdfTextWidth(joined, size, bold) > width) {
      out << line;
      line = word;
    } else {
      line = joined;
    }
  }
  out << line;
  return out;
}

QByteArray PdfPage::colorOp(PdfColor c, double opacity, const char *op) {
  QByteArray o;
  if (opacity < 0.995) {
    // Rounded as in the name, so 0.351 and 0.349 share one entry. Values from 0.995 up are drawn
    // as opaque and need none.
    if (!alphas.contains(qRound(opacity * 100) / 100.0)) alphas << qRound(opacity * 100) / 100.0;
    o += alphaName(opacity) + " gs ";
  }
  return o + num(c.red / 255.0) + ' ' + num(c.green / 255.0) + ' ' + num(c.blue / 255.0) + ' ' + op + ' ';
}

void PdfPage::rect(double x, double y, double width, double height, PdfColor color, double opacity) {
  // PDF places a rectangle by its lower left corner: on a page 842 high, y = 40 and height 100
  // give 702.
  ops += "q " + colorOp(color, opacity, "rg") + num(x) + ' ' + num(h - y - height) + ' ' + num(width) + ' ' + num(height) + " re f Q\n";
}

void PdfPage::circle(double cx, double cy, double r, PdfColor color, double opacity) {
  // Four Bézier curves, one per quarter; handles of 0.5523 of the radius bring each very close to
  // a true arc.
  const double k = 0.5523 * r;
  moveTo(cx + r, cy);
  curveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  curveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  curveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  curveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  fill(color, opacity);
}

// Path steps end in a space and finished drawings in a line break. The fill relies on this to find
// where its path began, so nothing else may be drawn between the first step and the fill.
void PdfPage::moveTo(double x, double y) { ops += num(x) + ' ' + num(h - y) + " m "; }
void PdfPage::lineTo(double x, double y) { ops += num(x) + ' ' + num(h - y) + " l "; }
void PdfPage::curveTo(double x1, double y1, double x2, double y2, double x, double y) {
  ops += num(x1) + ' ' + num(h - y1) + ' ' + num(x2) + ' ' + num(h - y2) + ' ' + num(x) + ' ' + num(h - y) + " c ";
}
void PdfPage::fill(PdfColor color, double opacity) {
  const QByteArray path = "h ";
  ops = ops + path;
  // The path was written before its colour: wrap it so the colour applies to this fill alone.
  const qsizetype start = ops.lastIndexOf('\n') + 1;
  const QByteArray shape = ops.mid(start);
  ops.truncate(start);
  ops += "q " + colorOp(color, opacity, "rg") + shape + "f Q\n";
}

void PdfPage::text(double x, double baseline, const QString &t, double size, PdfColor color, bool bold) {
  if (t.isEmpty()) return;
  ops += "BT " + colorOp(color, 1, "rg") + '/' + (bold ? "F2" : "F1") + ' ' + num(size) + " Tf " + num(x) + ' ' + num(h - baseline) +
         " Td (" + pdfLiteral(t) + ") Tj ET\n";
}

void PdfPage::textCentred(double centreX, double baseline, const QString &t, double size, PdfColor color, bool bold) {
  text(centreX - pdfTextWidth(t, size, bold) / 2, baseline, t, size, color, bold);
}

void PdfPage::image(int index, double x, double y, double width, double height) {
  // A picture fills a unit square in PDF, so the matrix scales it to the box and moves it to the
  // flipped lower left corner. Proportions are the caller's concern.
  ops += "q " + num(width) + " 0 0 " + num(height) + ' ' + num(x) + ' ' + num(h - y - height) + " cm /Im" + QByteArray::number(index) + " Do Q\n";
}

int PdfDocument::addImage(PdfImage image) {
  images << std::move(image);
  return int(images.size()) - 1;
}

PdfPage &PdfDocument::addPage(double width, double height) {
  pages << PdfPage(width, height);
  return pages.last();
}

QByteArray PdfDocument::write() const {
  // 1 catalogue, 2 page tree, 3 and 4 the faces, then each picture (and its alpha), then each page and
  // its content.
  QList<QByteArray> objects;
  // The empty second entry holds the page tree's number until the page objects are known, as their
  // numbers depend on how many pictures and masks come before them.
  objects << "<< /Type /Catalog /Pages 2 0 R >>" << QByteArray() << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
          << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
  QByteArray xobjects;
  for (int i = 0; i < images.size(); ++i) {
    const PdfImage &img = images[i];
    const QByteArray space = img.components == 1 ? "/DeviceGray" : "/DeviceRGB";
    QByteArray mask;
    if (!img.alpha.isEmpty()) {
      const QByteArray packed = deflated(img.alpha);
      objects << "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(img.width) + " /Height " + QByteArray::number(img.height) +
                     " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) +
                     " >>\nstream\n" + packed + "\nendstream";
      // The list's size right after an append is the number of the object just added. The mask
      // goes in first so the picture can refer to it: one picture with alpha gives mask 5, picture
      // 6, page 7, content 8.
      mask = " /SMask " + QByteArray::number(objects.size()) + " 0 R";
    }
    const QByteArray data = img.jpeg ? img.samples : deflated(img.samples);
    objects << "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(img.width) + " /Height " + QByteArray::number(img.height) +
                   " /ColorSpace " + space + " /BitsPerComponent 8 /Filter " + (img.jpeg ? "/DCTDecode" : "/FlateDecode") + mask +
                   " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    xobjects += "/Im" + QByteArray::number(i) + ' ' + QByteArray::number(objects.size()) + " 0 R ";
  }
  QByteArray kids;
  for (const PdfPage &p : pages) {
    QByteArray states;
    // Declares the opacities gathered by this page's drawing calls; the content refers to them by
    // these names.
    for (double a : p.opacities()) states += alphaName(a) + " << /ca " + num(a) + " /CA " + num(a) + " >> ";
    const int pageObject = int(objects.size()) + 1;
    kids += QByteArray::number(pageObject) + " 0 R ";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width()) + ' ' + num(p.height()) + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >>" +
                   (xobjects.isEmpty() ? QByteArray() : " /XObject << " + xobjects + ">>") +
                   (states.isEmpty() ? QByteArray() : " /ExtGState << " + states + ">>") + " >> /Contents " +
                   QByteArray::number(pageObject + 1) + " 0 R >>";
    objects << "<< /Length " + QByteArray::number(p.content().size()) + " >>\nstream\n" + p.content() + "endstream";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace cloud::local::business_documents
