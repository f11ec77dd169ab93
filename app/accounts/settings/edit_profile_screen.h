#pragma once
// The signed-in user's own profile editor: name, photo, wall picture, phone, about line and state.
// Pictures are picked into memory and uploaded only on save; the save goes through
// AuthService::updateProfile. A new phone number is first confirmed with a code sent to it (the one-time
// code page). Closes with true after a successful save.

#include <QByteArray>
#include <QWidget>

#include <exception>
#include <optional>

class AppEmptyState;
class PageHeader;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

class EditProfileScreen : public QWidget {
  Q_OBJECT
 public:
  explicit EditProfileScreen(QWidget *parent = nullptr);
  ~EditProfileScreen() override;

  QLineEdit *nameField() const { return name; }
  QLineEdit *phoneField() const { return phone; }
  QPlainTextEdit *aboutField() const { return about; }
  QComboBox *stateBox() const { return state; }
  QPushButton *saveButton() const { return save; }
  QToolButton *detectButton() const { return detect; }
  QString nameError() const;
  bool isLoading() const { return loading; }
  bool isSaving() const { return saving; }
  bool hasNewPhoto() const { return newPhoto.has_value(); }
  bool hasNewWall() const { return newWall.has_value(); }
  std::optional<QString> chosenState() const { return stateChoice; }

  // The picker's bytes, as a pick would hand them over (a cancelled pick is none).
  void takePhoto(std::optional<QByteArray> bytes);
  void takeWall(std::optional<QByteArray> bytes);
  void undoWall();
  void startSave();
  void startDetectState();
  void retryLoad();

 private:
  kit::Task<void> loadCurrentProfile();
  kit::Task<void> saveSteps();
  kit::Task<bool> confirmNewPhone(QString number);
  kit::Task<void> detectState();
  void renderPictures();
  void renderState();
  std::optional<QByteArray> pickPicture(const QString &title);

  bool loading = true;
  bool loadFailed = false;
  std::exception_ptr loadError;
  bool saving = false;
  bool detecting = false;
  std::optional<QByteArray> newPhoto;
  std::optional<QByteArray> newWall;
  std::optional<QString> photoUrl;
  std::optional<QString> wallUrl;
  std::optional<QString> photoPreview;
  std::optional<QString> stateChoice;
  QString storedPhone;  // the number on the profile; another one is saved only through a code sent to it

  QStackedLayout *stack = nullptr;
  QWidget *errorHolder = nullptr;
  QWidget *loadingPage = nullptr;
  QWidget *formPage = nullptr;
  QPushButton *wallBox = nullptr;
  QToolButton *wallUndo = nullptr;
  QToolButton *photoButton = nullptr;
  QLineEdit *name = nullptr;
  QLabel *nameErrorLabel = nullptr;
  QLineEdit *phone = nullptr;
  QPlainTextEdit *about = nullptr;
  QComboBox *state = nullptr;
  QToolButton *detect = nullptr;
  QPushButton *save = nullptr;
};
