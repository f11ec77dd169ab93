#pragma once
// Editing feed markup in a plain text field: the formats a user can apply (the bar's entries and their
// keyboard shortcuts, each with Control and with Meta), carrying one out on the field, and the colouring
// that shows the raw text with dimmed markers, line prefixes in the accent colour and link labels as links.

#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

#include <functional>
#include <optional>

#include "app/feed/feed_markup.h"

struct FeedFormatSpec {
  FeedFormat format;
  QString icon;
  QString label;
  QString shortcut;

  QString tooltip() const { return shortcut.isEmpty() ? label : label + QStringLiteral(" (") + shortcut + QLatin1Char(')'); }
  static const QList<FeedFormatSpec> &inlineFormats();
  static const QList<FeedFormatSpec> &lineFormats();
};

// The format a key press asks for, if any: Control or Meta with the table's further modifiers.
std::optional<FeedFormat> feedFormatForKey(const QKeyEvent &event);

FeedEditValue feedValueOf(const QPlainTextEdit *field);
void setFeedValue(QPlainTextEdit *field, const FeedEditValue &value);

// Carries out every format but `link` (which needs an address, see insertLink) on the field; false for
// `link`.
bool applyFeedFormat(QPlainTextEdit *field, FeedFormat format);

// Watches a field for the format shortcuts and reports each chosen format.
class FeedFormatShortcuts : public QObject {
  Q_OBJECT
 public:
  FeedFormatShortcuts(QPlainTextEdit *field, std::function<void(FeedFormat)> onFormat);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  std::function<void(FeedFormat)> onFormat;
};

// The live colouring of a markup field. The whole text is parsed again on every change, since spans may
// run across lines.
class FeedMarkupHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit FeedMarkupHighlighter(QTextDocument *document, bool dark = false);

  // The character format of every run of `text`, start and length in the text.
  struct Piece {
    int start;
    int length;
    QTextCharFormat format;
  };
  static QList<Piece> piecesOf(const QString &text, const QColor &base, bool dark);

 protected:
  void highlightBlock(const QString &text) override;

 private:
  bool dark;
  int parsedRevision = -1;
  int rehighlightedRevision = -1;
  QList<Piece> pieces;
};
