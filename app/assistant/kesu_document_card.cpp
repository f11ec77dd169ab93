/*
 * Builds the card for a file the assistant made, in one of two layouts: a picture with a full-size
 * viewer, or a PDF with an icon and title. The download buttons share one path: a click starts
 * run, which marks the card busy, gets the file through load and hands the bytes to the action
 * given for that button. The busy id drives how refresh draws the buttons, and the bytes stay in
 * the card after the first good download. Opening, picking a chat and sending are coroutines that
 * can outlast the widget, so they check that it is still alive before using it again.
 */
#include "app/common/busy_button.h"
#include "app/assistant/kesu_document_card.h"

#include <QHBoxLayout>

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/assistant/document_preview_screen.h"
#include "app/assistant/kesu_wrap_layout.h"
#include "app/chat/chat_service.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "app/common/files/http_get.h"
#include "app/common/media/app_network_image.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString couldNotOpen = u"Could not open the document."_s;

void offerOpenChat(QWidget *context, const PickedChat &picked) {
  kit::SnackBars *bars = kit::SnackBars::of(context);
  if (!bars) return;
  kit::SnackBarData data;
  data.text = u"Sent to "_s + picked.title + u"."_s;
  data.actionLabel = u"Open"_s;
  // The id is copied out because the snack bar's action runs later, when the picked chat may no
  // longer exist.
  const QString chatId = picked.chatId;
  data.onAction = [chatId] { kit::detach(NavigationService::openChatById(chatId), "KesuDocumentCard.openChat"); };
  bars->show(std::move(data));
}

// The picture at full size on black, panned in its scroll area and zoomed with the wheel up to 5 times.
class KesuPictureViewer : public QWidget {
 public:
  KesuPictureViewer(const QString &title, const QString &url) {
    setObjectName(u"KesuPictureViewer"_s);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new PageHeader(title, this);
    header->setStyleSheet(u"background: black; color: white;"_s);
    column->addWidget(header);
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: black; }"_s);
    AppNetworkImageOptions options;
    options.fit = ImageFit::contain;
    picture = new AppNetworkImage(url, options);
    // The scroll area takes ownership of the picture here, which is why it was created without a
    // parent.
    scroll->setWidget(picture);
    column->addWidget(scroll, 1);
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    fit();
  }
  void wheelEvent(QWheelEvent *event) override {
    // The two factors undo each other, so one step in and one step out restore the size. From 1
    // the steps give 1.25, 1.5625 and so on; the eighth would pass 5 and is held there, and a step
    // back then gives 4. The lower bound of 1 keeps the picture from becoming smaller than the
    // view.
    zoom = std::clamp(zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8), 1.0, 5.0);
    fit();
    event->accept();
  }

 private:
  // Sizes the picture as a multiple of the visible area, so it must run after a resize as well as
  // after a zoom. A view of 800 by 600 at zoom 1.25 gives 1000 by 750, and the scroll area pans
  // the excess. The floor of 1 keeps the size positive while the view has no extent.
  void fit() {
    const QSize view = scroll->viewport()->size();
    picture->setFixedSize(std::max(1, int(view.width() * zoom)), std::max(1, int(view.height() * zoom)));
  }
  QScrollArea *scroll;
  AppNetworkImage *picture;
  double zoom = 1;
};

}  // namespace

kit::Task<void> openFinishedPdf(QWidget *context, QByteArray bytes, QString filename) {
  kit::Alive alive(context);
  // The widget is tested after the preview call, so a context that went away meanwhile is not used
  // to look up a navigator.
  if (openPdfPreview(bytes, filename) || !alive) co_return;
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav) throw kit::UserError(couldNotOpen);
  // The route's builder holds its own copies of the bytes and name, so it does not depend on this
  // coroutine's variables.
  auto route = std::make_unique<kit::PageRoute>([bytes, filename] { return new DocumentPreviewScreen(bytes, filename); },
                                                u"DocumentPreviewScreen"_s);
  auto shown = nav->push(std::move(route));
  // Waiting for the route to close keeps the calling action unfinished, so the card that started
  // it stays busy while the preview is open.
  co_await shown;
}

kit::Task<void> sendPdfToChat(QWidget *context, QByteArray bytes, QString filename) {
  kit::Alive alive(context);
  auto picking = ChatPickerSheet::pick(context, u"Send to"_s);
  const std::optional<PickedChat> picked = co_await picking;
  // The picker waits for the user, so two things can have happened: no chat was chosen, or the
  // context was destroyed. Both end quietly with nothing sent.
  if (!picked || !alive) co_return;
  const ChatService chats;
  auto sending = chats.sendDocumentMessage(picked->chatId, bytes, u"application/pdf"_s, u"pdf"_s, filename);
  co_await sending;
  // The message is already sent at this point; a vanished context merely loses the offer to open
  // the chat. A failed send throws before this line and reaches the caller.
  if (alive) offerOpenChat(context, *picked);
}

// Judges by the name alone, in any letter case: "Photo.JPG" gives image/jpeg, while a name with no
// ending or an unlisted one, such as "scan" or "a.gif", gives image/png.
QString KesuDocumentCard::imageMime(const QString &filename) {
  const QString name = filename.toLower();
  if (name.endsWith(u".jpg"_s) || name.endsWith(u".jpeg"_s)) return u"image/jpeg"_s;
  if (name.endsWith(u".webp"_s)) return u"image/webp"_s;
  if (name.endsWith(u".heic"_s)) return u"image/heic"_s;
  if (name.endsWith(u".heif"_s)) return u"image/heif"_s;
  return u"image/png"_s;
}

QString KesuDocumentCard::kindIcon(const QString &kind) {
  if (kind == u"letter"_s) return u"mail"_s;
  if (kind == u"letterhead"_s) return u"article"_s;
  if (kind == u"business card"_s) return u"badge"_s;
  if (kind == u"ID card"_s) return u"contact_page"_s;
  return u"picture_as_pdf"_s;
}

KesuDocumentCard::KesuDocumentCard(const KesuDocument &doc, QWidget *parent) : QFrame(parent), document(doc) {
  setObjectName(u"kesuDocumentCard"_s);
  const kit::ColorScheme &c = kit::theme().colors;
  QColor faint = c.primary;
  faint.setAlphaF(0.22f);
  // The same translucent primary colour serves as the card's border, the hover fill of the buttons
  // and the background of the PDF badge.
  const QString border = u"rgba(%1, %2, %3, 0.22)"_s.arg(faint.red()).arg(faint.green()).arg(faint.blue());
  auto *column = new QVBoxLayout(this);
  column->setSpacing(8);
  const QString buttonStyle = u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px;"
                              " font-weight: 600; border-radius: 14px; } QPushButton:hover { background: %2; }"
                              " QPushButton:disabled { color: %3; }"_s.arg(c.primary.name(), border,
                                                                           c.onSurfaceVariant.name());
  if (isImage()) {
    setStyleSheet(u"QFrame#kesuDocumentCard { background: %1; border: 1px solid %2; border-radius: 18px; }"_s.arg(
        c.surface.name(), border));
    column->setContentsMargins(0, 0, 0, 8);
    AppNetworkImageOptions options;
    options.fit = ImageFit::cover;
    options.height = 320;
    auto *picture = new AppNetworkImage(document.url, options, this);
    picture->setObjectName(u"documentPicture"_s);
    picture->setMaximumHeight(320);
    picture->setCursor(Qt::PointingHandCursor);
    // The picture is not a button, so the card watches its events. The filter recognises it by the
    // object name set above; changing one without the other would stop the tap from opening the
    // viewer.
    picture->installEventFilter(this);
    column->addWidget(picture);
    auto *row = new QWidget(this);
    auto *wrap = new KesuWrapLayout(row, 4);
    wrap->setContentsMargins(8, 0, 8, 0);
    // This button stays out of the buttons table: it needs no downloaded bytes, so refresh neither
    // disables it nor gives it a ring while another action runs.
    openPicture = new QPushButton(kit::Icons::icon(u"open_in_full"_s, c.primary, 18), u"Open"_s, row);
    openPicture->setObjectName(u"documentOpenPicture"_s);
    openPicture->setStyleSheet(buttonStyle);
    connect(openPicture, &QPushButton::clicked, this, [this] { showPicture(); });
    wrap->addWidget(openPicture);
    addAction(row, u"send"_s, u"chat_bubble"_s, u"Send to chat"_s,
              [this](QByteArray b) { return sendPicture(std::move(b)); });
    addAction(row, u"share"_s, u"share"_s, u"Share or save"_s, [name = document.filename](QByteArray b) -> kit::Task<void> {
      QString fileName = name;
      // The shared file says what it holds: its name ends as its content type does.
      const QString mime = imageMime(name);
      // Turns the content type into a file ending, with jpeg shortened to jpg. "scan" becomes
      // "scan.png" and "a.gif" becomes "a.gif.png", while "photo.JPEG" is kept as it is because
      // both JPEG endings are accepted.
      const QString ext = mime.section(u'/', 1) == u"jpeg"_s ? u"jpg"_s : mime.section(u'/', 1);
      if (!fileName.toLower().endsWith(u'.' + ext) && !(ext == u"jpg"_s && fileName.toLower().endsWith(u".jpeg"_s)))
        fileName += u'.' + ext;
      shareGeneratedFileBytes(b, fileName);
      co_return;
    });
    column->addWidget(row);
  } else {
    setStyleSheet(u"QFrame#kesuDocumentCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                  " border: 1px solid %3; border-radius: 18px; } QFrame#kesuDocumentCard QLabel { background: transparent; }"_s
                      .arg(c.primaryContainer.name(), c.surface.name(), border));
    column->setContentsMargins(14, 12, 14, 8);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *badge = new QLabel(this);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(border));
    badge->setPixmap(kit::Icons::pixmap(kindIcon(document.kind), c.primary, 22));
    badge->setObjectName(u"documentKindIcon"_s);
    // A pixmap does not tell which icon it was drawn from, so the name is kept beside it as a
    // property.
    badge->setProperty("iconName", kindIcon(document.kind));
    head->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(document.title, this);
    title->setObjectName(u"documentTitle"_s);
    title->setWordWrap(true);
    // Limits a wrapped title to about two lines: a line spacing of 20 gives a maximum height of 44
    // pixels.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 4);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setStyleSheet(u"color: "_s + c.onSurface.name());
    texts->addWidget(title);
    auto *line = new QLabel(u"PDF · ready to print"_s, this);
    QFont small = line->font();
    small.setPixelSize(12);
    line->setFont(small);
    line->setStyleSheet(u"color: "_s + c.onSurfaceVariant.name());
    texts->addWidget(line);
    head->addLayout(texts, 1);
    column->addLayout(head);
    auto *row = new QWidget(this);
    new KesuWrapLayout(row, 4);
    const QString filename = document.filename;
    addAction(row, u"open"_s, u"visibility"_s, u"Open"_s,
              [this, filename](QByteArray b) { return openFinishedPdf(this, std::move(b), filename); });
    addAction(row, u"send"_s, u"chat_bubble"_s, u"Send to chat"_s,
              [this, filename](QByteArray b) { return sendPdfToChat(this, std::move(b), filename); });
    addAction(row, u"share"_s, u"share"_s, u"Share"_s, [filename](QByteArray b) -> kit::Task<void> {
      shareGeneratedFileBytes(b, filename);
      co_return;
    });
    column->addWidget(row);
  }
  // Runs after both layouts have added their buttons, so one loop styles them all. The refresh
  // that follows gives them their first icons, which addAction records but does not draw.
  for (BusyButton *b : std::as_const(buttons)) b->setStyleSheet(buttonStyle);
  refresh();
}

// Adds a button whose click downloads the file if needed and passes it to the action. The row must
// already have a KesuWrapLayout, since the cast below is unchecked. Ids must differ within a card:
// a repeated id would replace the earlier button in the table, and refresh would no longer reach
// it.
void KesuDocumentCard::addAction(QWidget *row, const QString &id, const QString &icon, const QString &label,
                                 std::function<kit::Task<void>(QByteArray)> action) {
  auto *b = new BusyButton(label, row);
  // The busy text equals the label, so the wording stays the same while the action runs.
  b->setBusyText(label);
  b->setObjectName(u"documentAction_"_s + id);
  b->setCursor(Qt::PointingHandCursor);
  connect(b, &QPushButton::clicked, this, [this, id, action] { kit::detach(run(id, action), "KesuDocumentCard.run"); });
  static_cast<KesuWrapLayout *>(row->layout())->addWidget(b);
  buttons.insert(id, b);
  icons.insert(id, icon);
}

// Redraws the action buttons from the busy id alone, so it must be called after each change of
// that id. While one action runs all of these buttons are disabled, including the running one.
void KesuDocumentCard::refresh() {
  const QColor colour = kit::theme().colors.primary;
  for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
    BusyButton *b = it.value();
    b->setEnabled(!busy);
    // The running action shows a ring in place of its icon.
    const bool running = busy == it.key();
    // A button already showing its ring is left alone, so a repeated refresh does not restart it.
    if (running && b->isBusy()) continue;
    b->setBusy(false);
    b->setIcon(kit::Icons::icon(icons.value(it.key()), colour, 18));
    if (running) b->setBusy(true, b->label());
  }
}

kit::Task<QByteArray> KesuDocumentCard::load() {
  if (bytes) co_return *bytes;
  const QUrl url(document.url);
  auto getting = httpGet(url, 60s);
  const HttpGetResult reply = co_await getting;
  // An empty body counts as a failure even with status 200. Throwing before the bytes are stored
  // means the next action tries the download again instead of reusing a bad result.
  if (reply.status != 200 || reply.body.isEmpty()) throw kit::UserError(u"The document could not be downloaded."_s);
  bytes = reply.body;
  co_return reply.body;
}

kit::Task<void> KesuDocumentCard::run(QString id, std::function<kit::Task<void>(QByteArray)> action) {
  if (busy) co_return;
  kit::Alive alive(this);
  // Set before the first wait, so a second click arriving during the download finds the card busy
  // and is dropped by the check above.
  busy = id;
  refresh();
  // The error is kept and shown after the try block, so success and failure pass through the same
  // check that the card still exists.
  std::exception_ptr error;
  try {
    auto loading = load();
    const QByteArray file = co_await loading;
    // If the card was destroyed during the download, the action is skipped, since it may hold a
    // pointer to the card.
    if (alive) {
      auto acting = action(file);
      co_await acting;
    }
  } catch (...) {
    error = std::current_exception();
  }
  // A destroyed card has no state left to reset and nowhere to show the error, so both are
  // dropped.
  if (!alive) co_return;
  if (error) ErrorHandler::show(this, error, {.message = couldNotOpen});
  // The id must be cleared before refreshing, or the buttons would be drawn disabled again. This
  // happens after failures too, so the user can retry.
  busy.reset();
  refresh();
}

bool KesuDocumentCard::eventFilter(QObject *watched, QEvent *event) {
  // A tap on the picture opens the viewer.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
      watched->objectName() == u"documentPicture"_s) {
    showPicture();
    // Returning true ends the handling of this release; other events go on to the base class.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void KesuDocumentCard::showPicture() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  // The viewer gets copies of the title and address and loads the picture itself, so it works
  // without the card's downloaded bytes and without marking the card busy.
  const QString title = document.title, url = document.url;
  auto route = std::make_unique<kit::PageRoute>([title, url] { return new KesuPictureViewer(title, url); },
                                                u"KesuPictureViewer"_s);
  kit::detach(nav->push(std::move(route)), "KesuDocumentCard.openPicture");
}

// Follows the same steps as sendPdfToChat, but sends the bytes as an image message, with no file
// name or content type passed along.
kit::Task<void> KesuDocumentCard::sendPicture(QByteArray picture) {
  kit::Alive alive(this);
  auto picking = ChatPickerSheet::pick(this, u"Send picture to"_s);
  const std::optional<PickedChat> picked = co_await picking;
  if (!picked || !alive) co_return;
  const ChatService chats;
  auto sending = chats.sendImageMessage(picked->chatId, picture);
  co_await sending;
  if (alive) offerOpenChat(this, *picked);
}
