#pragma once
// The reaction grid of statuses and short videos: eighteen reactions, those with a meaning in a local
// language in their own group. Chat messages use the six quick reactions of the message sheet instead.

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// One reaction of the shared table.
struct FlowReactionType {
  QString id;
  QString emoji;
  QString label;

  static const QList<FlowReactionType> &all();
};

// The row of the table whose id is exactly `id` (case counts); null for any other id.
const FlowReactionType *flowReactionTypeById(const QString &id);

// Emoji as the reaction views draw them: in the colour emoji font the app bundles (its own, not whatever
// the platform's font fallback finds, which differs between X11 and offscreen), `pixelSize` high.
QFont reactionEmojiFont(const QFont &base, int pixelSize);
// Whether `font` has a glyph for every character of `emoji` (variation selectors and joiners aside):
// the views draw only such emoji, never an empty box.
bool reactionEmojiDrawable(const QString &emoji, const QFont &font);

// The short meaning of a reaction in a local language ("How are you · Igbo"); empty for the others.
QString reactionMeaning(const QString &id);

class ReactionCell : public QAbstractButton {
  Q_OBJECT
 public:
  ReactionCell(FlowReactionType reaction, bool selected, QWidget *parent = nullptr);
  const FlowReactionType &reaction() const { return type; }
  bool isSelectedReaction() const { return chosen; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  FlowReactionType type;
  bool chosen;
};

class ReactionPicker : public QWidget {
  Q_OBJECT
 public:
  // `onSelected` gets the id of the tapped reaction; the picker neither closes nor toggles itself.
  ReactionPicker(std::function<void(const QString &id)> onSelected, std::optional<QString> selectedId = std::nullopt,
                 QWidget *parent = nullptr);

  QList<ReactionCell *> cells(bool inYourLanguage) const;
  // The meaning line under the grids; empty when it is not shown.
  QString meaningLine() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QList<ReactionCell *> reactions;
  QList<ReactionCell *> language;
  QString meaning;
};
