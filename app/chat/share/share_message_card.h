#pragma once
// The card inside a chat message that carries a shared feed post or short video (a flow): a preview
// picture, a label, the title or opening words, the author and a call to action; a tap opens the post
// or the video in the app's own viewer.

#include <QImage>
#include <QString>
#include <QWidget>

#include "kit/value.h"

class QLabel;

class ShareMessageCard : public QWidget {
  Q_OBJECT
 public:
  enum class Opens { nothing, flowVideo, feedPost };

  explicit ShareMessageCard(kit::Map shareRef, QWidget *parent = nullptr);

  // The share map of a feed post: type "post", id, snippet, authorId, authorName, imageUrl, url.
  static kit::Map post(const QString &authorId, const QString &authorName, const QString &imageUrl,
                       const QString &postId, const QString &snippet, const QString &url);

  // The share map of a short video: type "flow", id, title, authorId, authorName, previewBase64 (empty
  // when longer than 60,000 characters, to keep the message small), url.
  static kit::Map flow(const QString &authorId, const QString &authorName, const QString &previewBase64,
                       const QString &title, const QString &url, const QString &videoId);
  static constexpr qsizetype maxFlowPreviewChars = 60000;

  // The `type` and `id` of the share map as text, "" when absent.
  static QString typeOf(const kit::Map &shareRef);
  static QString idOf(const kit::Map &shareRef);
  // What a tap opens: a flow video or a feed post by its id; nothing without an id or for another type.
  static Opens opensFor(const kit::Map &shareRef);
  // The picture a flow carries inline; null for posts, an empty or undecodable preview.
  static QImage flowPreview(const kit::Map &shareRef);
  // A post's picture address; "" for a flow, which never shows one.
  static QString imageUrlOf(const kit::Map &shareRef);
  // "TALVIK FLOW" or "TALVIK POST"; "Watch on Flow" or "Open the post".
  static QString labelOf(const kit::Map &shareRef);
  static QString actionOf(const kit::Map &shareRef);
  // The title, or the snippet when the title is missing, trimmed; the author's name.
  static QString textOf(const kit::Map &shareRef);
  static QString authorOf(const kit::Map &shareRef);

  bool isFlow() const { return typeOf(ref) == QLatin1String("flow"); }
  bool hasPicture() const { return picture != nullptr; }
  QLabel *labelText() const { return label; }
  QLabel *bodyText() const { return body; }      // null when the card has no text
  QLabel *authorText() const { return author; }  // null without an author
  QLabel *actionText() const { return action; }

  // The tap action.
  void open() const { open(ref); }
  static void open(const kit::Map &shareRef);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  kit::Map ref;
  QWidget *picture = nullptr;
  QLabel *label = nullptr;
  QLabel *body = nullptr;
  QLabel *author = nullptr;
  QLabel *action = nullptr;
};
