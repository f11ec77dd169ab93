/*
 * Sends each document action as a POST under business/documents and the business id, and turns the
 * reply into a map, a link struct or a public id. The request methods all go through post, which
 * checks the sign-in, waits for the reply and throws kit::UserError unless the server confirms
 * success. The class holds no state; the API client and session are fetched from AppCloud at each
 * call.
 */
#include "app/business/documents/business_documents_service.h"

#include <QUrl>

#include "app/common/app_cloud.h"
#include "app/common/invite_service.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

QString documentsPath(const QString &businessId, const QStringList &rest) {
  return cloud::ApiClient::path(QStringList{u"business"_s, u"documents"_s, businessId} + rest);
}

}  // namespace

// The arguments are taken by value because this coroutine reads path and body after its first
// wait, when a caller's temporaries may be gone. The token is only tested for being non-empty here
// and is not handed to the request.
kit::Task<kit::Map> BusinessDocumentsService::post(QString path, kit::Map body, int timeoutMs) const {
  cloud::ApiClient *api = AppCloud::api();
  cloud::Auth *auth = AppCloud::auth();
  if (!api || !auth || AppCloud::currentUid().isEmpty()) throw kit::UserError(u"Sign in again to continue."_s);
  auto asking = auth->getIdToken(false);
  const QString token = co_await asking;
  if (token.isEmpty()) throw kit::UserError(u"Sign in again to continue."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::milliseconds(timeoutMs);
  auto posting = api->post(path, kit::Value(body), options);
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = reply.body.isMap() ? reply.body.toMap() : kit::Map{};
  const kit::Value ok = answer.value(u"status"_s);
  // HTTP 200 alone is not success: the body must also hold status as a boolean true. A 200 reply
  // with status false and a message throws that message.
  if (reply.status == 200 && ok.isBool() && ok.toBool()) co_return answer;
  const kit::Value message = answer.value(u"message"_s);
  throw kit::UserError(message.isNull() ? u"Something went wrong."_s : message.asString());
}

kit::Task<kit::Map> BusinessDocumentsService::createLetter(QString kind, QString markdown, QString businessId,
                                                           QList<BusinessDocumentSignatory> signatories, QString title) const {
  kit::List signers;
  for (const BusinessDocumentSignatory &s : signatories) signers.push_back(kit::Value(kit::Map{{u"name"_s, s.name}, {u"role"_s, s.role}}));
  const kit::Map body{{u"kind"_s, kind}, {u"title"_s, title}, {u"markdown"_s, markdown}, {u"customerName"_s, QString()}, {u"signatories"_s, signers}};
  return post(documentsPath(businessId, {u"letter"_s}), body);
}

kit::Task<QString> BusinessDocumentsService::uploadPdf(QByteArray bytes, QString documentId, QString businessId) const {
  // Base64 turns every 3 bytes into 4 characters, so a 3 MB PDF travels as about 4 MB of text;
  // this call gets 120 seconds where the default is 60.
  auto posting = post(documentsPath(businessId, {documentId, u"pdf"_s}),
                      kit::Map{{u"pdfBase64"_s, QString::fromLatin1(bytes.toBase64())}}, 120000);
  const kit::Map answer = co_await posting;
  const kit::Value publicId = answer.value(u"publicId"_s);
  co_return publicId.isNull() ? QString() : publicId.asString();
}

kit::Task<BusinessDocumentLink> BusinessDocumentsService::link(QString documentId, QString businessId, QString chatId,
                                                               QString messageId) const {
  kit::Map body;
  // A missing id is left out of the body, not sent as an empty string.
  if (!chatId.isEmpty()) body.insert(u"chatId"_s, chatId);
  if (!messageId.isEmpty()) body.insert(u"messageId"_s, messageId);
  auto posting = post(documentsPath(businessId, {documentId, u"link"_s}), body);
  const kit::Map answer = co_await posting;
  BusinessDocumentLink out;
  const kit::Value card = answer.value(u"card"_s);
  // A null card passes, but one of another type ends the call with std::invalid_argument, not the
  // kit::UserError that post throws.
  if (!card.isNull() && !card.isMap()) throw std::invalid_argument("document link: card is not an object");
  out.card = card.asMap();
  out.publicId = answer.value(u"publicId"_s).isNull() ? QString() : answer.value(u"publicId"_s).asString();
  out.url = answer.value(u"url"_s).isNull() ? QString() : answer.value(u"url"_s).asString();
  co_return out;
}

kit::Task<kit::Map> BusinessDocumentsService::cancel(QString documentId, QString businessId, QString note) const {
  return post(documentsPath(businessId, {documentId, u"cancel"_s}), kit::Map{{u"note"_s, note}});
}

kit::Task<kit::Map> BusinessDocumentsService::respond(QString action, QString documentId, QString businessId, QString note) const {
  return post(documentsPath(businessId, {documentId, u"respond"_s}), kit::Map{{u"action"_s, action}, {u"note"_s, note}});
}

QString BusinessDocumentsService::site() { return InviteService::publicPagesSite(); }

QString BusinessDocumentsService::pageUrl(const QString &publicId) { return site() + u"/d/"_s + publicId; }

QString BusinessDocumentsService::pdfUrl(const QString &publicId, bool download) {
  // With public id abc and download true, the site is followed by /d/abc/pdf?download=1.
  return pageUrl(publicId) + u"/pdf"_s + (download ? u"?download=1"_s : QString());
}
