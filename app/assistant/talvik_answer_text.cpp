/*
 * Draws an assistant answer as a column of widgets. The constructor settles the reading direction,
 * then has the text repaired and cut into parts. An answer made of text parts alone becomes one
 * rich-text label; any other becomes a banner, memo fields and tables in the order they were cut.
 * Text between those is drawn by nested instances of the same widget in plain mode, which skips
 * repair and cutting, so the nesting stops one level down.
 */
#include "app/assistant/talvik_answer_text.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "app/assistant/kesu_memo_fields.h"
#include "app/assistant/kesu_table.h"
#include "app/assistant/kesu_title_banner.h"
#include "app/common/adlam/script_direction.h"
#include "app/theme/color_mix.h"
#include "kit/documents/markdown_html.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Starts from the theme's bodyMedium, so whatever is not overridden here still follows the theme.
// Family and size match the body rule in answerStyleSheet; change them together, or memo fields
// and tables drift from the markdown around them.
kit::TextStyle baseStyle(const QColor &color) {
  kit::TextStyle style = kit::theme().text.bodyMedium;
  style.family = u"Quicksand"_s;
  style.size = 14;
  style.lineHeight = 1.4;
  style.color = color;
  return style;
}

// A long answer's text layout is most of its cost, and QLabel lays its rich text out afresh for every size
// question (its size hints alone ask at three widths). The answer's text never changes once built, so each
// width is laid out once, and the hints reuse the width the bubble last asked for.
class AnswerLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // Heights are keyed by width: asking for 320, 400 and 320 again lays the text out twice. They
  // hold for one text only, so a different text() drops them first. The method is const in QLabel,
  // hence the mutable cache.
  int heightForWidth(int width) const override {
    if (text() != laidOut) {
      heights.clear();
      laidOut = text();
    }
    if (auto known = heights.constFind(width); known != heights.cend()) return *known;
    const int height = QLabel::heightForWidth(width);
    heights.insert(width, height);
    lastWidth = width;
    return height;
  }

  QSize sizeHint() const override {
    // A lastWidth of 0 means nothing has been measured yet; about 80 average characters stand in
    // for it then.
    const int width = lastWidth > 0 ? lastWidth : fontMetrics().averageCharWidth() * 80;
    return {width, heightForWidth(width)};
  }

  // Any width the layout gives it wraps, so a wide word never holds the bubble open.
  QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 8, fontMetrics().height()}; }

 protected:
  // The cache knows only text and width, so a new font or style, which can change every height,
  // must empty it before the base class reacts and sizes may be asked for again.
  void changeEvent(QEvent *event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) heights.clear();
    QLabel::changeEvent(event);
  }

 private:
  mutable QHash<int, int> heights;
  mutable QString laidOut;
  mutable int lastWidth = 0;
};

// onBackground steps in where the scheme leaves outlineVariant unset; an invalid QColor would be
// named #000000 in the style sheet.
QColor borderColor() {
  const kit::ColorScheme &colors = kit::theme().colors;
  return colors.outlineVariant.isValid() ? colors.outlineVariant : colors.onBackground;
}

}  // namespace

// Plain parts skip the direction test: as child widgets they inherit the direction of the answer
// that holds them, so a short Latin part inside a right-to-left answer stays right-to-left.
TalvikAnswerText::TalvikAnswerText(const QString &text, const QColor &textColour, const QColor &mutedColour,
                                   bool plain, QWidget *parent)
    : QWidget(parent), textColor(textColour), mutedColor(mutedColour) {
  // Before the parts are built, so that each takes the answer's direction from the start.
  if (!plain && app::textDirectionOf(text) == Qt::RightToLeft) setLayoutDirection(Qt::RightToLeft);
  buildAnswer(text, plain);
}

// One arg call fills %1 to %6 in a single pass. Percentages such as 152% are left alone because no
// digit follows the sign; a new rule must keep to that.
QString TalvikAnswerText::answerStyleSheet(const QColor &text, const QColor &muted) {
  const kit::ColorScheme &colors = kit::theme().colors;
  const QString primary = colors.primary.name();
  const QString codeFill = colors.surfaceVariant.isValid() ? colors.surfaceVariant.name() : colors.surface.name();
  const QString border = borderColor().name();
  return u"body { font-family: 'Quicksand'; font-size: 14px; color: %1; }"
         "p { margin-top: 0px; margin-bottom: 12px; line-height: 152%; }"
         "li { line-height: 152%; }"
         "ul, ol { margin-left: 0px; -qt-list-indent: 1; }"
         "strong, b { font-weight: 800; }"
         "h1 { font-size: 20px; font-weight: 800; line-height: 124%; margin-top: 16px; margin-bottom: 12px; }"
         "h2 { font-size: 17px; font-weight: 800; line-height: 128%; margin-top: 8px; margin-bottom: 12px; }"
         "h3 { font-size: 15px; font-weight: 800; line-height: 130%; color: %3; margin-top: 12px; margin-bottom: 8px; }"
         "h4 { font-size: 14.5px; font-weight: 800; color: %3; }"
         "blockquote { color: %2; line-height: 145%; }"
         "code { font-family: monospace; color: %5; background-color: %4; }"
         "pre { font-family: monospace; background-color: %4; margin-top: 8px; margin-bottom: 12px; }"
         "table { border-width: 1px; border-style: solid; border-color: %6; border-collapse: collapse; "
         "margin-bottom: 16px; }"
         "th { font-weight: 800; text-align: left; padding: 8px 12px; border-color: %6; }"
         "td { padding: 8px 12px; border-color: %6; }"_s.arg(text.name(), muted.name(), primary, codeFill,
                                                                colors.onSurface.name(), border);
}

void TalvikAnswerText::buildAnswer(const QString &text, bool plain) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QString repaired = plain ? text : formatTalvikMarkdown(text);
  // Plain text is wrapped as a single text part, so parts() is filled either way and the test
  // below sends it to the label.
  cut = plain ? QList<KesuAnswerPart>{{u"text"_s, text, {}, {}}} : kesuAnswerParts(repaired);
  // Also true for an empty list, so an answer that yields no parts still gets its label.
  const bool allText = std::all_of(cut.cbegin(), cut.cend(), [](const KesuAnswerPart &p) { return p.kind == u"text"_s; });

  if (allText) {
    markdown = new AnswerLabel(this);
    markdown->setTextFormat(Qt::RichText);
    markdown->setWordWrap(true);
    markdown->setOpenExternalLinks(false);
    markdown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    markdown->setFont(kit::theme().font(baseStyle(textColor)));
    QPalette palette = markdown->palette();
    palette.setColor(QPalette::WindowText, textColor);
    markdown->setPalette(palette);
    // A right-to-left answer (or a part of one) starts its lines on the right, whatever script a line is in.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring AlignRight to the left in a right-to-left widget.
    if (rtl) markdown->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    // The page is built from the whole repaired text, not from the parts. markdownToHtml runs in
    // plain mode too: plain only means no repair and no cutting.
    markdown->setText(u"<html><head><style>"_s + answerStyleSheet(textColor, mutedColor) + u"</style></head><body"_s +
                      (rtl ? u" dir=\"rtl\">"_s : u">"_s) + kit::documents::markdownToHtml(repaired) +
                      u"</body></html>"_s);
    layout->addWidget(markdown);
    return;
  }

  const kit::ColorScheme &colors = kit::theme().colors;
  const kit::TextStyle base = baseStyle(textColor);
  kit::TextStyle labelStyle = base;
  labelStyle.weight = 800;
  // From here on markdown stays null, which is how markdownLabel() tells callers that the answer
  // is a mixed one.
  for (const KesuAnswerPart &part : std::as_const(cut)) {
    if (part.kind == u"title"_s) {
      layout->addWidget(new KesuTitleBanner(part.text, colors.primary, colors.onPrimary, this));
      layout->addSpacing(16);
    } else if (part.kind == u"fields"_s) {
      KesuMemoFields::Style style{colorWithAlpha(colors.primary, 0.08), borderColor(), kit::theme().font(labelStyle),
                                  colors.primary, kit::theme().font(base), textColor};
      layout->addWidget(new KesuMemoFields(part.rows, style, this));
      layout->addSpacing(16);
    } else if (part.kind == u"table"_s) {
      KesuTable::Style style{colors.primary, colors.onPrimary, colorWithAlpha(colors.primary, 0.06), borderColor(),
                             kit::theme().font(base), textColor};
      layout->addWidget(new KesuTable(part.header, part.rows, style, this));
      layout->addSpacing(16);
    } else if (!part.text.trimmed().isEmpty()) {
      // The part was repaired along with the whole answer, so it is passed as plain and takes the
      // label path. Any kind not named above lands here as text, and a blank part adds no widget.
      layout->addWidget(new TalvikAnswerText(part.text, textColor, mutedColor, true, this));
    }
  }
}
