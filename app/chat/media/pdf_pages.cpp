/*
 * Loads a PDF from memory and draws its first pages one by one onto white images.
 */
#include "app/chat/media/pdf_pages.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>

namespace PdfPages {

QList<QImage> render(const QByteArray &bytes, int width, int maxPages, QString *error, int *pageCount) {
  // QBuffer needs a modifiable array; the copy shares its data until written. The buffer is
  // declared before the document, so it outlives it.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  QList<QImage> pages;
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0) {
    if (error) *error = QStringLiteral("This document could not be read.");
    return pages;
  }
  if (pageCount) *pageCount = document.pageCount();
  // A limit of zero or less still gives one page.
  const int count = std::min(document.pageCount(), std::max(1, maxPages));
  for (int i = 0; i < count; ++i) {
    const QSizeF points = document.pagePointSize(i);
    // Pages without a size or a rendering are skipped, so the list can be shorter than count.
    if (points.width() <= 0 || points.height() <= 0) continue;
    // Keeps the proportions: 595 by 842 points at width 800 gives height 1132.
    const QSize size(width, std::max(1, int(width * points.height() / points.width())));
    QImage page = document.render(i, size);
    if (page.isNull()) continue;
    // The page's own white under transparent parts, in either theme.
    QImage opaque(page.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
      QPainter p(&opaque);
      p.drawImage(0, 0, page);
    }
    pages << opaque;
  }
  if (pages.isEmpty() && error) *error = QStringLiteral("This document could not be read.");
  return pages;
}

}  // namespace PdfPages
