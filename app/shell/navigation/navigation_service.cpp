/*
 * Opens pages for callers that hold no widget, on one root navigator shared by the whole process.
 * An opener gathers what its page needs, takes the navigator, waiting up to 45 seconds for one to
 * appear, and pushes the page. Most hand a destination name and its arguments to pushWhenReady;
 * the chat, post, profile and wallet entry openers read or resolve their data first and take the
 * navigator themselves. Nothing opens while nobody is signed in, or when the signed-in person
 * changes during the wait for the navigator. Exceptions met on the way are recorded under the
 * opener's name or answered by a fallback page.
 */
#include "app/shell/navigation/navigation_service.h"

#include "app/business/payable_business.h"
#include "app/feed/feed_post.h"
#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/business/business_directory_service.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/feed_service.h"
#include "app/wallet/open_wallet_entry.h"
#include "app/shell/navigation/route_actions.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"

using namespace std::chrono_literals;

QSet<QString> NavigationService::openingCallIds;

namespace {

// QPointer turns null when the navigator is destroyed, so a navigator that is gone reads the same
// as one not yet set, and the openers wait for the next.
QPointer<kit::Navigator> &rootNavigatorSlot() {
  static QPointer<kit::Navigator> slot;
  return slot;
}

// At one look every 100 ms, a full wait of 45,000 ms makes at most about 450 looks.
constexpr auto navigatorPoll = 100ms;
constexpr qint64 navigatorWaitMs = 45'000;

// Throws instead of returning null. The openers reach it inside a try block, so a missing cloud
// ends as a recorded error or a fallback page.
cloud::Firestore &navigationDb() {
  auto *firestore = AppCloud::firestore();
  if (!firestore) throw kit::UserError(QStringLiteral("The cloud is not available."));
  return *firestore;
}

// Must be called from inside a catch block: std::current_exception() is null anywhere else.
void recordNavigationError(const QString &context) {
  ErrorHandler::recordError(std::current_exception(), {}, context);
}

// Prefix of the recorded contexts: a failure in openChats is recorded under
// "NavigationService.openChats".
const QString entryContext = QStringLiteral("NavigationService.");

// A stand-in for the other party when no person can be shown: a group, a chat without a readable
// partner, a business chat seen from the business.
UserModel standIn(const QString &uid, const QString &displayName, const QString &email) {
  const QString now = kit::isoUtc(kit::Clock::nowUtc());
  return UserModel::fromMap({{QStringLiteral("uid"), uid},
                             {QStringLiteral("email"), email},
                             {QStringLiteral("displayName"), displayName},
                             {QStringLiteral("about"), QString()},
                             {QStringLiteral("isOnline"), false},
                             {QStringLiteral("userVerified"), false},
                             {QStringLiteral("bvnVerified"), false},
                             {QStringLiteral("privacyShowPresence"), true},
                             {QStringLiteral("privacyShowPhone"), false},
                             {QStringLiteral("privacyShowEmail"), false},
                             {QStringLiteral("blockedUserIds"), kit::List{}},
                             {QStringLiteral("lastSeen"), now},
                             {QStringLiteral("createdAt"), now},
                             {QStringLiteral("accountStatus"), QStringLiteral("active")}});
}

// Gives an empty string for anything but a readable ISO text, which lets billReceipt try its next
// date. Local times stay local and the rest become UTC: 10:00 parsed with an offset of +01:00
// comes out as 09:00 UTC.
QString isoOfStored(const kit::Value &value) {
  if (!value.isString()) return {};
  auto parsed = kit::parseIso(value.toString());
  if (!parsed) return {};
  return parsed->timeSpec() == Qt::LocalTime ? kit::isoLocal(*parsed) : kit::isoUtc(parsed->toUTC());
}

}  // namespace

// Passing null empties the slot, and later openers then wait for another navigator.
void NavigationService::setRootNavigator(kit::Navigator *navigator) { rootNavigatorSlot() = navigator; }

QPointer<kit::Navigator> NavigationService::rootNavigator() { return rootNavigatorSlot(); }

kit::Task<kit::Navigator *> NavigationService::waitForNavigator() {
  // What was opened for one person never opens in another's session.
  const QString uid = AppCloud::currentUid();
  const qint64 deadline = kit::Clock::nowMs() + navigatorWaitMs;
  while (kit::Clock::nowMs() < deadline) {
    // Tested before the slot on each turn, so a sign-out or a change of person ends the wait even
    // if a navigator has just appeared.
    if (AppCloud::currentUid() != uid) co_return nullptr;
    if (auto nav = rootNavigatorSlot()) co_return nav.data();
    auto pause = kit::delay(navigatorPoll);
    co_await pause;
  }
  // The last pause can run past the deadline, so the person and the slot are looked at once more;
  // a navigator set during that pause still counts.
  if (AppCloud::currentUid() != uid) co_return nullptr;
  co_return rootNavigatorSlot().data();
}

// Answers at once when a navigator is set and polls only otherwise. Callers must handle null,
// which means that the wait ran out or the signed-in person changed.
kit::Task<kit::Navigator *> NavigationService::takeNavigator() {
  if (auto nav = rootNavigatorSlot()) co_return nav.data();
  auto wait = waitForNavigator();
  co_return co_await wait;
}

// The parameters are taken by value because the coroutine suspends: its frame then owns them,
// while references could outlive the caller's objects.
kit::Task<void> NavigationService::pushWhenReady(QString name, std::any arguments, QString context) {
  try {
    if (AppCloud::currentUid().isEmpty()) co_return;
    // Resolved before the wait, so an unknown name or arguments of the wrong type are recorded at
    // once, not after up to 45 seconds.
    auto builder = Destinations::builder(name, std::move(arguments));
    auto take = takeNavigator();
    kit::Navigator *nav = co_await take;
    if (!nav) co_return;
    // The entry is done once the page is up; how long it stays is the page's own business.
    kit::detach(nav->push(std::make_unique<kit::PageRoute>(std::move(builder))), context);
  } catch (...) {
    recordNavigationError(context);
  }
}

kit::Task<UserModel> NavigationService::privateChatUser(QStringList participants, QString myUid) {
  QString otherId;
  for (const QString &id : participants) {
    if (id != myUid) {
      otherId = id;
      break;
    }
  }
  if (!otherId.isEmpty()) {
    auto read = navigationDb().collection(QStringLiteral("users")).doc(otherId).get();
    cloud::DocumentSnapshot snap = co_await read;
    if (snap.exists()) co_return UserModel::fromMap(snap.data());
  }
  co_return standIn(otherId, QStringLiteral("Chat"), QString());
}

// A group is shown through a person's model: the chat id serves as uid and the member count takes
// the place of the email, such as "12 members". A blank group name becomes "Group".
UserModel NavigationService::groupUser(const QString &chatId, const kit::Map &chatData, int memberCount) {
  QString name = chatData[QStringLiteral("groupName")].asString().trimmed();
  if (name.isEmpty()) name = QStringLiteral("Group");
  return standIn(chatId, name, QStringLiteral("%1 members").arg(memberCount));
}

kit::Task<void> NavigationService::openChatById(QString chatId) {
  const QString context = entryContext + QStringLiteral("openChatById");
  // A chat that is already open is not pushed a second time. With no chat open the key is empty,
  // and an empty optional never equals an id.
  if (chatId.isEmpty() || Destinations::openKey(destination::chat) == chatId) co_return;
  try {
    const QString uid = AppCloud::currentUid();
    if (uid.isEmpty()) co_return;
    auto read = navigationDb().collection(QStringLiteral("chats")).doc(chatId).get();
    cloud::DocumentSnapshot chat = co_await read;
    if (!chat.exists()) co_return;
    const kit::Map data = chat.data();
    // Only a stored boolean true makes a group; a missing field or the text "true" leads to the
    // private chat branch.
    const bool isGroup = data[QStringLiteral("isGroup")].isBool() && data[QStringLiteral("isGroup")].toBool();
    QStringList participants;
    for (const kit::Value &p : data[QStringLiteral("participants")].asList()) participants << p.asString();

    // Never shown as it is, since both branches below replace it.
    UserModel other = standIn({}, {}, {});
    if (isGroup) {
      other = groupUser(chatId, data, int(participants.size()));
    } else {
      auto lookup = privateChatUser(participants, uid);
      other = co_await lookup;
    }

    const QString customerId = data[QStringLiteral("customerId")].asString();
    // Applies when someone other than the customer opens a business chat; the customer keeps the
    // header chosen above.
    if (data[QStringLiteral("kind")].asString() == QLatin1String("business") && !customerId.isEmpty() &&
        customerId != uid) {
      // This lookup only improves the header, so it has its own try: a failure here must not keep
      // the chat from opening.
      try {
        // With oneself as the first of the two ids, privateChatUser skips to the customer.
        auto lookup = privateChatUser({uid, customerId}, uid);
        UserModel customer = co_await lookup;
        const QString customerName = customer.safeDisplayName();
        if (!customerName.isEmpty()) {
          // For a customer named "Buyer" in a group named "Sales" the header reads "Buyer ·
          // Sales". The uid becomes the chat id, while the email line, for a group its member
          // count, is kept.
          other = standIn(chatId, customerName + QStringLiteral(" · ") + other.displayName, other.email);
        }
      } catch (...) {
        // The header falls back to the other participant.
      }
    }

    // Built before the navigator is awaited, so a chat destination that is not registered fails
    // here and is recorded without the wait.
    auto page = Destinations::route(destination::chat, destination::ChatPage{chatId, other, isGroup, false, std::nullopt},
                                    QStringLiteral("ChatScreen"));
    auto take = takeNavigator();
    kit::Navigator *nav = co_await take;
    if (!nav) co_return;
    kit::detach(nav->push(std::move(page)), context);
  } catch (...) {
    recordNavigationError(context);
  }
}

kit::Task<void> NavigationService::openFeedPost(QString postId) {
  const QString context = entryContext + QStringLiteral("openFeedPost");
  if (postId.isEmpty()) co_return;
  try {
    if (AppCloud::currentUid().isEmpty()) co_return;
    // Only the first value of the post's watch is used. An empty one means there is no post to
    // show, and the opener ends without recording an error.
    auto first = FeedService().watchPost(postId).first();
    std::optional<FeedPost> post = co_await first;
    if (!post) co_return;
    std::optional<PayableBusiness> business;
    // Loaded first so that the page gets post and business together. An exception from this load
    // goes to the outer catch, and the post is then not opened.
    if (post->isBusinessPost()) {
      auto load = BusinessDirectoryService().load(post->businessId);
      business = co_await load;
    }
    auto page = Destinations::route(destination::feedPost, destination::FeedPostPage{*post, business},
                                    QStringLiteral("FeedPostScreen"));
    auto take = takeNavigator();
    kit::Navigator *nav = co_await take;
    if (!nav) co_return;
    kit::detach(nav->push(std::move(page)), context);
  } catch (...) {
    recordNavigationError(context);
  }
}

kit::Task<void> NavigationService::openFlowVideo(QString flowVideoId) {
  // An empty id becomes no id, which opens the same page with the same arguments as openFlow.
  std::optional<QString> video;
  if (!flowVideoId.isEmpty()) video = flowVideoId;
  auto push = pushWhenReady(destination::explore, destination::ExplorePage{video}, entryContext + QStringLiteral("openFlowVideo"));
  co_await push;
}

kit::Task<void> NavigationService::openFlow() {
  auto push = pushWhenReady(destination::explore, destination::ExplorePage{}, entryContext + QStringLiteral("openFlow"));
  co_await push;
}

kit::Task<void> NavigationService::openStories(QString authorId, std::optional<QString> storyId) {
  // An empty story id is turned into none, so the page gets a single form of "no particular
  // story". The list of stories held by the opener stays empty here.
  if (storyId && storyId->isEmpty()) storyId.reset();
  auto push = pushWhenReady(destination::stories, destination::StoriesPage{authorId, storyId},
                            entryContext + QStringLiteral("openStories"));
  co_await push;
}

kit::Task<void> NavigationService::openProfileByUid(QString uid) {
  const QString context = entryContext + QStringLiteral("openProfileByUid");
  uid = uid.trimmed();
  if (uid.isEmpty()) co_return;
  try {
    if (AppCloud::currentUid().isEmpty()) co_return;
    auto take = takeNavigator();
    // Held as a QPointer because the coroutine suspends again below, and the navigator may be
    // destroyed in the meantime.
    QPointer<kit::Navigator> nav = co_await take;
    if (!nav) co_return;
    // Awaited rather than detached, so an exception raised while the profile is being opened
    // reaches the catch below.
    auto open = openUserProfile(nav, uid);
    co_await open;
  } catch (...) {
    recordNavigationError(context);
  }
}

kit::Task<void> NavigationService::openKesu(bool mustBuyTokens) {
  auto push = pushWhenReady(destination::kesu, destination::KesuPage{mustBuyTokens},
                            entryContext + QStringLiteral("openKesu"));
  co_await push;
}

kit::Task<void> NavigationService::openWalletTransaction(QString reference) {
  const QString context = entryContext + QStringLiteral("openWalletTransaction");
  const QString uid = AppCloud::currentUid();
  std::optional<cloud::DocumentSnapshot> entry;
  if (!reference.isEmpty() && !uid.isEmpty()) {
    try {
      // The filter on uid limits the search to the signed-in person's own entries; a reference
      // found only under someone else gives no match and leads to the history.
      auto query = navigationDb()
                       .collection(QStringLiteral("walletTransactions"))
                       .whereEqualTo(QStringLiteral("uid"), uid)
                       .whereEqualTo(QStringLiteral("reference"), reference)
                       .limit(1)
                       .get();
      cloud::QuerySnapshot found = co_await query;
      if (!found.empty()) entry = found.docs().front();
    } catch (...) {
      // The history is the next best thing to show.
    }
  }
  // Reached with an empty reference, nobody signed in, no match or a failed search. The fallback
  // is awaited here and not in the handler above because C++ does not allow co_await inside a
  // catch block.
  if (!entry) {
    auto history = openTransactionHistory();
    co_await history;
    co_return;
  }
  try {
    auto take = takeNavigator();
    QPointer<kit::Navigator> nav = co_await take;
    if (!nav) co_return;
    kit::detach(openWalletEntry(nav, entry->id(), entry->data()), context);
  } catch (...) {
    recordNavigationError(context);
  }
}

kit::Task<void> NavigationService::openTransactionHistory() {
  // The braces make an empty std::any, which the destination lookup accepts only for a name
  // registered without arguments. The openers below that pass braces depend on the same rule.
  auto push = pushWhenReady(destination::walletHistory, {}, entryContext + QStringLiteral("openTransactionHistory"));
  co_await push;
}

kit::Map NavigationService::billReceipt(const kit::Map &bill) {
  // The date falls back step by step: completedAt, then createdAt, then the present moment. An
  // unreadable completedAt counts as a missing one, so the receipt has a date in every case.
  QString paidAt = isoOfStored(bill[QStringLiteral("completedAt")]);
  if (paidAt.isEmpty()) paidAt = isoOfStored(bill[QStringLiteral("createdAt")]);
  if (paidAt.isEmpty()) paidAt = kit::isoUtc(kit::Clock::nowUtc());

  QString recipient = bill[QStringLiteral("billerName")].asString().trimmed();
  if (recipient.isEmpty()) recipient = QStringLiteral("Bill");
  const QString customer = bill[QStringLiteral("customerId")].asString().trimmed();
  // A biller "Power" with customer "123" gives "Power · 123"; without a customer id the biller
  // stands alone.
  if (!customer.isEmpty()) recipient += QStringLiteral(" · ") + customer;

  const kit::Value &category = bill[QStringLiteral("category")];
  // A category "tv" gives "tv payment", and a null one gives "Bill payment".
  const QString type = (category.isNull() ? QStringLiteral("Bill") : category.asString()) + QStringLiteral(" payment");

  // The amount is read as a double and rounded to a whole number of kobo, so 149999.6 becomes
  // 150000. No conversion to naira takes place here.
  return {{QStringLiteral("amountKobo"), qRound64(bill[QStringLiteral("amountKobo")].asDouble())},
          {QStringLiteral("paidAt"), paidAt},
          {QStringLiteral("recipientName"), recipient},
          {QStringLiteral("paymentType"), type},
          {QStringLiteral("reference"), bill[QStringLiteral("reference")].asString()},
          {QStringLiteral("rechargeToken"), bill[QStringLiteral("rechargeToken")].asString()},
          {QStringLiteral("status"), bill[QStringLiteral("status")].isNull() ? QString() : bill[QStringLiteral("status")].asString()}};
}

kit::Task<void> NavigationService::openBillReceipt(QString billPaymentId) {
  std::optional<kit::Map> bill;
  if (!billPaymentId.isEmpty()) {
    try {
      auto read = navigationDb().collection(QStringLiteral("billPayments")).doc(billPaymentId).get();
      cloud::DocumentSnapshot snap = co_await read;
      if (snap.exists()) bill = snap.data();
    } catch (...) {
      // An unreadable payment is treated as a missing one.
    }
  }
  // An empty id, a missing document and a failed read all end at the history. As in
  // openWalletTransaction, the await has to stand outside the catch block.
  if (!bill) {
    auto history = openTransactionHistory();
    co_await history;
    co_return;
  }
  const kit::Map receipt = billReceipt(*bill);
  auto push = pushWhenReady(destination::paymentReceipt, destination::PaymentReceiptPage{receipt},
                            entryContext + QStringLiteral("openBillReceipt"));
  co_await push;
}

kit::Task<void> NavigationService::openBusiness(QString businessId) {
  // An empty id is passed on as none, leaving it to the page which business to show.
  std::optional<QString> id;
  if (!businessId.isEmpty()) id = businessId;
  auto push = pushWhenReady(destination::kesuBusiness, destination::KesuBusinessPage{id},
                            entryContext + QStringLiteral("openBusiness"));
  co_await push;
}

kit::Task<void> NavigationService::openChats() {
  auto push = pushWhenReady(destination::chats, {}, entryContext + QStringLiteral("openChats"));
  co_await push;
}

kit::Task<void> NavigationService::openCallHistory() {
  auto push = pushWhenReady(destination::callHistory, {}, entryContext + QStringLiteral("openCallHistory"));
  co_await push;
}

kit::Task<void> NavigationService::openNotifications() {
  auto push = pushWhenReady(destination::notifications, {}, entryContext + QStringLiteral("openNotifications"));
  co_await push;
}

kit::Task<void> NavigationService::openRide() {
  auto push = pushWhenReady(destination::ride, {}, entryContext + QStringLiteral("openRide"));
  co_await push;
}

kit::Task<void> NavigationService::openDriverMode() {
  auto push = pushWhenReady(destination::driverMode, {}, entryContext + QStringLiteral("openDriverMode"));
  co_await push;
}

kit::Task<void> NavigationService::openAdminDashboard() {
  auto push = pushWhenReady(destination::adminDashboard, {}, entryContext + QStringLiteral("openAdminDashboard"));
  co_await push;
}

kit::Task<void> NavigationService::openAdminPos() {
  auto push = pushWhenReady(destination::adminPos, {}, entryContext + QStringLiteral("openAdminPos"));
  co_await push;
}

// Completion does not tell whether the page came up: pushWhenReady records its failures and
// returns normally, and it also returns quietly when there is no signed-in person or no navigator.
kit::Task<void> NavigationService::openAdminDrive() {
  auto push = pushWhenReady(destination::adminDrive, {}, entryContext + QStringLiteral("openAdminDrive"));
  co_await push;
}
