/*
 * Shows a PDF as a column of page images under a header with its actions. The constructor puts up
 * a spinner and queues draw(), which runs once from the event loop, renders the pages and replaces
 * the spinner with them or with a failure notice. Until then drawing() is true; afterwards an
 * empty page list is what counts as failed. Copying and sharing use the text and bytes kept from
 * construction, so neither depends on how the drawing went.
 */
#include "app/assistant/document_preview_screen.h"

#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/chat/media/pdf_pages.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "app/common/page_header.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
// An A4 page drawn this wide; the PDF's own page size sets its height.
constexpr int previewPageWidth = 720;
// The pages are rendered in one go and all stay in memory. An A4 page 720 wide is about 1018 high,
// near 2.9 MB at four bytes a pixel, so 60 of them already take about 176 MB.
constexpr int previewMaxPages = 60;

// The button shows only an icon, so the tip is also its accessible name; without it a screen
// reader would have no words for it.
QToolButton *previewAction(const QString &icon, const QString &tip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setAutoRaise(true);
  kit::Icons::showThemed(b, kit::ThemedIcon(icon, &kit::ColorScheme::onSurface, 22));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}
}  // namespace

// The text is trimmed first, so text of nothing but spaces counts as none and brings no copy
// button.
DocumentPreviewScreen::DocumentPreviewScreen(QByteArray bytes, QString filename, std::optional<QString> textToCopy,
                                             QWidget *parent)
    : QWidget(parent), pdf(std::move(bytes)), name(std::move(filename)), text(textToCopy.value_or(QString()).trimmed()) {
  setObjectName(u"DocumentPreviewScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *header = new PageHeader(u"Preview"_s, this);
  if (!text.isEmpty()) {
    copy = previewAction(u"content_copy"_s, u"Copy text"_s, header);
    copy->setObjectName(u"previewCopyText"_s);
    connect(copy, &QToolButton::clicked, this, [this] { copyText(); });
    header->addAction(copy);
  }
  share = previewAction(u"share"_s, u"Share"_s, header);
  share->setObjectName(u"previewShare"_s);
  connect(share, &QToolButton::clicked, this, [this] { shareDocument(); });
  header->addAction(share);
  layout->addWidget(header);

  scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *sheet = new QWidget(scroll);
  column = new QVBoxLayout(sheet);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  spinner = new kit::ProgressRing(sheet);
  column->addWidget(spinner, 1, Qt::AlignCenter);
  scroll->setWidget(sheet);
  layout->addWidget(scroll, 1);
  // The spinner shows first; the pages are drawn once the screen is up.
  QMetaObject::invokeMethod(this, [this] { draw(); }, Qt::QueuedConnection);
}

void DocumentPreviewScreen::draw() {
  // A second run would add the pages again below the first ones.
  if (drawn) return;
  QString error;
  int total = 0;
  // As wide as an A4 page is drawn, or as the window when that is narrower, beside the scroll bar the
  // pages bring.
  const int room = scroll->viewport()->width() - 32 - scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
  // The 32 taken off above is the column's left and right margin of 16 each. A viewport of 400
  // with a scroll bar of 14 gives 354; one of 1000 gives 954, held to 720. The floor of 120 keeps
  // the width usable when the viewport is still tiny or not laid out.
  const int width = std::min(previewPageWidth, std::max(120, room));
  const QList<QImage> images = PdfPages::render(pdf, width, previewMaxPages, &error, &total);
  drawn = true;
  // Deleting the widget also takes it out of the layout, so the pages start at the top of the
  // column.
  delete spinner;
  spinner = nullptr;
  QWidget *sheet = column->parentWidget();
  for (const QImage &image : images) {
    auto *page = new QLabel(sheet);
    page->setObjectName(u"previewPage"_s);
    page->setPixmap(QPixmap::fromImage(image));
    page->setAlignment(Qt::AlignHCenter);
    column->addWidget(page);
    pages << page;
  }
  // With 75 pages and 60 drawn the line names both numbers; with exactly 60 nothing was left out
  // and no line appears.
  if (!images.isEmpty() && total > images.size()) {
    auto *cut = new QLabel(cutText(int(images.size()), total), sheet);
    cut->setObjectName(u"previewPagesCut"_s);
    cut->setAlignment(Qt::AlignCenter);
    cut->setWordWrap(true);
    cut->setStyleSheet(u"color: "_s + kit::theme().colors.onSurfaceVariant.name());
    column->addWidget(cut);
  }
  if (images.isEmpty()) {
    // Together with the stretch at the end this centres the failure notice vertically. Drawn pages
    // get only the one at the end, which keeps a short document at the top.
    column->addStretch(1);
    auto *icon = new QLabel(sheet);
    kit::Icons::show(icon, u"description"_s, kit::theme().colors.onSurfaceVariant, 64);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *failedLine = new QLabel(failedText(), sheet);
    failedLine->setObjectName(u"previewFailed"_s);
    failedLine->setAlignment(Qt::AlignCenter);
    failedLine->setWordWrap(true);
    column->addWidget(failedLine);
    auto *hint = new QLabel(failedHint(), sheet);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QFont f = hint->font();
    f.setPixelSize(12);
    hint->setFont(f);
    hint->setStyleSheet(u"color: "_s + kit::theme().colors.onSurfaceVariant.name());
    column->addWidget(hint);
  }
  column->addStretch(1);
}

QString DocumentPreviewScreen::cutText(int shown, int total) {
  return u"The preview shows the first %1 of the document's %2 pages. Use Share above to open all of it."_s.arg(shown).arg(total);
}

void DocumentPreviewScreen::copyText() {
  if (text.isEmpty()) return;
  if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(text);
  ErrorHandler::success(this, u"Copied to clipboard"_s);
}

// Hands over the original bytes, not the drawn images, so all pages go out even when the preview
// was cut or failed.
void DocumentPreviewScreen::shareDocument() {
  try {
    shareGeneratedFileBytes(pdf, name);
  } catch (...) {
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not open the document."_s});
  }
}
