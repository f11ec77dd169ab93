/*
 * Reads the active videos from the cloud, newest first, eight at a time, each page starting after
 * the document the caller passes from the one before.
 */
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/flows/explore_service.h"

using namespace Qt::StringLiterals;

kit::Task<ExploreFeedPage> ExploreService::fetchFeedPage(std::optional<cloud::DocumentSnapshot> after) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw std::runtime_error("The cloud is not ready.");
  cloud::Query q = db->collection(u"exploreVideos"_s).whereEqualTo(u"active"_s, true).orderBy(u"createdAt"_s, true);
  if (after) q = q.startAfterDocument(*after);
  auto reading = q.limit(8).get();
  const cloud::QuerySnapshot snap = co_await reading;
  ExploreFeedPage page;
  for (const cloud::DocumentSnapshot &d : snap.docs()) {
    // One unreadable video is left out rather than breaking the whole timeline.
    try {
      page.videos << ExploreVideoRecord::fromDoc(d);
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), {}, u"ExploreService.fetchFeedPage"_s);
    }
  }
  // Taken from the raw documents, not the parsed videos, so an unreadable last one is still
  // passed.
  if (!snap.empty()) page.lastDoc = snap.docs().back();
  // Eight documents may be exactly the last ones; the next page is then empty.
  page.hasMore = snap.size() == 8;
  co_return page;
}
