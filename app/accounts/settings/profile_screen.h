#pragma once
// The user's own profile and the settings hub: one header (wall picture, photo in the status ring,
// e-mail, verified ribbon, about, follow counts) over either the profile's sections or the account
// settings list, from the live users/{uid} document and the signed-in account.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/accounts/live_user_document.h"
#include "app/shell/screen_context_service.h"
#include "cloud/auth/auth.h"
#include "kit/value.h"

enum class ProfileView { profile, settings };

class FollowCountsBar;
class PageHeader;
class ProfileSettingsList;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class StatusAvatar;

// What the profile shows, from the stored document and the signed-in account.
struct ProfileValues {
  QString shownName;
  QString email;
  QString verifiedPhone;  // phoneNumber once its code was confirmed
  QString photoAddress;
  QString wallPicture;
  std::optional<QByteArray> photoPreview;
  QString about;
  QString initial;
  bool verified = false;
  bool identityConfirmed = false;
  bool staff = false;
  bool deskOperator = false;
  bool recoverable = false;
  bool accountEmailVerified = false;
  bool twoStepPinOn = false;
  bool presenceShown = true;
  QString username;
  int completedItems = 0;
  QString storedName;  // displayName as text, for the ribbon's explainer

  static ProfileValues from(const kit::Map &doc, const std::optional<cloud::User> &account);
  // Standard base64; none when empty or not decodable.
  static std::optional<QByteArray> decodePhotoPreview(const QString &text);
};

class ProfileScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  enum class Form { tab, page };
  enum class Section { videos, posts, pictures };
  explicit ProfileScreen(ProfileView view = ProfileView::profile, Form form = Form::page, QWidget *parent = nullptr);
  ~ProfileScreen() override;
  ProfileView view() const { return shown; }
  QString title() const;
  ScreenContext screenContext() const override { return ScreenContext::profile(); }

  const ProfileValues &values() const { return current; }
  QLineEdit *nameField() const { return name; }
  QToolButton *saveNameButton() const { return saveName; }
  bool isSaving() const { return saving; }
  Section section() const { return selected; }
  void selectSection(Section section);
  StatusAvatar *statusAvatar() const { return ring; }
  // The chosen section's view (the posts list or the pictures grid), null for one not built yet.
  QWidget *sectionView() const { return sectionBody; }
  ProfileSettingsList *settingsList() const { return settings; }
  FollowCountsBar *countsBar() const { return counts; }
  // The own active statuses, oldest first (their ids).
  const QStringList &ownStatuses() const { return statuses; }

  bool eventFilter(QObject *watched, QEvent *event) override;
  void saveDisplayName();
  void openPhoto();
  void openEditor();

 private:
  void build(QWidget *content);
  void render();
  void watchStatuses();
  kit::Task<void> saveNameSteps();
  kit::Task<void> editProfile();
  void loadUserData();

  ProfileView shown;
  PageHeader *header = nullptr;
  QStackedLayout *stack = nullptr;
  QWidget *loadingPage = nullptr;
  QWidget *errorPage = nullptr;
  QWidget *contentPage = nullptr;
  LiveUserDocument document;
  ProfileValues current;
  QString uid;
  bool saving = false;
  Section selected = Section::videos;
  QStringList statuses;
  cloud::ListenerRegistration statusListener;

  QWidget *wall = nullptr;
  QVBoxLayout *wallBox = nullptr;
  QString wallShown;
  StatusAvatar *ring = nullptr;
  QWidget *photo = nullptr;
  QLineEdit *name = nullptr;
  QToolButton *saveName = nullptr;
  QLabel *nameLabel = nullptr;      // the profile view: who this is, as others see it
  QLabel *usernameLabel = nullptr;
  QLabel *phoneLabel = nullptr;
  QLabel *emailLabel = nullptr;
  QWidget *ribbonHolder = nullptr;
  QLabel *aboutLabel = nullptr;
  FollowCountsBar *counts = nullptr;
  QList<QPushButton *> sectionTabs;
  QVBoxLayout *sectionHolder = nullptr;
  QPointer<QWidget> sectionBody;
  ProfileSettingsList *settings = nullptr;
};
