#pragma once
// The sheet in which a viewer writes a reply to the status on screen. The reply goes into the private
// chat with the owner, not onto the status: the sheet only closes with the trimmed text, and whoever
// opened it sends it.

#include <QWidget>

#include "app/stories/story_record.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class AdlamInput;
namespace kit {
class ProgressRing;
}

class StoryReplySheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maxReplyCharacters = 1000;

  explicit StoryReplySheet(StoryRecord story, QWidget *parent = nullptr);

  // The owner's name as the sheet shows it, "Talvik user" when it is blank or an address.
  static QString ownerNameOf(const StoryRecord &story);

  QString title() const;
  QString quote() const;
  QString note() const;
  QPlainTextEdit *field() const { return input; }
  QPushButton *sendButton() const { return send; }
  bool isSending() const { return sending; }
  // Closes the sheet with the trimmed text, once, when there is some.
  void submit();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void refresh();

  StoryRecord story;
  QLabel *titleLabel;
  QLabel *quoteLabel;
  QLabel *noteLabel;
  QPlainTextEdit *input;
  AdlamInput *adlam;
  QPushButton *send;
  kit::ProgressRing *spinner;
  bool sending = false;
};
