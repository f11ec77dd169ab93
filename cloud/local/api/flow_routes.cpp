#include <QByteArray>

#include "cloud/local/api/routes.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {

// One path segment of letters, digits, "-" and "_": an id from the address never walks the store.
bool flowVideoIdOk(const QString &id) {
  if (id.isEmpty() || id.size() > 128) return false;
  for (QChar c : id)
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_') return false;
  return true;
}

}  // namespace

void registerFlowRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  // The poster of a listed Flow video: the small frame stored with it. Picture loaders fetch it without
  // a token, as they do the videos' own files.
  router.add("GET", QStringLiteral("/api/flow/{videoId}/poster"), Access::Public, [store](const Request &r) {
    const QString id = r.param(QStringLiteral("videoId"));
    if (!flowVideoIdOk(id)) return Response::error(404, QStringLiteral("No such video."));
    const auto found = store->get(QStringLiteral("exploreVideos/") + id, Caller::serverRights());
    if (!found || found->data.value(QStringLiteral("active")).optBool() == false)
      return Response::error(404, QStringLiteral("No such video."));
    const QByteArray picture =
        QByteArray::fromBase64(found->data.value(QStringLiteral("mediaPreviewBase64")).asString().toLatin1());
    if (picture.isEmpty()) return Response::error(404, QStringLiteral("This video has no poster."));
    return Response::ofBytes(picture, "image/jpeg");
  });
}

}  // namespace cloud::local
