#pragma once
// Pages that code without a screen of its own opens by name: notification taps, the launch
// destination, cards and helpers. Each feature registers the builders of its destinations when the
// module loads (a namespace-scope `const bool` initialised by Destinations::add in the screen's own
// file), so the openers depend on a name and an argument struct, not on the screens.

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

#include "app/business/payable_business.h"
#include "app/feed/feed_post.h"
#include "app/flows/composer/explore_composer_product.h"
#include "app/flows/explore_video_record.h"
#include "app/learning/learn_records.h"
#include "app/people/user_model.h"
#include "app/rides/shared_location.h"
#include "app/stories/story_record.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "kit/value.h"

class QWidget;

// The destinations and the arguments each takes (none where no struct is named).
namespace destination {
inline const QString chat = QStringLiteral("chat");  // ChatPage
struct ChatPage {
  QString chatId;
  UserModel other;
  bool isGroup = false;
  bool openedFromCall = false;
  std::optional<QString> jumpToMessageId{};  // a message to bring into view and light
  bool openPaymentSheet = false;  // opened by Send money: its payment sheet comes up at once
};
inline const QString feedPost = QStringLiteral("feedPost");  // FeedPostPage
struct FeedPostPage {
  FeedPost post;
  std::optional<PayableBusiness> business;
};
inline const QString explore = QStringLiteral("explore");  // ExplorePage
struct ExplorePage {
  std::optional<QString> initialVideoId{};  // the video to open on; an empty id counts as none
  std::optional<ExploreVideoRecord> initialVideo{};  // its record, already read by the opener
  bool fromFeed = false;  // opened from a feed card: back to the feed, and the card's player back to it
  std::optional<FeedPost> initialPost{};  // a post whose pictures to open on
  int initialImageIndex = 0;  // the picture of that post shown first
};
inline const QString exploreComposer = QStringLiteral("exploreComposer");  // ExploreComposerPage; pops with true once posted
struct ExploreComposerPage {
  std::optional<ExploreComposerProduct> product{};  // a product the video sells
};
inline const QString stories = QStringLiteral("stories");  // StoriesPage
struct StoriesPage {
  QString authorId;
  std::optional<QString> storyId;
  QList<StoryRecord> stories{};  // what the opener holds already, shown until the live list arrives
};
inline const QString storyComposer = QStringLiteral("storyComposer");  // pops with true once a status is posted
inline const QString kesu = QStringLiteral("kesu");  // KesuPage
struct KesuPage {
  bool mustBuyTokens = false;
};
inline const QString kesuBusiness = QStringLiteral("kesuBusiness");  // KesuBusinessPage
struct KesuBusinessPage {
  std::optional<QString> businessId;
  bool openVerificationOnStart = false;  // the details segment, scrolled to the verification section
};
inline const QString kesuPlanner = QStringLiteral("kesuPlanner");  // the person's planner tasks
inline const QString kesuCashbook = QStringLiteral("kesuCashbook");  // KesuCashbookPage
struct KesuCashbookPage {
  std::optional<QString> businessId{};  // none: the business the signed-in person works for
};
inline const QString learnHome = QStringLiteral("learnHome");  // the learning centre's front page
inline const QString learnTrack = QStringLiteral("learnTrack");  // LearnTrackPage
struct LearnTrackPage {
  LearnTrack track;
};
inline const QString learnModule = QStringLiteral("learnModule");  // LearnModulePage
struct LearnModulePage {
  LearnTrack track;
  LearnModule module;
};
inline const QString learnLesson = QStringLiteral("learnLesson");  // LearnLessonPage
struct LearnLessonPage {
  QList<LearnLesson> lessons;  // the module's, in order
  int position = 0;            // the one shown
  LearnTrack track;
  std::optional<LearnModule> module;
};
inline const QString learnQuiz = QStringLiteral("learnQuiz");  // LearnQuizPage
struct LearnQuizPage {
  std::optional<LearnTrack> track;    // the track's exam when given
  std::optional<LearnModule> module;  // else the module's quiz
  QString nameOnCertificate;
};
inline const QString learnCertificate = QStringLiteral("learnCertificate");  // LearnCertificatePage
struct LearnCertificatePage {
  LearnCertificate certificate;
  QString title;
};
inline const QString paymentReceipt = QStringLiteral("paymentReceipt");  // PaymentReceiptPage
struct PaymentReceiptPage {
  kit::Map receipt;
};
inline const QString call = QStringLiteral("call");  // CallPage
struct CallPage {
  QString callId;
  QString chatId;
  QString title;
  bool isVideo = false;
  bool isGroup = false;
  std::optional<kit::Map> pendingKeySetup;
  bool outgoing = false;
};
inline const QString contactProfile = QStringLiteral("contactProfile");  // ContactProfilePage
struct ContactProfilePage {
  UserModel user;
  QString chatId{};  // the private conversation the profile was opened from, if any
};
inline const QString otpVerify = QStringLiteral("otpVerify");  // OtpVerifyPage
struct OtpVerifyPage {
  QString uid;
  bool sendEvenIfVerified = false;
};
inline const QString walletHistory = QStringLiteral("walletHistory");
inline const QString wallet = QStringLiteral("wallet");
inline const QString addMoney = QStringLiteral("addMoney");  // AddMoneyPage, or none
struct AddMoneyPage {
  std::optional<double> balanceNaira;  // the balance the wallet home shows
};
inline const QString withdraw = QStringLiteral("withdraw");  // WithdrawPage
struct WithdrawPage {
  double availableNaira = 0;
  QString businessId;
  QString businessName;
};
inline const QString bills = QStringLiteral("bills");  // BillsPage
struct BillsPage {
  QString categoryKey;  // empty: the first category
  QString businessId{};  // empty: the personal wallet
  QString businessName{};
};
inline const QString payBusiness = QStringLiteral("payBusiness");  // PayableBusiness; an empty id: pick one
// The business wallet's pages: a business's payment link, its received payments, a receipt of one
// ledger entry.
inline const QString paymentLink = QStringLiteral("paymentLink");  // PaymentLinkPage
struct PaymentLinkPage {
  QString businessId;
  QString businessName;
};
inline const QString businessPayments = QStringLiteral("businessPayments");  // PayableBusiness
inline const QString businessReceipt = QStringLiteral("businessReceipt");  // BusinessReceiptPage
struct BusinessReceiptPage {
  QString businessId;
  QString entryId;  // a businessTransactions entry
  QString fallbackName{};
};
// The business wallet's home (turning it on, then its ways in and out), money out of it, and its
// history of money in and out, each for one business by its id.
inline const QString businessWalletConsent = QStringLiteral("businessWalletConsent");  // BusinessWalletConsentPage
struct BusinessWalletConsentPage {
  QString businessId;
  QString businessName;  // blank: "your business"
};
// The invoice creator: an invoice or quotation saved for the business, its PDF with the account and
// the payment QR, then uploaded for a chat (`upload`) or offered to share. It closes with the saved
// document's card (businessDocumentCardOf) or with null when left.
inline const QString invoiceCreator = QStringLiteral("invoiceCreator");  // InvoiceCreatorPage
struct InvoiceCreatorPage {
  QString kind;  // "invoice" or "quotation"
  QString businessName;
  QString contactLine;
  QString accountNumber;
  QString bankName;
  QString accountName;
  QString businessId;  // empty: the signed-in person's own business
  bool upload = false;
};
inline const QString businessMoneyOut = QStringLiteral("businessMoneyOut");  // BusinessMoneyOutPage
struct BusinessMoneyOutPage {
  QString businessId;
};
inline const QString businessHistory = QStringLiteral("businessHistory");  // BusinessHistoryPage
struct BusinessHistoryPage {
  QString businessId;
};
inline const QString walletAction = QStringLiteral("walletAction");  // WalletAction: the wallet opened on it
inline const QString businessPage = QStringLiteral("businessPage");  // PayableBusiness
// A customer chat started for a business by its team: the customer search.
inline const QString businessNewChat = QStringLiteral("businessNewChat");  // PayableBusiness
// The business directory, and a verified business's public profile by its id.
inline const QString businessDirectory = QStringLiteral("businessDirectory");
inline const QString publicBusinessProfile = QStringLiteral("publicBusinessProfile");  // PublicBusinessProfilePage
struct PublicBusinessProfilePage {
  QString businessId;
};
inline const QString businessProducts = QStringLiteral("businessProducts");  // PayableBusiness: the shelf
inline const QString discoverPeople = QStringLiteral("discoverPeople");
inline const QString editProfile = QStringLiteral("editProfile");
inline const QString transactionHistory = QStringLiteral("transactionHistory");
inline const QString chats = QStringLiteral("chats");
inline const QString callHistory = QStringLiteral("callHistory");
inline const QString notifications = QStringLiteral("notifications");
inline const QString ride = QStringLiteral("ride");
inline const QString driverMode = QStringLiteral("driverMode");
inline const QString adminDashboard = QStringLiteral("adminDashboard");
inline const QString adminPos = QStringLiteral("adminPos");
inline const QString adminDrive = QStringLiteral("adminDrive");
// The console's other tools (see AdminToolMenu); those taking a page struct are named beside it.
inline const QString adminInsights = QStringLiteral("adminInsights");
inline const QString adminReports = QStringLiteral("adminReports");  // AdminReportsPage
inline const QString adminUsers = QStringLiteral("adminUsers");
inline const QString adminAccountDeletion = QStringLiteral("adminAccountDeletion");
inline const QString adminBusinesses = QStringLiteral("adminBusinesses");
inline const QString adminBusinessProfiles = QStringLiteral("adminBusinessProfiles");  // AdminFilterPage
inline const QString adminBusinessPortfolio = QStringLiteral("adminBusinessPortfolio");
inline const QString adminKesuBusinesses = QStringLiteral("adminKesuBusinesses");
inline const QString adminPartners = QStringLiteral("adminPartners");
inline const QString adminWallet = QStringLiteral("adminWallet");
inline const QString adminDeposits = QStringLiteral("adminDeposits");
inline const QString adminLearn = QStringLiteral("adminLearn");
inline const QString adminObservability = QStringLiteral("adminObservability");  // AdminFilterPage: the tab
inline const QString adminBroadcasts = QStringLiteral("adminBroadcasts");
inline const QString adminGroups = QStringLiteral("adminGroups");  // AdminFilterPage
inline const QString adminSettings = QStringLiteral("adminSettings");
inline const QString adminOperationalSettings = QStringLiteral("adminOperationalSettings");
inline const QString adminAudit = QStringLiteral("adminAudit");  // AdminFilterPage
inline const QString adminDevices = QStringLiteral("adminDevices");
inline const QString adminMessaging = QStringLiteral("adminMessaging");
inline const QString profile = QStringLiteral("profile");  // the user's own profile, as a page
inline const QString profileSettings = QStringLiteral("profileSettings");  // the same page on its settings
inline const QString paymentPin = QStringLiteral("paymentPin");
inline const QString chatsDuringCall = QStringLiteral("chatsDuringCall");  // the inbox over a running call
inline const QString flowVideo = QStringLiteral("flowVideo");  // FlowVideoPage
struct FlowVideoPage {
  ExploreVideoRecord video;
  bool handsPlayerBack = false;  // the card that opened it gets its player back on close
};
inline const QString verificationRequest = QStringLiteral("verificationRequest");  // asking for the check mark
// A business's health and its reports, for the owner and managers.
inline const QString businessHealth = QStringLiteral("businessHealth");    // BusinessBooksPage
inline const QString businessReports = QStringLiteral("businessReports");  // BusinessBooksPage
struct BusinessBooksPage {
  QString businessId;
};
// A business's letterheads, letters and cards; the letter composer, which pops with the new document's
// card (a map) or with nothing.
inline const QString brandKit = QStringLiteral("brandKit");  // BrandKitPage
struct BrandKitPage {
  QString businessId;
};
inline const QString businessLetterComposer = QStringLiteral("businessLetterComposer");  // BusinessLetterComposerPage
struct BusinessLetterComposerPage {
  QString businessId;
  QString businessName;
  QString kind;  // "letter" or "proposal"
};
// A business's marketing pictures and videos, for the owner and managers.
inline const QString createImage = QStringLiteral("createImage");  // CreateImagePage
struct CreateImagePage {
  QString businessId;
};
inline const QString businessTeam = QStringLiteral("businessTeam");  // BusinessTeamPage
struct BusinessTeamPage {
  QString businessId;
  QString businessName;
};
inline const QString locationPicker = QStringLiteral("locationPicker");  // LocationPickerPage; pops with a pick
struct LocationPickerPage {
  std::optional<QString> title{};  // none: send mode
};
inline const QString locationView = QStringLiteral("locationView");  // LocationViewPage
struct LocationViewPage {
  QString chatId;
  QString messageId;
  SharedLocation location;
  bool mine = false;
  QString senderName;
};
// The documents library (tab 0 to 3: invoices, quotations, receipts, other); it closes with the picked
// written document's map, else null.
inline const QString documentsLibrary = QStringLiteral("documentsLibrary");  // DocumentsLibraryPage
struct DocumentsLibraryPage {
  int tab = 0;
  std::optional<QString> businessId;
};
// The one-off bank transfer that funds a business wallet.
inline const QString bankTransferFunding = QStringLiteral("bankTransferFunding");  // BankTransferFundingPage; pops with a bool
struct BankTransferFundingPage {
  double amountNaira = 0;
  QString businessId;
};
inline const QString driveHub = QStringLiteral("driveHub");  // DriveHubPage: the ride page of a business
struct DriveHubPage {
  QString businessId;
};
// The report list as it opens: its status and reason chips.
struct AdminReportsPage {
  QString initialStatus = QStringLiteral("open");
  QString initialReason = QStringLiteral("all");
};

// A console list opened on one chip of its filter row (or one tab).
struct AdminFilterPage {
  QString filter = QStringLiteral("all");
};

}  // namespace destination

// Thrown when a destination is not registered or is given arguments of another type.
class UnknownDestination : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Destinations {
 public:
  Destinations() = delete;

  // The key of the destination's page that is open now (a chat id, a call id), none while none is.
  using OpenKey = std::function<std::optional<QString>()>;

  // Registers a destination taking `Args`; `make(const Args &)` builds its page. A later registration
  // of the same name replaces the earlier one. Returns true, for namespace-scope initialisers.
  template <typename Args, typename Make>
  static bool add(const QString &name, Make make, OpenKey openKey = {}) {
    return addErased(name, typeid(Args),
                     [make = std::move(make)](const std::any &a) -> QWidget * { return make(std::any_cast<const Args &>(a)); },
                     std::move(openKey));
  }
  // A destination without arguments: `make()` builds its page.
  template <typename Make>
  static bool add(const QString &name, Make make, OpenKey openKey = {}) {
    return addErased(name, typeid(void), [make = std::move(make)](const std::any &) -> QWidget * { return make(); },
                     std::move(openKey));
  }

  static bool has(const QString &name);

  // The builder of the destination's page with `arguments` bound (an empty std::any for none).
  // Throws UnknownDestination when nothing is registered under `name` or the arguments are not its type.
  static kit::PageRoute::Builder builder(const QString &name, std::any arguments = {});
  // A page route of that builder, named `routeName` for the route observers.
  static std::unique_ptr<kit::PageRoute> route(const QString &name, std::any arguments = {}, QString routeName = {});
  // As route(), for openers inside a view: null, with the failure recorded under `context`.
  static std::unique_ptr<kit::PageRoute> routeOrRecord(const QString &context, const QString &name,
                                                       std::any arguments = {}, QString routeName = {});
  static std::optional<QString> openKey(const QString &name);
  // Pushes the destination's page on the navigator that holds `context`, without waiting for it to close;
  // a failure is recorded under `where`. Nothing opens outside a navigator.
  static void open(QWidget *context, const QString &where, const QString &name, std::any arguments = {},
                   QString routeName = {});
  // Pushes the destination's page on the navigator that holds `context`, else (a view outside any
  // navigator) on the root one, and completes with the value the page closes with: null when it could
  // not open, the failure recorded under `where`.
  static kit::Task<kit::Value> push(QWidget *context, QString where, QString name, std::any arguments = {},
                                    QString routeName = {});

  // Takes a destination away until destroyed, as if no feature had registered it (for tests).
  class Withheld {
   public:
    explicit Withheld(QString name);
    ~Withheld();
    Withheld(const Withheld &) = delete;
    Withheld &operator=(const Withheld &) = delete;

   private:
    QString name;
    std::shared_ptr<const void> entry;
  };

 private:
  using ErasedBuilder = std::function<QWidget *(const std::any &)>;
  static bool addErased(const QString &name, const std::type_info &args, ErasedBuilder build, OpenKey openKey);
};
