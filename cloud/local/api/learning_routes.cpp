#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "kit/clock.h"

namespace cloud::local {

namespace {

// Times the backend keeps as timestamps go out as UTC ISO text, the form the learning records read.
kit::Value learningReplyValue(const kit::Value &v) {
  if (v.isTimestamp()) return kit::isoUtc(v.toTimestamp());
  if (v.isMap()) {
    kit::Map out;
    for (const auto &e : v.toMap()) out.insert(e.key, learningReplyValue(e.value));
    return out;
  }
  if (v.isList()) {
    kit::List out;
    for (const kit::Value &item : v.toList()) out.push_back(learningReplyValue(item));
    return out;
  }
  return v;
}

}  // namespace

void registerLearningRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;

  // The caller's own progress: lessons and modules as the backend recorded them (learnProgress/{uid}),
  // and the certificates it wrote on the profile.
  router.add("GET", QStringLiteral("/api/learn/progress"), Access::SignedIn, [store](const Request &r) {
    const kit::Map progress = readDocument(*store, QStringLiteral("learnProgress/") + r.uid).value_or(kit::Map{});
    const kit::Map profile = readDocument(*store, QStringLiteral("users/") + r.uid).value_or(kit::Map{});
    const kit::Value lessons = progress.value(QStringLiteral("lessons"));
    const kit::Value modules = progress.value(QStringLiteral("modules"));
    const kit::Value certificates = profile.value(QStringLiteral("certificates"));
    return Response::ofJson(kit::Map{{"status", true},
                                     {"lessons", lessons.isMap() ? learningReplyValue(lessons) : kit::Value(kit::Map{})},
                                     {"modules", modules.isMap() ? learningReplyValue(modules) : kit::Value(kit::Map{})},
                                     {"certificates", certificates.isList() ? learningReplyValue(certificates) : kit::Value(kit::List{})}});
  });
}

}  // namespace cloud::local
