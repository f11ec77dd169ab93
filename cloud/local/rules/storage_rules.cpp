// The file store's media folders: each written only by the person or group it belongs to, within the
// sizes the app sends.

#include "cloud/local/files/file_rules.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

namespace cloud::local {

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 maxChatVideo = 55 * mib;      // what the app sends at most
constexpr qint64 maxChatFile = 60 * mib;       // what the document opener reads at most
constexpr qint64 maxPicture = 20 * mib;        // re-encoded pictures stay far below
constexpr qint64 maxShortVideo = 190 * mib;

bool isVideo(const FileAccessRequest &r) { return r.contentType.startsWith(QLatin1String("video/")); }

bool within(const FileAccessRequest &r, qint64 limit) { return r.remove || r.size <= limit; }

bool ownerOf(const FileAccessRequest &r) { return r.params.value(QStringLiteral("uid")) == r.caller.uid; }

}  // namespace

void registerStorageRules(FileRules &rules, Store &store) {
  rules.allow(QStringLiteral("chat_media/{chatId}/{uid}/**"), [&store](const FileAccessRequest &r) {
    return ownerOf(r) && within(r, isVideo(r) ? maxChatVideo : maxChatFile) &&
           chat_access::isMember(store, r.params.value(QStringLiteral("chatId")), r.caller.uid);
  });
  rules.allow(QStringLiteral("group_media/{chatId}/**"), [&store](const FileAccessRequest &r) {
    const auto chat = chat_access::chatOf(store, r.params.value(QStringLiteral("chatId")));
    return chat && chat->value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true) &&
           chat_access::lists(*chat, "admins", r.caller.uid) && within(r, maxPicture);
  });
  for (const char *root : {"avatars", "profile_walls", "feed_media"})
    rules.allow(QString::fromLatin1(root) + QStringLiteral("/{uid}/**"),
                [](const FileAccessRequest &r) { return ownerOf(r) && within(r, maxPicture); });
  rules.allow(QStringLiteral("story_media/{uid}/**"), [](const FileAccessRequest &r) {
    return ownerOf(r) && within(r, isVideo(r) ? maxChatVideo : maxPicture);
  });
  rules.allow(QStringLiteral("explore_media/{uid}/**"),
              [](const FileAccessRequest &r) { return ownerOf(r) && within(r, maxShortVideo); });
}

}  // namespace cloud::local
