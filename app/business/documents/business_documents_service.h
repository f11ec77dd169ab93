#pragma once
// The client of the server's business documents: letters and proposals created from text, the PDF of
// an invoice or quotation uploaded, the public link asked for (and the chat message named that carries
// the document), cancellation by the business and the customer's answer; and the two public addresses
// of a document.

#include <QByteArray>
#include <QList>
#include <QString>

#include "kit/task.h"
#include "kit/value.h"

struct BusinessDocumentSignatory {
  QString name;
  QString role;
};

struct BusinessDocumentLink {
  kit::Map card;
  QString publicId;
  QString url;
};

class BusinessDocumentsService {
 public:
  kit::Task<kit::Map> createLetter(QString kind, QString markdown, QString businessId,
                                   QList<BusinessDocumentSignatory> signatories, QString title) const;
  // The public id the server gave the document; empty when the reply names none.
  kit::Task<QString> uploadPdf(QByteArray bytes, QString documentId, QString businessId) const;
  kit::Task<BusinessDocumentLink> link(QString documentId, QString businessId, QString chatId = {}, QString messageId = {}) const;
  kit::Task<kit::Map> cancel(QString documentId, QString businessId, QString note) const;
  // `action`: "accept", "reject" or "review".
  kit::Task<kit::Map> respond(QString action, QString documentId, QString businessId, QString note = {}) const;

  // The site that serves document pages: the local cloud's own address when the app runs on one (its
  // API is on a loopback address), else the product web site.
  static QString site();
  static QString pageUrl(const QString &publicId);
  static QString pdfUrl(const QString &publicId, bool download);

 private:
  kit::Task<kit::Map> post(QString path, kit::Map body, int timeoutMs = 60000) const;
};
