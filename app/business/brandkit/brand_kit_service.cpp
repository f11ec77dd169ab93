/*
 * Turns the tabs' choices into JSON requests and the replies into maps or KesuDocuments. Every
 * call goes through post, which adds the sign-in token check and the business id and decides what
 * counts as success. Refusals come out as UserErrors with a sentence to show, so callers get
 * either a usable answer or an exception. Nothing is kept between calls except the business id.
 */
#include "app/business/brandkit/brand_kit_service.h"

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

// The size is that of the raw bytes, not of the encoded text: 5 bytes are sent as 8 base64
// characters with size 5.
kit::Map BrandKitFile::toJson() const {
  return kit::Map{{u"name"_s, name}, {u"mimeType"_s, mimeType}, {u"size"_s, qint64(bytes.size())},
                  {u"base64Data"_s, QString::fromLatin1(bytes.toBase64())}};
}

// Goes by the ending alone and does not look at the content: Scan.PDF is a PDF, photo.png.txt is
// nothing. Callers treat the empty result as a refusal.
QString BrandKitFile::mimeFor(const QString &fileName) {
  const QString n = fileName.toLower();
  if (n.endsWith(u".pdf"_s)) return u"application/pdf"_s;
  if (n.endsWith(u".png"_s)) return u"image/png"_s;
  if (n.endsWith(u".jpg"_s) || n.endsWith(u".jpeg"_s)) return u"image/jpeg"_s;
  return {};
}

const QList<BrandKitDesign> &brandKitDesigns() {
  // These keys are also matched in MiniLetterhead's painting, and savedDesignOf falls back on
  // tide, so a change here must be carried there.
  static const QList<BrandKitDesign> designs{{u"tide"_s, u"Tide"_s}, {u"meridian"_s, u"Meridian"_s}, {u"monogram"_s, u"Monogram"_s}};
  return designs;
}

QString brandKitDesignName(const QString &key) {
  for (const BrandKitDesign &d : brandKitDesigns())
    if (d.key == key) return d.name;
  // An unknown key is returned as its own name, so that a label still has something to show.
  return key;
}

// Sends one request and returns its answer, or throws. Success needs HTTP status 200 and a status
// field that is the boolean true; 200 with status false throws the server's message.
kit::Task<kit::Map> BrandKitService::post(QString path, kit::Map body) const {
  cloud::ApiClient *api = AppCloud::api();
  cloud::Auth *auth = AppCloud::auth();
  if (!api || !auth || AppCloud::currentUid().isEmpty()) throw kit::UserError(u"Sign in again to continue."_s);
  auto asking = auth->getIdToken(false);
  const QString token = co_await asking;
  if (token.isEmpty()) throw kit::UserError(u"Sign in again to continue."_s);
  if (!businessId.isEmpty()) body.insert(u"businessId"_s, businessId);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(120);
  auto posting = api->post(path, kit::Value(body), options);
  const cloud::ApiReply reply = co_await posting;
  const QByteArray text = reply.raw.trimmed();
  kit::Map answer;
  // Any other body, such as an HTML error page, leaves the answer empty and ends in the general
  // sentence below.
  if (text.startsWith('{')) {
    // A body that claims to be an object and is not reaches the screen as it is.
    const kit::Value decoded = kit::json::decode(text);
    if (!decoded.isMap()) throw std::runtime_error("brand kit: the reply is not a JSON object");
    answer = decoded.toMap();
  }
  const kit::Value ok = answer.value(u"status"_s);
  if (reply.status == 200 && ok.isBool() && ok.toBool()) co_return answer;
  const kit::Value message = answer.value(u"message"_s);
  throw kit::UserError(message.isString() ? message.asString() : u"Could not finish that. Please try again."_s);
}

kit::Task<kit::Map> BrandKitService::setDefaultDesign(QString design) const {
  return post(u"/ai/brand/default"_s, kit::Map{{u"design"_s, design}});
}

kit::Task<KesuDocument> BrandKitService::render(QString design, QString kind, kit::Map person, std::optional<BrandKitFile> photo) const {
  kit::Map body{{u"kind"_s, kind}, {u"design"_s, design}, {u"person"_s, person}};
  // The photo key is left out when there is no photo, while person is sent even when empty.
  if (photo) body.insert(u"photo"_s, photo->toJson());
  auto posting = post(u"/ai/brand/render"_s, body);
  const kit::Map answer = co_await posting;
  co_return KesuDocument::fromJson(answer);
}

// Paper is told by two fields: an uploaded file goes under letterhead, plain paper sets plain, and
// the business's own letterhead is neither. Date and reference are sent even when empty.
kit::Task<KesuDocument> BrandKitService::composeLetter(QString title, QString markdown, QList<BrandKitSignatory> signatories,
                                                       std::optional<BrandKitFile> letterhead, bool plain, QString date,
                                                       QString reference) const {
  kit::List signers;
  for (const BrandKitSignatory &s : signatories) signers.push_back(kit::Value(kit::Map{{u"name"_s, s.name}, {u"title"_s, s.title}}));
  kit::Map body{{u"title"_s, title}, {u"markdown"_s, markdown}, {u"signatories"_s, signers}};
  if (letterhead) body.insert(u"letterhead"_s, letterhead->toJson());
  body.insert(u"plain"_s, plain);
  body.insert(u"date"_s, date);
  body.insert(u"reference"_s, reference);
  auto posting = post(u"/ai/letter/compose"_s, body);
  const kit::Map answer = co_await posting;
  co_return KesuDocument::fromJson(answer);
}
