/*
 * Paints one chat message as a rounded card, and a second, animated card for the time an answer is
 * awaited. The AiBubble constructor builds its widgets once from the message; what changes later
 * is the export button, which mirrors four running flags. Preview and exports are coroutines: each
 * sets its flag, waits for AiService to build a file, passes the file on and clears the flag.
 * Failures are logged and shown as a notice whose action repeats the step or, after failed
 * sharing, saves the finished file. Alive and QPointer checks tell whether the bubble still exists
 * once a wait or a notice is over.
 */
#include "app/assistant/ai_bubble.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/assistant/document_preview_screen.h"
#include "app/assistant/kesu_avatar.h"
#include "app/assistant/kesu_document_card.h"
#include "app/assistant/kesu_order_card.h"
#include "app/assistant/kesu_prompt_text.h"
#include "app/assistant/talvik_answer_text.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/client_error_log.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "app/common/platform_url.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_action.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/documents/markdown_document.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace ai_bubble_look {
const QColor violet{0xFF7C3AED};
// The export button's style sheet spells this same colour out as rgba(91, 95, 239) and #5B5FEF, so
// a change here has to be made there too.
const QColor indigo{0xFF5B5FEF};
const QColor brandBlue{0xFF006D9C};

QColor alpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

QFont quicksand(int pixels, int weight = 400) {
  QFont f(u"Quicksand"_s);
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// A menu entry's icon: the glyph in white on a rounded tile of the entry's colour.
QIcon tileIcon(const QString &glyph, const QColor &tile) {
  // The pixmap holds 60 by 60 device pixels but is drawn in 30 by 30 logical units. The ratio must
  // be set before the painter is opened, or the coordinates below would cover just a quarter of
  // the tile.
  const qreal ratio = 2;
  QPixmap out(QSize(30, 30) * ratio);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(0, 0, 30, 30), 12, 12);
  // An 18 unit glyph with 6 units on each side fills the 30 unit tile exactly. The null source
  // rectangle means the whole glyph pixmap.
  p.drawPixmap(QRectF(6, 6, 18, 18), kit::Icons::pixmap(glyph, Qt::white, 18, ratio), QRectF());
  return QIcon(out);
}

// The button is created without a parent. The caller must add it to a layout, which gives it one
// and with it an owner.
QPushButton *filledButton(const QString &icon, const QString &label, const QColor &fill) {
  auto *b = new QPushButton(label);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 18));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 18px; padding: 8px 16px;"
                   " font-weight: 600; }"_s.arg(fill.name()));
  return b;
}

struct ExportKind {
  const char *flagName;
  QString one;
  QString many;
  QString mime;
  QString ready;
  QString failure;
  QString context;
};

// The entries are function statics, so a reference to one stays valid while a coroutine is
// suspended; exportAs relies on this. The texts are fragments to be joined: `many` follows a
// number, `ready` precedes the count, and `failure` ends in an open bracket that exportAs closes
// after the reason.
const ExportKind &exportKind(AiBubble::Export kind) {
  static const ExportKind pdf{"pdf", u"1 page"_s, u" pages"_s, u"application/pdf"_s, u"PDF ready - "_s,
                              u"Could not create the PDF ("_s, u"TalvikAiScreen._exportPdf"_s};
  static const ExportKind word{"word", u"1 section"_s, u" sections"_s,
                               u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s,
                               u"Word document ready - "_s, u"Could not create the Word document ("_s,
                               u"TalvikAiScreen._exportWord"_s};
  static const ExportKind slides{"slides", u"1 slide"_s, u" slides"_s,
                                 u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s,
                                 u"Slide deck ready - "_s, u"Could not create the slide deck ("_s,
                                 u"TalvikAiScreen._exportSlides"_s};
  switch (kind) {
    case AiBubble::Export::pdf: return pdf;
    case AiBubble::Export::word: return word;
    case AiBubble::Export::slides: return slides;
  }
  return pdf;
}

struct Exported {
  QByteArray bytes;
  QString filename;
  qint64 count = 0;
};

// Brings the three service results into one shape, with pages, sections or slides all landing in
// `count`. The parameters are taken by value because a coroutine keeps its own copies of them,
// whereas a reference could dangle once the caller moves on. An exception from the service passes
// through to the awaiting caller.
kit::Task<Exported> runExport(AiService service, AiBubble::Export kind, QString markdown) {
  switch (kind) {
    case AiBubble::Export::pdf: {
      auto building = service.exportPdf(markdown);
      const KesuPdfResult r = co_await building;
      co_return Exported{r.bytes, r.filename, r.pageCount};
    }
    case AiBubble::Export::word: {
      auto building = service.exportWordDocument(markdown);
      const KesuWordDocumentResult r = co_await building;
      co_return Exported{r.bytes, r.filename, r.sectionCount};
    }
    case AiBubble::Export::slides: {
      auto building = service.exportSlideDeck(markdown);
      const KesuSlideDeckResult r = co_await building;
      co_return Exported{r.bytes, r.filename, r.slideCount};
    }
  }
  co_return Exported{};
}

}  // namespace ai_bubble_look

namespace bubble_look = ai_bubble_look;

// ---- KesuResearchSources ----

QString KesuResearchSources::labelOf(const QString &source) {
  // Strict parsing rejects malformed text instead of repairing it, so a book title or a citation
  // falls through and is returned as it came, untrimmed. Any scheme with a host gets the short
  // label, which is wider than what opensInBrowser accepts: an ftp address shows its host on a
  // button that stays disabled.
  const QUrl url(source.trimmed(), QUrl::StrictMode);
  if (url.isValid() && !url.isRelative() && !url.host().isEmpty()) return url.host();
  return source;
}

// QUrl stores the scheme in lower case, so an address typed with HTTPS passes as well. The text is
// trimmed here just as in the click handler, so the address that was checked is the one that is
// opened.
bool KesuResearchSources::opensInBrowser(const QString &source) {
  const QUrl url(source.trimmed(), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s) && !url.host().isEmpty();
}

KesuResearchSources::KesuResearchSources(const QStringList &sources, QWidget *parent) : QFrame(parent) {
  setObjectName(u"kesuResearchSources"_s);
  const kit::ColorScheme &colors = kit::theme().colors;
  // The selector names this object so that the border and background stay off the labels and
  // buttons inside. HexArgb keeps the 0.28 opacity, which the default colour name would drop.
  setStyleSheet(u"#kesuResearchSources { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
      bubble_look::alpha(colors.primaryContainer, 0.28).name(QColor::HexArgb), colors.outlineVariant.name()));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(2);
  auto *title = new QLabel(u"Research sources"_s);
  QFont titleFont = kit::theme().text.labelLarge.font(kit::theme().text.fontFamily);
  titleFont.setWeight(QFont::ExtraBold);
  title->setFont(titleFont);
  column->addWidget(title);
  column->addSpacing(6);
  for (const QString &source : sources) {
    auto *link = new QPushButton(labelOf(source));
    link->setFlat(true);
    link->setIcon(kit::Icons::icon(u"open_in_new"_s, colors.primary, 16));
    link->setToolTip(source);
    link->setStyleSheet(u"QPushButton { text-align: left; padding: 4px 8px; border: none; }"_s);
    // A source that is not a web address is shown, never handed to the desktop to open.
    const bool web = opensInBrowser(source);
    link->setEnabled(web);
    if (web) {
      link->setCursor(Qt::PointingHandCursor);
      // The source is captured by value because the loop's reference points into the caller's
      // list, which may be gone by the time of a click.
      connect(link, &QPushButton::clicked, this, [source] { (void)openPlatformUrl(source.trimmed()); });
    }
    // Disabled entries are listed too, so the buttons match the sources one to one and in order.
    links << link;
    column->addWidget(link);
  }
}

// ---- AiBubble ----

QString AiBubble::usageLabel(const AiMessage &m) {
  // The total wins over the output count. A total of 250 gives "250 tokens used · Exports are
  // free"; a total of 0 with 40 output tokens gives "40 output tokens · Exports are free". With
  // neither, the result is empty and the constructor hides the line.
  QString count;
  if (m.totalTokens >= 1)
    count = QString::number(m.totalTokens) + u" tokens used"_s;
  else if (m.outputTokens > 0)
    count = QString::number(m.outputTokens) + u" output tokens"_s;
  else
    return {};
  return count + u" · Exports are free"_s;
}

bool AiBubble::isFinancialDocument(const QString &text) {
  // The word boundaries make this a match on whole words in any case: "Invoice" counts, "quoted"
  // does not. The pattern is static so that it is compiled once and not for each answer.
  static const QRegularExpression pattern(u"\\b(invoice|quotation|quote|receipt|proforma)\\b"_s,
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(text).hasMatch();
}

// The order of the blocks below is the order on screen. Members such as `topUp`, `usage`, `menu`
// and `exportMenuButton` stay null when the message does not call for them, so code using them
// must allow for that. The message is copied into `shown` because exports, preview and copying
// read it long after construction.
AiBubble::AiBubble(const AiMessage &message, std::function<void()> navigate, QWidget *parent)
    : QFrame(parent), shown(message) {
  setObjectName(message.fromUser ? u"kesuQuestion"_s : u"kesuAnswer"_s);
  const kit::ColorScheme &colors = kit::theme().colors;
  const bool dark = colors.dark;
  // The accent has to be set before the look, since the answer's border, shadow and top strip are
  // tinted with it.
  accent = message.failed ? QColor(dark ? 0xFF00A6D6 : 0xFF006D9C) : bubble_look::violet;
  const QColor textColor = message.fromUser ? QColor(Qt::white) : colors.onSurface;
  if (message.fromUser) {
    look.color = bubble_look::alpha(bubble_look::brandBlue, 0.88);
    look.borderColor = bubble_look::alpha(Qt::white, 0.28);
    look.radius = 20;
    look.shadows = {BoxShadow{bubble_look::alpha(bubble_look::brandBlue, 0.16), 18, 0, QPointF(0, 8)}};
    setMaximumWidth(620);
  } else {
    look.color = message.failed ? QColor(dark ? 0xFF16242B : 0xFFF2FAFD) : [&] {
      QColor c = colors.surface;
      c.setAlpha(248);
      return c;
    }();
    look.borderColor = bubble_look::alpha(accent, 0.16);
    look.radius = 26;
    look.shadows = {BoxShadow{bubble_look::alpha(accent, 0.08), 24, 0, QPointF(0, 8)}};
    setMaximumWidth(900);
  }
  look.borderWidth = 1;

  auto *column = new QVBoxLayout(this);
  // A question gets 16 pixels on every side. An answer gets 32, and 2 more at the top where
  // paintEvent draws the accent strip.
  const int inner = message.fromUser ? 16 : 32;
  column->setContentsMargins(inner, inner + (message.fromUser ? 0 : 2), inner, inner);
  column->setSpacing(12);

  if (!message.fromUser) {
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // An answer drawn from the location carries a pin in place of the avatar. For the same reason
    // the source tag at the bottom leaves this source out.
    if (message.source == u"location"_s) {
      auto *pin = new QLabel;
      pin->setObjectName(u"kesuLocationPin"_s);
      kit::Icons::show(pin, u"location_on"_s, accent, 16);
      header->addWidget(pin);
    } else {
      header->addWidget(new KesuAvatar(18, false));
    }
    auto *name = new QLabel(u"Kesu"_s);
    QFont nameFont = kit::theme().text.labelMedium.font(kit::theme().text.fontFamily);
    nameFont.setWeight(QFont::ExtraBold);
    name->setFont(nameFont);
    QPalette ink = name->palette();
    // The accent itself is too dark to read on the dark theme's surface; its light tint carries the name there.
    ink.setColor(QPalette::WindowText, dark && !message.failed ? QColor(0xFFB69CF7) : accent);
    name->setPalette(ink);
    header->addWidget(name);
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(-4);
  }

  if (message.fromUser) {
    auto *body = new QLabel(message.text);
    body->setObjectName(u"kesuQuestionText"_s);
    body->setWordWrap(true);
    // Without this the label would guess the format, and a question containing HTML tags would be
    // rendered instead of shown as typed.
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setFont(bubble_look::quicksand(14));
    // A wrapped label asks for little width: give it its text's own, within the bubble's largest.
    const QFontMetrics metrics(body->font());
    // Lines are measured one by one, as the text breaks at each newline. A widest line of 100
    // pixels asks for 104; one of 900 is capped at 360 and wraps. The font must already be set, or
    // the widths would belong to another typeface.
    int widest = 0;
    for (const QString &line : message.text.split(u'\n')) widest = qMax(widest, metrics.horizontalAdvance(line));
    body->setMinimumWidth(qMin(widest + 4, 360));
    QPalette ink = body->palette();
    ink.setColor(QPalette::WindowText, Qt::white);
    body->setPalette(ink);
    column->addWidget(body);
  } else {
    column->addWidget(new TalvikAnswerText(message.text, colors.onSurface, colors.onSurfaceVariant, false));
  }

  if (!message.fromUser && !message.sources.isEmpty()) column->addWidget(new KesuResearchSources(message.sources));
  for (const KesuOrder &order : message.orders) column->addWidget(new KesuOrderCard(order));
  for (const KesuDocument &document : message.documents) column->addWidget(new KesuDocumentCard(document));

  // An empty function means there is nowhere to navigate to, and calling it would throw, so the
  // button exists just when one was given.
  if (navigate) {
    auto *go = bubble_look::filledButton(u"navigation"_s, u"Use map to navigate"_s, bubble_look::brandBlue);
    connect(go, &QPushButton::clicked, this, [navigate] { navigate(); });
    column->addWidget(go, 0, Qt::AlignLeft);
  }
  if (message.needsTopUp) {
    topUp = bubble_look::filledButton(u"account_balance_wallet"_s, u"Top Up Wallet"_s, bubble_look::brandBlue);
    topUp->setObjectName(u"kesuTopUp"_s);
    connect(topUp, &QPushButton::clicked, this, [this] {
      Destinations::open(this, u"TalvikAiScreen.topUp"_s, destination::walletAction, WalletAction::addMoney);
    });
    column->addWidget(topUp, 0, Qt::AlignLeft);
  }

  // Questions and failed answers have nothing worth exporting, so they get neither the usage line
  // nor the menu.
  if (!message.fromUser && !message.failed) {
    auto *row = new QHBoxLayout;
    usage = new QLabel(usageLabel(message));
    usage->setObjectName(u"kesuUsageLine"_s);
    usage->setFont(kit::theme().text.bodySmall.font(kit::theme().text.fontFamily));
    QPalette muted = usage->palette();
    muted.setColor(QPalette::WindowText, colors.onSurfaceVariant);
    usage->setPalette(muted);
    usage->setVisible(!usage->text().isEmpty());
    row->addWidget(usage, 1);
    exportMenuButton = new QPushButton;
    exportMenuButton->setObjectName(u"kesuExport"_s);
    exportMenuButton->setToolTip(u"Export"_s);
    exportMenuButton->setCursor(Qt::PointingHandCursor);
    exportMenuButton->setStyleSheet(u"QPushButton { background: rgba(91, 95, 239, 26); border: 1px solid rgba(91, 95, 239, 102);"
                                    " border-radius: 16px; padding: 8px 14px; color: #5B5FEF; font-weight: 600; }"
                                    " QPushButton::menu-indicator { image: none; width: 0; }"_s);
    // The button owns the menu, because setMenu does not take ownership.
    menu = new QMenu(exportMenuButton);
    // `run` is copied into the connection, so the actions keep working after this local helper has
    // gone out of scope. The value is stored as the action's data, which identifies an entry
    // independently of its label.
    const auto entry = [this](const QString &value, const QString &label, const QString &icon, QColor tile,
                              std::function<void()> run) {
      QAction *a = menu->addAction(bubble_look::tileIcon(icon, tile), label);
      a->setData(value);
      connect(a, &QAction::triggered, this, [run] { run(); });
    };
    entry(u"preview"_s, u"Preview document"_s, u"visibility"_s, bubble_look::brandBlue, [this] { kit::detach(preview(), "AiBubble.preview"); });
    menu->addSeparator();
    entry(u"pdf"_s, u"Export as PDF"_s, u"picture_as_pdf"_s, QColor(0xFFDC3545),
          [this] { kit::detach(exportAs(Export::pdf), "AiBubble.exportPdf"); });
    entry(u"word"_s, u"Export as Word"_s, u"article"_s, QColor(0xFF2B579A),
          [this] { kit::detach(exportAs(Export::word), "AiBubble.exportWord"); });
    // The choice is made once, from the full message text, and the entry is left out rather than
    // disabled.
    if (!isFinancialDocument(message.text))
      entry(u"slides"_s, u"Export as Slides"_s, u"slideshow"_s, QColor(0xFFD35400),
            [this] { kit::detach(exportAs(Export::slides), "AiBubble.exportSlides"); });
    menu->addSeparator();
    entry(u"copy"_s, u"Copy text"_s, u"content_copy"_s, bubble_look::brandBlue, [this] { copyText(); });
    menu->setStyleSheet(u"QMenu::item { min-height: 44px; padding: 0 16px 0 8px; font-weight: 600; }"_s);
    menu->setProperty("iconSize", 30);
    exportMenuButton->setMenu(menu);
    // The button has no text or icon until this call, which also puts it into its idle state.
    refreshMenuButton();
    row->addWidget(exportMenuButton, 0, Qt::AlignRight);
    column->addLayout(row);
  }

  // Any source other than the location is named here. "cache" is told apart as a saved answer;
  // every other value gets the general tag.
  if (!message.source.isEmpty() && message.source != u"location"_s) {
    auto *tag = new QLabel(message.source == u"cache"_s ? u"Saved Talvik Answer"_s : u"Talvik Answer"_s);
    tag->setObjectName(u"kesuSourceTag"_s);
    tag->setFont(kit::theme().text.bodySmall.font(kit::theme().text.fontFamily));
    QPalette ink = tag->palette();
    QColor c = textColor;
    c.setAlpha(184);
    ink.setColor(QPalette::WindowText, c);
    tag->setPalette(ink);
    column->addSpacing(-4);
    column->addWidget(tag);
  }
}

// Has to be called after every change of a running flag, as nothing else updates the button. One
// running job disables the whole menu, so the user cannot start a second kind beside it. Bubbles
// without a menu return at once.
void AiBubble::refreshMenuButton() {
  if (!exportMenuButton) return;
  const bool isBusy = busy();
  exportMenuButton->setEnabled(!isBusy);
  exportMenuButton->setText(isBusy ? u"Preparing..."_s : u"Export  \u25BE"_s);
  exportMenuButton->setIcon(isBusy ? kit::Icons::icon(u"hourglass_top"_s, bubble_look::indigo, 14) : kit::Icons::icon(u"share"_s, bubble_look::indigo, 16));
}

// Returns a reference so that exportAs can test, set and clear the flag of whichever kind it was
// given.
bool &AiBubble::flagOf(Export kind) {
  switch (kind) {
    case Export::pdf: return exportingPdf;
    case Export::word: return exportingWord;
    case Export::slides: return exportingSlides;
  }
  return exportingPdf;
}

// Builds the file, then shares it, keeping the flag set throughout, so the button reads
// "Preparing..." until sharing has finished too.
kit::Task<void> AiBubble::exportAs(Export kind) {
  // The disabled button stops clicks, but this method is public and also runs from a notice's
  // retry, so a second run of the same kind is turned away here.
  if (flagOf(kind)) co_return;
  flagOf(kind) = true;
  refreshMenuButton();
  const bubble_look::ExportKind &k = bubble_look::exportKind(kind);
  const QString markdown = kit::documents::stripChatOnlyTail(shown.text);
  // The bubble can be deleted while the service is working, for example when the chat is closed.
  // This tells afterwards whether there is still a bubble to show a result on.
  kit::Alive alive(this);
  std::optional<bubble_look::Exported> file;
  std::exception_ptr failure;
  try {
    // Just the building is inside the try, so trouble while sharing is not reported as a file that
    // could not be created.
    auto building = bubble_look::runExport(service, kind, markdown);
    file = co_await building;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    ErrorHandler::recordError(failure, {}, k.context);
    ClientErrorLog::record(k.context, failure, kit::Map{{"chars", qint64(shown.text.size())}});
    if (alive) {
      ShowOptions options;
      options.message = k.failure + ClientErrorLog::reason(failure) + u")."_s;
      // The notice may outlive the bubble, hence the guarded pointer. A retry starts again from
      // the text and gets past the flag check because the flag is cleared at the end of this run.
      options.onAction = [guard = QPointer<AiBubble>(this), kind] {
        if (guard) kit::detach(guard->exportAs(kind), "AiBubble.exportAgain");
      };
      ErrorHandler::show(this, failure, options);
    }
  } else {
    // A count of 1 uses the fixed singular and anything else, 0 included, the plural: 3 pages give
    // "PDF ready - 3 pages, " followed by the file size.
    const QString count = file->count == 1 ? k.one : QString::number(file->count) + k.many;
    const QString ready = k.ready + count + u", "_s + kesu_prompt::formatBytes(file->bytes.size());
    if (alive) {
      auto sharing = shareExport(file->bytes, file->filename, k.mime, ready);
      co_await sharing;
    }
  }
  // The flag is a member, so it may be cleared just while the bubble exists. Both outcomes come
  // through here; returning earlier with a living bubble would leave the export button disabled
  // for good.
  if (!alive) co_return;
  flagOf(kind) = false;
  refreshMenuButton();
}

// Failure to share does not lose the work: the finished file is offered for saving instead. The
// arguments are values because the notice keeps copies for a tap that may come long after this
// coroutine has ended.
kit::Task<void> AiBubble::shareExport(QByteArray bytes, QString fileName, QString mimeType, QString readyText) {
  std::exception_ptr failure;
  try {
    shareGeneratedFileBytes(bytes, fileName);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    ErrorHandler::success(this, readyText);
    co_return;
  }
  ErrorHandler::recordError(failure, {}, u"TalvikAiScreen._shareExport"_s);
  ClientErrorLog::record(u"TalvikAiScreen._shareExport"_s, failure,
                         kit::Map{{"bytes", qint64(bytes.size())}, {"mimeType", mimeType}});
  ShowOptions options;
  options.message = readyText + u". Talvik could not open the share sheet ("_s + ErrorHandler::errorText(failure) +
                    u") - tap to save it instead."_s;
  // The action saves the bytes already built, so the service is not asked for the document again.
  // The MIME type travels along for the log entry alone.
  options.onAction = [guard = QPointer<AiBubble>(this), bytes, fileName, mimeType, readyText] {
    if (guard) kit::detach(guard->saveExport(bytes, fileName, mimeType, readyText), "AiBubble.saveExport");
  };
  ErrorHandler::show(this, failure, options);
}

// Reached from the notice of a failed share, or from its own notice after a failed save. Each
// retry passes the same bytes on, so the user can repeat it, say after freeing disk space.
kit::Task<void> AiBubble::saveExport(QByteArray bytes, QString fileName, QString mimeType, QString readyText) {
  std::exception_ptr failure;
  try {
    saveGeneratedFileBytes(bytes, fileName);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    ErrorHandler::saved(this, readyText);
    co_return;
  }
  ErrorHandler::recordError(failure, {}, u"TalvikAiScreen._saveExport"_s);
  ClientErrorLog::record(u"TalvikAiScreen._saveExport"_s, failure,
                         kit::Map{{"bytes", qint64(bytes.size())}, {"mimeType", mimeType}});
  ShowOptions options;
  options.message = readyText + u". Talvik could not save it to your device. Try again, or use Share instead."_s;
  options.onAction = [guard = QPointer<AiBubble>(this), bytes, fileName, mimeType, readyText] {
    if (guard) kit::detach(guard->saveExport(bytes, fileName, mimeType, readyText), "AiBubble.saveExport");
  };
  ErrorHandler::show(this, failure, options);
}

// Builds the same PDF as the PDF export, then tries openPdfPreview and falls back to a screen
// inside the app when that returns false.
kit::Task<void> AiBubble::preview() {
  if (previewing) co_return;
  previewing = true;
  refreshMenuButton();
  const QString markdown = kit::documents::stripChatOnlyTail(shown.text);
  kit::Alive alive(this);
  std::exception_ptr failure;
  try {
    auto building = service.exportPdf(markdown);
    const KesuPdfResult pdf = co_await building;
    // The second check of `alive` is made after openPdfPreview has run, because the code below
    // needs a living bubble to look up its navigator.
    if (alive && !openPdfPreview(pdf.bytes, pdf.filename) && alive) {
      kit::Navigator *nav = kit::Navigator::of(this);
      // Thrown inside the try on purpose of sharing one path: a missing navigator is logged and
      // shown like a failed build.
      if (!nav) throw kit::UserError(u"Could not open the preview."_s);
      const QByteArray bytes = pdf.bytes;
      const QString name = pdf.filename;
      // The route creates its screen through this function, so it captures copies of the bytes,
      // name and text rather than references to locals of this coroutine.
      auto route = std::make_unique<kit::PageRoute>(
          [bytes, name, markdown] { return new DocumentPreviewScreen(bytes, name, markdown); }, u"DocumentPreviewScreen"_s);
      auto viewing = nav->push(std::move(route));
      // Waiting here keeps `previewing` set, and the export button disabled, until the pushed
      // route's task completes.
      co_await viewing;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    ErrorHandler::recordError(failure, {}, u"TalvikAiScreen._previewDocument"_s);
    ClientErrorLog::record(u"TalvikAiScreen._previewDocument"_s, failure, kit::Map{{"chars", qint64(shown.text.size())}});
    if (alive) {
      ShowOptions options;
      options.message = u"Could not open the preview."_s;
      options.onAction = [guard = QPointer<AiBubble>(this)] {
        if (guard) kit::detach(guard->preview(), "AiBubble.previewAgain");
      };
      ErrorHandler::show(this, failure, options);
    }
  }
  if (!alive) co_return;
  previewing = false;
  refreshMenuButton();
}

void AiBubble::copyText() {
  // The text passes through the same stripping as in the exports and preview, so all of them carry
  // the same content. If nothing remains, the clipboard keeps what it had and no notice appears.
  const QString text = kit::documents::stripChatOnlyTail(shown.text).trimmed();
  if (text.isEmpty()) return;
  // A clipboard supplied by the app's platform object takes precedence over Qt's own, which lets
  // the platform replace it.
  if (const auto &clipboard = AppCloud::platform().clipboard)
    clipboard->setText(text);
  else if (QClipboard *system = QApplication::clipboard())
    system->setText(text);
  ErrorHandler::success(this, u"Copied to clipboard"_s);
}

void AiBubble::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of one pixel keeps the antialiased border from being cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  look.paint(p, box);
  if (!shown.fromUser) {
    // The accent strip across the top, inside the rounded corners.
    p.save();
    // The fill below is a plain rectangle; without the clip its ends would stick out past the
    // rounded corners.
    p.setClipPath(look.shape(box));
    p.fillRect(QRectF(box.left(), box.top(), box.width(), 2.5), bubble_look::alpha(accent, 0.55));
    p.restore();
  }
}

// ---- KesuThinkingBubble ----

double KesuThinkingBubble::dotOpacity(double t, int k) {
  // Each dot runs 0.22 of a cycle behind the one before, so the peaks fall at 0.5, 0.72 and 0.94.
  // Opacity climbs linearly from 0.35 to 1 and back. For t = 0 and k = 1 the phase is -0.22,
  // wrapped to 0.78; its distance from the middle is 0.28, which gives 0.44 * 0.65 + 0.35, about
  // 0.64.
  double p = std::fmod(t - 0.22 * k, 1.0);
  if (p < 0) p += 1;
  const double d = std::abs(p - 0.5);
  const double v = std::min(std::max(2 * d, 0.0), 1.0);
  return (1 - v) * 0.65 + 0.35;
}

namespace ai_bubble_look {
// Holds no animation state of its own: it reads the phase through a pointer to the thinking
// bubble's member, so it must not be used beyond that bubble's life. Whoever changes the phase has
// to call update() as well.
class ThinkingDots : public QWidget {
 public:
  explicit ThinkingDots(const double *phase) : phase(phase) { setFixedSize(30, 10); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 3; ++k) {
      p.setBrush(bubble_look::alpha(bubble_look::violet, KesuThinkingBubble::dotOpacity(*phase, k)));
      // The dots start at 2, 12 and 22 and are 6 wide, so the last ends at 28 within the fixed
      // width of 30.
      p.drawEllipse(QRectF(k * 10 + 2, 2, 6, 6));
    }
  }

 private:
  const double *phase;
};
}  // namespace ai_bubble_look

KesuThinkingBubble::KesuThinkingBubble(const QString &label, QWidget *parent) : QFrame(parent) {
  setObjectName(u"kesuThinking"_s);
  setMaximumWidth(900);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 12);
  row->setSpacing(10);
  row->addWidget(new KesuAvatar(18, false));
  text = new QLabel(label);
  text->setObjectName(u"kesuThinkingLabel"_s);
  text->setFont(kit::theme().text.bodyMedium.font(kit::theme().text.fontFamily));
  QPalette muted = text->palette();
  muted.setColor(QPalette::WindowText, kit::theme().colors.onSurfaceVariant);
  text->setPalette(muted);
  row->addWidget(text);
  dots = new bubble_look::ThinkingDots(&phase);
  row->addWidget(dots);
  row->addStretch(1);
  // With motion switched off the phase stays 0 and `cycle` stays null. The dots then stand still
  // at opacities of about 0.35, 0.64 and 0.92.
  if (kit::Motion::enabled()) {
    cycle = new QVariantAnimation(this);
    cycle->setStartValue(0.0);
    cycle->setEndValue(1.0);
    cycle->setDuration(1200);
    // Repeats without end; the animation is a child of the bubble and goes with it. The jump from
    // 1 back to 0 is invisible because dotOpacity gives the same value for both.
    cycle->setLoopCount(-1);
    connect(cycle, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      phase = v.toDouble();
      dots->update();
    });
    cycle->start();
  }
}

void KesuThinkingBubble::setLabel(const QString &label) { text->setText(label); }
QString KesuThinkingBubble::label() const { return text->text(); }

void KesuThinkingBubble::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The card is put together on every paint, so it picks up the theme's current surface colour,
  // unlike AiBubble, whose look is fixed at construction.
  BoxDecoration card;
  card.color = kit::theme().colors.surface;
  card.borderColor = bubble_look::alpha(bubble_look::violet, 0.14);
  card.borderWidth = 1;
  card.radius = 20;
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  card.paint(p, box);
  p.setClipPath(card.shape(box));
  p.fillRect(QRectF(box.left(), box.top(), box.width(), 2.5), bubble_look::violet);
}
