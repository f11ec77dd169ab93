/*
 * Shows four receipt actions as tiles and runs them one at a time. A tap starts a detached
 * coroutine that wraps its work in a lambda and hands it to run(), which marks the action as
 * running, awaits it, reports a failure and frees the tiles again. The lambdas hold copies of the
 * builder, file name and summary and do not touch the sheet, so the work does not depend on the
 * widget still existing. The PDF is built anew per action, because the page format differs between
 * A4 and the slip. After a co_await the sheet may be gone, so a QPointer is checked before members
 * are used again.
 */
#include "app/wallet/receipt_share_sheet.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/chat/chat_service.h"
#include "app/common/errors/client_error_log.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/common/files/generated_files.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// One row of the table the tiles are built from. The key is compared with the running action's key
// and need not be unique: both print rows use "print".
struct ReceiptTile {
  const char *key;
  const char *icon;
  const char *title;
  const char *subtitle;
};
// The position in this table is the tile's index, which the constructor's switch maps to an
// action. Reordering or inserting rows means changing that switch too.
constexpr ReceiptTile receiptTiles[] = {
    {"send", "send", "Send to a chat or group", "The PDF and a one-line summary."},
    {"print", "print", "Print", "A4, on any printer."},
    {"print", "receipt_long", "Print a POS slip", "80 mm roll, for the printer in a POS terminal."},
    {"share", "ios_share", "Save or share the PDF", "WhatsApp, email, files."},
};

// The desktop's print queue takes PDF as it is; the job carries the page the layout was drawn for.
kit::Task<void> printThroughQueue(QString jobName, ReceiptPageFormat format, QByteArray pdf) {
  // The folder and the PDF in it are deleted when this function ends, which is why lp is waited
  // for below instead of being left to run on its own.
  QTemporaryDir folder;
  if (!folder.isValid()) throw kit::UserError(u"Could not prepare the document for printing."_s);
  QFile file(folder.filePath(u"receipt.pdf"_s));
  // A short write counts as a failure, so a truncated PDF is not printed.
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
    throw kit::UserError(u"Could not prepare the document for printing."_s);
  // Closing flushes buffered bytes to disk before another process reads the file by its path.
  file.close();
  // The roll layout has no height, but the queue is given a concrete size: 80 mm wide, matching
  // posRoll()'s 226.77 pt (226.77 / 72 * 25.4 = 80), by 297 mm. A bounded format is sent as A4.
  const QString media = format.unbounded() ? u"Custom.80x297mm"_s : u"A4"_s;
  QProcess lp;
  // The arguments go to lp as a list without a shell, so a job name with spaces or quotes stays
  // one argument.
  lp.start(u"lp"_s, {u"-t"_s, jobName, u"-o"_s, u"media="_s + media, file.fileName()});
  if (!lp.waitForStarted(5000)) throw kit::UserError(u"No printer is set up on this computer."_s);
  lp.waitForFinished(30000);
  // A crash of lp or a non-zero exit code becomes an error that run() catches and shows.
  if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
    throw kit::UserError(u"The printer did not take the document."_s);
  co_return;
}

}  // namespace

// Returns a reference to one static object, so assigning to the result replaces the service for
// all later prints in the process.
ReceiptShareSheet::PrintService &ReceiptShareSheet::printService() {
  static PrintService service = printThroughQueue;
  return service;
}

ReceiptShareSheet::ReceiptShareSheet(ReceiptPdfBuilder pdf, QString name, QString line, QWidget *parent)
    : QWidget(parent), builder(std::move(pdf)), fileName(std::move(name)), summary(std::move(line)) {
  setObjectName(u"ReceiptShareSheet"_s);
  auto *column = new QVBoxLayout(this);
  auto *heading = new QLabel(u"Receipt"_s);
  heading->setStyleSheet(u"font-weight: bold; font-size: 18px;"_s);
  column->addWidget(heading);
  int index = 0;
  for (const ReceiptTile &tile : receiptTiles) {
    auto *button = new QPushButton;
    // Named by index, not by key, since two tiles share the key "print".
    button->setObjectName(u"receiptTile"_s + QString::number(index));
    button->setFlat(true);
    button->setMinimumHeight(64);
    button->setAccessibleName(QString::fromUtf8(tile.title));
    auto *row = new QHBoxLayout(button);
    auto *mark = new QLabel;
    mark->setFixedSize(40, 40);
    mark->setStyleSheet(u"border-radius: 20px; background: rgba(0, 109, 156, 30);"_s);
    kit::Icons::showThemed(mark, QString::fromLatin1(tile.icon), &kit::ColorScheme::primary, 22);
    row->addWidget(mark);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(QString::fromUtf8(tile.title));
    title->setStyleSheet(u"font-weight: bold;"_s);
    texts->addWidget(title);
    auto *subtitle = new QLabel(QString::fromUtf8(tile.subtitle));
    kit::setThemedColor(subtitle, &kit::ColorScheme::onSurfaceVariant);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The ring and the chevron take turns at the end of the row. render() finds them by these
    // object names inside the tile, so the names must match there.
    auto *ring = new kit::ProgressRing;
    ring->setObjectName(u"tileRing"_s);
    ring->setDiameter(18);
    ring->hide();
    row->addWidget(ring);
    auto *chevron = new QLabel;
    chevron->setObjectName(u"tileChevron"_s);
    kit::Icons::showThemed(chevron, u"chevron_right"_s, &kit::ColorScheme::onSurfaceVariant, 20);
    row->addWidget(chevron);
    column->addWidget(button);
    tileButtons << button;
    tileKeys << QString::fromLatin1(tile.key);
    // A copy per tile: the handler needs this tile's number, while index moves on with the loop.
    const int which = index++;
    connect(button, &QPushButton::clicked, this, [this, which] {
      switch (which) {
        case 0: kit::detach(pickChat(), "ReceiptShareSheet._pickChat"); break;
        case 1: kit::detach(print(ReceiptPageFormat::a4()), "ReceiptShareSheet._print"); break;
        case 2: kit::detach(print(ReceiptPageFormat::posRoll()), "ReceiptShareSheet._print"); break;
        default: kit::detach(share(), "ReceiptShareSheet._share"); break;
      }
    });
  }
  column->addStretch(1);
  render();
}

// Derives the look of the tiles from `running` alone, so it must be called after each change of
// it. With running = "print", tiles 1 and 2 both show the ring, tiles 0 and 3 keep their chevrons,
// and all four are disabled.
void ReceiptShareSheet::render() {
  for (int i = 0; i < tileButtons.size(); ++i) {
    QPushButton *tile = tileButtons[i];
    const bool busy = !running.isEmpty() && running == tileKeys[i];
    tile->findChild<QWidget *>(u"tileRing"_s)->setVisible(busy);
    tile->findChild<QWidget *>(u"tileChevron"_s)->setVisible(!busy);
    tile->setEnabled(running.isEmpty());
  }
}

// `action` is taken by value so that it lives in this coroutine's frame: the lambda's captures
// must outlast its own suspensions. Exceptions from the action end here, so a caller that needs to
// know about success has to track it itself, as pickChat() does.
kit::Task<void> ReceiptShareSheet::run(QString key, std::function<kit::Task<void>()> action) {
  // A second action is dropped silently, not queued.
  if (!running.isEmpty()) co_return;
  QPointer<ReceiptShareSheet> self(this);
  // Set before the first suspension, so no other tap can get past the check above.
  running = key;
  render();
  // Copied now because the log entry below may be written after the sheet is gone.
  const QString file = fileName;
  try {
    auto doing = action();
    co_await doing;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // The failure is logged even when the sheet has closed; the message needs a living sheet.
    ClientErrorLog::record(u"ReceiptShareSheet."_s + key, error, kit::Map{{"file", file}});
    if (self) {
      ShowOptions options;
      options.message = u"Could not finish that ("_s + ClientErrorLog::reason(error) + u")."_s;
      ErrorHandler::show(self, error, options);
    }
  }
  if (!self) co_return;
  running.clear();
  render();
}

kit::Task<void> ReceiptShareSheet::pickChat() {
  // Stops the picker from opening during another action. run() checks again, because `running` is
  // not set while the picker is open.
  if (!running.isEmpty()) co_return;
  QPointer<ReceiptShareSheet> self(this);
  auto picking = ChatPickerSheet::pick(this, u"Send receipt to"_s);
  const std::optional<PickedChat> chosen = co_await picking;
  if (!chosen || !self) co_return;
  const PickedChat chat = *chosen;
  // Set after both messages went through. It stays false when run() swallowed an error or refused
  // to start. Capturing it by reference works because this frame stays suspended until run()
  // completes.
  bool sent = false;
  auto sending = run(u"send"_s, [build = builder, file = fileName, line = summary, chat, &sent]() -> kit::Task<void> {
    // Built before anything is sent, so a failed layout leaves no lone summary line in the chat.
    auto building = build(ReceiptPageFormat::a4());
    const QByteArray pdf = co_await building;
    ChatService chats;
    auto text = chats.sendMessage(chat.chatId, line);
    co_await text;
    auto document = chats.sendDocumentMessage(chat.chatId, pdf, u"application/pdf"_s, u"pdf"_s, file);
    co_await document;
    sent = true;
  });
  co_await sending;
  if (!sent || !self) co_return;
  kit::Navigator *nav = kit::Navigator::of(self);
  if (!nav) co_return;
  // Popping may destroy the sheet, so from here on the code uses the navigator and local copies,
  // not members.
  QPointer<QWidget> navigator(nav);
  nav->pop();
  if (!navigator) co_return;
  kit::SnackBars *bars = kit::SnackBars::of(navigator);
  if (!bars) co_return;
  kit::SnackBarData snack;
  snack.text = u"Receipt sent to "_s + chat.title + u"."_s;
  snack.actionLabel = u"Open"_s;
  const QString chatId = chat.chatId;
  snack.onAction = [chatId] { kit::detach(NavigationService::openChatById(chatId), "ReceiptShareSheet.open"); };
  bars->show(snack);
}

// The same format goes to the builder and to the print service, so layout and paper agree.
kit::Task<void> ReceiptShareSheet::print(ReceiptPageFormat format) {
  auto printing = run(u"print"_s, [build = builder, file = fileName, format]() -> kit::Task<void> {
    auto building = build(format);
    const QByteArray pdf = co_await building;
    auto job = printService()(file, format, pdf);
    co_await job;
  });
  co_await printing;
}

kit::Task<void> ReceiptShareSheet::share() {
  auto sharing = run(u"share"_s, [build = builder, file = fileName]() -> kit::Task<void> {
    auto building = build(ReceiptPageFormat::a4());
    const QByteArray pdf = co_await building;
    shareGeneratedFileBytes(pdf, file);
  });
  co_await sharing;
}

// The strings and the builder are taken by value and copied into the factory, so they stay valid
// while the sheet is open.
kit::Task<void> ReceiptShareSheet::show(QWidget *context, ReceiptPdfBuilder builder, QString fileName, QString summary) {
  kit::SheetOptions options;
  options.heightFraction = 0.82;
  options.name = u"ReceiptShareSheet"_s;
  auto showing = kit::showSheet(
      context, [builder, fileName, summary] { return new ReceiptShareSheet(builder, fileName, summary); }, options);
  co_await showing;
}
