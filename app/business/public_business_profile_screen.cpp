/*
 * Shows the public page of one business from a single read of its profile document. The
 * constructor puts up a loading page and starts the read, and present then adds either the profile
 * or a "not found" page to the stack and switches to it. The profile's buttons lead on to
 * openChat, which finds or creates a chat with the owner, and openWebsite, which hands the address
 * to the platform. The last lines register the screen with the app's navigation.
 */
#include "app/common/busy_button.h"
#include "app/business/public_business_profile_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/chat/chat_service.h"
#include "app/common/business_card.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "app/common/page_header.h"
#include "app/common/platform_url.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The round logo, or a shop mark when there is none or it does not load.
class PublicProfileLogo : public QWidget {
 public:
  PublicProfileLogo(const QString &url, QWidget *parent) : QWidget(parent) {
    setFixedSize(96, 96);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Used both for a blank address and as the image's error builder, so a business without a logo
    // and one whose logo fails look the same.
    const auto shop = [](QWidget *holder) {
      auto *mark = new QLabel(holder);
      mark->setAlignment(Qt::AlignCenter);
      kit::Icons::showThemed(mark, u"storefront"_s, &kit::ColorScheme::onPrimaryContainer, 44);
      return mark;
    };
    if (url.trimmed().isEmpty()) {
      layout->addWidget(shop(this));
    } else {
      AppNetworkImageOptions options;
      options.fit = ImageFit::cover;
      options.width = 96;
      options.height = 96;
      options.errorBuilder = shop;
      image = new AppNetworkImage(url.trimmed(), options, this);
      layout->addWidget(image);
    }
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The disc is the ground for the shop mark and lies behind the image as well.
    p.setBrush(kit::theme().colors.primaryContainer);
    p.drawEllipse(rect());
  }
  void resizeEvent(QResizeEvent *) override {
    // Only the image needs cutting to a circle; the shop mark already sits inside the painted
    // disc.
    if (!image) return;
    QPainterPath round;
    round.addEllipse(QRectF(rect()));
    // The mask is in the image's own coordinates. This widget's rectangle serves for it because
    // the layout has no margins and the image fills it.
    image->setMask(QRegion(round.toFillPolygon().toPolygon()));
  }

 private:
  AppNetworkImage *image = nullptr;
};

// One contact line: an icon and the text; the website's is a link.
class PublicProfileContactRow : public QWidget {
 public:
  PublicProfileContactRow(const QString &icon, const QString &text, std::function<void()> onTap, QWidget *parent)
      : QWidget(parent), tap(std::move(onTap)) {
    setObjectName(u"publicProfileContact"_s);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    auto *mark = new QLabel(this);
    kit::Icons::showThemed(mark, icon, &kit::ColorScheme::onSurfaceVariant, 20);
    line->addWidget(mark, 0, Qt::AlignTop);
    QLabel *words = businessText(text, 14, false, this);
    // An empty function marks a row that is only text: it gets no underline, no link colour and no
    // hand cursor, and a click on it does nothing.
    if (tap) {
      QFont f = words->font();
      f.setUnderline(true);
      words->setFont(f);
      kit::setThemedColor(words, &kit::ColorScheme::primary);
      setCursor(Qt::PointingHandCursor);
    }
    line->addWidget(words, 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && tap) tap();
  }

 private:
  std::function<void()> tap;
};

}  // namespace

// The stack starts with the loading page alone; present adds the second page once the read has
// ended.
PublicBusinessProfileScreen::PublicBusinessProfileScreen(QString id, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"PublicBusinessProfileScreen"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new PageHeader(u"Business Profile"_s, this));
  body = new QStackedWidget(this);
  body->addWidget(new AppLoadingState(u"Loading business profile..."_s, body));
  outer->addWidget(body, 1);

  // One read when the page opens; later redraws keep what it found.
  kit::detach(
      [](QPointer<PublicBusinessProfileScreen> self, QString id) -> kit::Task<void> {
        // The coroutine holds the screen by a guarded pointer passed as a parameter, since the
        // page can be closed while the read is under way.
        std::optional<kit::Map> profile;
        try {
          cloud::Firestore *db = AppCloud::firestore();
          // A document id cannot contain a slash, which would turn it into a longer path, so such
          // an id is treated as not found without a read.
          if (db && !id.isEmpty() && !id.contains(u'/')) {
            auto reading = db->collection(u"businessProfiles"_s).doc(id).get();
            const cloud::DocumentSnapshot snap = co_await reading;
            if (snap.exists()) profile = snap.data();
          }
        } catch (...) {
          // A failed read ends like a missing document, so the visitor sees the "not found" page
          // and no error dialog.
          profile.reset();
        }
        if (self) self->present(profile);
      }(this, businessId),
      u"PublicBusinessProfileScreen.load"_s);
}

PublicBusinessProfileScreen::~PublicBusinessProfileScreen() = default;

// Text that begins with "http" is kept as it is; a bare domain name gets the https scheme in
// front.
QString PublicBusinessProfileScreen::websiteAddress(const QString &text) {
  return text.startsWith(u"http"_s) ? text : u"https://"_s + text;
}

// The contact lines in the order shown, without the empty ones; the list is empty until a verified
// profile is on screen.
QStringList PublicBusinessProfileScreen::contactTexts() const { return contacts; }

// Builds the page for the outcome of the read. A profile whose status is anything but "verified"
// is handled exactly like one that does not exist, so the visitor cannot tell the two apart.
void PublicBusinessProfileScreen::present(const std::optional<kit::Map> &profile) {
  // Dereferences the profile without a test, so it may be called only below the check that
  // follows.
  const auto text = [&](const char *key) { return profile->value(QString::fromLatin1(key)).asString(); };
  if (!profile || profile->value(u"status"_s).asString() != u"verified"_s) {
    shownState = u"missing"_s;
    body->addWidget(new AppEmptyState({.icon = {u"storefront"_s, &kit::ColorScheme::primary, 30},
                                       .title = u"Business not found"_s,
                                       .message = u"This business listing is not available right now."_s},
                                      body));
    // The loading page stays at index 0, so the page just added is the last one.
    body->setCurrentIndex(body->count() - 1);
    return;
  }
  shownState = u"shown"_s;
  auto *scroll = new QScrollArea(body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  auto *centring = new QHBoxLayout(content);
  centring->setContentsMargins(16, 24, 16, 24);
  auto *card = new QWidget(content);
  // In a wide window the card stops growing at 640 and the layout centres it; on a narrow one it
  // takes the width between the margins.
  card->setMaximumWidth(640);
  centring->addWidget(card);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new PublicProfileLogo(text("logoUrl"), card), 0, Qt::AlignHCenter);
  QLabel *name = businessText(text("businessName"), 24, true, card);
  name->setObjectName(u"publicProfileName"_s);
  name->setAlignment(Qt::AlignCenter);
  column->addWidget(name);
  if (const QString category = text("category"); !category.isEmpty()) {
    QLabel *chip = businessText(category, 13, false, card);
    chip->setObjectName(u"publicProfileCategory"_s);
    // The category is a small pill hugging its text, so it must stay on one line.
    chip->setWordWrap(false);
    chip->setContentsMargins(12, 4, 12, 4);
    chip->setStyleSheet(u"QLabel#publicProfileCategory { border-radius: 12px; background: palette(alternate-base); }"_s);
    column->addWidget(chip, 0, Qt::AlignHCenter);
  }
  if (const QString description = text("description"); !description.isEmpty()) {
    QLabel *about = businessText(description, 14, false, card);
    about->setObjectName(u"publicProfileDescription"_s);
    about->setAlignment(Qt::AlignCenter);
    kit::setThemedColor(about, &kit::ColorScheme::onSurfaceVariant);
    column->addWidget(about);
  }
  // The member chat is null until this point, which is why openChat tests it.
  chat = new BusyButton(u"Chat"_s, card);
  chat->setBusyText(u"Opening chat..."_s);
  chat->setObjectName(u"publicProfileChat"_s);
  chat->setProperty("filled", true);
  chat->setMinimumHeight(44);
  kit::Icons::showThemed(chat, {u"chat_bubble_outline"_s, &kit::ColorScheme::onPrimary, 20});
  connect(chat, &QPushButton::clicked, this, [this] { kit::detach(openChat(), u"PublicBusinessProfileScreen.chat"_s); });
  column->addWidget(chat);

  // Kept in a member because openWebsite reads it later, when the row is tapped.
  website = text("website");
  struct Contact {
    const char *icon;
    QString text;
    bool link;
  };
  const QList<Contact> lines{{"phone", text("phoneNumber"), false},
                             {"email", text("contactEmail"), false},
                             {"link", website, true},
                             {"place", text("address"), false}};
  auto *box = new QFrame(card);
  box->setObjectName(u"publicProfileContacts"_s);
  box->setFrameShape(QFrame::StyledPanel);
  auto *rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  for (const Contact &c : lines) {
    // Details the business left out get no row and do not appear in contactTexts either.
    if (c.text.isEmpty()) continue;
    contacts << c.text;
    std::function<void()> tap;
    // Only the website row gets an action. The closure may hold this, as the row is a descendant
    // of the screen and is destroyed with it.
    if (c.link) tap = [this] { openWebsite(); };
    rows->addWidget(new PublicProfileContactRow(QString::fromLatin1(c.icon), c.text, std::move(tap), box));
  }
  // Without a single contact the frame would be an empty outlined box, so it is hidden.
  box->setVisible(!contacts.isEmpty());
  column->addWidget(box);
  column->addStretch(1);
  scroll->setWidget(content);
  body->addWidget(scroll);
  body->setCurrentWidget(scroll);
}

void PublicBusinessProfileScreen::openWebsite() {
  const QUrl url(websiteAddress(website), QUrl::StrictMode);
  // Strict parsing turns malformed text into an invalid URL. That, or an address without a host,
  // makes the tap do nothing; the error message is kept for an address the platform would not
  // open.
  if (!url.isValid() || url.host().isEmpty()) return;
  if (!openPlatformUrl(url.toString())) {
    const QString sentence = u"Could not open that link."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(sentence)), {.message = sentence});
  }
}

// Opens the chat with the business's owner. The business id doubles as the owner's user id, so it
// serves both to look up the user and to find or create the chat. The flag opening turns away a
// second tap until the first has finished.
kit::Task<void> PublicBusinessProfileScreen::openChat() {
  if (opening || !chat) co_return;
  opening = true;
  chat->setBusy(true, u"Opening chat"_s);
  chat->setEnabled(false);
  QPointer<PublicBusinessProfileScreen> self(this);
  try {
    ChatService chats;
    auto reading = chats.getUser(businessId);
    const std::optional<UserModel> owner = co_await reading;
    // Tested before the chat is requested, so no chat is created for an owner who does not exist.
    if (!owner) throw kit::UserError(u"This business owner could not be found."_s);
    auto creating = chats.getOrCreateChat(businessId);
    const QString chatId = co_await creating;
    // If the visitor has left in the meantime, no chat page is pushed over whatever they are
    // looking at now.
    if (!self) co_return;
    destination::ChatPage page;
    page.chatId = chatId;
    page.other = *owner;
    page.isGroup = false;
    Destinations::open(self, u"PublicBusinessProfileScreen.chat"_s, destination::chat, page, u"ChatScreen"_s);
  } catch (...) {
    // Errors from either request and the missing owner all end here, and are shown only while the
    // screen still exists.
    if (self) ErrorHandler::show(self, std::current_exception());
  }
  if (!self) co_return;
  // Reached after success as well as failure, so the button works again when the visitor comes
  // back from the chat.
  opening = false;
  chat->setBusy(false);
  chat->setEnabled(true);
}

namespace {
// Initialising this constant is what registers the screen, before main runs; its value is not
// read, hence the attribute.
[[maybe_unused]] const bool publicBusinessProfileDestination = Destinations::add<destination::PublicBusinessProfilePage>(
    destination::publicBusinessProfile,
    [](const destination::PublicBusinessProfilePage &page) { return new PublicBusinessProfileScreen(page.businessId); });
}  // namespace
