#pragma once
// What the shelf's two PDFs (the label sheet and the goods-in note) share: their fonts, their units,
// and drawing off the UI thread.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

#include "kit/documents/markdown_pdf.h"
#include "kit/task.h"

namespace shelf_pdf {

inline constexpr double cm = 72.0 / 2.54;  // points

struct Fonts {
  QString regular;
  QString bold;
  QFont make(double pt, bool bold, double letterSpacing = 0) const;
  static QFont mono(double pt);
};

// Registers the theme's fonts for drawing; throws kit::UserError when they cannot be used.
Fonts fontsOf(const kit::documents::PdfTheme &theme);

// Loads the document theme here, then draws on a worker thread; the drawing's failure comes back as a
// kit::UserError with its sentence.
kit::Task<QByteArray> renderOffThread(std::function<QByteArray(const Fonts &)> render);

}  // namespace shelf_pdf
