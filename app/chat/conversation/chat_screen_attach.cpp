// The composer's attach and photo buttons, the "Share" sheet and its actions, and picked pictures and
// videos: read, captioned, then handed to the process-wide queue that uploads them.

#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/chat_screen_voice.h"
#include "app/chat/conversation/composer_previews.h"
#include "app/chat/conversation/composer_text_entry.h"
#include "app/chat/media/media_preview_sheet.h"
#include "app/chat/media/pending_media_tile.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/document_picker.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/text/text_field_controller.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/snack_bars.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Adds two buttons to the composer and turns what they lead to into messages: gallery files, a
// pasted picture, audio, documents and polls. The sheet closes with a key, and showAttachmentSheet
// starts the coroutine that belongs to it. Pictures and videos meet in sendPicked, which previews
// them and passes them to PendingMediaQueue; audio and documents meet in sendFilesInTurn, which
// sends one file after another. Both set the preparing flag through setPreparingMedia, which
// disables the buttons meanwhile. The screen can close during a co_await, so code that touches it
// afterwards first checks alive or a guarded pointer.
const QStringList &attachDocumentTypes() {
  static const QStringList types{u"pdf"_s, u"doc"_s, u"docx"_s, u"ppt"_s, u"pptx"_s, u"xls"_s, u"xlsx"_s};
  return types;
}
// mp4 is listed here and among the gallery types, so the picker the user came through decides
// whether such a file goes out as audio or as gallery media.
const QStringList &attachAudioTypes() {
  static const QStringList types{u"mp3"_s, u"m4a"_s, u"aac"_s, u"wav"_s, u"ogg"_s, u"opus"_s, u"flac"_s, u"mp4"_s};
  return types;
}
// Pictures and videos share one filter, so a single selection can mix them.
const QStringList &attachGalleryTypes() {
  static const QStringList types{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"heic"_s, u"heif"_s, u"bmp"_s,
                                 u"mp4"_s, u"mov"_s, u"m4v"_s, u"webm"_s, u"avi"_s, u"mkv"_s};
  return types;
}

// Takes the lower-cased text after the last dot and falls back to mp3 when there is none.
// "Song.MP3" and "take.2.wav" give "mp3" and "wav"; "track" has no dot and "track." ends in one,
// so both give "mp3".
QString audioExtensionOf(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || dot == name.size() - 1) return u"mp3"_s;
  return name.mid(dot + 1).toLower();
}

// Wraps a text as an exception, because ErrorHandler::show takes an exception_ptr and some callers
// have a message to show although nothing was thrown.
std::exception_ptr plainError(const char *text) { return std::make_exception_ptr(std::runtime_error(text)); }

// Calls back when the watched widget is resized.
class AttachResizeWatch : public QObject {
 public:
  // The watched widget becomes the parent, so the filter is deleted with it and needs no owner of
  // its own.
  AttachResizeWatch(QWidget *watched, std::function<void()> onResize) : QObject(watched), run(std::move(onResize)) {
    watched->installEventFilter(this);
  }
  // Returning false lets the resize travel on to the widget. Its width() already has the new value
  // at this point, so the callback can measure it.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Resize) run();
    return false;
  }

 private:
  std::function<void()> run;
};

// One option of the sheet: what it shows and which action it starts.
struct AttachChoice {
  // The value the sheet closes with. showAttachmentSheet compares it with literals, so a new
  // choice needs a matching branch there.
  QString key;
  QString icon;
  QString label;
  QColor colour;
};

// Lists the choices as a grid and reports the chosen one as the result of its route. It starts no
// action itself, so it needs no pointer to the screen.
class AttachmentSheetView : public QWidget {
 public:
  explicit AttachmentSheetView(const QList<AttachChoice> &choices, QWidget *parent = nullptr) : QWidget(parent) {
    setObjectName(u"attachmentSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);
    auto *heading = new QLabel(u"Share"_s, this);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    QList<QWidget *> options;
    for (const AttachChoice &c : choices) {
      // Copied for the click handler: c refers to an element of the caller's list, which need not
      // exist any more when the click comes.
      const QString key = c.key;
      // The sheet closes first; the screen then starts the action.
      options << new AttachmentOption(c.icon, c.label, c.colour, [this, key] {
        if (auto *route = kit::Route::of(this)) route->close(kit::Value(key));
      });
    }
    column->addWidget(new AttachmentGrid(options, this));
  }
};

// "Create poll": a question and four options, each written in the direction of its own text.
class AttachPollDialog : public kit::DialogSurface {
 public:
  // The screen is held through a QPointer, since the dialog may still get a click after the screen
  // has been destroyed.
  AttachPollDialog(QPointer<ChatScreen> screen, QWidget *parent = nullptr) : kit::DialogSurface(parent), owner(screen) {
    // The surface keeps its own object name: the theme draws the card by it.
    setAccessibleName(u"Create poll"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto *title = new QLabel(u"Create poll"_s, this);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    question = field(u"Question"_s, 160, column);
    auto *counter = new QLabel(u"0/160"_s, this);
    counter->setAlignment(Qt::AlignRight);
    counter->setForegroundRole(QPalette::PlaceholderText);
    // The count uses QString::size(), the same UTF-16 units that setMaxLength limits, so the
    // counter reaches 160 exactly when the field is full.
    connect(question, &QLineEdit::textChanged, counter, [counter](const QString &t) { counter->setText(u"%1/160"_s.arg(t.size())); });
    column->addWidget(counter);
    for (int i = 1; i <= 4; ++i) options << field(u"Option %1"_s.arg(i), 80, column);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (auto *route = kit::Route::of(this)) route->close();
    });
    buttons->addWidget(cancel);
    send = new QPushButton(u"Send"_s, this);
    send->setObjectName(u"sendPoll"_s);
    connect(send, &QPushButton::clicked, this, [this] {
      // With the screen gone there is nobody to send through, so the click does nothing.
      if (!owner) return;
      QStringList typed;
      // The four texts go along in field order, blank ones included; nothing is filtered here.
      for (QLineEdit *o : options) typed << o->text();
      // The dialog passes itself along and stays open: sendPoll closes it after a successful send,
      // so a failure leaves the typed text in place.
      kit::detach(owner->sendPoll(question->text(), typed, this), "ChatScreen._sendPoll");
    });
    buttons->addWidget(send);
    column->addLayout(buttons);
    question->setFocus();
  }
  QLineEdit *questionField() const { return question; }
  QList<QLineEdit *> optionFields() const { return options; }

 private:
  // Makes one labelled line edit and adds it to the column inside an AutoDirection wrapper. The
  // label doubles as the object name, which gives the options the names "Option 1" to "Option 4".
  QLineEdit *field(const QString &label, int max, QVBoxLayout *column) {
    auto *edit = new QLineEdit;
    edit->setObjectName(label);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setMaxLength(max);
    // The controller is a child of the edit it drives, so the two are deleted together.
    auto *controller = new app::TextFieldController(edit, edit);
    column->addWidget(new app::AutoDirection(controller, edit, this));
    return edit;
  }
  QPointer<ChatScreen> owner;
  QLineEdit *question;
  QList<QLineEdit *> options;
  QPushButton *send;
};
}  // namespace

// ---------------------------------------------------------------------------------------------------
// The composer's buttons

void ChatScreen::buildAttach(QHBoxLayout *inputRow) {
  attachButton = new QToolButton(composerPanel);
  attachButton->setObjectName(u"attach"_s);
  attachButton->setText(u"⊕"_s);
  attachButton->setToolTip(u"Attach"_s);
  attachButton->setAccessibleName(u"Attach"_s);
  attachButton->setAutoRaise(true);
  attachButton->setFixedSize(40, 40);
  attachSpinner = new kit::ProgressRing(attachButton);
  attachSpinner->setDiameter(18);
  attachSpinner->setStrokeWidth(2);
  // Centres the ring in the button: (40 - 18) / 2 = 11 on both axes. A change to either size has
  // to change this offset too.
  attachSpinner->move(11, 11);
  attachSpinner->hide();
  connect(attachButton, &QToolButton::clicked, this, [this] { kit::detach(showAttachmentSheet(), "ChatScreen._showAttachmentSheet"); });
  // No camera capture on the desktop: no "Take a photo" button.
  photoButton = new QToolButton(composerPanel);
  photoButton->setObjectName(u"photosAndVideos"_s);
  photoButton->setText(u"🖼"_s);
  photoButton->setToolTip(u"Photos and videos"_s);
  photoButton->setAccessibleName(u"Photos and videos"_s);
  photoButton->setAutoRaise(true);
  photoButton->setFixedSize(40, 40);
  connect(photoButton, &QToolButton::clicked, this, [this] { kit::detach(pickFromGallery(), "ChatScreen._pickFromGallery"); });
  // The row already holds the text entry and the send controls when this runs, so fixed positions
  // 0 and 1 put both buttons in front of them.
  inputRow->insertWidget(0, attachButton);
  inputRow->insertWidget(1, photoButton);
  // A composer narrower than 380 gets the compact microphone.
  new AttachResizeWatch(composerPanel, [this] { refreshAttach(); });
}

// Works out the state of both buttons afresh from the composer mode, the voice recorder and the
// preparing flag. It keeps nothing of its own, so it can be called after a change to one of them,
// in whatever order they come.
void ChatScreen::refreshAttach() {
  // Until buildAttach has run there is nothing to refresh.
  if (!attachButton) return;
  const bool editingNow = entry->editing().has_value();
  const bool recordingNow = voice && voice->recordingVoice();
  const bool sendingVoice = voice && voice->sendingVoice();
  // The attach button stays visible but disabled while media is prepared, voice is recorded or
  // sent, or a message is edited.
  attachButton->setEnabled(!preparing && !recordingNow && !sendingVoice && !editingNow);
  // The text gives way to the ring, which sits in the same spot.
  attachButton->setText(preparing ? QString() : u"⊕"_s);
  attachSpinner->setVisible(preparing);
  // Unlike the attach button, this one disappears while editing or recording, which leaves the row
  // more room.
  photoButton->setVisible(!editingNow && !recordingNow);
  photoButton->setEnabled(!preparing);
  if (voice) {
    // A width of 0 does not count as narrow, and a panel exactly at the limit keeps the full-size
    // microphone.
    voice->setCompact(composerPanel->width() > 0 && composerPanel->width() < VoiceRecordButton::compactBelowWidth);
    voice->refresh();
  }
}

// The way to change the flag in this code: it updates the buttons along with it, and skips the
// refresh when the value stays the same.
void ChatScreen::setPreparingMedia(bool value) {
  if (preparing == value) return;
  preparing = value;
  refreshAttach();
}

// ---------------------------------------------------------------------------------------------------
// The sheet

QStringList ChatScreen::attachmentOptions() const {
  // Gives the labels in the order the sheet shows them, using what can be known without waiting.
  // The sheet builds its own list, so a change to one has to be made in the other as well.
  QStringList labels{u"Photo & video"_s, u"Paste picture"_s, u"Music"_s, u"Document"_s};
  if (canSendBusinessDocument()) labels << u"Business document"_s;
  labels << u"Location"_s << u"Payment"_s;
  if (group) labels << u"Poll"_s;
  return labels;
}

// Builds the choices, waits for the sheet to close and starts the matching action as a separate
// task, so this coroutine does not stay open while files are picked or sent.
kit::Task<void> ChatScreen::showAttachmentSheet() {
  kit::Alive alive(this);
  QList<AttachChoice> choices{{u"gallery"_s, u"photo_library"_s, u"Photo & video"_s, QColor(0xFF7C3AED)},
                              {u"paste"_s, u"content_paste"_s, u"Paste picture"_s, QColor(0xFF0EA5E9)},
                              {u"music"_s, u"library_music"_s, u"Music"_s, QColor(0xFFF97316)},
                              {u"document"_s, u"description"_s, u"Document"_s, QColor(0xFF2563EB)}};
  if (canSendBusinessDocument()) choices << AttachChoice{u"businessDocument"_s, u"request_quote"_s, u"Business document"_s, QColor(0xFF0F766E)};
  // A business owner in a private chat: the documents are one step away, in the business's own chat.
  std::optional<std::pair<QString, QString>> ownBusiness;
  // The lookup is limited to private chats where the direct option is absent, so "Business
  // document" appears at most once. It is awaited before the sheet opens, which therefore waits
  // for its answer.
  if (!group && !canSendBusinessDocument()) {
    auto finding = businessToSendDocumentsFrom();
    ownBusiness = co_await finding;
    if (!alive) co_return;
  }
  if (ownBusiness) choices << AttachChoice{u"businessDocumentElsewhere"_s, u"request_quote"_s, u"Business document"_s, QColor(0xFF0F766E)};
  choices << AttachChoice{u"location"_s, u"location_on"_s, u"Location"_s, QColor(0xFF16A34A)}
          << AttachChoice{u"payment"_s, u"payments"_s, u"Payment"_s, QColor(0xFF006D9C)};
  if (group) choices << AttachChoice{u"poll"_s, u"poll"_s, u"Poll"_s, QColor(0xFF0D9488)};
  auto sheet = kit::showSheet(this, [choices] { return new AttachmentSheetView(choices); }, {.name = u"AttachmentSheet"_s});
  const kit::Value chosen = co_await sheet;
  // A sheet dismissed without a choice yields something other than a string, and then nothing
  // starts.
  if (!alive || !chosen.isString()) co_return;
  const QString key = chosen.asString();
  if (key == u"gallery"_s) kit::detach(pickFromGallery(), "ChatScreen._pickFromGallery");
  else if (key == u"paste"_s) kit::detach(pasteImage(false), "ChatScreen._pasteImage");
  else if (key == u"music"_s) kit::detach(sendAudioFiles(), "ChatScreen._sendAudioFiles");
  else if (key == u"document"_s) kit::detach(sendDocument(), "ChatScreen._sendDocument");
  else if (key == u"businessDocument"_s) kit::detach(sendBusinessDocument(), "ChatScreen._sendBusinessDocument");
  else if (key == u"businessDocumentElsewhere"_s && ownBusiness)
    kit::detach(sendDocumentFromBusinessChat(ownBusiness->first, ownBusiness->second), "ChatScreen.sendDocumentFromBusinessChat");
  else if (key == u"location"_s) kit::detach(sendLocation(), "ChatScreen._sendLocation");
  else if (key == u"poll"_s) kit::detach(showPollDialog(), "ChatScreen._showPollDialog");
  else if (key == u"payment"_s) kit::detach(showPaymentSheet(), "ChatScreen._showPaymentSheet");
}

// ---------------------------------------------------------------------------------------------------
// Pictures and videos

kit::Task<void> ChatScreen::pickFromGallery() {
  kit::Alive alive(this);
  const auto &dialogs = AppCloud::platform().fileDialogs;
  // The platform may provide no file dialogs; the button then does nothing.
  if (!dialogs) co_return;
  kit::OpenFileOptions options;
  options.title = u"Photos and videos"_s;
  options.multiple = true;
  options.filters = {{u"Photos and videos"_s, attachGalleryTypes()}};
  const QStringList paths = dialogs->openFiles(options);
  // An empty list means that nothing was picked. The screen is checked as well, because it may
  // have gone while the dialog was open.
  if (paths.isEmpty() || !alive) co_return;
  QList<PickedMediaFile> files;
  for (const QString &path : paths) files << PickedMediaFile::fromPath(path);
  // Covers both reading the files and queueing them, since sendPicked lets its failures through to
  // here.
  try {
    auto sending = sendPicked(files);
    co_await sending;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not send media."_s});
  }
}

// Takes the list by value, so the coroutine has its own copy across its suspensions. The callers
// handle exceptions.
kit::Task<void> ChatScreen::sendPicked(QList<PickedMediaFile> files) {
  kit::Alive alive(this);
  // The flag covers reading the files only. It is cleared on failure as well, since the buttons
  // would otherwise stay disabled, and it is off again before the preview opens.
  setPreparingMedia(true);
  QList<PendingMediaQueue::Item> items;
  try {
    for (int i = 0; i < files.size(); ++i) items << PendingMedia::fromFile(files[i], i);
  } catch (...) {
    setPreparingMedia(false);
    throw;
  }
  setPreparingMedia(false);
  if (items.isEmpty()) co_return;
  auto sheet = MediaPreviewSheet::show(this, items);
  const std::optional<QString> caption = co_await sheet;
  // No caption means the preview was dismissed and nothing is sent. An empty caption is still a
  // value, so the files go out without text.
  if (!alive || !caption) co_return;
  // Read after the preview has closed and copied before the next line clears the reply mode; the
  // first item still needs it below.
  const std::optional<MessageModel> reply = entry->replyTo();
  if (reply && !entry->editing()) entry->cancelComposerMode();
  for (int i = 0; i < items.size(); ++i) {
    items[i]->chatId = chat;
    items[i]->sendAsBusiness = sendAsBusiness;
    // Caption and reply belong to the batch, so they go on its first item. Of three pictures, item
    // 0 carries both, while items 1 and 2 get just the chat and the business setting.
    if (i == 0) {
      items[i]->caption = *caption;
      items[i]->replyTo = reply;
    }
  }
  // From here the queue carries the uploads: the screen may close while they run.
  auto uploads = PendingMediaQueue::instance().queueBatch(items);
  // Awaited so that a failure reaches the caller's catch. Nothing after this line touches the
  // screen.
  co_await uploads;
}

// Serves the sheet with quiet off and the text field's paste hook with quiet on. With quiet on, a
// clipboard without a picture passes without a message.
kit::Task<void> ChatScreen::pasteImage(bool quiet) {
  if (preparing || entry->editing()) co_return;
  const auto &clipboard = AppCloud::platform().clipboard;
  QByteArray png;
  const QImage image = clipboard ? clipboard->image() : QImage();
  if (!image.isNull()) {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding may leave part of the data behind. Clearing it sends this case down the
    // same path as an empty clipboard.
    if (!image.save(&buffer, "PNG")) png.clear();
  }
  if (png.isEmpty()) {
    if (!quiet) ErrorHandler::show(this, plainError("no picture"), {.message = u"Copy a picture first, then paste it here."_s});
    co_return;
  }
  kit::Alive alive(this);
  // The picture has no file name of its own, so the current time in milliseconds makes one, and
  // pictures pasted at different moments get different names.
  const QString name = u"pasted-"_s + QString::number(kit::Clock::now().toMSecsSinceEpoch()) + u".png"_s;
  try {
    auto sending = sendPicked({PickedMediaFile::fromBytes(png, name, u"image/png"_s)});
    co_await sending;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not send media."_s});
  }
}

PendingMediaStrip *ChatScreen::pendingMediaStrip() const { return pendingStrip; }

// The queue serves the whole process, so the chat id goes along with the shown messages. The
// stored messages are passed first, then the shown ones.
void ChatScreen::syncPendingMedia(const QList<MessageModel> &stored) {
  PendingMediaQueue &queue = PendingMediaQueue::instance();
  queue.forgetArrived(stored);
  queue.setShownMessages(chat, shown);
}

// ---------------------------------------------------------------------------------------------------
// Audio files and documents

QString ChatScreen::documentContentType(const QString &extension) {
  static const QHash<QString, QString> types{
      {u"pdf"_s, u"application/pdf"_s},
      {u"doc"_s, u"application/msword"_s},
      {u"docx"_s, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s},
      {u"ppt"_s, u"application/vnd.ms-powerpoint"_s},
      {u"pptx"_s, u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s},
      {u"xls"_s, u"application/vnd.ms-excel"_s},
      {u"xlsx"_s, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s}};
  // An extension outside the table is sent as generic binary data. The lookup ignores case, so
  // "PDF" finds "pdf".
  return types.value(extension.toLower(), u"application/octet-stream"_s);
}

// mp4 maps to an audio type here because this table serves the audio picker, and opus shares the
// ogg type. An unknown extension falls back to audio/mpeg, in line with the mp3 fallback of
// audioExtensionOf.
QString ChatScreen::audioContentTypeFor(const QString &extension) {
  static const QHash<QString, QString> types{{u"mp3"_s, u"audio/mpeg"_s}, {u"m4a"_s, u"audio/mp4"_s},
                                             {u"mp4"_s, u"audio/mp4"_s},  {u"aac"_s, u"audio/aac"_s},
                                             {u"wav"_s, u"audio/wav"_s},  {u"ogg"_s, u"audio/ogg"_s},
                                             {u"opus"_s, u"audio/ogg"_s}, {u"flac"_s, u"audio/flac"_s}};
  return types.value(extension.toLower(), u"audio/mpeg"_s);
}

// The common loop for audio and documents: send makes the request for one file, failure words the
// error, and skippedNotice reports files over the limit. The arguments are taken by value, so they
// last while the coroutine is suspended, even after the screen has closed.
kit::Task<void> ChatScreen::sendFilesInTurn(QList<PickedDocument> files, QString context, FileSend send,
                                            std::function<QString(std::exception_ptr)> failure,
                                            std::function<void()> skippedNotice) {
  kit::Alive alive(this);
  setPreparingMedia(true);
  const std::optional<MessageModel> reply = entry->replyTo();
  bool sentAny = false;
  bool skipped = false;
  std::exception_ptr error;
  try {
    for (const PickedDocument &file : files) {
      // Checks the reported size and the bytes actually read, so either one is enough to skip the
      // file. A file exactly at the limit is sent.
      if (file.size > maxAttachmentBytes || file.bytes.size() > maxAttachmentBytes) {
        skipped = true;
        continue;
      }
      const ChatService service;  // its own: a send under way finishes after the screen has closed
      // The reply goes with the first file that is sent, not the first in the list. If file 1 is
      // too large, file 2 carries the reply and file 3 goes without.
      auto sending = send(service, file, sentAny ? std::nullopt : reply);
      co_await sending;
      sentAny = true;
    }
  } catch (...) {
    // The first failure ends the loop and later files are not tried. It is recorded at once, even
    // when the screen has closed; showing it waits until the screen is known to be alive.
    error = std::current_exception();
    ErrorHandler::recordError(error, QString(), context);
  }
  if (!alive) co_return;
  // Once one file has gone out the reply is used up, even if a later one failed. If none was sent,
  // it stays in the composer for another attempt.
  if (sentAny && entry->replyTo() && !entry->editing()) entry->cancelComposerMode();
  // An error takes precedence over the notice about skipped files, so at most one of the two
  // appears.
  if (error) ErrorHandler::show(this, error, {.message = failure(error)});
  else if (skipped) skippedNotice();
  setPreparingMedia(false);
}

kit::Task<void> ChatScreen::sendAudioFiles() {
  const auto failure = [](std::exception_ptr) { return u"Could not send that audio."_s; };
  QList<PickedDocument> files;
  try {
    files = pickDocuments(attachAudioTypes());
  } catch (...) {
    ErrorHandler::show(this, std::current_exception(), {.message = failure(nullptr)});
    co_return;
  }
  if (files.isEmpty()) co_return;
  // Chat and business setting are captured by value: the loop may call this for a later file after
  // the screen has been destroyed.
  const FileSend send = [chatId = chat, asBusiness = sendAsBusiness](const ChatService &service, const PickedDocument &file,
                                                                    std::optional<MessageModel> reply) {
    const QString ext = audioExtensionOf(file.name);
    return service.sendAudioMessage(chatId, file.bytes, audioContentTypeFor(ext), ext, file.name, reply, asBusiness);
  };
  QPointer<ChatScreen> self(this);
  auto sending = sendFilesInTurn(files, u"ChatScreen._sendAudioFiles"_s, send, failure, [self] {
    ErrorHandler::show(self, plainError("Too large"), {.message = u"Some files were over the size limit and were skipped."_s});
  });
  co_await sending;
}

kit::Task<void> ChatScreen::sendDocument() {
  // Unlike the audio version, this message adds the error's own text, such as the "Could not read"
  // line thrown below.
  const auto failure = [](std::exception_ptr error) {
    return u"Could not send document. "_s + ErrorHandler::getMessage(error);
  };
  QList<PickedDocument> files;
  try {
    files = pickDocuments(attachDocumentTypes());
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    ErrorHandler::show(this, error, {.message = failure(error)});
    co_return;
  }
  if (files.isEmpty()) co_return;
  const FileSend send = [chatId = chat, asBusiness = sendAsBusiness](const ChatService &service, const PickedDocument &file,
                                                                    std::optional<MessageModel> reply) {
    // Thrown inside the try of sendFilesInTurn, so an empty document ends the batch and is
    // reported like a failed send.
    if (file.bytes.isEmpty()) throw kit::UserError(u"Could not read "_s + file.name + u"."_s);
    return service.sendDocumentMessage(chatId, file.bytes, documentContentType(file.extension), file.extension, file.name,
                                       reply, asBusiness);
  };
  QPointer<ChatScreen> self(this);
  auto sending = sendFilesInTurn(files, u"ChatScreen._sendDocument"_s, send, failure, [self] {
    if (auto *snacks = kit::SnackBars::of(self))
      snacks->show({.text = u"Documents over 25 MB were skipped."_s, .duration = 4s, .floating = false});
  });
  co_await sending;
}

// ---------------------------------------------------------------------------------------------------
// Polls

kit::Task<void> ChatScreen::showPollDialog() {
  QPointer<ChatScreen> self(this);
  // The dialog is itself a DialogSurface, which is why none is requested here. It gets a guarded
  // pointer to the screen.
  auto dialog = kit::showDialog(this, [self] { return new AttachPollDialog(self); }, {.surface = false, .name = u"PollDialog"_s});
  co_await dialog;
}

// Sends the poll while its dialog stays open, then closes the dialog, clears the reply mode and
// confirms. Screen and dialog are guarded separately, since either may go during the request.
kit::Task<void> ChatScreen::sendPoll(QString question, QStringList options, QWidget *dialog) {
  kit::Alive alive(this);
  QPointer<QWidget> dialogGuard(dialog);
  const std::optional<MessageModel> reply = entry->replyTo();
  try {
    auto sending = chatService.sendPollMessage(chat, options, question, reply, sendAsBusiness);
    co_await sending;
  } catch (...) {
    // The dialog is left open here, so the question and the options can be sent again.
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not send poll."_s});
    co_return;
  }
  if (!alive) co_return;
  if (dialogGuard)
    if (auto *route = kit::Route::of(dialogGuard)) route->close();
  if (entry->replyTo() && !entry->editing()) entry->cancelComposerMode();
  ErrorHandler::success(this, u"Poll sent"_s);
}
