#pragma once
// A plain one-page-per-screenful PDF of text lines (Helvetica, A4), which the cloud renders its
// business documents into: it needs no font files and no GUI library on the server.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cloud::local::business_documents {

struct PdfLine {
  QString text;
  int size = 11;
  bool bold = false;
};

// The lines top to bottom, wrapped at the page width and continued on further pages.
QByteArray renderTextPdf(const QList<PdfLine> &lines);

}  // namespace cloud::local::business_documents

#include <optional>

namespace cloud::local::business_documents {

// Drawn pages for documents with a design (letterheads, cards): filled shapes, coloured text in the
// standard Helvetica faces and pictures, on pages of any size. Coordinates are points from the page's
// top left corner.

struct PdfColor {
  int red = 0, green = 0, blue = 0;
  // Six hexadecimal digits with or without "#"s; anything else gives `fallback`.
  static PdfColor fromHex(const QString &text, PdfColor fallback);
  QString hex() const;  // "#RRGGBB"
};

// A picture ready to place: JPEG bytes passed through, or 8-bit RGB samples with an optional alpha plane.
struct PdfImage {
  int width = 0, height = 0;
  bool jpeg = false;
  int components = 3;  // 1 (grey) or 3 (RGB)
  QByteArray samples;  // the JPEG file, or width × height × components bytes
  QByteArray alpha;    // width × height bytes, or empty for an opaque picture
  // A PNG (8-bit grey, RGB, palette, with or without alpha, not interlaced) or a baseline or progressive
  // JPEG of grey or RGB; none for anything else or a picture over 4,000 pixels a side.
  static std::optional<PdfImage> decode(const QByteArray &bytes);
};

// Helvetica's advance of `text` at `size`, close enough to wrap and centre lines.
double pdfTextWidth(const QString &text, double size, bool bold = false);
// `text` broken into lines no wider than `width` at `size`.
QStringList pdfWrap(const QString &text, double size, double width, bool bold = false);

class PdfPage {
 public:
  PdfPage(double width, double height) : w(width), h(height) {}
  double width() const { return w; }
  double height() const { return h; }

  void rect(double x, double y, double width, double height, PdfColor color, double opacity = 1);
  void circle(double cx, double cy, double radius, PdfColor color, double opacity = 1);
  // A closed filled outline: moveTo, then lineTo and curveTo, then fill.
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x, double y);
  void fill(PdfColor color, double opacity = 1);
  // One line of text with its baseline at `baseline`.
  void text(double x, double baseline, const QString &text, double size, PdfColor color = {}, bool bold = false);
  void textCentred(double centreX, double baseline, const QString &text, double size, PdfColor color = {}, bool bold = false);
  // A picture added to the document (PdfDocument::addImage) drawn into the box.
  void image(int imageIndex, double x, double y, double width, double height);

  QByteArray content() const { return ops; }
  const QList<double> &opacities() const { return alphas; }

 private:
  QByteArray colorOp(PdfColor c, double opacity, const char *op);
  double w, h;
  QByteArray ops;
  QList<double> alphas;
};

class PdfDocument {
 public:
  int addImage(PdfImage image);
  // The reference stays good until the next addPage.
  PdfPage &addPage(double width, double height);
  PdfPage &page(int index) { return pages[index]; }
  int pageCount() const { return int(pages.size()); }
  QByteArray write() const;

 private:
  QList<PdfPage> pages;
  QList<PdfImage> images;
};

}  // namespace cloud::local::business_documents
