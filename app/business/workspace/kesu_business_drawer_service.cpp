/*
 * Streams the balance of a business wallet and falls back to the user's personal wallet while
 * their own business has no wallet document. Listening starts the business watch, and its
 * snapshots decide whether the personal watch runs beside it. Both subscriptions live in one
 * shared DrawerWatch, which the stream state's teardown keeps alive. Cancelling the stream runs
 * that teardown and ends both.
 */
#include "app/business/workspace/kesu_business_drawer_service.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A double loses its fraction towards zero, so 1250.9 becomes 1250. A missing value or another
// type counts as 0.
qint64 drawerKobo(const kit::Value &v) {
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) return qint64(v.toDouble());
  return 0;
}

using DrawerState = kit::detail::StreamState<KesuBusinessDrawer>;

// One listener's two watches: the business balance, and the personal wallet while that is missing.
struct DrawerWatch {
  // Weak, because the stream state owns this object through its teardown; a strong pointer back
  // would keep both alive for good.
  std::weak_ptr<DrawerState> out;
  kit::Subscription business;
  kit::Subscription personal;
  // True while the personal wallet is the source. It stops a second personal watch from starting
  // on repeated snapshots of a missing business document, and lets a late wallet snapshot be
  // dropped.
  bool personalRunning = false;
};

}  // namespace

// Accepts updatedAt as a timestamp or as ISO text and turns either into local time. Anything else,
// or text that does not parse, leaves it unset.
KesuBusinessDrawer KesuBusinessDrawer::fromMap(const kit::Map &m, bool isBusiness) {
  KesuBusinessDrawer d;
  d.balanceKobo = drawerKobo(m.value(u"balanceKobo"_s));
  d.heldKobo = drawerKobo(m.value(u"heldKobo"_s));
  const kit::Value &at = m.value(u"updatedAt"_s);
  if (at.isTimestamp()) d.updatedAt = at.toTimestamp().toDateTime().toLocalTime();
  else if (at.isString())
    if (const auto parsed = kit::parseIso(at.toString()); parsed && parsed->isValid()) d.updatedAt = parsed->toLocalTime();
  d.isBusinessWallet = isBusiness;
  return d;
}

KesuBusinessDrawerService::KesuBusinessDrawerService(std::optional<QString> businessId) : given(std::move(businessId)) {}

kit::Stream<KesuBusinessDrawer> KesuBusinessDrawerService::watchDrawer() const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  // A signed-in user is needed even when a business id was given.
  if (uid.isEmpty() || !db) return kit::Stream<KesuBusinessDrawer>::error(kit::UserError(u"Sign in again to use Business Workspace."_s));
  const QString businessId = given && !given->isEmpty() ? *given : uid;
  // Decides the fallback: only the user's own business may show the personal wallet. It is fixed
  // when the stream is made, not when it is listened to.
  const bool own = businessId == uid;
  auto out = std::make_shared<DrawerState>();
  std::weak_ptr<DrawerState> weak = out;
  // The callback is stored inside the stream state, so it captures that state weakly to avoid a
  // cycle.
  out->onListen = [weak, db, businessId, uid, own] {
    auto o = weak.lock();
    if (!o) return;
    auto watch = std::make_shared<DrawerWatch>();
    watch->out = weak;
    std::weak_ptr<DrawerWatch> w = watch;
    const auto failed = [w](std::exception_ptr e) {
      if (auto s = w.lock())
        if (auto sink = s->out.lock()) sink->emitError(e);
    };
    watch->business = db->doc(u"businessWallets/"_s + businessId)
                          .snapshots()
                          .listen(
                              nullptr,
                              [w, db, uid, own, failed](const cloud::DocumentSnapshot &doc) {
                                auto s = w.lock();
                                if (!s) return;
                                auto sink = s->out.lock();
                                if (!sink) return;
                                if (doc.exists()) {
                                  // The personal watch ends before the business balance goes out,
                                  // so a personal balance cannot replace it afterwards. Clearing
                                  // the flag also lets the fallback start again if the business
                                  // document later disappears.
                                  s->personal.cancel();
                                  s->personalRunning = false;
                                  sink->emitData(KesuBusinessDrawer::fromMap(doc.data(), true));
                                } else if (!own) {
                                  // For someone else's business without a wallet the listener gets
                                  // a zero drawer, still marked as a business wallet, and the
                                  // member's personal balance stays out of it.
                                  sink->emitData(KesuBusinessDrawer{});
                                } else if (!s->personalRunning) {
                                  s->personalRunning = true;
                                  s->personal = db->doc(u"wallets/"_s + uid)
                                                    .snapshots()
                                                    .listen(
                                                        nullptr,
                                                        [w](const cloud::DocumentSnapshot &wallet) {
                                                          auto s2 = w.lock();
                                                          if (!s2 || !s2->personalRunning) return;
                                                          if (auto sink2 = s2->out.lock())
                                                            sink2->emitData(KesuBusinessDrawer::fromMap(
                                                                wallet.exists() ? wallet.data() : kit::Map{}, false));
                                                        },
                                                        failed);
                                }
                              },
                              failed);
    // This lambda holds the strong reference that keeps the watch alive; the listeners hold weak
    // ones and do nothing once it is gone.
    o->teardown = [watch] {
      watch->business.cancel();
      watch->personal.cancel();
      watch->personalRunning = false;
    };
  };
  out->onCancel = [weak] {
    auto o = weak.lock();
    if (!o) return;
    // The teardown is moved out and cleared before it runs, so a second cancel finds nothing to
    // do. The watch is released when the local copy goes out of scope.
    auto td = std::move(o->teardown);
    o->teardown = nullptr;
    if (td) td();
  };
  return kit::Stream<KesuBusinessDrawer>(out);
}
