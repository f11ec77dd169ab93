/*
 * Serves stored objects over HTTP, either their metadata as JSON or their bytes as a stream. A
 * request passes the bucket, the lookup and the token in that order before anything about the
 * object is sent.
 */
#include "cloud/local/api/routes.h"
#include "cloud/local/files/files.h"

namespace cloud::local {

void registerFileRoutes(Router &router, ApiContext &context) {
  Files *files = context.files;
  router.add("GET", QStringLiteral("/v0/b/{bucket}/o/{path...}"), Access::Public, [files](const Request &r) {
    if (r.param(QStringLiteral("bucket")) != Files::bucket) return Response::error(404, QStringLiteral("No such bucket"));
    const QString path = r.param(QStringLiteral("path"));
    std::optional<FileObject> object;
    // A lookup that fails with a storage error leaves `object` empty, so the caller gets the same
    // 404 as for an absent object.
    try {
      object = files->metadata(path);
    } catch (const StorageError &) {
    }
    if (!object) return Response::error(404, QStringLiteral("Object not found"));
    // Without its token an object is private, whether the bytes or the metadata are asked for.
    if (!files->checkToken(object->path, r.queryValue(QStringLiteral("token"))))
      return Response::error(403, QStringLiteral("Permission denied"));
    // The bytes go out for alt=media alone; any other value, or none, gets the description. The
    // size is sent as text, not as a JSON number.
    if (r.queryValue(QStringLiteral("alt")) != QLatin1String("media")) {
      return Response::ofJson(kit::Map{{"name", object->path},
                                       {"bucket", Files::bucket},
                                       {"contentType", object->contentType},
                                       {"size", QString::number(object->size)},
                                       {"md5Hash", object->md5Hash},
                                       {"cacheControl", object->cacheControl},
                                       {"timeCreated", object->createdAt.toString(Qt::ISODateWithMs)},
                                       {"updated", object->updatedAt.toString(Qt::ISODateWithMs)},
                                       {"metadata", object->customMetadata}});
    }
    // Sent as it is read: a large object never sits whole in memory.
    std::unique_ptr<QIODevice> device;
    // The two failures differ: an exception means the store could not be used (503), while no
    // device means the bytes are not there (404), even though the metadata was found.
    try {
      device = files->openRead(object->path);
    } catch (const std::exception &) {
      return Response::error(503, QStringLiteral("The file store is not available"));
    }
    if (!device) return Response::error(404, QStringLiteral("Object not found"));
    Response resp = Response::ofStream(std::shared_ptr<QIODevice>(std::move(device)), object->contentType.toUtf8());
    // The header is left out when the object has no setting of its own.
    if (!object->cacheControl.isEmpty()) resp.headers.append({"Cache-Control", object->cacheControl.toUtf8()});
    return resp;
  });
}

}  // namespace cloud::local
