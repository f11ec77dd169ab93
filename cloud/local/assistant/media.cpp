/*
 * Makes a business's pictures and videos within its plan's monthly limits. A picture is painted
 * and returned in one call, while a video becomes a stored job that is queued, filmed with ffmpeg
 * one at a time and finished with a notice to its owner. Both count the use before the work and
 * give it back when the making fails. The queue and the `filming` flag belong to this process; the
 * usage and job documents are shared through the store, so their changes are guarded by update
 * times. generateImage() and startVideo() check no roles, so businessFor() has to come first.
 */
#include "cloud/local/assistant/media.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include "cloud/local/api/common/brand_kit.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/http_types.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/assistant/marketing_templates.h"
#include "cloud/local/files/files.h"
#include "cloud/local/media/flow_media.h"
#include "cloud/local/programs.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

// The time limit for one ffmpeg run, three minutes. claim() builds on it, so a longer limit
// lengthens the claim too.
constexpr int filmMs = 180000;
constexpr qint64 maxLogoBytes = 4LL * 1024 * 1024;
// Three cards of 3 seconds overlapping in two half-second fades make a video of 9 - 1 = 8 seconds.
constexpr double cardSeconds = 3.0, fadeSeconds = 0.5;

// The month on the business day's clock (West Africa Time, UTC+1).
QString monthKey() { return kit::Clock::nowUtc().addSecs(3600).toString(u"yyyy-MM"_s); }
// The month is part of the document's name, so a new month starts with no document, which counts
// as zero, and no reset is needed.
QString usagePath(const QString &businessId) { return u"aiMediaUsage/"_s + businessId + u'_' + monthKey(); }
QString videoPath(const QString &id) { return u"aiVideoJobs/"_s + id; }

const QString notAMarketingMaker = u"Only the owner and managers of this business can make its pictures and videos."_s;

// The directory and all in it are deleted when the pointer goes, so the holder must keep it until
// the finished video has been stored. Null means no directory could be made.
std::unique_ptr<QTemporaryDir> mediaScratch() {
  auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/talvik-media-XXXXXX"_s);
  if (!dir->isValid()) return nullptr;
  return dir;
}

bool canFilm() { return MarketingTemplates::canPaint() && programInstalled(u"ffmpeg"_s); }

// A failed save is not reported here; generateImage() treats an empty result as the failure.
QByteArray marketingJpeg(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

}  // namespace

// The numbers are pictures, then videos, per month. " Silver " gives silver with 20 and 2; an
// unknown or empty name gives free with none of either.
MediaPlanAllowance Media::ofPlan(const QString &plan) {
  const QString p = plan.trimmed().toLower();
  if (p == u"bronze") return {p, 10, 0};
  if (p == u"silver") return {p, 20, 2};
  if (p == u"gold") return {p, 40, 5};
  if (p == u"platinum") return {p, 100, 15};
  return {u"free"_s, 0, 0};
}

Media::Media(Store &store, Files &files) : store(store), files(files) {}

void Media::resume() {
  QuerySpec rendering;
  rendering.collectionPath = u"aiVideoJobs"_s;
  rendering.filters.push_back(Filter::where(u"state"_s, FilterOp::Equal, u"rendering"_s));
  std::vector<Document> left = store.query(rendering, Caller::serverRights());
  // The times are ISO text in UTC, so comparing them as text puts the oldest job first.
  std::sort(left.begin(), left.end(), [](const Document &a, const Document &b) {
    return a.data.value(u"createdAt"_s).asString() < b.data.value(u"createdAt"_s).asString();
  });
  for (const Document &job : left) enqueue(job.path.section(u'/', -1));
}

QString Media::businessFor(const QString &uid, const QString &businessId) {
  // A blank business id means the person's own business, which is stored under their uid.
  const QString business = businessId.trimmed().isEmpty() ? uid : businessId.trimmed();
  if (uid.isEmpty() || !business::manages(business::roleOf(store, business, uid))) throw HttpError(403, notAMarketingMaker);
  return business;
}

QString Media::planOf(const QString &businessId) {
  const auto plan = store.get(business::planPath(businessId), Caller::serverRights());
  if (!plan) return u"free"_s;
  // A missing or unreadable end date counts as expired, and so does one equal to this moment.
  // Passing the stored name through ofPlan() below also turns an unknown plan into free.
  const QDateTime end = QDateTime::fromString(plan->data.value(u"expiresAt"_s).asString(), Qt::ISODateWithMs);
  if (!end.isValid() || end.toMSecsSinceEpoch() <= kit::Clock::nowMs()) return u"free"_s;
  return ofPlan(plan->data.value(u"plan"_s).asString()).plan;
}

MarketingBrand Media::brandOf(const QString &businessId) {
  MarketingBrand brand;
  const auto profile = store.get(u"businessProfiles/"_s + businessId, Caller::serverRights());
  const auto details = store.get(u"aiBusinessProfiles/"_s + businessId, Caller::serverRights());
  // A missing document reads as empty text, which lets the name fall from one source to the next.
  // Spaces are collapsed and the text cut at 80 characters to suit the templates.
  auto text = [](const std::optional<Document> &doc, const QString &key) {
    return doc ? doc->data.value(key).asString().simplified().left(80) : QString();
  };
  brand.name = text(profile, u"businessName"_s);
  if (brand.name.isEmpty()) brand.name = text(details, u"businessName"_s);
  if (brand.name.isEmpty()) brand.name = u"Your business"_s;
  brand.trade = text(profile, u"category"_s);
  brand.colour = MarketingTemplates::brandColour(text(details, u"brandColorHex"_s));
  // The business's own logo first, else the one on the business's page; both only from this cloud's store.
  if (const auto bytes = brand_kit::logoBytes(store, files, businessId)) brand.logo = QImage::fromData(*bytes);
  // fromData() gives a null image for bytes it cannot decode, so the page's logo is tried both
  // when there is no own logo and when that one is unreadable.
  if (brand.logo.isNull())
    if (const auto bytes = brand_kit::storedFileAt(files, profile ? profile->data.value(u"logoUrl"_s).asString() : QString(), {},
                                                   maxLogoBytes))
      brand.logo = QImage::fromData(*bytes);
  return brand;
}

// For showing what is left. The limit itself is enforced in take(), which reads the count again.
int Media::used(const QString &businessId, const QString &kind) {
  const auto found = store.get(usagePath(businessId), Caller::serverRights());
  return found ? int(found->data.value(kind).asInt()) : 0;
}

bool Media::take(const QString &businessId, const QString &kind, int limit) {
  // A precondition on the usage document's update time, so two nodes cannot both take the last one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The count is read afresh on each try. With a limit of 2 and a count of 1, two nodes may both
    // try to write 2; one commit fails its check, reads 2 on the next round and returns false.
    const auto found = store.get(usagePath(businessId), Caller::serverRights());
    const qint64 n = found ? found->data.value(kind).asInt() : 0;
    if (n >= limit) return false;
    // With no document yet, the condition is that it still does not exist, so two first uses of a
    // month cannot both create it with 1.
    Precondition unchanged;
    if (found) unchanged.updateTime = found->updateTime;
    else unchanged.exists = false;
    try {
      // Check and write go in one commit, so nothing can come between them. The last argument
      // merges, which keeps the other kind's counter in the same document.
      store.commit({Write::verify(usagePath(businessId), unchanged),
                    Write::set(usagePath(businessId), kit::Map{{kind, n + 1}, {u"businessId"_s, businessId}, {u"month"_s, monthKey()}},
                               true)},
                   Caller::serverRights());
      return true;
    } catch (const std::exception &) {
    }
  }
  // Eight commits failed, so the caller is refused and does no work that would have to be given
  // back.
  return false;
}

void Media::giveBack(const QString &businessId, const QString &kind) {
  const auto found = store.get(usagePath(businessId), Caller::serverRights());
  if (!found) return;
  const qint64 n = found->data.value(kind).asInt();
  // The count stops at zero, and merging leaves the other kind's count alone.
  store.commit({Write::set(usagePath(businessId), kit::Map{{kind, std::max<qint64>(0, n - 1)}}, true)}, Caller::serverRights());
}

// `allowed` follows the plan, `remaining` the month's use, and `available` what this machine can
// do. The max() matters after a move to a smaller plan: 30 pictures used against a limit of 10
// shows 0, not -20.
kit::Map Media::allowance(const QString &businessId) {
  const MediaPlanAllowance plan = ofPlan(planOf(businessId));
  const int images = used(businessId, u"images"_s), videos = used(businessId, u"videos"_s);
  const bool filmable = canFilm();
  return {{u"plan"_s, plan.plan},
          {u"images"_s, kit::Map{{u"allowed"_s, plan.images > 0},
                                 {u"remaining"_s, qint64(std::max(0, plan.images - images))},
                                 {u"monthlyLimit"_s, qint64(plan.images)}}},
          {u"videos"_s, kit::Map{{u"allowed"_s, plan.videos > 0},
                                 {u"remaining"_s, qint64(std::max(0, plan.videos - videos))},
                                 {u"monthlyLimit"_s, qint64(plan.videos)},
                                 {u"available"_s, filmable},
                                 {u"unavailableMessage"_s, filmable ? QString() : u"Videos cannot be made on this cloud."_s}}}};
}

// The texts are taken by value because a coroutine keeps its own copies; a reference could outlive
// the caller's string.
kit::Task<kit::Map> Media::generateImage(QString businessId, QString prompt, QString purpose) {
  prompt = prompt.simplified().left(400);
  if (prompt.isEmpty()) throw HttpError(400, u"Say what the picture should show."_s);
  const MediaPlanAllowance plan = ofPlan(planOf(businessId));
  if (plan.images == 0)
    throw HttpError(403, u"Image creation is on the paid business plans. Upgrade in Business to create pictures."_s);
  // Checked before take(), so a refusal for the plan or the machine does not use up a picture.
  if (!MarketingTemplates::canPaint()) throw HttpError(503, u"Pictures cannot be made on this cloud."_s);
  if (!take(businessId, u"images"_s, plan.images))
    throw HttpError(429, u"You have made all %1 pictures of this month. More come next month."_s.arg(plan.images));
  const MarketingTemplate kind = MarketingTemplates::forPurpose(purpose);
  const QByteArray bytes = marketingJpeg(MarketingTemplates::picture(brandOf(businessId), kind, prompt));
  if (bytes.isEmpty()) {
    // The use was counted before painting, so it is returned before the error leaves.
    giveBack(businessId, u"images"_s);
    throw HttpError(500, u"Kesu could not make that picture just now."_s);
  }
  // Read again after take(), so the number already includes this picture.
  const int remaining = std::max(0, plan.images - used(businessId, u"images"_s));
  co_return kit::Map{{u"base64"_s, QString::fromLatin1(bytes.toBase64())},
                     {u"filename"_s, u"kesu-image-%1.jpg"_s.arg(kit::Clock::nowMs())},
                     {u"mimeType"_s, u"image/jpeg"_s},
                     {u"remaining"_s, qint64(remaining)},
                     {u"monthlyLimit"_s, qint64(plan.images)},
                     {u"madeFrom"_s, u"template"_s},
                     {u"label"_s, MarketingTemplates::label}};
}

QString Media::startVideo(const QString &uid, const QString &businessId, const QString &prompt, const QString &purpose) {
  const QString words = prompt.simplified().left(400);
  if (words.isEmpty()) throw HttpError(400, u"Say what the video should show."_s);
  const MediaPlanAllowance plan = ofPlan(planOf(businessId));
  if (plan.videos == 0) throw HttpError(403, u"Videos come with the Silver, Gold and Platinum plans."_s);
  if (!canFilm()) throw HttpError(503, u"Videos cannot be made on this cloud."_s);
  if (!take(businessId, u"videos"_s, plan.videos))
    throw HttpError(429, u"You have made all %1 videos of this month. More come next month."_s.arg(plan.videos));
  const QString id = wallet::randomId();
  // The job is stored before it is queued because film() gets only the id and reads the rest from
  // here. That also lets resume() pick it up in a later process.
  store.commit({Write::set(videoPath(id), kit::Map{{u"ownerId"_s, uid},
                                                    {u"businessId"_s, businessId},
                                                    {u"state"_s, u"rendering"_s},
                                                    {u"videoUrl"_s, QString()},
                                                    {u"message"_s, QString()},
                                                    {u"prompt"_s, words},
                                                    {u"purpose"_s, purpose.simplified().left(120)},
                                                    {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}})},
               Caller::serverRights());
  enqueue(id);
  return id;
}

kit::Map Media::video(const QString &uid, const QString &jobId) {
  // The id becomes part of a document path, so it is looked up only once plainId() has accepted
  // it.
  const auto found = flow_media::plainId(jobId, 64) ? store.get(videoPath(jobId), Caller::serverRights()) : std::nullopt;
  // An empty uid is refused first, as it would equal an empty ownerId. A missing job and somebody
  // else's job get the same answer, so the reply does not tell which ids exist.
  const bool readable = found && !uid.isEmpty() &&
                        (found->data.value(u"ownerId"_s).asString() == uid ||
                         business::manages(business::roleOf(store, found->data.value(u"businessId"_s).asString(), uid)));
  if (!readable) throw HttpError(404, u"That video is not yours or no longer exists."_s);
  return {{u"state"_s, found->data.value(u"state"_s).asString()},
          {u"videoUrl"_s, found->data.value(u"videoUrl"_s).asString()},
          {u"message"_s, found->data.value(u"message"_s).asString()}};
}

bool Media::claim(const Document &job) {
  // Several processes may serve one cloud file: the one whose claim lands films the job; a claim
  // lapses after the longest filming, so a job whose process stopped is filmed by the next start.
  const qint64 now = kit::Clock::nowMs();
  if (job.data.value(u"claimedUntilMs"_s).asInt() > now) return false;
  Precondition unchanged;
  // The check uses the update time of the document the caller read, so any change since that read,
  // another process's claim included, makes the commit fail.
  unchanged.updateTime = job.updateTime;
  try {
    // The claim lasts 180000 + 60000 ms, four minutes: the longest ffmpeg run and one minute for
    // painting and storing.
    store.commit({Write::verify(job.path, unchanged),
                  Write::set(job.path, kit::Map{{u"claimedUntilMs"_s, now + filmMs + 60000}}, true)},
                 Caller::serverRights());
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

void Media::enqueue(const QString &jobId) {
  // Keeps a job from waiting twice. The one being filmed has already left the list; if it is
  // queued again, film() passes over it once its state is no longer "rendering".
  if (!waiting.contains(jobId)) waiting << jobId;
  next();
}

void Media::next() {
  if (filming || waiting.isEmpty()) return;
  // Set before film() starts, so another enqueue() only adds to the list and one ffmpeg runs at a
  // time in this process. The weak pointer needs Media to be owned by a shared_ptr; otherwise
  // film() would find nothing to lock.
  filming = true;
  kit::detach(film(weak_from_this(), waiting.takeFirst()), "Media.film");
}

kit::Task<void> Media::film(std::weak_ptr<Media> self, QString jobId) {
  QString local, businessId;
  bool claimed = false;
  // Kept for the whole coroutine, since `local` later names a file inside it. When it is null the
  // job is still claimed but not filmed, and ends as failed below.
  auto dir = mediaScratch();
  if (auto media = self.lock()) {
    const auto job = media->store.get(videoPath(jobId), Caller::serverRights());
    // The state is tested before claiming, so a finished job is not written to again.
    claimed = job && job->data.value(u"state"_s).asString() == u"rendering" && media->claim(*job);
    if (claimed) businessId = job->data.value(u"businessId"_s).asString();
    if (claimed && dir) {
      // The pictures first, then ffmpeg joins them with a fade between each.
      const QList<QImage> frames = MarketingTemplates::videoFrames(media->brandOf(businessId), job->data.value(u"prompt"_s).asString(),
                                                                   job->data.value(u"purpose"_s).asString());
      // -nostdin keeps ffmpeg from reading this process's input.
      QStringList arguments{u"-nostdin"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s};
      bool written = !frames.isEmpty();
      for (int i = 0; i < frames.size(); ++i) {
        const QString file = dir->filePath(u"card%1.png"_s.arg(i));
        // Once one card fails to save, the rest are skipped and ffmpeg is not started.
        written = written && frames[i].save(file, "PNG");
        // Each still is repeated at 25 frames a second for 3 seconds, giving xfade inputs of equal
        // size and rate.
        arguments << u"-loop"_s << u"1"_s << u"-framerate"_s << u"25"_s << u"-t"_s << QString::number(cardSeconds) << u"-i"_s << file;
      }
      QString graph, last = u"[0:v]"_s;
      for (int i = 1; i < frames.size(); ++i) {
        const QString out = i == frames.size() - 1 ? u"[joined]"_s : u"[x%1]"_s.arg(i);
        // Each fade starts 2.5 seconds after the one before, as every join shortens the film by
        // half a second. For three cards: [0:v][1:v] fade at 2.5 into [x1], then [x1][2:v] fade at
        // 5 into [joined].
        graph += u"%1[%2:v]xfade=transition=fade:duration=%3:offset=%4%5;"_s.arg(last)
                     .arg(i)
                     .arg(fadeSeconds)
                     .arg(i * (cardSeconds - fadeSeconds))
                     .arg(out);
        last = out;
      }
      graph += last + u"format=yuv420p[video]"_s;
      const QString out = dir->filePath(u"video.mp4"_s);
      // faststart puts the index at the front of the file, so playback can begin before the
      // download ends. yuv420p above is the pixel format players most widely accept.
      arguments << u"-filter_complex"_s << graph << u"-map"_s << u"[video]"_s << u"-c:v"_s << u"libx264"_s << u"-preset"_s
                << u"veryfast"_s << u"-r"_s << u"25"_s << u"-movflags"_s << u"+faststart"_s << u"-f"_s << u"mp4"_s << u"-y"_s << out;
      media.reset();  // the cloud may close while ffmpeg runs
      if (written) {
        auto running = runProgram(u"ffmpeg"_s, arguments, filmMs, 1024 * 1024);
        const ProgramResult filmed = co_await running;
        // Success needs both a clean exit and a file with content; otherwise `local` stays empty
        // and the job is marked failed.
        if (filmed.ok && QFile(out).size() > 0) local = out;
      }
    }
  }
  // Locked again because Media may have gone during the wait. In that case the job is left as
  // "rendering" for resume() to find.
  auto media = self.lock();
  if (!media) co_return;
  try {
    // Read again because filming can take minutes; only a job that is still "rendering" gets an
    // outcome. An unclaimed job skips all this and goes straight on to the next in the queue.
    const auto job = claimed ? media->store.get(videoPath(jobId), Caller::serverRights()) : std::nullopt;
    if (job && job->data.value(u"state"_s).asString() == u"rendering") {
      kit::Map outcome;
      try {
        // Thrown so that a failed filming and a failed upload end in the same handler.
        if (local.isEmpty()) throw std::runtime_error("not filmed");
        // The path depends only on the business and the job, so filming a job again writes to the
        // same place.
        const QString stored = u"kesu_media/"_s + businessId + u'/' + jobId + u".mp4"_s;
        media->files.putFile(stored, local, FileMetadata{u"video/mp4"_s, {}, {}});
        outcome = {{u"state"_s, u"ready"_s},
                   {u"videoUrl"_s, media->files.downloadUrl(stored)},
                   {u"message"_s, MarketingTemplates::label + u": your words on your business's cards."_s},
                   {u"finishedAt"_s, kit::isoUtc(kit::Clock::nowUtc())}};
      } catch (const std::exception &) {
        // Returns the video that startVideo() counted, which is what the notice below promises the
        // owner.
        media->giveBack(businessId, u"videos"_s);
        outcome = {{u"state"_s, u"failed"_s},
                   {u"videoUrl"_s, QString()},
                   {u"message"_s, u"Kesu could not make that video just now."_s},
                   {u"finishedAt"_s, kit::isoUtc(kit::Clock::nowUtc())}};
      }
      // The screen says Talvik tells the person when the video is done, wherever they are.
      const bool ready = outcome.value(u"state"_s).asString() == u"ready";
      const kit::Map notice{{u"from"_s, u"talvik"_s},
                            {u"to"_s, job->data.value(u"ownerId"_s).asString()},
                            {u"title"_s, ready ? u"Your video is ready"_s : u"Your video could not be made"_s},
                            {u"body"_s, ready ? u"Open Create a video in your business to watch or download it."_s
                                              : u"Kesu could not make that video just now. It does not count in this month's videos."_s},
                            {u"type"_s, u"marketing"_s},
                            {u"action"_s, ready ? u"marketing_video_ready"_s : u"marketing_video_failed"_s},
                            {u"businessId"_s, businessId},
                            {u"jobId"_s, jobId},
                            {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())},
                            {u"sent"_s, false}};
      // Outcome and notice are committed together, so a job is not finished without its notice.
      // The notice's name comes from the job id, so a repeat replaces it and adds no second one.
      media->store.commit({Write::set(videoPath(jobId), outcome, true), Write::set(u"notifications/marketing_"_s + jobId, notice)},
                          Caller::serverRights());
    }
  } catch (const std::exception &) {
    // The job stays "rendering" and is filmed again when the cloud next starts.
  }
  // Reached after success, failure or a job that was not claimed. Without it the flag would stay
  // set and no later video would be filmed in this process.
  media->filming = false;
  media->next();
}

}  // namespace cloud::local::assistant
