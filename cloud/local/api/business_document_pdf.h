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
