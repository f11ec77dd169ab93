#pragma once
// The editor of a new status: a text on a chosen background, or a photo or a video with the same text
// as its caption; the font preset, the alignment and whether others may repost it. It posts through
// StoryService and closes with true once the status is stored.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <functional>

#include "app/stories/story_service.h"
#include "kit/task.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
namespace app {
class TextFieldController;
}
namespace kit {
class ProgressRing;
}
class StoryComposerPreview;

class StoryComposerScreen : public QWidget {
  Q_OBJECT
 public:

  explicit StoryComposerScreen(QWidget *parent = nullptr);
  ~StoryComposerScreen() override;

  // The state, as the screen holds it.
  QString text() const;
  const std::optional<QByteArray> &photo() const { return photoBytes; }
  const std::optional<QByteArray> &video() const { return videoBytes; }
  const QString &videoMimeType() const { return videoMime; }
  const QString &videoExtension() const { return videoExt; }
  int backgroundIndex() const { return background; }
  int fontPresetIndex() const { return fontIndex; }
  Qt::Alignment alignment() const { return align; }
  bool allowRepost() const { return repostAllowed; }
  bool posting() const { return isPosting; }
  const std::optional<QString> &progressLabel() const { return progress; }

  // The controls, for tests and shortcuts.
  QPlainTextEdit *textField() const { return textEdit; }
  QPlainTextEdit *captionField() const { return captionEdit; }
  QPushButton *postButton() const { return post; }
  QToolButton *fontButton() const { return fontTool; }
  QToolButton *alignButton() const { return alignTool; }
  QAbstractButton *chip(const QString &label) const;
  QList<QAbstractButton *> swatches() const { return swatchButtons; }
  QCheckBox *repostSwitch() const { return repostToggle; }
  QLabel *repostSubtitle() const { return repostNote; }
  QString postLabel() const;

  // The preview card's height for a screen of `screenHeight` logical pixels.
  static int previewHeightFor(int screenHeight);

  kit::Task<void> pickImage();
  kit::Task<void> pickVideo();
  kit::Task<void> postStatus();
  void textOnly();
  void nextFont();
  void nextAlignment();
  void selectBackground(int index);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  friend class StoryComposerPreview;
  void placeOnCard();
  void onTextChanged(const QString &typed);
  void refresh();
  void refreshPostButton();
  void showMediaMode();
  // The picked file's path and bytes, none when cancelled; a failure to read is thrown.
  kit::Task<std::optional<std::pair<QString, QByteArray>>> pickFile(bool video);

  std::optional<QByteArray> photoBytes;
  std::optional<QByteArray> videoBytes;
  QString videoMime = QStringLiteral("video/mp4");
  QString videoExt = QStringLiteral("mp4");
  int background = 0;
  int fontIndex = 0;
  Qt::Alignment align = Qt::AlignHCenter;
  bool repostAllowed = true;
  bool isPosting = false;
  std::optional<QString> progress;
  StoryService service;
  bool syncing = false;
  bool focusedOnce = false;

  StoryComposerPreview *preview = nullptr;
  QPlainTextEdit *textEdit = nullptr;
  QPlainTextEdit *captionEdit = nullptr;
  app::TextFieldController *textController = nullptr;
  app::TextFieldController *captionController = nullptr;
  QWidget *textHolder = nullptr;
  QWidget *captionHolder = nullptr;
  QPushButton *post = nullptr;
  kit::ProgressRing *postRing = nullptr;
  QLabel *postText = nullptr;
  QToolButton *fontTool = nullptr;
  QToolButton *alignTool = nullptr;
  QList<QAbstractButton *> chips;
  QList<QAbstractButton *> swatchButtons;
  QCheckBox *repostToggle = nullptr;
  QLabel *repostNote = nullptr;
};
