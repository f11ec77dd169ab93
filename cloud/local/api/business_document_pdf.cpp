/*
 * Builds a complete PDF in memory from styled text lines. Each line is wrapped, escaped and placed
 * by a falling y position that starts new pages. The pages then become numbered objects, followed
 * by the table of byte offsets that PDF readers use to find them.
 */
#include "cloud/local/api/business_document_pdf.h"

using namespace Qt::StringLiterals;

namespace cloud::local::business_documents {

namespace {

// Text in a PDF string of the standard Latin encoding: brackets and backslashes escaped, the naira sign
// spelled "NGN", and anything else outside Latin-1 shown as "?".
QByteArray pdfLiteral(const QString &text) {
  QString t = text;
  t.replace(u"₦"_s, u"NGN "_s);
  QByteArray out;
  for (QChar c : t) {
    const ushort u = c.unicode();
    if (u == '(' || u == ')' || u == '\\') out += '\\';
    out += u < 256 && u >= 32 ? char(u) : '?';
  }
  return out;
}

// Wraps at about the width a line of this size holds on A4 with 56-point margins.
QStringList pdfWrapped(const QString &text, int size) {
  // Takes the average character as 0.52 of the font size: at size 11 that gives 83 characters a
  // line, and never fewer than 20.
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
  // Empty text still yields one empty line, so a blank PdfLine leaves a vertical gap.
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
      // Checked before drawing: size 11 moves down 15.95 points a line, so 46 lines fit on a page.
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
  // Objects 1 to 4 are the catalog, page tree and two fonts, so page i is object 5 + 2i and its
  // content 6 + 2i. Changing the order of the appends breaks these references.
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
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // The format requires entries of exactly 20 bytes, hence the zero padding and the space before
  // each newline.
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace cloud::local::business_documents
