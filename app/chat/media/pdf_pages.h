#pragma once
// The pages of a PDF drawn as pictures, for the in-app preview of a received document on a desktop
// that has no viewer of its own. Kept apart from the PDF library's types, which only its source sees.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace PdfPages {

// Every page of `bytes`, each drawn `width` pixels wide (at most `maxPages` of them); `*pageCount`, when
// given, is how many pages the document has. Empty, with `*error` set, when the bytes are no readable PDF.
QList<QImage> render(const QByteArray &bytes, int width, int maxPages, QString *error, int *pageCount = nullptr);

}  // namespace PdfPages
