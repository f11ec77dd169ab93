/*
 * Lets a signed-in user change name, phone, about text, state, profile photo and wall picture, and
 * saves them in one go. The constructor builds the form inside a stack with a loading page and an
 * error page, then starts the load that fills the fields. Picked pictures stay in memory as bytes
 * until the save uploads them, and a changed phone number must be confirmed by code before
 * anything is uploaded or written. Loading, saving and state detection are coroutines that test
 * whether the page still exists after waiting, because it can be closed meanwhile.
 */
#include "app/common/wheel_guard.h"
#include "app/accounts/settings/edit_profile_screen.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

#include "app/app_scope.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/storage_service.h"
#include "app/common/text/nigerian_states.h"
#include "app/common/app_loading_states.h"
#include "app/common/media/app_network_image.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "app/accounts/signin/onboarding_service.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/geolocation.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives nullopt for a null value but keeps an empty string as a value, so callers can tell the two
// apart.
std::optional<QString> optionalField(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  if (v.isNull()) return std::nullopt;
  return v.asString();
}

// Missing bytes and bytes that do not decode both give a null image, which callers test with
// isNull() to fall back to something else.
QImage imageOf(const std::optional<QByteArray> &bytes) {
  QImage image;
  if (bytes) image.loadFromData(*bytes);
  return image;
}

// Scales until the shorter side reaches the wanted length and lets the longer one run over: with
// side 112, a 400x200 picture becomes 224x112.
QIcon scaledIcon(const QImage &image, int side) {
  if (image.isNull()) return {};
  return QIcon(QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
}

}  // namespace

EditProfileScreen::EditProfileScreen(QWidget *parent) : QWidget(parent) {
  WheelGuard::apply(this);
  setObjectName(u"EditProfileScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  cloud::Auth *auth = AppCloud::auth();
  const auto account = auth ? auth->currentUser() : std::nullopt;
  // Without an account the page is just a notice, and none of the form's widgets are created. That
  // is why startSave, startDetectState and nameError test a widget pointer before they go on.
  if (!account) {
    AppEmptyStateOptions o;
    o.icon = kit::ThemedIcon(u"person_off"_s, &kit::ColorScheme::primary);
    o.title = u"Not signed in"_s;
    o.message = u"Sign in again to edit your profile."_s;
    layout->addWidget(new AppEmptyState(o, this), 1);
    loading = false;
    return;
  }
  layout->addWidget(new PageHeader(u"Edit Profile"_s, this));
  stack = new QStackedLayout;
  layout->addLayout(stack, 1);
  loadingPage = new AppLoadingState(u"Loading profile..."_s, this);
  // The order of adding matters: loading is page 0, the error holder is page 1 and the form's
  // scroll area is page 2, and loadCurrentProfile shows the form by that number.
  stack->addWidget(loadingPage);
  errorHolder = new QWidget(this);
  new QVBoxLayout(errorHolder);
  stack->addWidget(errorHolder);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  formPage = new QWidget(scroll);
  auto *outer = new QHBoxLayout(formPage);
  auto *card = new QWidget(formPage);
  card->setMaximumWidth(560);
  auto *form = new QVBoxLayout(card);
  outer->addStretch(1);
  // The card takes nearly all the width while the window is narrow. Once it reaches its maximum of
  // 560, the two equal stretches share the rest and keep it centred.
  outer->addWidget(card, 100);
  outer->addStretch(1);

  wallBox = new QPushButton(card);
  wallBox->setObjectName(u"wallPicker"_s);
  wallBox->setMinimumHeight(140);
  wallBox->setStyleSheet(u"QPushButton { background: rgba(0, 109, 156, 0.12); border-radius: 16px; }"_s);
  connect(wallBox, &QPushButton::clicked, this, [this] { takeWall(pickPicture(u"Choose a wall picture"_s)); });
  form->addWidget(wallBox);
  // The undo button is a child of the wall button and sits in no layout, so renderPictures places
  // it by hand.
  wallUndo = new QToolButton(wallBox);
  wallUndo->setObjectName(u"undoWall"_s);
  wallUndo->setAccessibleName(u"Undo wall picture choice"_s);
  wallUndo->setIcon(kit::Icons::icon(u"close"_s, Qt::white));
  wallUndo->hide();
  connect(wallUndo, &QToolButton::clicked, this, [this] { undoWall(); });

  photoButton = new QToolButton(card);
  photoButton->setObjectName(u"profilePhotoPicker"_s);
  photoButton->setAccessibleName(u"Change profile photo"_s);
  photoButton->setFixedSize(112, 112);
  photoButton->setIconSize(QSize(112, 112));
  connect(photoButton, &QToolButton::clicked, this, [this] { takePhoto(pickPicture(u"Choose a profile photo"_s)); });
  form->addWidget(photoButton, 0, Qt::AlignHCenter);

  name = new QLineEdit(card);
  name->setObjectName(u"displayName"_s);
  name->setAccessibleName(u"Display name"_s);
  // When the user clears the field, the account's present name still shows as a hint.
  name->setPlaceholderText(account->displayName.isEmpty() ? u"Display name"_s : account->displayName);
  name->setMaxLength(AuthService::maxDisplayNameLength);
  name->setText(account->displayName);
  form->addWidget(new QLabel(u"Display name"_s, card));
  form->addWidget(name);
  nameErrorLabel = new QLabel(card);
  nameErrorLabel->setObjectName(u"nameError"_s);
  kit::setThemedColor(nameErrorLabel, &kit::ColorScheme::error);
  nameErrorLabel->hide();
  form->addWidget(nameErrorLabel);
  // textEdited fires for the user's typing but not for setText, so an old name error goes away as
  // soon as the user starts to correct it.
  connect(name, &QLineEdit::textEdited, this, [this] { nameErrorLabel->hide(); });

  phone = new QLineEdit(card);
  phone->setObjectName(u"phone"_s);
  phone->setAccessibleName(u"Phone"_s);
  phone->setPlaceholderText(u"Optional"_s);
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  form->addWidget(new QLabel(u"Phone"_s, card));
  form->addWidget(phone);
  connect(phone, &QLineEdit::returnPressed, this, [this] { startSave(); });

  about = new QPlainTextEdit(card);
  about->setObjectName(u"about"_s);
  about->setAccessibleName(u"About"_s);
  about->setPlaceholderText(u"A short line about you"_s);
  about->setMaximumHeight(80);
  // QPlainTextEdit has no length limit of its own, so the text is cut after each change. A paste
  // that brings it to 150 UTF-16 units keeps the first 140. Text set by loadCurrentProfile passes
  // through here too.
  connect(about, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = about->toPlainText();
    if (text.size() > 140) {
      // setPlainText would emit textChanged again from inside its own handler. It also resets the
      // cursor to the start, so the cursor is put back at the end for further typing.
      QSignalBlocker block(about);
      about->setPlainText(text.left(140));
      about->moveCursor(QTextCursor::End);
    }
  });
  form->addWidget(new QLabel(u"About"_s, card));
  form->addWidget(about);

  auto *stateRow = new QHBoxLayout;
  state = new QComboBox(card);
  state->setObjectName(u"state"_s);
  state->setAccessibleName(u"State"_s);
  state->setPlaceholderText(u"Optional"_s);
  state->addItems(nigerianStates());
  state->setCurrentIndex(-1);
  // activated fires when the user picks an entry, not when code sets the index, so renderState can
  // move the selection without changing stateChoice.
  connect(state, &QComboBox::activated, this, [this](int index) { stateChoice = state->itemText(index); });
  stateRow->addWidget(state, 1);
  detect = new QToolButton(card);
  detect->setObjectName(u"detectState"_s);
  detect->setToolTip(u"Detect my state"_s);
  detect->setAccessibleName(u"Detect my state"_s);
  kit::Icons::showThemed(detect, {u"my_location"_s, &kit::ColorScheme::primary});
  connect(detect, &QToolButton::clicked, this, [this] { startDetectState(); });
  stateRow->addWidget(detect);
  form->addWidget(new QLabel(u"State"_s, card));
  form->addLayout(stateRow);

  save = new QPushButton(u"Save"_s, card);
  save->setObjectName(u"saveProfile"_s);
  save->setMinimumHeight(50);
  save->setIcon(kit::Icons::icon(u"check"_s, Qt::white));
  connect(save, &QPushButton::clicked, this, [this] { startSave(); });
  form->addWidget(save);
  form->addStretch(1);
  scroll->setWidget(formPage);
  stack->addWidget(scroll);

  // The account's own photo is put in place first, so there is a picture to draw before the user
  // document has been read; the document can then replace it.
  if (!account->photoUrl.isEmpty()) photoUrl = account->photoUrl;
  renderPictures();
  kit::detach(loadCurrentProfile(), u"EditProfileScreen.loadCurrentProfileImage"_s);
}

EditProfileScreen::~EditProfileScreen() = default;

// isVisible() is also false while a parent is hidden, so an error is reported only when it is
// really on screen.
QString EditProfileScreen::nameError() const { return nameErrorLabel && nameErrorLabel->isVisible() ? nameErrorLabel->text() : QString(); }

void EditProfileScreen::retryLoad() { kit::detach(loadCurrentProfile(), u"EditProfileScreen.loadCurrentProfileImage"_s); }

// Reads the user's document into the fields and ends on the form or on the error page. It serves
// both the first load and a retry, so it starts by clearing the failed state and showing the
// loading page again.
kit::Task<void> EditProfileScreen::loadCurrentProfile() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return;
  kit::Alive alive(this);
  loading = true;
  loadFailed = false;
  stack->setCurrentWidget(loadingPage);
  try {
    auto reading = db->doc(u"users/"_s + uid).get();
    const cloud::DocumentSnapshot snap = co_await reading;
    if (!alive) co_return;
    const kit::Map d = snap.data();
    // The key test keeps the account's photo when the document has no such field. A field that is
    // present but null does replace it, with nullopt, and so clears the photo.
    if (d.contains(u"photoURL"_s)) photoUrl = optionalField(d, "photoURL");
    if (d.contains(u"wallPhotoURL"_s)) wallUrl = optionalField(d, "wallPhotoURL");
    photoPreview = optionalField(d, "photoPreviewBase64");
    // Kept as the number that needs no confirmation: saveSteps compares the field with it and asks
    // for a code only when they differ.
    storedPhone = d.value(u"phoneNumber"_s).asString();
    phone->setText(storedPhone);
    about->setPlainText(d.value(u"about"_s).asString());
    stateChoice = matchNigerianState(optionalField(d, "state"));
    loading = false;
    renderPictures();
    // Must follow the assignment of stateChoice, since it copies that value into the combo box.
    renderState();
    stack->setCurrentIndex(2);
  } catch (...) {
    // Recorded before the page is tested, so a failed read is logged even if the user has already
    // left.
    ErrorHandler::recordError(std::current_exception(), QString(), u"EditProfileScreen.loadCurrentProfileImage"_s);
    if (!alive) co_return;
    loading = false;
    loadFailed = true;
    loadError = std::current_exception();
    // Clears the message of an earlier failed try so that retries do not pile up. The holder's
    // layout is not a widget, so it survives and takes the new message.
    for (QWidget *old : errorHolder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    AppErrorFromErrorOptions o;
    o.title = u"Could not load profile"_s;
    o.onRetry = [this] { retryLoad(); };
    errorHolder->layout()->addWidget(AppErrorState::fromError(loadError, o, errorHolder));
    stack->setCurrentWidget(errorHolder);
  }
}

void EditProfileScreen::renderState() {
  // Both an unset choice and a name that is not in the list end as -1, which leaves the box
  // without a selection and shows its placeholder.
  state->setCurrentIndex(stateChoice ? int(nigerianStates().indexOf(*stateChoice)) : -1);
}

// Redraws both pictures from the present fields. It can be called at any time, and is called after
// each pick, undo, load and finished fetch.
void EditProfileScreen::renderPictures() {
  // The wall: the new picture, else the current one, else the invitation to add one.
  const bool hasWall = newWall || (wallUrl && !wallUrl->trimmed().isEmpty());
  wallBox->setAccessibleName(hasWall ? u"Change wall picture"_s : u"Add a wall picture"_s);
  wallBox->setText(hasWall ? u"Change"_s : u"Add a wall picture"_s);
  wallBox->setIcon(newWall ? scaledIcon(imageOf(newWall), 120) : QIcon());
  // Undo shows only for a newly picked wall; it drops that pick and does not remove a stored wall.
  wallUndo->setVisible(newWall.has_value());
  wallUndo->move(wallBox->width() - 36, 8);
  // The face is the first of these that gives an image: the new photo, the photo at photoUrl, the
  // small preview from the document, and last the person icon.
  QImage face = imageOf(newPhoto);
  // If the picture is not at hand yet, this pass goes on to the preview, and the callback runs the
  // whole method again later.
  if (face.isNull() && photoUrl && !photoUrl->isEmpty())
    if (const auto cached = AppNetworkImage::cachedOrFetch(*photoUrl, 112, this, [this] { renderPictures(); })) face = *cached;
  if (face.isNull() && photoPreview) {
    // Aborting on errors makes a damaged preview count as no preview; the default mode would skip
    // bad characters and hand on wrong bytes.
    const auto decoded = QByteArray::fromBase64Encoding(photoPreview->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) face = imageOf(decoded.decoded);
  }
  kit::Icons::showThemed(photoButton, face.isNull() ? kit::ThemedIcon(u"person"_s, &kit::ColorScheme::primary, 64)
                                                    : kit::ThemedIcon(scaledIcon(face, 112)));
}

// Returns nullopt when there is no file dialog, when the user cancels and when the file cannot be
// opened. takePhoto and takeWall ignore nullopt, so cancelling keeps an earlier pick. Only the
// first chosen file is read.
std::optional<QByteArray> EditProfileScreen::pickPicture(const QString &title) {
  auto &dialogs = AppCloud::platform().fileDialogs;
  if (!dialogs) return std::nullopt;
  kit::OpenFileOptions options;
  options.title = title;
  options.filters = {{u"Pictures"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s}}};
  const QStringList picked = dialogs->openFiles(options);
  if (picked.isEmpty()) return std::nullopt;
  QFile file(picked.first());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

void EditProfileScreen::takePhoto(std::optional<QByteArray> bytes) {
  if (!bytes) return;
  newPhoto = std::move(bytes);
  renderPictures();
}

void EditProfileScreen::takeWall(std::optional<QByteArray> bytes) {
  if (!bytes) return;
  newWall = std::move(bytes);
  renderPictures();
}

void EditProfileScreen::undoWall() {
  newWall.reset();
  renderPictures();
}

void EditProfileScreen::startSave() {
  // Disabling the Save button does not stop Enter in the phone field, which also comes here, so
  // the flag is what prevents a second save during the first.
  if (saving || !name) return;
  kit::detach(saveSteps(), u"EditProfileScreen.save"_s);
}

// Runs the save in a fixed order: check the name, confirm a changed phone, upload the pictures,
// write the profile. The first failure skips the remaining steps, and the shared end makes the
// button usable again if the page is still there.
kit::Task<void> EditProfileScreen::saveSteps() {
  QString displayName;
  try {
    // A rejected name returns before saving is set and the button is disabled, so there is nothing
    // to put back; the message appears under the field instead of as a general error.
    displayName = AuthService::checkedDisplayName(name->text());
  } catch (const kit::UserError &e) {
    nameErrorLabel->setText(QString::fromUtf8(e.what()));
    nameErrorLabel->show();
    co_return;
  }
  kit::Alive alive(this);
  saving = true;
  nameErrorLabel->hide();
  save->setEnabled(false);
  save->setText(u"Saving..."_s);
  save->setAccessibleDescription(u"Saving profile"_s);
  try {
    const QString uid = AppCloud::currentUid();
    if (uid.isEmpty()) throw kit::UserError(u"Not signed in"_s);
    const QString number = phone->text().trimmed();
    // An empty field never asks for a code, and neither does the loaded number: with "123" stored,
    // " 123 " is trimmed to the same text and passes.
    if (!number.isEmpty() && number != storedPhone) {
      auto confirming = confirmNewPhone(number);
      const bool confirmed = co_await confirming;
      if (!alive) co_return;
      if (!confirmed) throw kit::UserError(u"Confirm your new phone number with the code sent to it."_s);
      // Remembered at once, so if a later upload or write fails, the next try does not ask for a
      // code for the same number again.
      storedPhone = number;
    }
    StorageService storage(AppCloud::storage());
    std::optional<AvatarUpload> photo;
    if (newPhoto) {
      auto uploading = storage.uploadAvatarBytes(uid, *newPhoto);
      photo = co_await uploading;
    }
    std::optional<WallUpload> wallPicture;
    if (newWall) {
      auto uploading = storage.uploadWallBytes(*newWall, u"profile_walls"_s, uid);
      wallPicture = co_await uploading;
    }
    AuthService::ProfileExtras extras;
    // An empty phone field leaves this extra unset, while the about text is passed even when
    // empty.
    if (!number.isEmpty()) extras.phoneNumber = number;
    extras.about = about->toPlainText().trimmed();
    extras.state = stateChoice;
    if (wallPicture) {
      extras.wallPhotoURL = wallPicture->url;
      extras.wallPhotoPath = wallPicture->path;
    }
    AuthService *service = AppScope::authService(this);
    if (!service) throw kit::UserError(u"Not signed in"_s);
    // The photo's three values are passed together or not at all, so the path, preview and address
    // always belong to the same upload.
    auto writing = service->updateProfile(displayName, photo ? std::optional<QString>(photo->storagePath) : std::nullopt,
                                          photo ? std::optional<QString>(photo->previewBase64) : std::nullopt,
                                          photo ? std::optional<QString>(photo->downloadUrl) : std::nullopt, extras);
    co_await writing;
    if (alive) {
      ErrorHandler::success(this, u"Profile saved"_s);
      // The true result tells whoever opened this page that the profile was saved.
      if (auto *route = kit::Route::of(this)) route->navigator()->pop(kit::Value(true));
    }
  } catch (...) {
    if (alive) {
      ShowOptions o;
      o.message = u"Talvik could not save your profile. "_s + ErrorHandler::getMessage(std::current_exception());
      ErrorHandler::show(this, std::current_exception(), o);
    }
  }
  // Tested again because the page may have gone while waiting or through the pop above; the
  // members below belong to it.
  if (!alive) co_return;
  saving = false;
  save->setEnabled(true);
  save->setText(u"Save"_s);
}

// The backend puts the number on the profile when the code it sends there is verified.
kit::Task<bool> EditProfileScreen::confirmNewPhone(QString number) {
  // The number is a by-value parameter, so the coroutine keeps its own copy over the waits. The
  // change is requested before the code is sent, and the result is true only if the code page
  // reports success while this page still exists.
  kit::Alive alive(this);
  OnboardingService onboarding;
  auto asking = onboarding.requestContactChange(u"phoneNumber"_s, number);
  co_await asking;
  auto sending = onboarding.sendOtp(u"sms"_s);
  co_await sending;
  if (!alive) co_return false;
  kit::Navigator *nav = kit::Navigator::of(this);
  auto page = nav ? Destinations::routeOrRecord(u"EditProfileScreen.confirmPhone"_s, destination::otpVerify,
                                                destination::OtpVerifyPage{AppCloud::currentUid(), true})
                  : nullptr;
  // With no navigator or no route the code cannot be entered, so the number counts as unconfirmed
  // and saveSteps stops with its error.
  if (!page) co_return false;
  auto pushed = nav->push(std::move(page));
  // Waits here until the code page closes and takes its result as the answer.
  const kit::Value verified = co_await pushed;
  co_return alive && verified.asBool();
}

void EditProfileScreen::startDetectState() {
  // One detection at a time; detectState clears the flag and enables the button again on success
  // and on failure.
  if (detecting || !detect) return;
  kit::detach(detectState(), u"EditProfileScreen.detectState"_s);
}

kit::Task<void> EditProfileScreen::detectState() {
  kit::Alive alive(this);
  detecting = true;
  detect->setEnabled(false);
  try {
    auto geo = AppCloud::platform().geolocation;
    if (!geo) throw kit::UserError(u"Could not read your position on this device."_s);
    if (!geo->isServiceEnabled()) throw kit::UserError(u"Turn on location services to detect your state."_s);
    kit::GeoPermission permission = geo->checkPermission();
    // The user is asked only when permission is plainly denied, and the answer replaces the first
    // one. Both refusals are then tested, because the request itself may end in deniedForever.
    if (permission == kit::GeoPermission::denied) permission = geo->requestPermission();
    if (permission == kit::GeoPermission::denied) throw kit::UserError(u"Talvik needs location permission to detect your state."_s);
    if (permission == kit::GeoPermission::deniedForever)
      throw kit::UserError(u"Location permission is blocked. Enable it in settings, or pick your state manually."_s);
    auto reading = geo->currentPosition(false, 15s);
    const kit::GeoFix fix = co_await reading;
    if (!alive) co_return;
    const auto found = nearestNigerianState(fix.latitude, fix.longitude);
    // No match is shown directly and not thrown, so it skips the error record in the handler below
    // and leaves the earlier choice as it was.
    if (!found) {
      ShowOptions o;
      o.message = u"Could not detect your state automatically. Please pick it manually."_s;
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Could not match your location to a state"_s)), o);
    } else {
      // Changes only the form; the state reaches the profile when the user saves.
      stateChoice = *found;
      renderState();
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), QString(), u"EditProfileScreen.detectState"_s);
    if (alive) {
      ShowOptions o;
      o.message = u"Could not detect your state. Please pick it manually."_s;
      ErrorHandler::show(this, std::current_exception(), o);
    }
  }
  if (!alive) co_return;
  detecting = false;
  detect->setEnabled(true);
}
