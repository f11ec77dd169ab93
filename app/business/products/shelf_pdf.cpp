/*
 * Prepares the fonts for drawing a PDF and runs the drawing on a worker thread. renderOffThread
 * loads the theme on the calling side, then the worker turns it into Fonts through fontsOf and
 * hands those to the caller's render function. A failure travels back as text and is thrown again
 * where the result is awaited.
 */
#include "app/business/products/shelf_pdf.h"

#include <QCoreApplication>
#include <QFuture>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace shelf_pdf {

QFont Fonts::make(double pt, bool isBold, double letterSpacing) const {
  QFont f(isBold ? bold : regular);
  f.setPointSizeF(pt);
  f.setWeight(isBold ? QFont::Bold : QFont::Normal);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

QFont Fonts::mono(double pt) {
  QFont f(u"DejaVu Sans Mono"_s);
  f.setStyleHint(QFont::Monospace);
  f.setPointSizeF(pt);
  return f;
}

Fonts fontsOf(const kit::documents::PdfTheme &theme) {
  // The cast gives null both without an application object and with a plain QCoreApplication, so
  // either case ends in this error.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    throw kit::UserError(u"Documents can only be drawn by a program with a graphical application object."_s);
  Fonts fonts{kit::documents::pdfFontFamily(theme.regular), kit::documents::pdfFontFamily(theme.bold)};
  if (fonts.regular.isEmpty() || fonts.bold.isEmpty()) throw kit::UserError(u"The document's fonts could not be loaded."_s);
  return fonts;
}

kit::Task<QByteArray> renderOffThread(std::function<QByteArray(const Fonts &)> render) {
  const kit::documents::PdfTheme theme = kit::documents::talvikPdfTheme();
  struct Outcome {
    QByteArray bytes;
    QString error;
  };
  // The lambda holds its own copies of theme and render, so the worker does not depend on the
  // coroutine's frame. A non-empty error in Outcome marks a failure.
  QFuture<Outcome> rendering = QtConcurrent::run([theme, render]() -> Outcome {
    try {
      return {render(fontsOf(theme)), {}};
    } catch (const kit::UserError &e) {
      return {{}, e.sentence()};
    } catch (const std::exception &e) {
      return {{}, QString::fromUtf8(e.what())};
    }
  });
  co_await qCoro(rendering).waitForFinished();
  const Outcome outcome = rendering.result();
  if (!outcome.error.isEmpty()) throw kit::UserError(outcome.error);
  co_return outcome.bytes;
}

}  // namespace shelf_pdf
