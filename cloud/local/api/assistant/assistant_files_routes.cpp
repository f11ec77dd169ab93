// The assistant's reading jobs: POST /api/ai/files/jobs starts one over files in the caller's own
// upload folder, GET /api/ai/files/jobs/{jobId} shows it to its owner alone. And the exports of an
// answer: POST /api/ai/export/pdf, /api/ai/export/word, /api/ai/export/slides.

#include <memory>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/assistant/export.h"
#include "cloud/local/assistant/reading_jobs.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

using Making = kit::Task<assistant::ExportedFile> (*)(QString);

// {"status": true, "data": {"base64", "filename", countKey}} or the refusal in words.
kit::Task<Response> exportReply(Making make, QString prefix, QString extension, QString countKey, Request r) {
  // The parameters are copies held in the coroutine's frame, so they stay valid while the
  // rendering is awaited.
  const QString markdown = bodyObject(r).value(u"markdown"_s).asString();
  auto making = make(markdown);
  const assistant::ExportedFile file = co_await making;
  // An export that fails is answered with 422 and the maker's own words, not with an empty file.
  if (!file.ok) co_return Response::ofJson(kit::Map{{u"status"_s, false}, {u"message"_s, file.refusal}}, 422);
  // The file travels inside the JSON as base64, about a third larger than its bytes. The name is
  // the prefix, the time in milliseconds and the extension, and the key of the count changes with
  // the format.
  const kit::Map data{{u"base64"_s, QString::fromLatin1(file.bytes.toBase64())},
                      {u"filename"_s, prefix + QString::number(kit::Clock::nowMs()) + extension},
                      {countKey, qint64(file.count)}};
  co_return Response::ofJson(kit::Map{{u"status"_s, true}, {u"data"_s, data}});
}

// Binds one maker and its naming into a handler, so the three formats share a single reply path.
// Capturing by value matters, because the handler is called long after this function has returned.
auto exportRoute(Making make, QString prefix, QString extension, QString countKey) {
  return [=](Request r) { return exportReply(make, prefix, extension, countKey, std::move(r)); };
}

}  // namespace

void registerAssistantFilesRoutes(Router &router, ApiContext &context) {
  router.add("POST", u"/api/ai/export/pdf"_s, Access::SignedIn,
             exportRoute(&assistant::Export::pdf, u"kesu-document-"_s, u".pdf"_s, u"pageCount"_s));
  router.add("POST", u"/api/ai/export/word"_s, Access::SignedIn,
             exportRoute(&assistant::Export::word, u"kesu-document-"_s, u".docx"_s, u"sectionCount"_s));
  router.add("POST", u"/api/ai/export/slides"_s, Access::SignedIn,
             exportRoute(&assistant::Export::slides, u"kesu-slides-"_s, u".pptx"_s, u"slideCount"_s));
  // One object serves both routes, so polling asks the same instance that created the job. The
  // handlers' shared pointers keep it alive.
  auto jobs = std::make_shared<assistant::ReadingJobs>(*context.store, *context.files);
  router.add("POST", u"/api/ai/files/jobs"_s, Access::SignedIn, [jobs](const Request &r) {
    const kit::Map body = bodyObject(r);
    // A ReadingRefusal carries its own status, words and code, which become the reply. Other
    // exceptions pass through to the caller.
    try {
      const QString id = jobs->create(r.uid, body);
      return Response::ofJson(kit::Map{{u"status"_s, true}, {u"jobId"_s, id}});
    } catch (const assistant::ReadingRefusal &refused) {
      return wallet::refusal(refused.status, refused.message, refused.code);
    }
  });
  // The caller's id goes along with the job id, so poll can tell whose job is being asked for.
  router.add("GET", u"/api/ai/files/jobs/{jobId}"_s, Access::SignedIn, [jobs](const Request &r) {
    const kit::Map job = jobs->poll(r.uid, r.param(u"jobId"_s));
    return Response::ofJson(kit::Map{{u"status"_s, true}, {u"job"_s, job}});
  });
}

}  // namespace cloud::local
