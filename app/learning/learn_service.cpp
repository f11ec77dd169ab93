#include "app/learning/learn_service.h"

#include <algorithm>
#include <chrono>

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

cloud::Firestore &learnStore() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(u"The learning centre cannot reach the cloud."_s);
  return *db;
}

}  // namespace

kit::Task<QList<LearnTrack>> LearnService::tracks() const {
  auto reading = learnStore().collection(u"learnTracks"_s).get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<LearnTrack> out;
  for (const auto &doc : snap.docs()) out << LearnTrack::fromMap(doc.id(), doc.data());
  std::stable_sort(out.begin(), out.end(), [](const LearnTrack &a, const LearnTrack &b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  co_return out;
}

kit::Task<QList<LearnModule>> LearnService::modules(QString trackId) const {
  auto reading = learnStore().collection(u"learnModules"_s).whereEqualTo(u"trackId"_s, trackId).get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<LearnModule> out;
  for (const auto &doc : snap.docs()) {
    const kit::Value &retired = doc.data().value(u"retired"_s);
    if (retired.isBool() && retired.toBool()) continue;
    out << LearnModule::fromMap(doc.id(), doc.data());
  }
  std::stable_sort(out.begin(), out.end(), [](const LearnModule &a, const LearnModule &b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  co_return out;
}

kit::Task<LearnProgress> LearnService::progress() const {
  auto asking = send("GET", u"/learn/progress"_s, {}, u"Could not read your progress."_s);
  const kit::Map reply = co_await asking;
  co_return LearnProgress::fromMap(reply);
}

kit::Task<kit::Map> LearnService::send(QByteArray method, QString path, kit::Map body, QString failure) {
  cloud::ApiCallOptions options;
  options.withToken = !AppCloud::currentUid().isEmpty();
  options.timeout = std::chrono::seconds(60);
  auto calling = AccountApi::api().call(method, path, method == "GET" ? kit::Value() : kit::Value(body), options);
  const cloud::ApiReply reply = co_await calling;
  const kit::Map answer = AccountApi::objectOrEmpty(reply.raw);
  const kit::Value status = answer.value(u"status"_s);
  if (reply.status == 200 && status.isBool() && status.toBool()) co_return answer;
  const kit::Value message = answer.value(u"message"_s);
  throw kit::UserError(message.isNull() ? failure : message.asString());
}
