#pragma once
// Files a person would attach, made in the test: a PDF written by QPdfWriter, a Word document by
// pandoc, a picture with text painted on it, a CSV table.

#include <QByteArray>
#include <QString>

namespace reading_fixtures {

// A one-page PDF holding `paragraphs`, one after another.
QByteArray pdfOf(const QStringList &paragraphs);
// A .docx that pandoc made of `markdown`; empty when pandoc failed.
QByteArray docxOf(const QString &markdown);
// A PNG of black `lines` on white, large enough to read.
QByteArray pictureOf(const QStringList &lines);

}  // namespace reading_fixtures
