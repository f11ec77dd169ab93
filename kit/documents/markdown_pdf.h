#pragma once
// Branded A4 PDFs of the documents the assistant writes in markdown (letters, memos, invoices, quotations,
// proposals), and the Quicksand document theme the other generated PDFs use.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

#include "kit/task.h"

namespace kit::documents {

// How a business brands its documents. The three texts are trimmed before use.
struct BusinessDocumentBrand {
  QString businessName;
  QString headerLine1;
  QString headerLine2;       // the contact line
  QByteArray logo;           // image bytes, optional
  QString brandColor;        // six hex digits, with or without "#"
  QString documentFontKey;   // a key of pdfFontChoices(); anything else prints in Quicksand
};

// What the payment block prints. Without a wallet QR image nothing of it is printed.
struct PdfPaymentDetails {
  QByteArray walletQr;       // PNG bytes
  QString accountNumber;
  QString bankName;
  QString accountName;
  QString backupAccountNumber;
  QString backupBankName;
  QString cardPaymentLink;
};

// Everything the background layout needs, copied to it.
struct PdfRenderRequest {
  QString documentType;
  QString markdown;
  PdfPaymentDetails payment;
  BusinessDocumentBrand brand;
  QByteArray regularFont;    // TrueType bytes, empty for the writer's default font
  QByteArray boldFont;
};

// A document font: a loader for the regular and one for the bold style, each giving the font file's bytes
// or failing with the sentence the caller shows.
struct PdfFontChoice {
  QString family;
  std::function<QByteArray()> regular;
  std::function<QByteArray()> bold;
};

// The font of a document font key; Quicksand for an unknown or empty key.
PdfFontChoice pdfFontChoice(const QString &key);

// The file's bytes when they are a TrueType font, otherwise nothing.
QByteArray ttfBytesOf(const QByteArray &fontFile);

// "#RRGGBB" or "RRGGBB" in either case; #006D9C otherwise.
QColor resolveBrandColor(const QString &hex);
// Each channel moved 88% of the way toward white.
QColor tintOf(const QColor &color);

// The document's theme: Quicksand regular and bold, from the app's fonts or, failing that, from the
// machine's packaged fonts. Throws kit::UserError when neither has them.
struct PdfTheme {
  QByteArray regular;
  QByteArray bold;
};
PdfTheme talvikPdfTheme();
// The family under which TrueType bytes are registered for drawing (once per distinct file); empty when
// they cannot be registered. Needs a QGuiApplication.
QString pdfFontFamily(const QByteArray &ttf);

// Loads the fonts on the calling thread, lays the document out and saves it on a worker thread, and
// gives the PDF file's bytes. Fails with the font's or the layout's error.
kit::Task<QByteArray> buildMarkdownPdf(BusinessDocumentBrand brand, QString markdown, QString documentType,
                                       PdfPaymentDetails payment = {});

// The layout itself, on whatever thread calls it. Text needs the font database of a QGuiApplication (a
// program without a window runs one on the offscreen platform); without one, and whenever the document
// cannot be laid out, it throws kit::UserError.
QByteArray renderMarkdownPdf(const PdfRenderRequest &request);

}  // namespace kit::documents
