// The file store's folders: each written only by the person or group it belongs to, within the sizes
// the app sends, and read only by those its feature shows it to.

#include <QRegularExpression>

#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/files/file_rules.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/query.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 maxChatVideo = 55 * mib;      // what the app sends at most
constexpr qint64 maxChatFile = 60 * mib;       // what the document opener reads at most
constexpr qint64 maxPicture = 20 * mib;        // re-encoded pictures stay far below
constexpr qint64 maxShortVideo = 190 * mib;
constexpr qint64 maxKesuUpload = 500 * mib;
constexpr qint64 maxKycDocument = 10 * mib;
constexpr qint64 maxBusinessLogo = 5 * mib;

bool isVideo(const FileAccessRequest &r) { return r.contentType.startsWith(QLatin1String("video/")); }

bool within(const FileAccessRequest &r, qint64 limit) { return r.operation == FileOperation::Remove || r.size <= limit; }

bool ownerOf(const FileAccessRequest &r) { return r.params.value(u"uid"_s) == r.caller.uid; }

bool signedInReader(const FileAccessRequest &r) { return !r.caller.uid.isEmpty(); }

bool backendOnly(const FileAccessRequest &) { return false; }

// A folder whose reads and writes (removals included) follow different rules.
void mediaFolder(FileRules &rules, const QString &pattern, FileAccessHook read, FileAccessHook write) {
  rules.allow(pattern, [read = std::move(read), write = std::move(write)](const FileAccessRequest &r) {
    return r.reads() ? read(r) : write(r);
  });
}

// A status picture or video: for its owner, and for whoever is shown a status that shows it now (the
// owner's, or a repost of it); a withdrawn or ended status opens its file to nobody else.
bool statusMediaReadable(Store &store, const FileAccessRequest &r) {
  if (ownerOf(r)) return true;
  if (r.caller.uid.isEmpty()) return false;
  QuerySpec spec;
  spec.collectionPath = u"userStories"_s;
  spec.filters.push_back(Filter::where(u"mediaPath"_s, FilterOp::Equal, r.path));
  spec.filters.push_back(Filter::where(u"active"_s, FilterOp::Equal, true));
  for (const Document &story : store.query(spec, Caller::serverRights()))
    if (statusShownTo(store, story.data, r.caller.uid)) return true;
  return false;
}

// A Flow file that a video shows once its processing is over (or that the processing writes): the
// backend checked and made it, and its owner no longer replaces or removes it.
bool processedFlowFile(Store &store, const QString &path) {
  if (path.endsWith(u"_ready.mp4"_s)) return true;
  QuerySpec spec;
  spec.collectionPath = u"exploreVideos"_s;
  spec.filters.push_back(Filter::where(u"mediaPath"_s, FilterOp::Equal, path));
  for (const Document &video : store.query(spec, Caller::serverRights()))
    if (video.data.value(u"processingStatus"_s).asString() != u"processing"_s) return true;
  return false;
}

}  // namespace

void registerStorageRules(FileRules &rules, Store &store) {
  // Chat files: the chat's people see them; the uploader keeps seeing their own.
  mediaFolder(
      rules, u"chat_media/{chatId}/{uid}/**"_s,
      [&store](const FileAccessRequest &r) {
        return ownerOf(r) || chat_access::isMember(store, r.params.value(u"chatId"_s), r.caller.uid);
      },
      [&store](const FileAccessRequest &r) {
        return ownerOf(r) && within(r, isVideo(r) ? maxChatVideo : maxChatFile) &&
               chat_access::isMember(store, r.params.value(u"chatId"_s), r.caller.uid);
      });
  mediaFolder(
      rules, u"group_media/{chatId}/**"_s,
      [&store](const FileAccessRequest &r) {
        return chat_access::isMember(store, r.params.value(u"chatId"_s), r.caller.uid);
      },
      [&store](const FileAccessRequest &r) {
        const auto chat = chat_access::chatOf(store, r.params.value(u"chatId"_s));
        return chat && chat->value(u"isGroup"_s).optBool() == std::optional<bool>(true) &&
               chat_access::lists(*chat, "admins", r.caller.uid) && within(r, maxPicture);
      });
  // Profile pictures, walls, feed pictures and short videos are shown to everyone signed in.
  for (const char *root : {"avatars", "profile_walls", "feed_media"})
    mediaFolder(rules, QString::fromLatin1(root) + u"/{uid}/**"_s, signedInReader,
           [](const FileAccessRequest &r) { return ownerOf(r) && within(r, maxPicture); });
  mediaFolder(rules, u"explore_media/{uid}/**"_s, signedInReader, [&store](const FileAccessRequest &r) {
    return ownerOf(r) && within(r, maxShortVideo) && !processedFlowFile(store, r.path);
  });
  // A Flow video's title drawn as a picture, by the video's poster.
  mediaFolder(rules, u"flowTitles/{uid}/**"_s, signedInReader, [](const FileAccessRequest &r) {
    return ownerOf(r) && r.contentType == QLatin1String("image/png") && within(r, maxPicture);
  });
  mediaFolder(
      rules, u"story_media/{uid}/**"_s,
      [&store](const FileAccessRequest &r) { return statusMediaReadable(store, r); },
      [](const FileAccessRequest &r) { return ownerOf(r) && within(r, isVideo(r) ? maxChatVideo : maxPicture); });
  // Files given to the assistant to read are their owner's alone, as large as the attachment picker
  // lets a file be.
  mediaFolder(rules, u"kesu_uploads/{uid}/**"_s, [](const FileAccessRequest &r) { return ownerOf(r); },
              [](const FileAccessRequest &r) { return ownerOf(r) && within(r, maxKesuUpload); });
  // Documents the assistant made for a person are theirs to read; only the backend writes them.
  mediaFolder(rules, u"kesu_documents/{uid}/**"_s, [](const FileAccessRequest &r) { return ownerOf(r); }, backendOnly);
  // Verification documents are the business owner's and the reviewing staff's; the owner adds them one
  // file at a time (a PDF or a picture of at most 10 MiB) straight into the business's folder.
  mediaFolder(
      rules, u"business_kyc/{businessId}/**"_s,
      [&store](const FileAccessRequest &r) {
        return r.params.value(u"businessId"_s) == r.caller.uid || chat_access::isStaff(store, r.caller.uid);
      },
      [](const FileAccessRequest &r) {
        static const QSet<QString> types{u"application/pdf"_s, u"image/png"_s, u"image/jpeg"_s};
        return r.params.value(u"businessId"_s) == r.caller.uid && r.path.count(u'/') == 2 &&
               (r.operation == FileOperation::Remove || types.contains(r.contentType)) && within(r, maxKycDocument);
      });
  // A business's logo: one picture per extension in the business's folder, put there by its owner or
  // managers and shown to its team.
  mediaFolder(
      rules, u"ai-business-logos/{businessId}/**"_s,
      [&store](const FileAccessRequest &r) {
        return !r.caller.uid.isEmpty() && business::roleOf(store, r.params.value(u"businessId"_s), r.caller.uid).has_value();
      },
      [&store](const FileAccessRequest &r) {
        static const QSet<QString> types{u"image/png"_s, u"image/jpeg"_s};
        static const QRegularExpression logoName(u"^logo\\.[a-z0-9]{1,10}$"_s);
        const QString businessId = r.params.value(u"businessId"_s);
        return !r.caller.uid.isEmpty() && business::isWellFormedId(businessId) &&
               business::manages(business::roleOf(store, businessId, r.caller.uid)) && r.path.count(u'/') == 2 &&
               logoName.match(r.path.section(u'/', 2)).hasMatch() &&
               (r.operation == FileOperation::Remove || (types.contains(r.contentType) && r.size > 0)) &&
               within(r, maxBusinessLogo);
      });
  registerBrandKitStorageRules(rules, store);
}

}  // namespace cloud::local
