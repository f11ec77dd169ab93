#pragma once
// The translation line under a post's text, for cards that are painted rather than built as widgets:
// the same offers, states and texts as TranslationLine under a chat message. FeedCardTranslations keeps
// each post's line (its state follows the post id, as a widget's would follow the row); FeedTranslationLook
// measures and paints one line for a width.

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "app/common/adlam/translation_service.h"
#include "app/common/adlam/translation_line.h"
#include "kit/clock.h"
#include "kit/task.h"

class QPainter;
class QTextLayout;

// What one card shows of its translation line.
struct FeedTranslationView {
  std::optional<TranslateTo> target;  // none: the line shows nothing
  TranslationLine::State state = TranslationLine::State::idle;
  QString translated;
  int revision = 0;  // moves on every change of the line, so a card laid out for an older one is stale
};

class FeedCardTranslations : public QObject {
  Q_OBJECT
 public:
  explicit FeedCardTranslations(QObject *parent = nullptr);

  // The line of the post `postId` whose shown text is `markup` (its plain form is what is translated).
  // A different text starts the line over.
  FeedTranslationView view(const QString &postId, const QString &markup);
  // The link: translate, show a hidden translation again, or try again after a failure.
  void tap(const QString &postId, const QString &markup);
  void hide(const QString &postId);
  // The line was painted: with automatic translation on, an idle line translates itself after this frame.
  void painted(const QString &postId);

  // Moves whenever the Adlam setting or the automatic flag changes (every line may look different).
  int generation() const { return settingsGeneration; }
  // Which frame the "Translating…" rings show. It moves on the clock while a line is translating, unless
  // motion is off; the rings stand still then.
  int spinnerFrame() const { return frame; }
  bool spinning() const;
  static constexpr int spinnerFrames = 12;
  static constexpr std::chrono::milliseconds spinnerStep{80};

 signals:
  void changed(const QString &postId);
  void settingsChanged();
  // The ring of `postId`'s line moved one frame: only that card needs painting again.
  void spinnerTurned(const QString &postId);

 private:
  struct Entry {
    QString markup;
    QString plain;
    bool adlamOn = false;
    std::optional<TranslateTo> target;
    TranslationLine::State state = TranslationLine::State::idle;
    QString translated;
    QString source;  // the plain text `translated` belongs to
    bool autoQueued = false;
    int revision = 0;
  };
  Entry &entryFor(const QString &postId, const QString &markup);
  void bump(const QString &postId, Entry &entry);
  kit::Task<void> load(QString postId, TranslateTo to);
  void startSpinner();
  void turnSpinner();

  QHash<QString, Entry> entries;
  int settingsGeneration = 0;
  int frame = 0;
  kit::Timer *spinner;
};

// One line laid out for a width: the link, "Translating…", or the translation's box with its note and
// "Hide".
class FeedTranslationLook {
 public:
  FeedTranslationLook(const FeedTranslationView &view, qreal width, bool dark);
  ~FeedTranslationLook();
  FeedTranslationLook(const FeedTranslationLook &) = delete;
  FeedTranslationLook &operator=(const FeedTranslationLook &) = delete;

  qreal height() const { return h; }
  // The link of the idle, hidden and failed states, and "Hide" of a shown translation, from the top left.
  QRectF linkRect() const { return link; }
  QRectF hideRect() const { return hideLink; }
  QString linkText() const { return linkLabel; }  // empty when no link shows
  QString statusText() const;                     // "Translating…" while loading
  QString noteText() const { return note; }       // "Translated from Fulfulde · " beside "Hide"
  QString translatedText() const;                 // the shown translation
  Qt::LayoutDirection translatedDirection() const { return direction; }

  // `spinnerFrame` (of FeedCardTranslations::spinnerFrames) turns the "Translating…" ring.
  void paint(QPainter &painter, const QPointF &topLeft, int spinnerFrame = 0) const;

 private:
  FeedTranslationView v;
  bool dark = false;
  qreal w = 0;
  qreal h = 0;
  QString linkLabel;
  QString note;
  QRectF link, hideLink, box;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  std::unique_ptr<QTextLayout> text;
  qreal textTop = 0;
};
