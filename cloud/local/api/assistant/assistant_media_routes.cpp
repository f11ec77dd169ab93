// The assistant's voice and media: POST /api/voice/transcribe, POST /api/ai/image/generate,
// POST /api/ai/video/generate, GET /api/ai/video/{jobId}, GET /api/ai/media/allowance.

#include <memory>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/assistant/media.h"
#include "cloud/local/assistant/transcription.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

// One record per request the console's consumption figures count.
void logCall(Store &store, const QString &uid, const QString &mode, const QString &businessId, qint64 images, qint64 videos,
             bool failed) {
  // Each record gets a random id, so calls never overwrite one another. The commit uses server
  // rights and stands alone, outside any transaction of the request.
  store.commit({Write::set(u"assistantCalls/"_s + wallet::randomId(),
                           kit::Map{{u"uid"_s, uid}, {u"mode"_s, mode}, {u"businessId"_s, businessId}, {u"images"_s, images},
                                    {u"videos"_s, videos}, {u"failed"_s, failed}, {u"createdAt"_s, utcIsoNow()}})},
               Caller::serverRights());
}

kit::Task<Response> imageReply(std::shared_ptr<assistant::Media> media, Store *store, QString uid, QString businessId,
                               QString prompt, QString purpose) {
  // The task must be created before the pointer is given up, since making it needs the object.
  auto making = media->generateImage(businessId, prompt, purpose);
  media.reset();  // the router owns it: a cloud that closes meanwhile takes it along
  kit::Map data;
  try {
    data = co_await making;
  } catch (const HttpError &e) {
    // A request turned away before anything was made is no provider call.
    if (e.status() >= 500) logCall(*store, uid, u"image"_s, businessId, 0, 0, true);
    // Thrown on after logging, so the caller still gets the original status and message.
    throw;
  }
  // Reached only when the image was made, so exactly one image is counted.
  logCall(*store, uid, u"image"_s, businessId, 1, 0, false);
  co_return Response::ofJson(kit::Map{{u"status"_s, true}, {u"data"_s, data}});
}

}  // namespace

void registerAssistantMediaRoutes(Router &router, ApiContext &context) {
  router.add("POST", u"/api/voice/transcribe"_s, Access::SignedIn, [](Request r) -> kit::Task<Response> {
    const kit::Map body = bodyObject(r);
    const QString encoded = body.value(u"audioBase64"_s).asString();
    // Checked on the text before decoding, so an oversized recording is never unpacked. Base64
    // uses 4 characters for 3 bytes: a limit of 3000 bytes would allow 4000 characters, and the 8
    // extra cover rounding and padding.
    if (encoded.size() > assistant::Transcription::maxAudioBytes / 3 * 4 + 8)
      co_return wallet::refusal(413, u"That voice prompt is too long. Keep it under a few minutes."_s);
    // Strict decoding: damaged text is refused and not turned into altered sound.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) co_return wallet::refusal(400, u"That voice prompt could not be read."_s);
    auto hearing = assistant::Transcription::transcribe(*decoded, body.value(u"format"_s).asString(),
                                                        body.value(u"languageCode"_s).asString());
    const assistant::Transcript heard = co_await hearing;
    // Audio that decoded but could not be transcribed gets 422 with the engine's reason, apart
    // from the 400 for unreadable input.
    if (!heard.ok) co_return wallet::refusal(422, heard.refusal);
    co_return Response::ofJson(kit::Map{{u"status"_s, true}, {u"transcript"_s, heard.text}, {u"engine"_s, u"pocketsphinx (English)"_s}});
  });

  // Without a file store only the transcription route exists; the image, video and allowance
  // routes are not registered.
  if (!context.files) return;
  auto media = std::make_shared<assistant::Media>(*context.store, *context.files);
  // Called once, before the routes that use this object are added.
  media->resume();
  Store *store = context.store;
  router.add("POST", u"/api/ai/image/generate"_s, Access::SignedIn, [media, store](const Request &r) {
    const kit::Map body = bodyObject(r);
    // The business id from the request is passed through businessFor together with the caller's
    // id, and only its result is used from here on.
    const QString business = media->businessFor(r.uid, body.value(u"businessId"_s).asString());
    return imageReply(media, store, r.uid, business, body.value(u"prompt"_s).asString(), body.value(u"purpose"_s).asString());
  });
  // Answers at once with a job id and the state "rendering"; the app then asks the video route
  // below for progress.
  router.add("POST", u"/api/ai/video/generate"_s, Access::SignedIn, [media, store](const Request &r) {
    const kit::Map body = bodyObject(r);
    const QString business = media->businessFor(r.uid, body.value(u"businessId"_s).asString());
    const QString id = media->startVideo(r.uid, business, body.value(u"prompt"_s).asString(), body.value(u"purpose"_s).asString());
    // Logged once startVideo has returned, so a request it rejects by throwing leaves no record.
    // The video counts from its start, before the outcome is known.
    logCall(*store, r.uid, u"video"_s, business, 0, 1, false);
    return Response::ofJson(kit::Map{{u"status"_s, true}, {u"data"_s, kit::Map{{u"jobId"_s, id}, {u"state"_s, u"rendering"_s}}}});
  });
  router.add("GET", u"/api/ai/video/{jobId}"_s, Access::SignedIn, [media](const Request &r) {
    return Response::ofJson(kit::Map{{u"status"_s, true}, {u"data"_s, media->video(r.uid, r.param(u"jobId"_s))}});
  });
  // A GET has no body to read, so the business id comes from the query string.
  router.add("GET", u"/api/ai/media/allowance"_s, Access::SignedIn, [media](const Request &r) {
    const QString business = media->businessFor(r.uid, r.queryValue(u"businessId"_s));
    return Response::ofJson(kit::Map{{u"status"_s, true}, {u"data"_s, media->allowance(business)}});
  });
}

}  // namespace cloud::local
