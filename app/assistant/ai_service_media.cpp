// AiService's voice and media calls: transcription of a spoken prompt, marketing pictures and videos,
// and the monthly allowance of both.
#include "app/assistant/ai_service.h"
#include "app/assistant/ai_service_reply.h"

#include <chrono>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace ai_service_media_detail {

using namespace ai_service_detail;

// "data" when it is an object, the empty object when missing; anything else is a reply of the wrong shape.
kit::Map dataOf(const kit::Map &reply) {
  const kit::Value &data = reply.value(u"data"_s);
  if (data.isNull()) return {};
  if (!data.isMap()) throw KesuTypeError(u"\"data\" is not a subtype of Map"_s);
  return data.toMap();
}

// The media replies are decoded only when they look like JSON, so an HTML error page reads as a refusal
// without words rather than a parse error.
kit::Map lenientObject(const cloud::ApiReply &reply) {
  const QByteArray body = reply.raw.trimmed();
  // Only the first character is looked at: "<html>" and "[1]" both become the empty object, while
  // a cut-off "{..." still goes to the decoder and can fail there.
  if (!body.startsWith('{')) return {};
  return replyObject(reply);
}

kit::Map mediaBody(const QString &businessId, const QString &prompt, const QString &purpose) {
  kit::Map body{{"prompt", prompt}};
  // An empty business id or purpose is left out of the body rather than sent as an empty text.
  if (!businessId.isEmpty()) body.insert(u"businessId"_s, businessId);
  if (!purpose.isEmpty()) body.insert(u"purpose"_s, purpose);
  return body;
}

}  // namespace ai_service_media_detail

using namespace ai_service_media_detail;

KesuMediaAllowance KesuMediaAllowance::fromJson(const kit::Map &data) {
  KesuMediaAllowance a;
  a.plan = kesu_read::text(data.value(u"plan"_s), u"free"_s);
  const kit::Value &imagesValue = data.value(u"images"_s);
  const kit::Value &videosValue = data.value(u"videos"_s);
  // A section that is missing or not an object reads as empty, so bad image data does not stop the
  // video half from being read. A count of the wrong type inside a proper section still throws.
  const kit::Map images = imagesValue.isMap() ? imagesValue.toMap() : kit::Map{};
  const kit::Map videos = videosValue.isMap() ? videosValue.toMap() : kit::Map{};
  a.imagesAllowed = kesu_read::flag(images.value(u"allowed"_s));
  a.imagesRemaining = kesu_read::number(images.value(u"remaining"_s), "remaining");
  a.imagesMonthlyLimit = kesu_read::number(images.value(u"monthlyLimit"_s), "monthlyLimit");
  a.videosAllowed = kesu_read::flag(videos.value(u"allowed"_s));
  a.videosRemaining = kesu_read::number(videos.value(u"remaining"_s), "remaining");
  a.videosMonthlyLimit = kesu_read::number(videos.value(u"monthlyLimit"_s), "monthlyLimit");
  const kit::Value &available = videos.value(u"available"_s);
  // Only an explicit false makes videos unavailable. A missing value, null or even the text
  // "false" leaves it true, in line with the field's default.
  a.videosAvailable = !(available.isBool() && !available.toBool());
  a.videosUnavailableMessage = kesu_read::text(videos.value(u"unavailableMessage"_s));
  return a;
}

// Tries the download address first and the inline copy second. The parameters are by value because
// the coroutine outlives the expression that calls it, and `data` is read again after the
// download's suspension.
kit::Task<QByteArray> AiService::fileBytes(kit::Map data, QString noFile) {
  const QString url = kesu_read::text(data.value(u"downloadUrl"_s));
  if (!url.isEmpty()) {
    // Declared outside the try so that every unusable outcome looks the same afterwards: an
    // exception, a status other than 200 and a 200 with no bytes all leave it empty and lead on to
    // the inline copy.
    QByteArray fetched;
    try {
      cloud::ApiDownloadOptions options;
      // The address comes out of the reply, and the file is requested from it without the ID
      // token.
      options.withToken = false;
      options.timeout = 120s;
      auto fetching = client().getBytes(url, options);
      const cloud::ApiReply reply = co_await fetching;
      if (reply.status == 200) fetched = reply.raw;
    } catch (...) {
      // The inline copy below stands in for a download that failed in any way.
    }
    if (!fetched.isEmpty()) co_return fetched;
  }
  const QString inline64 = kesu_read::text(data.value(u"base64"_s));
  if (!inline64.isEmpty()) {
    // By default Qt skips characters that are not base64, which would yield a damaged file without
    // a sign of it; the abort option turns them into a failure. Characters outside Latin-1 become
    // '?' in toLatin1 and fail the same way.
    const auto decoded = QByteArray::fromBase64Encoding(inline64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw kit::FormatError(u"the file's base64 is malformed"_s);
    co_return *decoded;
  }
  throw kit::UserError(noFile);
}

kit::Task<HausaTranscription> AiService::transcribeVoice(QByteArray audio, QString format, QString languageCode) const {
  try {
    auto headers = authJsonHeaders();
    co_await headers;
    // Base64 makes 4 characters of every 3 bytes, so a 45,000-byte recording is sent as 60,000
    // characters, and the upload counts against the 45 s below.
    const kit::Map body{{"audioBase64", QString::fromLatin1(audio.toBase64())}, {"format", format}, {"languageCode", languageCode}};
    auto posting = client().call("POST", u"/voice/transcribe"_s, body, within(45s));
    const cloud::ApiReply reply = co_await posting;
    const kit::Map answer = replyObject(reply);
    if (!succeeded(reply, answer)) throw kit::UserError(kesu_read::text(answer.value(u"message"_s), couldNotTranscribe));
    const kit::Value &confidence = answer.value(u"confidence"_s);
    // The confidence is not returned, yet its type is checked: null or missing passes, an integer
    // or a double passes, and a text there fails the whole transcription.
    if (!confidence.isNull() && !confidence.isInt() && !confidence.isDouble())
      throw KesuTypeError(u"\"confidence\" is not a subtype of num"_s);
    co_return HausaTranscription{kesu_read::text(answer.value(u"transcript"_s))};
  } catch (const kit::TimeoutError &) {
    throw kit::UserError(transcriptionTookTooLong);
  }
}

kit::Task<KesuGeneratedImage> AiService::generateImage(QString businessId, QString prompt, QString purpose) const {
  auto headers = authJsonHeaders();
  co_await headers;
  // Posted once, without withNetworkRetry, so a lost reply does not by itself ask for a second
  // picture.
  auto posting = client().call("POST", u"/ai/image/generate"_s, mediaBody(businessId, prompt, purpose), within(90s));
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = lenientObject(reply);
  if (!succeeded(reply, answer)) throw kit::UserError(kesu_read::text(answer.value(u"message"_s), couldNotCreateImage));
  const kit::Map data = dataOf(answer);
  // Goes through the same download-then-inline path as the exports, with `noImage` as the sentence
  // when the reply offers neither.
  auto fetching = fileBytes(data, noImage);
  KesuGeneratedImage image;
  image.bytes = co_await fetching;
  // The fallback name and type agree with each other, both saying JPEG; change them together.
  image.filename = kesu_read::text(data.value(u"filename"_s), u"kesu-image.jpg"_s);
  image.mimeType = kesu_read::text(data.value(u"mimeType"_s), u"image/jpeg"_s);
  image.remaining = kesu_read::number(data.value(u"remaining"_s), "remaining");
  image.monthlyLimit = kesu_read::number(data.value(u"monthlyLimit"_s), "monthlyLimit");
  co_return image;
}

kit::Task<QString> AiService::startVideo(QString businessId, QString prompt, QString purpose) const {
  auto headers = authJsonHeaders();
  co_await headers;
  auto posting = client().call("POST", u"/ai/video/generate"_s, mediaBody(businessId, prompt, purpose), within(45s));
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = lenientObject(reply);
  if (!succeeded(reply, answer)) throw kit::UserError(kesu_read::text(answer.value(u"message"_s), couldNotStartVideo));
  // A reply that succeeded but named no job gives an empty id, which the caller must check before
  // passing it to pollVideo.
  co_return kesu_read::text(dataOf(answer).value(u"jobId"_s));
}

kit::Task<KesuVideoJob> AiService::pollVideo(QString jobId) const {
  // Every failure, being signed out included, ends as a default job whose state is "rendering". A
  // caller that polls until the state changes therefore needs its own limit, as a lasting failure
  // looks just like a slow video.
  try {
    auto headers = authJsonHeaders();
    co_await headers;
    // The id is one path segment whatever it holds.
    auto getting = client().call("GET", cloud::ApiClient::path({u"ai"_s, u"video"_s, jobId}), {}, within(45s));
    const cloud::ApiReply reply = co_await getting;
    // The HTTP status alone is checked, not the body's status flag; the job's own state tells how
    // the video is doing.
    if (reply.status != 200) co_return KesuVideoJob{};
    const kit::Map data = dataOf(replyObject(reply));
    // The values fill KesuVideoJob by position, so they must follow its field order: state,
    // videoUrl, message.
    co_return KesuVideoJob{kesu_read::text(data.value(u"state"_s), u"rendering"_s), kesu_read::text(data.value(u"videoUrl"_s)),
                           kesu_read::text(data.value(u"message"_s))};
  } catch (...) {
    co_return KesuVideoJob{};
  }
}

kit::Task<KesuMediaAllowance> AiService::fetchMediaAllowance(QString businessId) const {
  try {
    auto headers = authJsonHeaders();
    co_await headers;
    cloud::ApiCallOptions options = within(20s);
    // Without a business id the query is left off entirely and the allowance is asked for without
    // naming a business.
    if (!businessId.isEmpty()) options.query = {{u"businessId"_s, businessId}};
    auto getting = client().call("GET", u"/ai/media/allowance"_s, {}, options);
    const cloud::ApiReply reply = co_await getting;
    if (reply.status != 200) co_return KesuMediaAllowance{};
    // One count of the wrong type throws in fromJson and the handler below discards the whole
    // reply: the person then sees the "free" plan with neither pictures nor videos allowed, though
    // videosAvailable stays true.
    co_return KesuMediaAllowance::fromJson(dataOf(replyObject(reply)));
  } catch (...) {
    co_return KesuMediaAllowance{};
  }
}
