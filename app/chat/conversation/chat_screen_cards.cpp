// The controls of the cards inside bubbles: opening and saving documents, a receipt's token and PDF,
// shared posts and flows, and the translation lines.

#include "app/business/business_directory_service.h"
#include "app/business/product_service.h"
#include "app/business/products/product_message_card.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/bubbles/message_bubble_cards.h"
#include "app/chat/share/share_message_card.h"
#include "app/common/app_cloud.h"
#include "app/chat/media/media_downloader.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/shared_document.h"
#include "app/chat/media/pdf_pages.h"
#include "app/common/files/http_get.h"
#include "app/common/files/storage_service.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Carries out what a tap on a card inside a message bubble asks for, and keeps the list's rows in
// step with their bubbles. One switch maps the hit to an action; the slow ones run as detached
// coroutines that hold their own copy of the message and test whether the screen still exists
// before touching it. Opening a document tries an outside application first, then offers an in-app
// PDF preview or a save when none is found. Failures of documents and receipts pass through one
// reporter, which records them even after the conversation is closed.
void ChatScreen::connectBubbleCards() {
  connect(delegate->bubble(), &MessageBubble::rowChanged, this, [this](const QString &messageId) {
    if (messageId.isEmpty()) {
      // An empty id names no single row, so the whole list is laid out again and repainted.
      list->doItemsLayout();
      list->viewport()->update();
      return;
    }
    model->refreshRow(model->rowOfMessage(messageId));
  });
  connect(delegate->bubble(), &MessageBubble::rowRepaintNeeded, this, [this](const QString &messageId) {
    const int row = model->rowOfMessage(messageId);
    // Repaints just the rectangle of this row, without a new layout. A negative row means the
    // message is not in the model, and nothing is drawn.
    if (row >= 0) list->viewport()->update(list->visualRect(model->index(row, 0)));
  });
}

namespace {
// A shared product's card opens its business's page, as the directory knows the business.
kit::Task<void> openSharedProductBusiness(QPointer<QWidget> screen, QString businessId) {
  if (businessId.isEmpty()) co_return;
  auto finding = BusinessDirectoryService().load(businessId);
  const std::optional<PayableBusiness> business = co_await finding;
  // The screen may have been closed while the directory was loading; the guarded pointer is then
  // null and the result is dropped.
  if (!screen) co_return;
  if (!business) {
    ErrorHandler::show(screen, std::make_exception_ptr(kit::UserError(u"This business is not available on Talvik right now."_s)));
    co_return;
  }
  Destinations::open(screen, u"ProductMessageCard.open"_s, destination::businessPage, *business, u"BusinessPageScreen"_s);
}
}  // namespace

// Returns true when the hit belongs to a card, even if there was nothing to act on: a shared post
// without its shareRef still counts as handled. False leaves the tap to the caller.
bool ChatScreen::onCardTapped(const MessageModel &m, const MessageBubbleHit &hit) {
  using Kind = MessageBubbleHit::Kind;
  switch (hit.kind) {
    case Kind::documentOpen:
      kit::detach(openDocument(m), u"DocumentAttachmentTile.openDocument"_s);
      return true;
    case Kind::documentSave:
      kit::detach(saveDocument(m), u"DocumentAttachmentTile.downloadDocument"_s);
      return true;
    case Kind::receiptToken:
      // For this kind of hit, url carries the token's text, not an address.
      if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(hit.url);
      ErrorHandler::success(this, u"Token copied."_s);
      return true;
    case Kind::receiptPdf:
      kit::detach(openReceiptPdf(m), u"ReceiptMessageCard.openPdf"_s);
      return true;
    case Kind::sharedPost:
      if (m.shareRef) ShareMessageCard::open(*m.shareRef);
      return true;
    case Kind::productOpen:
      if (m.productRef)
        kit::detach(openSharedProductBusiness(this, ProductMessageCard::read(*m.productRef).businessId),
                    u"ProductMessageCard.open"_s);
      return true;
    case Kind::productBuy:
      if (m.productRef) {
        const ProductMessageCard product = ProductMessageCard::read(*m.productRef);
        // The product is read again from the message at the tap, and a purchase starts only if
        // that reading says it can be bought.
        if (product.canBuy())
          kit::detach(ProductService::buyNow(this, product.businessId, product.businessName, product.itemId, product.name,
                                             product.priceKobo),
                      u"ProductMessageCard.buyNow"_s);
      }
      return true;
    case Kind::paymentCode:
      kit::detach(payFromWalletCodeText(this, std::make_shared<PaymentService>(), m.text), u"ChatScreen.payCode"_s);
      return true;
    case Kind::documentAction:
      kit::detach(documentCardAction(m, hit.url), u"DocumentMessageCard._run"_s);
      return true;
    case Kind::translate:
      delegate->bubble()->translations()->tap(m.id, m.text);
      return true;
    case Kind::translationHide:
      delegate->bubble()->translations()->hide(m.id);
      return true;
    case Kind::location:
      openLocation(m);
      return true;
    case Kind::locationStop:
      kit::detach(stopLiveLocation(m), u"ChatScreen.stopLiveLocation"_s);
      return true;
    // Kinds without a case above are not handled here.
    default:
      return false;
  }
}

namespace {
// Records a failure of a card's action and, while the conversation is shown, says it failed.
void reportChatCardFailure(QWidget *screen, std::exception_ptr error, const QString &context, const QString &message) {
  // Recording needs no widget, so it comes first and also happens when screen is null.
  ErrorHandler::recordError(error, {}, context);
  if (screen) ErrorHandler::show(screen, error, ShowOptions{message});
}

// The desktop had no application for the file: the document itself was fetched.
bool noAppOpened(std::exception_ptr error) {
  // An exception_ptr can't be inspected directly; rethrowing it is how its type and text are
  // reached.
  try {
    std::rethrow_exception(error);
  } catch (const kit::UserError &e) {
    // The case is told apart by its exact text alone. If the wording changes where the error is
    // thrown, openDocument stops offering preview and save and shows an ordinary error.
    return QString::fromUtf8(e.what()) == u"Could not open document."_s;
  } catch (...) {
  }
  return false;
}

// 60 × 1024 × 1024 bytes, or 60 MiB, given to the file store as the limit of one download.
constexpr qint64 previewMaxBytes = 62914560;
constexpr int previewMaxPages = 50;

// The document's bytes from the file store, else from its address.
kit::Task<QByteArray> receivedDocumentBytes(MessageModel m) {
  // A missing path and one made only of spaces both become empty here, which goes straight to the
  // address.
  const QString path = m.mediaPath.value_or(QString()).trimmed();
  if (!path.isEmpty()) {
    StorageService storage(AppCloud::storage());
    auto downloading = storage.downloadBytes(path, previewMaxBytes);
    const std::optional<QByteArray> stored = co_await downloading;
    // No result and an empty file both fall through to the address. An exception from the store
    // does not: it leaves this coroutine and reaches previewDocument.
    if (stored && !stored->isEmpty()) co_return *stored;
  }
  const QUrl url(m.mediaUrl.value_or(QString()).trimmed(), QUrl::StrictMode);
  // A relative address such as "files/a.pdf" can parse as valid but has no scheme, so it is
  // refused before any request is made.
  if (!url.isValid() || url.scheme().isEmpty()) throw kit::UserError(u"Missing document."_s);
  auto getting = httpGet(url, 30s);
  const HttpGetResult reply = co_await getting;
  // Any 2xx status is accepted: 206 passes, while 304 and 404 throw.
  if (reply.status < 200 || reply.status > 299) throw kit::UserError(u"Could not download document."_s);
  co_return reply.body;
}

// A received PDF's pages, one under the other, inside the app.
class DocumentPreviewPage : public QWidget {
 public:
  // Renders all the pages it will show here in the constructor, so the page is complete before it
  // appears and the bytes are not needed afterwards.
  DocumentPreviewPage(const QString &title, const QByteArray &bytes, QWidget *parent = nullptr) : QWidget(parent) {
    setObjectName(u"DocumentPreviewPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeader(title, this));
    auto *scroll = new QScrollArea(this);
    // Lets the column take the width of the view, so the centred pages stay in the middle when the
    // window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget(scroll);
    auto *pagesBox = new QVBoxLayout(column);
    pagesBox->setContentsMargins(16, 16, 16, 16);
    pagesBox->setSpacing(12);
    QString error;
    const QList<QImage> pages = PdfPages::render(bytes, 720, previewMaxPages, &error);
    for (const QImage &page : pages) {
      auto *label = new QLabel(column);
      label->setPixmap(QPixmap::fromImage(page));
      label->setAlignment(Qt::AlignHCenter);
      pagesBox->addWidget(label);
      shownPages << label;
    }
    // With no page rendered, the text that the renderer put in error takes the place of the pages.
    if (pages.isEmpty()) {
      message = new QLabel(error, column);
      message->setAlignment(Qt::AlignCenter);
      pagesBox->addWidget(message, 1);
    }
    pagesBox->addStretch();
    // Set once the column has its layout and labels, as QScrollArea expects; the scroll area then
    // owns the column.
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
  }
  // Zero when the message is shown in place of pages.
  int pageCount() const { return int(shownPages.size()); }

 private:
  // The labels belong to the column widget; this list only points at them and must not delete
  // them.
  QList<QLabel *> shownPages;
  // Stays null when at least one page was rendered.
  QLabel *message = nullptr;
};

kit::Task<void> previewDocument(QPointer<QWidget> screen, MessageModel m) {
  std::exception_ptr error;
  QByteArray bytes;
  try {
    auto fetching = receivedDocumentBytes(m);
    bytes = co_await fetching;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    reportChatCardFailure(screen, error, u"DocumentAttachmentTile.previewDocument"_s, u"Could not download document."_s);
    co_return;
  }
  // A screen closed during the download gives a null navigator, and the preview ends without a
  // message.
  kit::Navigator *nav = screen ? kit::Navigator::of(screen) : nullptr;
  if (!nav) co_return;
  const QString title = BubbleCards::documentFileName(m);
  // The builder captures title and bytes by value, because it may be called after this coroutine
  // has ended.
  auto route = std::make_unique<kit::PageRoute>([title, bytes] { return new DocumentPreviewPage(title, bytes); },
                                                u"DocumentPreviewPage"_s);
  // Detached, so the caller is not held up while the preview is open.
  kit::detach(nav->push(std::move(route)), "DocumentAttachmentTile.previewDocument");
}
}  // namespace

kit::Task<void> ChatScreen::openDocument(MessageModel m) {
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    auto opening = openSharedDocument(m.mediaUrl.value_or(QString()), BubbleCards::documentFileName(m),
                                      m.mediaPath.value_or(QString()));
    co_await opening;
  } catch (...) {
    error = std::current_exception();
  }
  // Handled outside the catch because C++ does not allow co_await inside a handler, and this path
  // waits for the user's choice.
  if (error && alive && noAppOpened(error)) {
    // Nothing on this desktop opens the file: a PDF can still be read here, any file saved.
    const bool pdf = BubbleCards::fileExtension(BubbleCards::documentFileName(m)).toLower() == u"pdf"_s;
    std::vector<kit::DialogAction> actions;
    // Preview is offered by file name alone: "Invoice.PDF" is lowered to pdf and gets it,
    // "notes.docx" does not. Save is the primary button only when Preview is absent.
    if (pdf) actions.push_back({u"Preview"_s, u"preview"_s, kit::DialogAction::Role::Primary});
    actions.push_back({u"Save"_s, u"save"_s, pdf ? kit::DialogAction::Role::Normal : kit::DialogAction::Role::Primary});
    // Carries no value, so it matches neither choice below and the coroutine simply ends.
    actions.push_back({u"Cancel"_s, {}, kit::DialogAction::Role::Normal});
    kit::AlertOptions options;
    options.title = u"No app opens this document"_s;
    options.content = pdf ? u"This computer has no PDF viewer. Preview the document in Talvik, or save it to your Downloads folder."_s
                          : u"This computer has no app for this kind of file. Save it to your Downloads folder."_s;
    options.actions = std::move(actions);
    auto asking = kit::showAlert(this, std::move(options));
    const kit::Value choice = co_await asking;
    // The conversation can be closed while the dialog is open, so it is tested again before this
    // is used.
    if (!alive) co_return;
    if (choice.asString() == u"preview"_s) {
      auto previewing = previewDocument(QPointer<QWidget>(this), m);
      co_await previewing;
    } else if (choice.asString() == u"save"_s) {
      auto saving = saveDocument(m);
      co_await saving;
    }
    co_return;
  }
  // Reached by other failures, and by the no-application case once the screen is gone; that one is
  // then only recorded.
  if (error)
    reportChatCardFailure(alive ? this : nullptr, error, u"DocumentAttachmentTile.openDocument"_s,
                          u"Could not open document."_s);
}

kit::Task<void> ChatScreen::saveDocument(MessageModel m) {
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    // A received file is written under a cleaned name and never run: the downloader sees to both.
    auto saving = MediaDownloader::downloadSharedMedia(chat, BubbleCards::documentFileName(m), m.id);
    co_await saving;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    reportChatCardFailure(alive ? this : nullptr, error, u"DocumentAttachmentTile.downloadDocument"_s,
                          u"Could not download document."_s);
    // Leaves here so that a failed save is never followed by the success message.
    co_return;
  }
  // The file is already saved at this point; a closed conversation only loses the notice.
  if (alive) ErrorHandler::saved(this, u"Document saved."_s);
}

kit::Task<void> ChatScreen::openReceiptPdf(MessageModel m) {
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    auto opening = openSharedDocument(m.mediaUrl.value_or(QString()), BubbleCards::receiptPdfName(m),
                                      m.mediaPath.value_or(QString()));
    co_await opening;
  } catch (...) {
    error = std::current_exception();
  }
  // Unlike openDocument, a receipt gets no preview or save dialog: a missing application is
  // reported like any other failure.
  if (error)
    reportChatCardFailure(alive ? this : nullptr, error, u"ReceiptMessageCard.openPdf"_s, u"Could not open the receipt."_s);
}
