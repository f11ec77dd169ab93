#pragma once
// A file the assistant's backend made (a PDF, a document, a picture), as answers and reading jobs
// carry it.

#include <QList>
#include <QString>

#include "kit/value.h"

struct KesuDocument {
  QString title = QStringLiteral("Document");
  QString kind = QStringLiteral("document");
  QString url;
  QString filename = QStringLiteral("document.pdf");

  bool operator==(const KesuDocument &) const = default;

  static KesuDocument fromJson(const kit::Map &map);
  kit::Map toJson() const;
  // The objects of a list, keeping only documents whose address is https.
  static QList<KesuDocument> listFrom(const kit::Value &value);
};
