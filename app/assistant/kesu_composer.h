#pragma once
// The input card at the foot of the assistant's chat: the files attached to the next prompt, the prompt
// field with its send button, and the attach, research and voice controls. It keeps no data of its own:
// the screen gives it what to show and decides what every action does. While a prompt is in flight
// every action but typing is locked.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "app/common/files/document_picker.h"
#include "app/theme/box_decoration.h"

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class AdlamInput;
namespace app {
class TextFieldController;
}

// A pill with an icon, a label and an optional count badge over the icon's corner.
class KesuComposerAction : public QAbstractButton {
  Q_OBJECT
 public:
  KesuComposerAction(const QString &icon, const QString &label, QWidget *parent = nullptr);
  void setIconName(const QString &icon);
  void setActive(bool on);
  bool isActive() const { return active; }
  void setBadge(const QString &text);  // empty: none
  QString badge() const { return badgeText; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString iconName;
  bool active = false;
  QString badgeText;
};

// One attached file: its kind's icon, its name and size, and a close mark.
class KesuAttachedFileChip : public QFrame {
  Q_OBJECT
 public:
  // `onRemove` empty: the close mark is disabled.
  KesuAttachedFileChip(const PickedDocument &document, std::function<void()> onRemove, QWidget *parent = nullptr);

  struct Kind {
    QString icon;
    QColor color;
  };
  // By the last piece of the lower-cased name after a ".": pdf, pictures, tables, text documents, else a blank file.
  static Kind kindOf(const QString &name);

  QString text() const;
  QToolButton *removeButton() const { return close; }

 private:
  QLabel *label = nullptr;
  QToolButton *close = nullptr;
};

class TalvikComposer : public QFrame {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> attach;
    std::function<void(const PickedDocument &)> removeAttachment;
    std::function<void()> clearAttachments;
    std::function<void()> send;
    std::function<void()> toggleResearch;
  };

  explicit TalvikComposer(Actions actions, QWidget *parent = nullptr);

  // What the screen holds now; the composer shows it.
  void show(bool sending, const QList<PickedDocument> &attachments, bool research);

  QPlainTextEdit *promptField() const { return field; }
  app::TextFieldController *prompt() const { return controller; }
  QPushButton *sendButton() const { return sendIt; }
  KesuComposerAction *attachAction() const { return attach; }
  KesuComposerAction *researchAction() const { return research; }
  QPushButton *clearAllButton() const { return clearAll; }
  QLabel *countLabel() const { return count; }
  QList<KesuAttachedFileChip *> chips() const;
  // Where the voice prompt's control and its status line go, at the right of the action row and above
  // the field.
  QHBoxLayout *voiceSlot() const { return voiceRow; }
  QVBoxLayout *voiceStatusSlot() const { return voiceStatus; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void fitFieldHeight();

  Actions actions;
  BoxDecoration look;
  QPlainTextEdit *field = nullptr;
  app::TextFieldController *controller = nullptr;
  AdlamInput *adlam = nullptr;
  QPushButton *sendIt = nullptr;
  KesuComposerAction *attach = nullptr;
  KesuComposerAction *research = nullptr;
  QWidget *attachmentSection = nullptr;
  QWidget *countRow = nullptr;
  QLabel *count = nullptr;
  QPushButton *clearAll = nullptr;
  QWidget *strip = nullptr;
  QHBoxLayout *stripRow = nullptr;
  QHBoxLayout *voiceRow = nullptr;
  QVBoxLayout *voiceStatus = nullptr;
  QList<PickedDocument> shown;
  bool shownSending = false;
  bool builtOnce = false;
};
