#pragma once
// An answer's markdown as a PDF by the app's branded renderer, or as a Word document or a slide deck, made by pandoc from the markdown's tree
// with its pictures and raw blocks taken out, so an answer cannot make the cloud read its own files or
// fetch an address.

#include <QByteArray>
#include <QString>

#include "kit/documents/markdown_pdf.h"
#include "kit/task.h"

namespace cloud::local::assistant {

struct ExportedFile {
  bool ok = false;
  QByteArray bytes;
  int count = 0;    // sections of a document, slides of a deck
  QString refusal;  // why not, when not ok
};

class Export {
 public:
  static constexpr qint64 maxMarkdownBytes = 2LL * 1024 * 1024;

  static kit::Task<ExportedFile> word(QString markdown);
  static kit::Task<ExportedFile> slides(QString markdown);
  // The branded A4 document of the app's own PDF renderer. It paints with fonts, which needs a GUI
  // application (talvik-cloud runs one on the offscreen platform); without one it is refused in words.
  static kit::Task<ExportedFile> pdf(QString markdown);
  // The same under a business's own name, logo, colour and font.
  static kit::Task<ExportedFile> pdf(QString markdown, kit::documents::BusinessDocumentBrand brand);

  // The headings of `markdown` outside code blocks: the sections a document gets.
  static int sectionCount(const QString &markdown);
};

}  // namespace cloud::local::assistant
