// The cards inside painted bubbles: the document tile and its Open and Save, the receipt card with its
// token and PDF, a verified business's letterhead and signature, shared posts and flows, and the
// translation line under texts.

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPdfWriter>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/bubbles/message_bubble_cards.h"
#include "app/flows/explore_screen.h"
#include "app/feed/post/feed_post_screen.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/wallet/payment_confirmation.h"
#include "app/common/adlam/translation_service.h"
#include "app/common/files/talvik_downloads.h"
#include "cloud/local/files/files.h"
#include "kit/platform_fakes.h"
#include "kit/ui/dialogs.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::ScriptedReply;
using Hit = MessageBubbleHit::Kind;

namespace bubble_cards_tests {

// Counts only the translate calls, because tests that point the API at this server also send it
// other requests, such as the wallet fee asked when a chat opens. The comparison adds 0 or 1 per
// request. A call that was refused counts like one that was answered.
int translateRequests(const talvik::test::ScriptedHttpServer &server) {
  int n = 0;
  for (const auto &r : server.requests()) n += r.path == QStringLiteral("/api/translate");
  return n;
}

// Adlam letters lie beyond U+FFFF, so each takes two QChars in a QString. Tests append further
// letters to give a message a text of its own.
const QString adlamWords = u"\U0001E900\U0001E923\U0001E924\U0001E922\U0001E925 \U0001E900\U0001E923"_s;

// The sender is the literal "bola" and the time is fixed, so the same arguments build the same
// message on every run. The fields a card reads, such as mediaSize or receiptText, are left for
// the caller to set.
MessageModel cardMessage(MessageType type, const QString &text, const QString &id = u"m1"_s) {
  MessageModel m(id, u"bola"_s, text, QDateTime(QDate(2026, 3, 5), QTime(14, 3)));
  m.type = type;
  return m;
}

// The viewer is "ada" while cardMessage() sends as "bola", so these bubbles are laid out as
// received ones. With `group` set, an ordinary bubble also carries the sender's name line.
MessageBubbleOptions theirs(bool group = false) {
  MessageBubbleOptions o;
  o.isGroup = group;
  o.currentUid = u"ada"_s;
  return o;
}

// Measures, paints and reads the bubble with one rectangle at the origin and the same options, so
// the returned rectangles fit that geometry only. A test that calls hitTest() on them has to pass
// a rectangle built from sizeHint() with the same width, 500 unless given.
MessageBubbleParts partsOf(const MessageBubble &bubble, const MessageModel &m, const MessageBubbleOptions &o,
                           int width = 500) {
  const QSize size = bubble.sizeHint(m, o, width);
  // Painted once, so every card's drawing runs.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn on it.
  image.fill(Qt::transparent);
  // Declared after the image so that it is destroyed first: a QPainter must be finished before its
  // paint device goes away.
  QPainter painter(&image);
  bubble.paint(painter, QRect(QPoint(0, 0), size), m, o);
  return bubble.parts(QRect(QPoint(0, 0), size), m, o);
}

// Keeps order and repeats, so tests can check how often a control appears. A document gives Open,
// Save, Open.
QList<Hit> tapKinds(const MessageBubbleParts &parts) {
  QList<Hit> kinds;
  for (const auto &[kind, rect] : parts.cardTaps) kinds << kind;
  return kinds;
}

// Gives the first rectangle of that kind. For a document's Open, which is listed twice, that is
// the one listed before Save. No match gives nullopt, which callers must check before
// dereferencing.
std::optional<QRect> tapOf(const MessageBubbleParts &parts, Hit kind) {
  for (const auto &[k, rect] : parts.cardTaps)
    if (k == kind) return rect;
  return std::nullopt;
}

// Ada signed in, Bola the other person of chat c1.
struct CardsFixture : talvik::test::AppScreenFixture {
  // Account ids as the testbed returns them, used for document paths, participants and senders.
  // They are not the literal "ada" and "bola" that the fixture-free helpers above use.
  QString ada, bola;
  // A QPointer turns null if the screen is deleted, and waitForRow() tests for that while it
  // polls.
  QPointer<ChatScreen> screen;

  // Shared chat state is reset before anything else, so nothing from an earlier test in this
  // process shows up. The accounts must exist before their documents are written under their ids.
  // The display names are merged so that other fields of the user documents stay.
  CardsFixture() {
    ChatService::resetSharedState();
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    scope();
    kit::test::await(bed.admin().doc("users/" + ada).set({{"displayName", "Ada"}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc("users/" + bola).set({{"displayName", "Bola Ade"}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc("chats/c1").set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
    NavigationService::setRootNavigator(nav.get());
  }
  // Both settings outlive the fixture. The root navigator is cleared here, while `nav` still
  // exists, because the base class that owns it is destroyed after this body and would leave a
  // dangling pointer behind.
  ~CardsFixture() {
    NavigationService::setRootNavigator(nullptr);
    ChatService::resetSharedState();
  }

  // Number of messages written so far, which sets the time of the next one.
  int seeded = 0;
  // Messages one second apart, in the order seeded.
  void message(const QString &id, kit::Map fields) {
    // The first message is dated 120 seconds ago, the second 119, the third 118, so a test's few
    // messages are all in the past and in a fixed order.
    const QDateTime at = kit::Clock::now().addSecs(-120 + seeded++);
    // Defaults for a plain text from Bola. The same instant is written twice, as local ISO text
    // and as a server timestamp, so the two cannot disagree on the order.
    kit::Map m{{"senderId", bola},       {"senderDisplayName", "Bola Ade"},
               {"timestamp", kit::isoLocal(at)}, {"serverTime", kit::Timestamp::fromDateTime(at)},
               {"type", "text"},         {"status", "sent"}};
    // Inserted after the defaults so that the caller's values win: passing {"type", "document"}
    // replaces "text".
    for (const auto &e : fields) m.insert(e.key, e.value);
    kit::test::await(bed.admin().doc("chats/c1/messages/" + id).set(m));
  }

  // Bola's details are captured by value because the builder runs inside open(), apart from this
  // function's locals. The screen is remembered for rowParts(), waitForRow() and tap(), so call
  // this before any of them.
  ChatScreen *openChat() {
    UserModel other = UserModel::fromMap({{"uid", bola}, {"displayName", "Bola Ade"}});
    screen = open<ChatScreen>([other] { return new ChatScreen(u"c1"_s, other, false, false, std::nullopt); });
    return screen;
  }

  // Worked out afresh on each call from where the row is now, because rows move and grow when a
  // translation arrives. A row that isn't there gives empty parts, which look just like a message
  // without cards, so wait for the row before checking that something is absent.
  MessageBubbleParts rowParts(const QString &id) {
    const int row = screen->messageModel()->rowOfMessage(id);
    if (row < 0) return {};
    const QModelIndex index = screen->messageModel()->index(row, 0);
    return screen->messageDelegate()->parts(index, screen->messageList()->visualRect(index));
  }

  // Tests that seed several messages wait for the last one before they look at the earlier rows.
  bool waitForRow(const QString &id) {
    return talvik::test::waitUntil([&] { return screen && screen->messageModel()->rowOfMessage(id) >= 0; });
  }

  // Clicks the middle of a card's control in the list; false when the row has no such control.
  bool tap(const QString &id, Hit kind) {
    // The rectangle is measured just before the click, so an earlier layout is never used.
    // visualRect() gives viewport coordinates, which is why the click goes to the viewport and not
    // to the list widget.
    const std::optional<QRect> rect = tapOf(rowParts(id), kind);
    if (!rect) return false;
    QTest::mouseClick(screen->messageList()->viewport(), Qt::LeftButton, {}, rect->center());
    return true;
  }
};

}  // namespace bubble_cards_tests

using namespace bubble_cards_tests;

// Two kinds of test live here. Layout and parsing tests build a MessageModel by hand and read it
// through partsOf() or BubbleCards, with no chat opened. Tests of what a control does use
// CardsFixture, which seeds a real chat, opens its screen and clicks in the list. Functions ending
// in _data supply the rows for the test of the same name.
class BubbleCardsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this after each test function and each data row. The translation service is one
  // instance for the whole process, so automatic translation switched on in one test would
  // otherwise send requests in the next.
  void cleanup() { TranslationService::instance().setAutoTranslate(false); }

  // ---- documents ----

  void documentNamesAndSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("meta");
    // The extension starts after the last dot and is shown in capitals. 1536 / 1024 gives 1.5 KB.
    QTest::newRow("two dots, capitals") << "report.final.PDF" << qint64(1536) << "PDF" << "picture_as_pdf" << "PDF · 1.5 KB";
    // Nothing follows the dot, so the badge falls back to FILE and the second line holds the size
    // alone.
    QTest::newRow("ends in a dot") << "notes." << qint64(512) << "FILE" << "description" << "512 B";
    QTest::newRow("no dot, no size") << "README" << qint64(0) << "FILE" << "description" << "";
    // The badge is cut to four letters while the line below keeps all eight. 10240 / 1024 is 10,
    // shown without a decimal, unlike 1.5 KB and 5.0 MB.
    QTest::newRow("long extension") << "data.abcdefgh" << qint64(10240) << "ABCD" << "description" << "ABCDEFGH · 10 KB";
    QTest::newRow("only a leading dot") << ".env" << qint64(5242880) << "ENV" << "description" << "ENV · 5.0 MB";
    // One byte below 1024, so the size stays in bytes.
    QTest::newRow("sheet") << "q1.xlsx" << qint64(1023) << "XLSX" << "table_chart" << "XLSX · 1023 B";
    QTest::newRow("blank name") << "  " << qint64(0) << "FILE" << "description" << "";
  }
  void documentNamesAndSizes() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, badge);
    QFETCH(QString, icon);
    QFETCH(QString, meta);
    MessageModel m = cardMessage(MessageType::document, name);
    // A size of 0 in the data means the message carries no size at all. A stored zero is checked
    // in documentSizes().
    if (size > 0) m.mediaSize = size;
    QCOMPARE(BubbleCards::documentIcon(name), icon);
    QCOMPARE(BubbleCards::documentMetaLine(m), meta);
    MessageBubble bubble;
    const MessageBubbleParts parts = partsOf(bubble, m, theirs());
    QCOMPARE(parts.kind, BubbleKind::document);
    // A name of spaces only is shown as "Document", while the other names appear exactly as sent.
    QStringList expected{badge, name.trimmed().isEmpty() ? u"Document"_s : name};
    if (!meta.isEmpty()) expected << meta;
    expected << u"Open"_s << u"Save"_s;
    QCOMPARE(parts.cardTexts, expected);
    // Open is there twice, listed before and after Save, so both the kinds and their order are
    // checked.
    QCOMPARE(tapKinds(parts), (QList<Hit>{Hit::documentOpen, Hit::documentSave, Hit::documentOpen}));
    // The buttons and the tile sit inside the bubble; a click on Save lands on Save.
    const QRect save = *tapOf(parts, Hit::documentSave);
    QVERIFY(parts.bubble.contains(save));
    // The width must be the one partsOf() used, or hitTest() would lay the row out differently and
    // the centre of Save could fall on something else.
    const QSize rowSize = bubble.sizeHint(m, theirs(), 500);
    QCOMPARE(bubble.hitTest(QRect(QPoint(), rowSize), save.center(), m, theirs()).kind, Hit::documentSave);
  }

  // The name is drawn whole in its own box: no letter wraps onto the size line below it.
  void aDocumentNameStaysInItsBox_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("short pdf") << "invoice.pdf";
    QTest::newRow("leaning last letter") << "brief.pdf";
    QTest::newRow("long, wraps") << "the quarterly statement of accounts for the board, final version.pdf";
  }
  void aDocumentNameStaysInItsBox() {
    QFETCH(QString, name);
    MessageModel m = cardMessage(MessageType::document, name);
    m.mediaSize = 12345;
    const BubbleCard card = BubbleCards::documentTile(m, false, ChatBubbleColors::of(false), 400);
    // These point into card.items, so `card` must stay alive and unchanged while they are used.
    const BubbleCardItem *title = nullptr;
    const BubbleCardItem *meta = nullptr;
    for (const BubbleCardItem &item : card.items) {
      if (item.kind != BubbleCardItem::Kind::text) continue;
      if (item.text == name) title = &item;
      if (item.text == BubbleCards::documentMetaLine(m)) meta = &item;
    }
    QVERIFY(title && meta);
    QVERIFY(meta->rect.top() >= title->rect.bottom());
    // Laid out as it is painted: as many lines as the box holds, and every line inside it.
    QTextLayout layout(title->text, title->font);
    QTextOption option;
    // A single-line title is laid out without wrapping. One that may take more lines can also
    // break inside a word when no word boundary fits.
    option.setWrapMode(title->lines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    int lines = 0;
    // Stops when the text runs out or when the box's line count is reached, so `height` sums only
    // the lines that would be painted.
    for (QTextLine l = layout.createLine(); l.isValid() && lines < title->lines; l = layout.createLine(), ++lines) {
      // The width has to be set before height() means anything, because that is what lays the line
      // out. The huge width keeps a single-line title from breaking; whether it fits is checked
      // separately below.
      l.setLineWidth(title->lines > 1 ? title->rect.width() : 1e6);
      height += l.height();
    }
    layout.endLayout();
    // Half a pixel is allowed because line heights are fractional.
    QVERIFY2(height <= title->rect.height() + 0.5, qPrintable(u"%1 lines in %2"_s.arg(lines).arg(title->rect.height())));
    // elidedText() returns its input unchanged only when the text fits the width, so equality
    // means the single line is shown without an ellipsis.
    if (title->lines == 1)
      QCOMPARE(QFontMetricsF(title->font).elidedText(title->text, Qt::ElideRight, title->rect.width()), title->text);
  }

  void documentSizes() {
    QCOMPARE(BubbleCards::formatDocumentSize(std::nullopt), QString());
    QCOMPARE(BubbleCards::formatDocumentSize(0), QString());
    // 2^40 bytes is 1024 GB, which shows that GB is the largest unit used. The cast comes before
    // the shift because shifting a 32-bit int by 40 is undefined.
    QCOMPARE(BubbleCards::formatDocumentSize(qint64(1) << 40), u"1024 GB"_s);
  }

  // Save fetches Bola's file through the backend into the downloads folder under a cleaned name, not
  // executable and not opened, and says where it went; Open of a missing file says it could not.
  void saveGoesThroughTheDownloaderAndOpenReportsFailure() {
    CardsFixture f;
    const QByteArray bytes = "#!/bin/sh\necho owned\n";
    const QString path = "chat_media/c1/" + f.bola + "/1700000000000_run.sh";
    f.bed.cloud().files().put(path, bytes, cloud::local::FileMetadata{"application/octet-stream", {}, {}});
    f.message("d1", {{"type", "document"}, {"text", "bin/run:me.sh"}, {"mediaPath", path},
                     {"mediaUrl", f.bed.cloud().files().downloadUrl(path)}, {"mediaSize", 22}});
    // This message has neither a path nor a URL, so Open has nothing to fetch.
    f.message("d2", {{"type", "document"}, {"text", "gone.pdf"}});
    // Clears what an earlier run saved, so that the file found below can only come from this
    // click.
    QDir(talvikDownloadsFolder()).removeRecursively();
    f.openChat();
    QVERIFY(f.waitForRow("d1"));
    // The size shown is the message's own mediaSize, 22, and not the length of the stored file,
    // which is 21 bytes.
    QVERIFY(f.rowParts("d1").cardTexts.contains(u"SH · 22 B"_s));
    QVERIFY(f.tap("d1", Hit::documentSave));
    TRY_COMPARE(f.snackText(), u"Saved to Downloads \u203A Talvik"_s);
    // The slash and the colon of "bin/run:me.sh" both become underscores. A slash left in place
    // would point into a subfolder.
    const QString saved = talvikDownloadsFolder() + "/bin_run_me.sh";
    QVERIFY(QFile::exists(saved));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // Masks out everything but the four execute bits and expects none of them to be set.
    QCOMPARE(QFileInfo(saved).permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther),
             QFileDevice::Permissions());
    // The fake launcher records what it is asked to open, so an empty list shows that saving did
    // not also open the file.
    QVERIFY(f.bed.urls().opened.isEmpty());

    QVERIFY(f.tap("d2", Hit::documentOpen));
    TRY_VERIFY(f.snackText().contains(u"Could not open document."_s));
    QVERIFY(f.bed.urls().opened.isEmpty());
  }

  // A desktop with no application for the file: a PDF is offered in the app's own preview, any file
  // is offered to be saved.
  void aDocumentNoAppOpensIsPreviewedOrSaved() {
    CardsFixture f;
    QByteArray pdf;
    {
      QBuffer out(&pdf);
      out.open(QIODevice::WriteOnly);
      QPdfWriter writer(&out);
      QPainter painter(&writer);
      painter.drawText(QPointF(100, 100), u"Invoice 42"_s);
      // Ending the painter finishes the PDF. The block then destroys the writer and the buffer, so
      // `pdf` is complete before its bytes and size are used below.
      painter.end();
    }
    const QString path = "chat_media/c1/" + f.bola + "/1700000000000_invoice.pdf";
    f.bed.cloud().files().put(path, pdf, cloud::local::FileMetadata{"application/pdf", {}, {}});
    f.message("p1", {{"type", "document"}, {"text", "invoice.pdf"}, {"mediaPath", path},
                     {"mediaUrl", f.bed.cloud().files().downloadUrl(path)}, {"mediaSize", qint64(pdf.size())}});
    // The fake launcher now reports failure, which stands for a desktop with no application for
    // the file.
    f.bed.urls().succeed = false;
    f.openChat();
    QVERIFY(f.waitForRow("p1"));

    QVERIFY(f.tap("p1", Hit::documentOpen));
    kit::AlertDialog *alert = nullptr;
    // The assignment is evaluated again on each retry, so `alert` holds the dialog as soon as it
    // appears.
    TRY_VERIFY((alert = f.nav->findChild<kit::AlertDialog *>()));
    QStringList labels;
    for (QPushButton *b : alert->buttons()) labels << b->text();
    QCOMPARE(labels, (QStringList{u"Preview"_s, u"Save"_s, u"Cancel"_s}));
    // Index 0 is Preview, as the label check just above has established.
    alert->buttons().at(0)->click();
    QWidget *preview = nullptr;
    TRY_VERIFY((preview = f.nav->findChild<QWidget *>(u"DocumentPreviewPage"_s)));
    int pages = 0;
    // Labels holding a picture are counted as pages, and the PDF made above has one.
    for (QLabel *label : preview->findChildren<QLabel *>())
      if (!label->pixmap().isNull()) ++pages;
    QCOMPARE(pages, 1);
    // Leaves the preview so that the conversation is on top again and its rows can be clicked.
    f.nav->pop();

    // Any other kind is offered to be saved.
    f.message("t1", {{"type", "document"}, {"text", "notes.txt"}, {"mediaPath", path}, {"mediaSize", 3}});
    // This message is written while the chat is already open, so the row arrives by a live update
    // and has to be waited for.
    QVERIFY(f.waitForRow("t1"));
    QVERIFY(f.tap("t1", Hit::documentOpen));
    TRY_VERIFY((alert = f.nav->findChild<kit::AlertDialog *>()));
    labels.clear();
    for (QPushButton *b : alert->buttons()) labels << b->text();
    // The path is the same stored PDF, yet under the name notes.txt no Preview is offered.
    QCOMPARE(labels, (QStringList{u"Save"_s, u"Cancel"_s}));
    // With no Preview button, index 1 is now Cancel; in the dialog before, it was Save.
    alert->buttons().at(1)->click();
    TRY_VERIFY(!f.nav->findChild<kit::AlertDialog *>());
  }

  // ---- link previews ----

  // The server's preview of a text's link sits under the text; a tap opens the link. A preview with
  // neither a title nor a description is no preview.
  void aTextShowsItsLinkPreview() {
    MessageModel m = cardMessage(MessageType::text, u"look https://bakery.example/bread"_s);
    m.linkPreview = kit::Map{{u"url"_s, u"https://bakery.example/bread"_s}, {u"title"_s, u"Fresh bread"_s},
                             {u"description"_s, u"Baked every morning"_s}, {u"siteName"_s, u"Mama Bakery"_s}};
    MessageBubble bubble;
    const MessageBubbleParts parts = partsOf(bubble, m, theirs());
    // The lines come as site name, title, description, whatever order the map was written in.
    QCOMPARE(parts.cardTexts, (QStringList{u"Mama Bakery"_s, u"Fresh bread"_s, u"Baked every morning"_s}));
    QCOMPARE(tapKinds(parts), QList<Hit>{Hit::link});
    const QSize rowSize = bubble.sizeHint(m, theirs(), 500);
    const MessageBubbleHit hit = bubble.hitTest(QRect(QPoint(), rowSize), tapOf(parts, Hit::link)->center(), m, theirs());
    QCOMPARE(hit.kind, Hit::link);
    QCOMPARE(hit.url, u"https://bakery.example/bread"_s);
    m.linkPreview = kit::Map{{u"url"_s, u"https://bakery.example/bread"_s}, {u"imageUrl"_s, u"https://x/y.jpg"_s}};
    QVERIFY(partsOf(bubble, m, theirs()).cardTexts.isEmpty());
  }

  // ---- receipts ----

  void receiptTextIsReadIntoRows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("storedToken");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("token");
    // The first line gives the title without its "Receipt:" prefix. The meter line becomes a
    // labelled row, the token line leaves the rows for the token field, and "Thank you", which has
    // no colon, is kept as a value without a label.
    QTest::newRow("electricity") << "Receipt: Electricity\nMeter: 4500123\nToken: 1234-5678\nThank you" << ""
                                 << "Electricity" << QStringList{"Meter: 4500123", "|Thank you"} << "1234-5678";
    // The token stored with the message replaces the one in the text, and the text's token line
    // still doesn't show as a row.
    QTest::newRow("stored token wins, token line hidden") << "Airtime\nToken: 999" << "111" << "Airtime"
                                                          << QStringList{} << "111";
    // The limit for a label: a colon at index 27 still splits the line into label and value, while
    // one at index 28 leaves the line whole.
    QTest::newRow("colon at 27 and 28") << "Paid\n" + QString(27, u'a') + ": x\n" + QString(28, u'b') + ": y" << ""
                                        << "Paid"
                                        << QStringList{QString(27, u'a') + ": x", "|" + QString(28, u'b') + ": y"} << "";
    QTest::newRow("empty") << "  " << "" << "Receipt" << QStringList{} << "";
    // A colon at index 0 would give an empty label, so the line is kept whole as a value.
    QTest::newRow("colon first") << "T\n:alone" << "" << "T" << QStringList{"|:alone"} << "";
  }
  void receiptTextIsReadIntoRows() {
    QFETCH(QString, text);
    QFETCH(QString, storedToken);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    QFETCH(QString, token);
    MessageModel m = cardMessage(MessageType::receipt, u"fallback"_s);
    m.receiptText = text;
    if (!storedToken.isEmpty()) m.receiptToken = storedToken;
    const BubbleCards::ReceiptContent content = BubbleCards::readReceipt(m);
    // When receiptText is blank, the message's own text is read as the receipt, which makes
    // "fallback" the title.
    QCOMPARE(content.title, text.trimmed().isEmpty() ? u"fallback"_s : title);
    QStringList got;
    // A leading bar marks rows without a label, so a whole line such as "T: x" could not pass for
    // a label and its value.
    for (const auto &row : content.rows) got << (row.label.isEmpty() ? u"|"_s + row.value : row.label + u": "_s + row.value);
    QCOMPARE(got, rows);
    QCOMPARE(content.token, token);
  }

  void receiptCardLinesAndItsControls() {
    MessageBubble bubble;
    // The type is plain text and receiptText is not set, yet the bubble must come out as a
    // receipt, with its lines read from the message text.
    MessageModel m = cardMessage(MessageType::text, u"Receipt: Electricity\nMeter: 4500123\nToken: 1234-5678"_s);
    m.receiptReference = u"R-77"_s;
    MessageBubbleParts parts = partsOf(bubble, m, theirs());
    QCOMPARE(parts.kind, BubbleKind::receipt);
    QCOMPARE(parts.cardTexts, (QStringList{"TALVIK RECEIPT", "Electricity", "Meter: 4500123", "TOKEN 1234-5678", "Ref R-77"}));
    QCOMPARE(tapKinds(parts), QList<Hit>{Hit::receiptToken});  // no PDF: no "Open PDF"
    // The card keeps to 420 although the row offers 500.
    QCOMPARE(parts.bubble.width(), 420);
    m.type = MessageType::receipt;
    m.mediaPath = u"receipts/r77.pdf"_s;
    // Without a reference the "Ref" line goes, and the PDF gets its plain name.
    m.receiptReference.reset();
    parts = partsOf(bubble, m, theirs());
    QCOMPARE(parts.cardTexts.last(), u"Open PDF"_s);
    QCOMPARE(tapKinds(parts), (QList<Hit>{Hit::receiptToken, Hit::receiptPdf}));
    QCOMPARE(BubbleCards::receiptPdfName(m), u"Talvik receipt.pdf"_s);
    // The spaces around the reference are trimmed before it goes into the file name.
    m.receiptReference = u" R-9 "_s;
    QCOMPARE(BubbleCards::receiptPdfName(m), u"Talvik receipt R-9.pdf"_s);
  }

  void receiptTokenCopiesAndOpenPdfReportsFailure() {
    CardsFixture f;
    // No file is stored under this mediaPath, so opening the PDF has to fail while the token can
    // still be copied.
    f.message("r1", {{"type", "receipt"}, {"receiptText", "Receipt: Water\nToken: 4242-1111"},
                     {"receiptReference", "W-1"}, {"mediaPath", "receipts/nowhere.pdf"}});
    f.openChat();
    QVERIFY(f.waitForRow("r1"));
    QVERIFY(f.tap("r1", Hit::receiptToken));
    QCOMPARE(f.bed.clipboard().text(), u"4242-1111"_s);
    TRY_COMPARE(f.snackText(), u"Token copied."_s);
    QVERIFY(f.tap("r1", Hit::receiptPdf));
    TRY_VERIFY(f.snackText().contains(u"Could not open the receipt."_s));
    QVERIFY(f.bed.urls().opened.isEmpty());
  }

  // ---- business letters ----

  void letterheadOnlyForAVerifiedBusiness_data() {
    QTest::addColumn<bool>("verified");
    QTest::newRow("verified") << true;
    QTest::newRow("not verified") << false;
  }
  void letterheadOnlyForAVerifiedBusiness() {
    QFETCH(bool, verified);
    MessageBubble bubble;
    MessageModel m = cardMessage(MessageType::text, u"Your order is ready"_s);
    m.senderIdentityType = u"business"_s;
    m.senderBusinessVerified = verified;
    m.senderDisplayName = u"Mama Bakery"_s;
    m.senderSignature = kit::Map{{"phone", "0803"}, {"email", "hi@mama.ng"}, {"rcNumber", "12345"}};
    // Laid out as a group message because that is where a sender line shows. Its absence for a
    // verified business then means that the letterhead has taken its place.
    const MessageBubbleParts parts = partsOf(bubble, m, theirs(true));
    if (!verified) {
      // The signature is set in this case too, but none of it may show.
      QVERIFY(parts.cardTexts.isEmpty());
      QCOMPARE(parts.senderLine, u"Mama Bakery"_s);
      return;
    }
    QVERIFY(parts.senderLine.isEmpty());
    // The initial, the name, "Business message", then the signature: the name and the contact lines.
    QCOMPARE(parts.cardTexts, (QStringList{"M", "Mama Bakery", "Business message", "Mama Bakery", "0803 · hi@mama.ng", "RC 12345"}));
    QCOMPARE(parts.text, u"Your order is ready"_s);
  }

  void letterheadNamesTheStaffAndRole() {
    MessageModel m = cardMessage(MessageType::text, u"Hi"_s);
    m.senderDisplayName = u"  Mama Bakery "_s;
    m.senderStaffName = u"Tola"_s;
    m.senderSignature = kit::Map{{"role", "Manager"}, {"website", " mama.ng "}};
    QCOMPARE(BubbleCards::letterSubtitle(m), u"Tola · Manager"_s);
    // The order is staff member, role, business, contact lines. The spaces around the business
    // name and the website are trimmed.
    QCOMPARE(BubbleCards::signatureLines(m), (QStringList{"Tola", "Manager", "Mama Bakery", "mama.ng"}));
  }

  // ---- shared posts and flows ----

  void sharedCardsShowTheirShareAndOpenTheirTarget() {
    CardsFixture f;
    // The post must really exist, because the screen opened from the card is checked for the text
    // of the post.
    kit::test::await(
        f.bed.admin().doc("feedPosts/p1").set({{"authorId", f.bola}, {"text", "Fresh bread"}, {"active", true}}));
    f.message("s1", {{"text", "look"}, {"shareRef", kit::Map{{"type", "post"}, {"id", "p1"}, {"snippet", "Fresh bread"},
                                                              {"authorName", "Bola Ade"}, {"imageUrl", ""}}}});
    // The preview picture can't be decoded; the card must still show its title and its link line.
    f.message("s2", {{"text", "watch"}, {"shareRef", kit::Map{{"type", "flow"}, {"id", "v9"}, {"title", "Dance"},
                                                               {"previewBase64", "%%%not base64"}}}});
    f.message("s3", {{"text", "odd"}, {"shareRef", kit::Map{{"type", "story"}, {"id", "x"}}}});
    f.openChat();
    QVERIFY(f.waitForRow("s3"));
    QCOMPARE(f.rowParts("s1").cardTexts, (QStringList{"TALVIK POST", "Fresh bread", "Bola Ade", "Open the post"}));
    QCOMPARE(f.rowParts("s2").cardTexts, (QStringList{"TALVIK FLOW", "Dance", "Watch on Flow"}));
    QCOMPARE(f.rowParts("s1").text, u"look"_s);
    const qsizetype pages = f.nav->routes().size();
    // A type that opens nothing stays on the conversation.
    QVERIFY(f.tap("s3", Hit::sharedPost));
    // Lets any navigation the click may have queued take place, so that an unchanged page count
    // means something.
    talvik::test::runQueuedWork();
    QCOMPARE(f.nav->routes().size(), pages);
    QVERIFY(f.tap("s1", Hit::sharedPost));
    FeedPostScreen *post = nullptr;
    TRY_VERIFY((post = qobject_cast<FeedPostScreen *>(f.nav->routes().last()->widget())) != nullptr);
    QCOMPARE(post->post().text, u"Fresh bread"_s);
    f.nav->pop();
    // The next click needs the conversation on top, so the test waits until the post's page is
    // really gone.
    TRY_COMPARE(f.nav->routes().size(), pages);
    QVERIFY(f.tap("s2", Hit::sharedPost));
    ExploreScreen *explore = nullptr;
    TRY_VERIFY((explore = qobject_cast<ExploreScreen *>(f.nav->routes().last()->widget())) != nullptr);
    QCOMPARE(explore->initialVideoId(), std::optional<QString>(u"v9"_s));
  }

  // ---- payment codes pasted as messages ----

  void aPastedPaymentCodeReadsAsItsPayment_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("card");
    QTest::newRow("a wallet's code with an amount")
        << R"({"type":"talvik_wallet_payment","recipientUid":"u-bola","amount":25})"
        << QStringList{"Wallet payment code", "₦25.00"};
    // Spaces around the JSON are accepted, and a code without an amount gives no amount line.
    QTest::newRow("a business wallet's code")
        << R"( {"type":"talvik_wallet_payment","recipientUid":"b1","businessId":"b1","businessName":"Ada Foods"} )"
        << QStringList{"Business payment code"};
    QTest::newRow("an invoice's code")
        << R"({"type":"talvik_business_invoice","merchantUid":"b1","invoiceId":"inv1","businessName":"Ada Foods"})"
        << QStringList{"Invoice payment code"};
    QTest::newRow("another kind of JSON") << R"({"type":"talvik_other","recipientUid":"u-bola"})" << QStringList{};
    QTest::newRow("a payee id that is a path") << R"({"type":"talvik_wallet_payment","recipientUid":"a/b"})" << QStringList{};
    // The whole message has to be the code; one embedded in other words stays ordinary text.
    QTest::newRow("a code inside a sentence")
        << R"(pay me {"type":"talvik_wallet_payment","recipientUid":"u-bola"})" << QStringList{};
  }
  void aPastedPaymentCodeReadsAsItsPayment() {
    QFETCH(QString, text);
    QFETCH(QStringList, card);
    talvik::test::AppScreenFixture f;
    const std::optional<BubbleCards::PaymentCodeContent> code = BubbleCards::readPaymentCode(text);
    // An empty `card` list in the data stands for a text that is not a payment code.
    QCOMPARE(code.has_value(), !card.isEmpty());
    MessageBubble bubble;
    const MessageBubbleParts parts = partsOf(bubble, cardMessage(MessageType::text, text), theirs());
    if (card.isEmpty()) {
      QCOMPARE(parts.text, text);
      QVERIFY(!tapOf(parts, Hit::paymentCode));
      return;
    }
    // No raw JSON: the card alone, its Pay the one control.
    QCOMPARE(parts.text, QString());
    QCOMPARE(parts.cardTexts.first(), card.first());
    if (card.size() > 1) QVERIFY(parts.cardTexts.contains(card.at(1)));
    QCOMPARE(parts.cardTexts.last(), u"Pay"_s);
    QCOMPARE(tapKinds(parts), QList<Hit>{Hit::paymentCode});
    // The one-line preview of the message also hides the JSON.
    QCOMPARE(ChatService::lastMessagePreview(text), u"Payment code"_s);
  }

  // "Pay" on the card names the payee as the server knows them before any PIN.
  void payingAPastedCodeNamesThePayeeFirst() {
    CardsFixture f;
    // The code holds only an id and an amount, so the name "Bola Ade" on the sheet can only come
    // from the account's own data.
    f.message("code", {{"text", u"{\"type\":\"talvik_wallet_payment\",\"recipientUid\":\"%1\",\"amount\":25}"_s.arg(f.bola)}});
    f.openChat();
    QVERIFY(f.waitForRow("code"));
    QVERIFY(f.tap("code", Hit::paymentCode));
    PaymentConfirmationSheet *sheet = nullptr;
    TRY_VERIFY((sheet = f.nav->findChild<PaymentConfirmationSheet *>()) != nullptr);
    QVERIFY2(sheet->rows().join(u'|').contains(u"Bola Ade"_s), qPrintable(sheet->rows().join(u'|')));
    QVERIFY(sheet->rows().join(u'|').contains(u"₦25.00"_s));
    // Closes the sheet without paying; no PIN has been entered.
    sheet->cancelButton()->click();
  }

  // ---- the translation line ----

  void theTranslationLineTranslatesAndFails() {
    CardsFixture f;
    auto &server = f.bed.scripted();
    // Set before the chat opens, so that all of the screen's API calls reach the scripted server,
    // including the wallet fee request.
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    // The two replies are used up in order, so t1 has to be tapped before t2. The 80 ms delay
    // keeps "Translating…" on screen long enough to be seen.
    server.replyOnce("POST", "/api/translate",
                     ScriptedReply::ofJson(kit::Map{{"status", true}, {"translated", "Good morning to you"}})
                         .after(std::chrono::milliseconds(80)));
    server.replyOnce("POST", "/api/translate",
                     ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Could not translate this right now."}}, 503));
    f.message("t1", {{"text", adlamWords}});
    // One letter longer than t1, so the answer kept for t1's text does not apply to it.
    f.message("t2", {{"text", adlamWords + u" \U0001E924"_s}});
    f.message("t3", {{"text", "Just english words"}});
    f.openChat();
    QVERIFY(f.waitForRow("t3"));
    QCOMPARE(f.rowParts("t1").cardTexts, QStringList{"Translate to English"});
    QVERIFY(f.rowParts("t3").cardTexts.isEmpty());  // Latin text, Adlam off: no line
    // Kept to show later that the row grows once the translation is in it.
    const int before = f.rowParts("t1").bubble.height();

    QVERIFY(f.tap("t1", Hit::translate));
    TRY_COMPARE(f.rowParts("t1").cardTexts, QStringList{u"Translating\u2026"_s});
    TRY_COMPARE(f.rowParts("t1").cardTexts,
                (QStringList{"Good morning to you", u"Translated from Fulfulde \u00B7 "_s, "Hide"}));
    TRY_VERIFY(f.rowParts("t1").bubble.height() > before);  // measured again
    // last() is the newest request, so it is read before anything else is tapped.
    const kit::Value sent = server.last().json();
    QCOMPARE(sent["text"].asString(), adlamWords);
    QCOMPARE(sent["to"].asString(), u"en"_s);
    QCOMPARE(sent["kind"].asString(), u"chat"_s);

    // Hidden, then shown again from the kept answer.
    QVERIFY(f.tap("t1", Hit::translationHide));
    TRY_COMPARE(f.rowParts("t1").cardTexts, QStringList{"Translate to English"});
    QVERIFY(f.tap("t1", Hit::translate));
    // value(0) gives an empty string while the list is still empty, where indexing would assert.
    TRY_COMPARE(f.rowParts("t1").cardTexts.value(0), u"Good morning to you"_s);
    // Still one request after the line was hidden and shown again.
    QCOMPARE(translateRequests(server), 1);  // not the wallet fee asked on opening

    // The refusal the backend of this machine gives ends in the line's own sentence.
    QVERIFY(f.tap("t2", Hit::translate));
    TRY_COMPARE(f.rowParts("t2").cardTexts, QStringList{"Could not translate. Try again"});
    QCOMPARE(translateRequests(server), 2);  // not the wallet fee asked on opening
  }

  void automaticTranslationRunsOnceForAShownLine() {
    CardsFixture f;
    auto &server = f.bed.scripted();
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    // Unlike replyOnce() above, this reply is not limited to one use, so a repeated request would
    // succeed unnoticed but for the count at the end.
    server.reply("POST", "/api/translate", ScriptedReply::ofJson(kit::Map{{"status", true}, {"translated", "Hello all"}}));
    const QString text = adlamWords + u" \U0001E925\U0001E925"_s;
    f.message("a1", {{"text", text}});
    // Switched on before the screen opens, so the row is already subject to it when first shown.
    // cleanup() switches it off again.
    TranslationService::instance().setAutoTranslate(true);
    f.openChat();
    QVERIFY(f.waitForRow("a1"));
    TRY_COMPARE(f.rowParts("a1").cardTexts.value(0), u"Hello all"_s);
    QVERIFY(f.tap("a1", Hit::translationHide));
    TRY_COMPARE(f.rowParts("a1").cardTexts, QStringList{"Translate to English"});
    // Painting a shown row can start an automatic translation, so the hidden one is painted again
    // and queued work is run. The line must stay hidden and the count must stay at 1.
    f.screen->messageList()->viewport()->repaint();
    talvik::test::runQueuedWork();
    QCOMPARE(f.rowParts("a1").cardTexts, QStringList{"Translate to English"});
    QCOMPARE(translateRequests(server), 1);  // not the wallet fee asked on opening
  }
};

TALVIK_TEST(BubbleCardsTest)
#include "tst_bubble_cards.moc"
