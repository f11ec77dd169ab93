/*
 * Feeds at most one active announcement from a live query to a stream, and stores the id that the
 * user closes. watchCurrent builds a Watch, whose start emits an empty value, reads the dismissed
 * id and then listens; arrived queues the snapshots and judgeWaiting turns each into an
 * announcement or nothing. The Watch is held by shared_ptr, so a suspended coroutine can outlive
 * the service, and the stopped flag tells it to emit no further results. dismiss only writes the
 * preference: a running Watch keeps the id that it read at its start.
 */
#include "app/admin/console/release_announcement_service.h"

#include <deque>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/people/user_model.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/preferences.h"

using namespace Qt::StringLiterals;

ReleaseAnnouncement ReleaseAnnouncement::fromData(const QString &id, const kit::Map &data) {
  // A record without an audience counts as "all". Other text is kept as it stands, and
  // releaseAudienceMatches lets everyone through unless it is "no_email".
  const kit::Value &audience = data.value(u"audience"_s);
  return ReleaseAnnouncement{id, data.value(u"title"_s).asString(), data.value(u"body"_s).asString(),
                             audience.isNull() ? u"all"_s : audience.asString()};
}

namespace {

// Call this only from inside a catch block: elsewhere std::current_exception() is null.
void recordReleaseFailure(const QString &context) { ErrorHandler::recordError(std::current_exception(), {}, context); }

// Whether the signed-in user belongs to `audience`: everyone, except that "no_email" is only for
// people without a real e-mail address. A user whose record cannot be read is shown it.
kit::Task<bool> releaseAudienceMatches(cloud::Firestore *db, QString audience) {
  if (audience != "no_email"_L1) co_return true;
  try {
    const QString uid = AppCloud::currentUid();
    if (uid.isEmpty()) co_return false;
    if (!db) throw kit::UserError(u"The cloud is not open."_s);
    auto reading = db->doc(u"users/"_s + uid).get();
    const cloud::DocumentSnapshot user = co_await reading;
    const QString email = user.data().value(u"email"_s).asString().trimmed();
    co_return email.isEmpty() || isSyntheticPhoneEmail(email);
  } catch (...) {
    recordReleaseFailure(u"ReleaseAnnouncementService._matchesAudience"_s);
  }
  co_return true;
}

}  // namespace

// One running stream: its output, the live query and the snapshots waiting to be judged, one at a
// time so that a slow audience check never lets a later snapshot overtake it.
struct ReleaseAnnouncementService::Watch : std::enable_shared_from_this<Watch> {
  cloud::Firestore *db = nullptr;
  kit::StreamController<std::optional<ReleaseAnnouncement>> out{kit::StreamOptions{false, false}};
  kit::Subscription source;
  std::deque<cloud::QuerySnapshot> waiting;
  // True while a judgeWaiting loop runs. arrived then only queues, because that loop picks the
  // snapshot up on its next turn.
  bool judging = false;
  // Set when a newer Watch replaces this one or the service is destroyed, and never set back.
  bool stopped = false;
  QString dismissed;

  kit::Task<void> start() {
    auto self = shared_from_this();
    out.add(std::nullopt);
    auto reading = kit::AsyncPreferences::instance().getString(dismissedKey);
    const std::optional<QString> stored = co_await reading;
    // The service may have stopped this Watch during the read. Its cancel has then already run, so
    // a subscription made now would be left open.
    if (stopped) co_return;
    dismissed = stored.value_or(QString());
    if (!db) co_return;
    // The Watch owns the subscription, so its listener holds only a weak pointer; a strong one
    // could make the two keep each other alive.
    std::weak_ptr<Watch> weak = self;
    source = db->collection(u"releaseAnnouncements"_s)
                 .whereEqualTo(u"active"_s, true)
                 .limit(1)
                 .snapshots()
                 .listen(
                     nullptr,
                     [weak](const cloud::QuerySnapshot &snapshot) {
                       if (auto w = weak.lock()) w->arrived(snapshot);
                     },
                     [](std::exception_ptr error) {
                       ErrorHandler::recordError(error, {}, u"ReleaseAnnouncementService.watchCurrent"_s);
                     });
  }

  void arrived(const cloud::QuerySnapshot &snapshot) {
    waiting.push_back(snapshot);
    if (!judging) kit::detach(judgeWaiting(), u"ReleaseAnnouncementService.watchCurrent"_s);
  }

  kit::Task<void> judgeWaiting() {
    auto self = shared_from_this();
    judging = true;
    while (!waiting.empty() && !stopped) {
      const cloud::QuerySnapshot snapshot = waiting.front();
      waiting.pop_front();
      std::optional<ReleaseAnnouncement> shown;
      if (!snapshot.empty()) {
        const cloud::DocumentSnapshot &doc = snapshot.docs().front();
        const ReleaseAnnouncement candidate = ReleaseAnnouncement::fromData(doc.id(), doc.data());
        if (candidate.id != dismissed && !candidate.title.isEmpty() && !candidate.body.isEmpty()) {
          auto checking = releaseAudienceMatches(db, candidate.audience);
          const bool matches = co_await checking;
          if (matches) shown = candidate;
        }
      }
      // stopped may have changed during the audience check, so it is tested again before anything
      // is emitted.
      if (stopped) break;
      out.add(shown);
    }
    judging = false;
  }
};

ReleaseAnnouncementService::ReleaseAnnouncementService() : db(AppCloud::firestore()) {}

ReleaseAnnouncementService::~ReleaseAnnouncementService() {
  if (watching) {
    watching->stopped = true;
    watching->source.cancel();
  }
}

kit::Stream<std::optional<ReleaseAnnouncement>> ReleaseAnnouncementService::watchCurrent() {
  // A second call ends the feed of the stream returned earlier; only the newest Watch goes on.
  if (watching) {
    watching->stopped = true;
    watching->source.cancel();
  }
  watching = std::make_shared<Watch>();
  watching->db = db;
  auto stream = watching->out.stream();
  kit::detach(watching->start(), u"ReleaseAnnouncementService.watchCurrent"_s);
  return stream;
}

kit::Task<void> ReleaseAnnouncementService::dismiss(QString id) {
  try {
    auto storing = kit::AsyncPreferences::instance().setString(dismissedKey, id);
    const bool stored = co_await storing;
    // A refused write is thrown so that the catch below records it like any other failure.
    if (!stored) throw kit::UserError(u"The dismissed announcement could not be remembered."_s);
  } catch (...) {
    recordReleaseFailure(u"ReleaseAnnouncementService.dismiss"_s);
  }
}
