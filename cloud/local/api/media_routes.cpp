#include <QUrl>
#include <QUrlQuery>

#include "cloud/local/api/routes.h"
#include "cloud/local/files/files.h"
#include "cloud/local/store/store.h"
#include "cloud/storage/storage_location.h"
#include "kit/clock.h"

namespace cloud::local {

namespace media_download {

// A single path segment: an id from the caller never walks the document tree.
bool isPlainId(const QString &id) {
  if (id.isEmpty() || id.size() > 200 || id == QLatin1String(".") || id == QLatin1String("..")) return false;
  for (QChar c : id)
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) return false;
  return true;
}

// The caller's name only labels the reply: quoted, with everything that could break the header or be
// read as a folder replaced. It never reaches the file store.
QByteArray dispositionFor(const QString &fileName) {
  QString name = fileName.trimmed();
  for (QChar &c : name)
    if (c.unicode() < 0x20 || c.unicode() >= 0x7f || QStringLiteral("\\/:*?\"<>|%;").contains(c)) c = u'_';
  if (name.isEmpty() || name.count(u'.') == name.size()) name = QStringLiteral("talvik-file");
  return "attachment; filename=\"" + name.left(200).toLatin1() + '"';
}

// The message must carry the object's own download token: who wrote the message could read the
// file, so naming another chat's file in a message does not open it (forwarded media keep theirs).
bool messageMayServe(const Files &files, const QString &path, const QString &address) {
  const QUrl url(address);
  const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
  return !token.isEmpty() && files.checkToken(path, token);
}

Response refuse(int status, const char *sentence) { return Response::error(status, QString::fromUtf8(sentence)); }

}  // namespace media_download

void registerMediaRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Files *files = context.files;

  // The stored file of one chat message, for a person in that chat.
  router.add("GET", QStringLiteral("/api/media/download"), Access::SignedIn, [store, files](const Request &r) {
    using namespace media_download;
    const QString chatId = r.queryValue(QStringLiteral("chatId")).trimmed();
    const QString messageId = r.queryValue(QStringLiteral("messageId")).trimmed();
    if (!isPlainId(chatId) || !isPlainId(messageId)) return refuse(400, "That file could not be found.");

    const auto chat = store->get(QStringLiteral("chats/") + chatId, Caller::serverRights());
    if (!chat || !chat->data.value(QStringLiteral("participants")).asStringList().contains(r.uid))
      return refuse(403, "Only people in this chat can download its files.");
    const auto found = store->get(QStringLiteral("chats/%1/messages/%2").arg(chatId, messageId), Caller::serverRights());
    if (!found) return refuse(404, "That message is no longer available.");
    const kit::Map &m = found->data;
    if (!m.value(QStringLiteral("deletedAt")).isNull()) return refuse(410, "This message was deleted.");
    const kit::Value &end = m.value(QStringLiteral("expiresAt"));
    if (!end.isNull()) {
      const auto t = end.asTimestamp();
      if (!t || *t <= kit::Clock::nowTimestamp()) return refuse(410, "This message has disappeared.");
    }
    const QString path = m.value(QStringLiteral("mediaPath")).asString().trimmed();
    if (path.isEmpty() || !messageMayServe(*files, path, m.value(QStringLiteral("mediaUrl")).asString()))
      return refuse(404, "This message has no file to download.");

    std::optional<FileObject> object;
    try {
      object = files->metadata(path);
    } catch (const StorageError &) {
    }
    std::unique_ptr<QIODevice> device = object ? files->openRead(object->path) : nullptr;
    if (!device) return refuse(404, "That file is no longer stored.");
    Response resp = Response::ofStream(std::shared_ptr<QIODevice>(std::move(device)), object->contentType.toUtf8());
    resp.headers.append({"Content-Disposition", dispositionFor(r.queryValue(QStringLiteral("fileName")))});
    return resp;
  });
}

void registerTranslateRoutes(Router &router, ApiContext &) {
  // No translation service runs beside this cloud (there is no English-Adlam model to run here): every
  // well-formed request is refused, saying so; the app turns it into its own "could not translate" line.
  router.add("POST", QStringLiteral("/api/translate"), Access::Public, [](const Request &r) {
    const kit::Map body = r.json.asMap();
    const QString text = body.value(QStringLiteral("text")).asString();
    const QString to = body.value(QStringLiteral("to")).asString();
    static const QStringList kinds{QStringLiteral("feed_post"), QStringLiteral("feed_comment"), QStringLiteral("flow_title"),
                                   QStringLiteral("flow_comment"), QStringLiteral("chat"), QStringLiteral("compose")};
    if (text.trimmed().isEmpty() || (to != QLatin1String("en") && to != QLatin1String("adlam")) ||
        !kinds.contains(body.value(QStringLiteral("kind")).asString()))
      return Response::ofJson(kit::Map{{"status", false}, {"message", QStringLiteral("Nothing to translate.")}}, 400);
    return Response::ofJson(
        kit::Map{{"status", false}, {"message", QStringLiteral("Translation needs a translation service, and this cloud has none.")}},
        503);
  });
}

}  // namespace cloud::local
