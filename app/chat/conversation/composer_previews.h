#pragma once
// The strips and buttons around the composer's text field: the reply and edit previews, the grid of the
// "Share" sheet with its tiles, the round microphone button and the banner shown while a voice note
// records. They keep no state of their own: the screen sets what they show.

#include <QAbstractButton>
#include <QColor>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <functional>

#include "app/chat/message_model.h"

class QLabel;
class QVariantAnimation;

class ReplyComposerPreview : public QWidget {
  Q_OBJECT
 public:
  explicit ReplyComposerPreview(std::function<void()> onCancel, QWidget *parent = nullptr);
  void setMessage(const MessageModel &message, bool isMine);
  QString title() const;
  QString previewText() const;  // the whole text, before any ellipsis
  // What the strip says of a message: its location, else its trimmed text, else its kind.
  static QString previewOf(const MessageModel &message);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void elide();
  QLabel *heading;
  QLabel *line;
  QString full;
};

class EditComposerPreview : public QWidget {
  Q_OBJECT
 public:
  explicit EditComposerPreview(std::function<void()> onCancel, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// A tile of the "Share" sheet: a 56 by 56 rounded square tinted with the option's colour holding the
// icon, and the label under it.
class AttachmentOption : public QAbstractButton {
  Q_OBJECT
 public:
  AttachmentOption(const QString &icon, const QString &label, const QColor &colour, std::function<void()> onTap,
                   QWidget *parent = nullptr);
  QString label() const { return text(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString glyph;
  QColor colour;
};

// Its children three to a row, each a third of the width less the gaps, 12 apart.
class AttachmentGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int gap = 12;
  explicit AttachmentGrid(QList<QWidget *> options, QWidget *parent = nullptr);
  QList<QWidget *> options() const { return items; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  int rowHeight() const;
  QList<QWidget *> items;
};

// The round microphone button: a microphone, a white stop mark on red while recording, or a spinner
// while the note is being sent. It is only a view: the composer reads its presses.
class VoiceRecordButton : public QToolButton {
  Q_OBJECT
 public:
  static constexpr int compactBelowWidth = 380;
  explicit VoiceRecordButton(QWidget *parent = nullptr);
  void setState(bool compact, bool recording, bool busy, bool tapEnabled);
  bool isCompact() const { return compact; }
  int diameter() const { return compact ? 38 : 42; }
  QColor background() const;
  QSize sizeHint() const override { return {diameter(), diameter()}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool compact = false;
  bool recording = false;
  bool busy = false;
  QVariantAnimation *spin;
  qreal angle = 0;
};

class VoiceRecordingBanner : public QWidget {
  Q_OBJECT
 public:
  explicit VoiceRecordingBanner(QWidget *parent = nullptr);
  void setState(std::chrono::milliseconds elapsed, bool holdMode, bool cancelArmed);
  static QString statusText(bool holdMode, bool cancelArmed);
  // The bar fills once a minute: 1/60 in the first second, full in the 60th.
  static double barValue(std::chrono::milliseconds elapsed);
  static QString clockText(std::chrono::milliseconds elapsed);
  QString status() const;
  double bar() const { return barFraction; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QLabel *statusLabel;
  QLabel *timeLabel;
  QWidget *barView;
  double barFraction = 0;
};
