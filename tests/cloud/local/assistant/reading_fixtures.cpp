/*
 * Builds small real files for the reading tests: a PDF through QPdfWriter, a .docx through the
 * pandoc program and a PNG through QPainter. The functions share no state, and each returns the
 * whole file as bytes.
 */
#include "reading_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

namespace reading_fixtures {

QByteArray pdfOf(const QStringList &paragraphs) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block ends the painter and then the writer before `bytes` is returned; the PDF is
    // complete once they are gone.
    QPdfWriter writer(&buffer);
    writer.setResolution(96);
    QTextDocument doc;
    QString html;
    for (const QString &p : paragraphs) html += QStringLiteral("<p>") + p.toHtmlEscaped() + QStringLiteral("</p>");
    doc.setHtml(html);
    QPainter painter(&writer);
    // Wraps the text at the page width. drawContents does not start new pages, so the paragraphs
    // have to fit on one.
    doc.setTextWidth(writer.width());
    doc.drawContents(&painter);
  }
  return bytes;
}

QByteArray docxOf(const QString &markdown) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.md"));
  const QString out = dir.filePath(QStringLiteral("out.docx"));
  QFile f(in);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(markdown.toUtf8());
  f.close();
  QProcess pandoc;
  pandoc.start(QStringLiteral("pandoc"), {in, QStringLiteral("-o"), out});
  // A machine without pandoc ends here too, with empty bytes.
  if (!pandoc.waitForFinished(60000) || pandoc.exitCode() != 0) return {};
  QFile r(out);
  return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
}

QByteArray pictureOf(const QStringList &lines) {
  QImage image(1400, 120 + 90 * int(lines.size()), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Baselines are 90 pixels apart: two lines sit at 100 and 190 in an image 300 high.
    for (int i = 0; i < lines.size(); ++i) painter.drawText(60, 100 + 90 * i, lines[i]);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace reading_fixtures
