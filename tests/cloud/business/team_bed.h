/*
 * Builds a fresh cloud with four accounts and lets a test act on it from two directions. Setup and
 * inspection go straight to the store with server rights, so a test can start from a state without
 * calling the routes that lead to it. Actions go through the wallet driver as POST requests in the
 * name of one account. What a client does through its own Firestore handle is passed to attempt,
 * which turns the outcome into a string to compare.
 */
#pragma once
// A business run by Ada with Bola, Carl and Dayo around it, driven through the routes as the app calls
// them; Ada's business page exists, everyone has a profile.

#include "../wallet/wallet_driver.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"

namespace teamtest {

using cloud::local::Caller;
using cloud::local::Response;
using cloud::local::Write;

struct TeamBed {
  // Members are initialised in the order written: drive takes its cloud from bed and the uids come
  // from accounts made in bed, so bed has to stay first.
  talvik::test::CloudTestbed bed;
  wallettest::Driver drive{bed.cloud()};
  QString ada = bed.signInAs("ada");
  QString bola = bed.ensureAccount("bola");
  QString carl = bed.ensureAccount("carl");
  QString dayo = bed.ensureAccount("dayo");

  TeamBed() {
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}, {"status", "active"}});
    const QStringList names{"Ada", "Bola", "Carl", "Dayo"};
    const QStringList uids{ada, bola, carl, dayo};
    for (qsizetype i = 0; i < uids.size(); ++i)
      put("users/" + uids[i], {{"displayName", names[i] + " O."}, {"username", names[i].toLower()}});
  }
  void put(const QString &path, const kit::Map &data) {
    // The last argument makes this a merge: putting only a status into a business page keeps the
    // name already there.
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  bool exists(const QString &path) { return bed.cloud().store().get(path, Caller::serverRights()).has_value(); }
  Response post(const QString &who, const QString &path, const kit::Map &body) { return drive.call(who, "POST", path, body); }
  static kit::Map body(const Response &r) { return r.json && r.json->isMap() ? r.json->asMap() : kit::Map{}; }
  static QString message(const Response &r) { return body(r).value("message").asString(); }

  Response invite(const QString &uid, const QString &role, const QString &by = {}) {
    // An empty caller stands for Ada here, so a signed-out request has to go through post
    // directly.
    return post(by.isEmpty() ? ada : by, "/api/business/team/invite", {{"uid", uid}, {"role", role}});
  }
  Response respond(const QString &who, bool accept, const QString &business = {}) {
    return post(who, "/api/business/team/respond", {{"businessId", business.isEmpty() ? ada : business}, {"accept", accept}});
  }
  QString statusOf(const QString &uid) { return stored("businessMembers/" + ada + "/roster/" + uid).value("status").asString(); }
  void giveSeats(int seats, const QString &expiresAt = {}) {
    kit::Map plan{{"plan", "gold"}, {"seats", seats}};
    // Since put merges, leaving the end out keeps one that an earlier call stored.
    if (!expiresAt.isEmpty()) plan.insert("expiresAt", expiresAt);
    put("businessPlans/" + ada, plan);
  }
  // A client's document read or write: "no error" or the refusal's code.
  template <typename T>
  QString attempt(kit::Task<T> t) {
    return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { kit::test::await(std::move(t)); });
  }
};

}  // namespace teamtest
