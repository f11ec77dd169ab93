// The assistant's chat, its token allowance and its interest profile: /api/ai/chat, /api/ai/usage,
// /api/ai/tokens/purchase, /api/ai/profile, /api/ai/profile/clear.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <variant>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/brand_kit.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/assistant/export.h"
#include "cloud/local/assistant/local_assistant.h"
#include "cloud/local/files/files.h"
#include "cloud/local/assistant/token_ledger.h"
#include "cloud/local/store/store.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

namespace cloud::local {

namespace assistant_chat {

using namespace assistant;

// Counted in UTF-16 units, as QString::size does. A longer prompt is refused outright, while the
// text of an earlier turn is quietly cut to the same length.
inline constexpr qsizetype maxPromptChars = 12'000;
// Older turns are dropped rather than refused, so a long conversation keeps working with its
// latest part.
inline constexpr qsizetype maxHistoryTurns = 40;
// Bounds only what the profile shows; learn keeps counting topics beyond this number.
inline constexpr qsizetype maxProfileTopics = 12;
// As many open tasks as the planner's own list shows.
inline constexpr qint64 maxPlannerTasks = 100;
// Files sent inside a message: what the app sends inline rather than through a reading job.
inline constexpr qsizetype maxInlineFiles = 5;
// Both byte limits are measured on the decoded content, not on the base64 text, which is about a
// third longer.
inline constexpr qint64 maxInlineFileBytes = 8LL * 1024 * 1024;
// Tighter than five files at their own limit (5 x 8 = 40 MB), so the sum has to be checked as well
// as each size.
inline constexpr qint64 maxInlineBytes = 20LL * 1024 * 1024;

// Sent with status 402 when the allowance cannot cover an answer. It shares the code
// AI_INSUFFICIENT_BALANCE with a wallet too low to buy tokens, so the words are what tell the two
// apart.
const QString outOfTokens = QStringLiteral(
    "You have used this month's free Kesu tokens and have no bought tokens left. Buy tokens to keep chatting.");
// The system account that takes the other side of a token purchase: what leaves the wallet arrives
// here.
const QString tokensSystemAccount = QStringLiteral("kesu_tokens");

// What the backend knows of the person that the local assistant may speak of: only their own records.
PersonContext personOf(Store &store, const QString &uid) {
  // Starts empty and is filled from whichever records exist. A missing user, wallet or business
  // leaves its fields at their defaults and is no error, so a new account can still chat.
  PersonContext p;
  if (const auto user = readDocument(store, QStringLiteral("users/") + uid))
    p.displayName = user->value(QStringLiteral("displayName")).asString().trimmed();
  if (const auto wallet = readDocument(store, QStringLiteral("wallets/") + uid)) {
    p.walletBalanceKobo = wallet->value(QStringLiteral("balanceKobo")).asInt();
    p.walletHeldKobo = wallet->value(QStringLiteral("heldKobo")).asInt();
  }
  // A business profile counts here whatever its status, and the status is passed along. shopNamed
  // is stricter and offers only verified businesses to buyers.
  if (const auto business = readDocument(store, QStringLiteral("businessProfiles/") + uid)) {
    p.businessName = business->value(QStringLiteral("businessName")).asString().trimmed();
    p.businessStatus = business->value(QStringLiteral("status")).asString();
    if (p.businessName.isEmpty()) p.businessName = QStringLiteral("Your business");
    // The day comes from counter::businessDate and not from a date worked out here, so the figures
    // follow the counter's own idea of a day.
    const counter::DaySales day = counter::salesOfDay(store, uid, counter::businessDate(kit::Clock::nowUtc()));
    p.salesToday = TodaySales{day.paidCount, day.takenKobo, day.cashKobo, day.transferKobo, day.cardKobo,
                              day.bookedCount, day.bookedKobo};
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("businessProfiles/%1/menu").arg(uid);
    // At most 50 products reach the assistant; a longer menu is cut, not refused.
    spec.limit = 50;
    for (const Document &d : store.query(spec, Caller::serverRights())) {
      // Only an explicit false makes a product unavailable; a missing or non-boolean field counts
      // as available. shopNamed and writeOrder apply the same test, but they drop such products,
      // while the owner's list keeps them with the flag off.
      const kit::Value &available = d.data.value(QStringLiteral("available"));
      p.products << SoldProduct{d.data.value(QStringLiteral("name")).asString().trimmed(),
                                d.data.value(QStringLiteral("priceKobo")).asInt(),
                                !(available.isBool() && !available.asBool())};
    }
  }
  // Stands outside the business branch, so people without a business get their tasks too.
  QuerySpec tasks;
  tasks.collectionPath = QStringLiteral("users/%1/tasks").arg(uid);
  // writeTask stores "open" as the state, so a task remembered in one chat is among those read by
  // the next.
  tasks.filters.push_back(Filter::where(QStringLiteral("state"), FilterOp::Equal, QStringLiteral("open")));
  tasks.orderBy.push_back(OrderBy{QStringLiteral("dueAt"), false});
  tasks.limit = maxPlannerTasks;
  for (const Document &d : store.query(tasks, Caller::serverRights())) {
    // The due time may be stored as a timestamp, as writeTask does it, or as ISO text. Both are
    // turned into local time. With anything else the time stays a null QDateTime and the task is
    // still listed, just without a due time.
    const kit::Value &due = d.data.value(QStringLiteral("dueAt"));
    QDateTime at;
    if (due.isTimestamp()) at = due.asTimestamp()->toDateTime().toLocalTime();
    else if (due.isString()) at = QDateTime::fromString(due.toString(), Qt::ISODateWithMs).toLocalTime();
    p.openTasks << OpenTask{d.data.value(QStringLiteral("title")).asString().trimmed().left(200), at};
  }
  return p;
}

// The verified business a prompt orders from, found by its name as people type it, with what it sells
// now. An exact name wins over one that only contains the words.
std::optional<Shop> shopNamed(Store &store, const QString &name) {
  // Both names go through comparableName before they are compared, so the comparison never sees
  // the raw typing. A name that comes out empty ends the search before any query.
  const QString wanted = comparableName(name);
  if (wanted.isEmpty()) return std::nullopt;
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("businessProfiles");
  spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, QStringLiteral("verified")));
  // Only the first 500 verified profiles the query yields are considered.
  spec.limit = 500;
  std::optional<Document> best;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    const QString have = comparableName(d.data.value(QStringLiteral("businessName")).asString());
    if (have.isEmpty()) continue;
    // An exact match replaces a partial one found earlier and ends the loop, which is why partial
    // matches must not stop it.
    if (have == wanted) {
      best = d;
      break;
    }
    // The added spaces make the match work on whole words: "ada" is found in "ada kitchen" because
    // " ada kitchen " contains " ada ", but not in "adamma foods". Among several partial matches
    // the first in query order stays.
    if (!best && (u' ' + have + u' ').contains(u' ' + wanted + u' ')) best = d;
  }
  if (!best) return std::nullopt;
  Shop shop;
  // The id is the last part of the document path: "businessProfiles/abc" gives "abc".
  shop.businessId = best->path.section(u'/', -1);
  shop.businessName = best->data.value(QStringLiteral("businessName")).asString().trimmed();
  QuerySpec menu;
  menu.collectionPath = QStringLiteral("businessProfiles/%1/menu").arg(shop.businessId);
  menu.limit = 200;
  for (const Document &d : store.query(menu, Caller::serverRights())) {
    const kit::Value &available = d.data.value(QStringLiteral("available"));
    const kit::Value &price = d.data.value(QStringLiteral("priceKobo"));
    // A product can be ordered only if it is not switched off and has a numeric price of at least
    // 1 kobo. writeOrder repeats this test, because the menu can change between this read and the
    // order.
    if ((available.isBool() && !available.asBool()) || !price.isNumber() || price.asInt() < 1) continue;
    shop.products << ShopProduct{d.path.section(u'/', -1), d.data.value(QStringLiteral("name")).asString().trimmed().left(120),
                                 price.asInt()};
  }
  return shop;
}

// The proposed order written as the backend's record, each line priced from the business's list as it
// stands in this transaction; none when nothing on it is for sale any more.
std::optional<kit::Map> writeOrder(ServerTransaction &tx, const QString &buyer, const Shop &shop, const ProposedOrder &order) {
  // Two lists grow side by side from the same lines: items goes into the stored order, shown goes
  // back to the app.
  kit::List items, shown;
  qint64 total = 0;
  QStringList names;
  for (const ProposedLine &l : order.lines) {
    // A slash would turn the id into a longer path that points at some other document, so such a
    // line is skipped.
    if (l.productId.contains(u'/')) continue;
    // Read again through the transaction; the price found by shopNamed is not used. A product that
    // has vanished or is no longer for sale drops only its own line, and the rest of the order
    // stands.
    const auto product = tx.get(QStringLiteral("businessProfiles/%1/menu/%2").arg(shop.businessId, l.productId));
    if (!product) continue;
    const kit::Value &available = product->value(QStringLiteral("available"));
    const kit::Value &price = product->value(QStringLiteral("priceKobo"));
    if ((available.isBool() && !available.asBool()) || !price.isNumber() || price.asInt() < 1) continue;
    // Whole kobo throughout: a unit price of 150000 and a quantity of 3 give a line of 450000,
    // with no rounding.
    const qint64 unit = price.asInt(), line = unit * l.quantity;
    total += line;
    const QString name = product->value(QStringLiteral("name")).asString().trimmed().left(120);
    names << QString::number(l.quantity) + QStringLiteral(" x ") + name;
    // The card shows naira texts; the stored order counts in whole kobo only.
    shown.push_back(kit::Map{{"name", name}, {"quantity", l.quantity}, {"price", ngn(unit)}, {"line", ngn(line)}});
    items.push_back(kit::Map{{"name", name}, {"quantity", l.quantity}, {"itemId", l.productId}, {"unitKobo", unit}, {"lineKobo", line}});
  }
  // With no line left nothing is written, and the chat reply goes out with an empty orders list.
  if (items.empty() || total < 1) return std::nullopt;
  // Ten random bytes become 20 hex digits, so an order id is "ko_" and 20 characters. It is drawn
  // from the system generator and therefore says nothing of the order's time or number.
  QByteArray raw(10, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  const QString orderId = QStringLiteral("ko_") + QString::fromLatin1(raw.toHex());
  // Reads like "Order: 2 x Rice, 1 x Water". Cutting at 140 characters can lose names from a long
  // order, but the items list still holds them.
  const QString narration = (QStringLiteral("Order: ") + names.join(QStringLiteral(", "))).left(140);
  // Written through the caller's transaction, beside the token debit for the same answer. The
  // order starts as pending and no money moves here.
  tx.set(QStringLiteral("orders/") + orderId,
         kit::Map{{"buyerId", buyer},          {"businessId", shop.businessId}, {"businessName", shop.businessName},
                  {"items", items},            {"totalKobo", total},            {"narration", narration},
                  {"status", "pending"},       {"source", "kesu"},              {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}});
  // What the app's card needs: prices as naira text, plus the total in kobo for anything that has
  // to calculate with it.
  return kit::Map{{"orderId", orderId}, {"businessId", shop.businessId}, {"businessName", shop.businessName},
                  {"items", shown},     {"total", ngn(total)},           {"totalKobo", total},
                  {"narration", narration}};
}

// A task Kesu was asked to remember, in the planner's own shape, left for the planner's job to plan:
// the reminder at the due time, the usual follow-up, the strong one for what was called important.
void writeTask(ServerTransaction &tx, const QString &uid, const PlannedTask &task) {
  // Used for both the path and the taskId field, which must agree.
  const QString id = wallet::randomId();
  // Taken once, so that createdAt and updatedAt are identical on a new task.
  const QString at = kit::isoUtc(kit::Clock::nowUtc());
  // remindAt stays null and needsSchedule is true because no reminder is worked out here. The
  // strategic flag drives two fields together: priority becomes "strategic" and followUp "strong",
  // otherwise both are "normal".
  tx.set(QStringLiteral("users/%1/tasks/%2").arg(uid, id),
         kit::Map{{"taskId", id},
                  {"title", task.title},
                  {"notes", ""},
                  {"planId", ""},
                  {"dueAt", kit::Timestamp::fromDateTime(task.dueAt)},
                  {"remindAt", kit::Value()},
                  {"remindMinutesBefore", 0},
                  {"allowAtNight", false},
                  {"repeat", "none"},
                  {"priority", task.strategic ? "strategic" : "normal"},
                  {"followUp", task.strategic ? "strong" : "normal"},
                  {"state", "open"},
                  {"reminderCount", 0},
                  {"needsSchedule", true},
                  {"createdAt", at},
                  {"updatedAt", at},
                  {"createdVia", "kesu"}});
}

// Goes from the smallest area to the largest and leaves blank parts out: city "Ikeja", no lga and
// state "Lagos" give "Ikeja, Lagos". Each part is cut to 80 characters, since the text comes from
// the request.
QString locationTextOf(const kit::Value &location) {
  const kit::Map m = location.asMap();
  QStringList parts;
  for (const char *key : {"city", "lga", "state"}) {
    const QString v = m.value(QString::fromLatin1(key)).asString().trimmed();
    if (!v.isEmpty()) parts << v.left(80);
  }
  return parts.join(QStringLiteral(", "));
}

// The interest profile learns the help topics a person asks about, unless they turned it off.
void learn(ServerTransaction &tx, const QString &uid, const QStringList &topics) {
  // A question that touched no topic writes nothing, so builtAt keeps the time of the last real
  // change.
  if (topics.isEmpty()) return;
  const QString path = QStringLiteral("aiProfiles/") + uid;
  // A first question finds no profile and starts from an empty one.
  kit::Map profile = tx.get(path).value_or(kit::Map{});
  // Checked inside the transaction and before any count changes, so an opted-out profile is left
  // exactly as it was.
  if (profile.value(QStringLiteral("optOut")).asBool()) return;
  kit::Map counts = profile.value(QStringLiteral("topics")).asMap();
  // A topic not seen before starts from zero: stored counts of {cards: 2} and the topics cards and
  // wallet give {cards: 3, wallet: 1}.
  for (const QString &t : topics) counts.insert(t, counts.value(t).asInt() + 1);
  profile.insert(QStringLiteral("topics"), counts);
  profile.insert(QStringLiteral("optOut"), false);
  profile.insert(QStringLiteral("builtAt"), kit::isoUtc(kit::Clock::nowUtc()));
  // The map being written is the one that was read with three fields replaced, so other fields of
  // the profile survive.
  tx.set(path, profile);
}

// One attached file on its way from inlineFilesOf to readInline. The sent name is what the
// assistant mentions, while readAs only steers the choice of reader, so a corrected extension
// never shows up in the conversation.
struct InlineFile {
  QString name;  // as sent
  QString readAs;  // the name whose extension says how to read it
  QByteArray bytes;
};

// The extension a file's type stands for, when its name has none the readers know.
QString extensionForType(const QString &mimeType) {
  // The keys are lower case, and the lookup trims and lowers the sent type to match. A type that
  // is not listed gives an empty string, which the caller takes as no help.
  static const QHash<QString, QString> byType{{"application/pdf", "pdf"},
                                              {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
                                              {"application/msword", "doc"},
                                              {"image/png", "png"},
                                              {"image/jpeg", "jpg"},
                                              {"image/webp", "webp"},
                                              {"image/heic", "heic"},
                                              {"image/heif", "heif"}};
  return byType.value(mimeType.trimmed().toLower());
}

// The files of the request, decoded and within the inline bounds; the refusal in words otherwise.
std::variant<QList<InlineFile>, Response> inlineFilesOf(const kit::List &documents) {
  // The count is checked before anything is decoded, so an overlong list costs no decoding work.
  if (qsizetype(documents.size()) > maxInlineFiles)
    return wallet::refusal(400, QStringLiteral("Send at most 5 files inside a message. Kesu reads more of them as a reading job."));
  static const QStringList known{"pdf", "docx", "doc", "png", "jpg", "jpeg", "webp", "heic", "heif", "bmp", "tif", "tiff", "gif", "csv", "txt", "md"};
  QList<InlineFile> out;
  qint64 total = 0;
  for (const kit::Value &d : documents) {
    // Qt's decoder skips bad characters by default; aborting instead turns damaged text into a
    // refusal and not into a silently altered file. Characters outside Latin-1 become "?", which
    // is not base64 either, so they end the same way. The entry's own type is checked just below,
    // before the result is used.
    const auto bytes = QByteArray::fromBase64Encoding(d["base64Data"].asString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!d.isMap() || !d["base64Data"].isString() || !bytes)
      return wallet::refusal(400, QStringLiteral("One of these files could not be read. Attach it again."));
    // The current file is added before the comparison, so the sum covers it: three files of 7 MB
    // stop at the third, with 21. One file over the limits refuses the whole request.
    total += bytes.decoded.size();
    if (bytes.decoded.size() > maxInlineFileBytes || total > maxInlineBytes)
      return wallet::refusal(413, QStringLiteral("Files sent inside a message can be up to 8 MB each and 20 MB in all."));
    InlineFile f;
    // The name is only a label, cut to 255 characters, with "file" standing in for a blank one.
    f.name = d["name"].asString().trimmed().left(255);
    if (f.name.isEmpty()) f.name = QStringLiteral("file");
    f.readAs = f.name;
    // The sent type helps only when the name's extension is not a known one: "scan" sent as
    // image/png is read as "scan.png". If the type is unknown too, readAs stays equal to the name
    // and the reader has to decide.
    if (!known.contains(assistant::extensionOf(f.name)))
      if (const QString ext = extensionForType(d["mimeType"].asString()); !ext.isEmpty()) f.readAs = f.name + u'.' + ext;
    f.bytes = bytes.decoded;
    out << f;
  }
  return out;
}

// Each file read as the reading jobs read theirs, from a scratch folder that goes with the call.
kit::Task<QList<FileReading>> readInline(QList<InlineFile> files, QString prompt) {
  // The files and the prompt were taken by value, so they live in the coroutine's frame and
  // outlast its suspensions.
  QList<FileReading> readings;
  // QTemporaryDir deletes the folder when it goes out of scope, so the files exist only until the
  // last reading is done.
  QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/talvik-inline-XXXXXX"));
  // Gives one reading per file in the same order, failures included, so that the readings line up
  // with the documentNames chat fills from the same list.
  for (qsizetype i = 0; i < files.size(); ++i) {
    // The name on disk is built from the position and an extension of at most 8 characters, never
    // from the sent name. Two files called "menu.pdf" become "file-0.pdf" and "file-1.pdf", and
    // slashes in a name do no harm.
    const QString local = scratch.filePath(QStringLiteral("file-%1.%2").arg(i).arg(assistant::extensionOf(files[i].readAs).left(8)));
    QFile out(local);
    // Covers a folder that could not be made, a file that would not open and a short write. Each
    // becomes a reading that carries only a message, and the remaining files are still tried.
    if (!scratch.isValid() || !out.open(QIODevice::WriteOnly) || out.write(files[i].bytes) != files[i].bytes.size()) {
      readings << FileReading{{}, {}, QStringLiteral("Kesu could not open it just now. Please try again.")};
      continue;
    }
    // QFile buffers its writes; closing flushes them, so the reader that opens the path next finds
    // the whole content.
    out.close();
    auto reading = assistant::readFile(local, files[i].readAs, prompt);
    FileReading r = co_await reading;
    readings << r;
  }
  co_return readings;
}

// A drafted letter as the letterhead prints one: dated, under its subject, signed by its sender.
brand_kit::LetterContent letterContentOf(const LetterParts &l) {
  brand_kit::LetterContent c;
  // The locale is fixed to English, so the month does not follow the machine's language: "5 March
  // 2025".
  c.date = QLocale(QLocale::English).toString(l.date, QStringLiteral("d MMMM yyyy"));
  // Without a subject the title stays empty, which avoids a bare "Re: ".
  c.title = l.subject.isEmpty() ? QString() : QStringLiteral("Re: ") + l.subject;
  // Both values go in through one arg call, which fills the places in a single pass; a "%2" typed
  // into the recipient's name is therefore left as text. The closing line ends here because the
  // sender's name is printed from the signatories.
  c.text = QStringLiteral("Dear %1,\n\nI am writing to you about %2.\n\nYours sincerely,").arg(l.to, l.body);
  c.signatories << brand_kit::Signatory{l.sender, {}};
  return c;
}

// The answer, billed; a complete draft also comes as a PDF kept in the person's document folder.
kit::Task<Response> chat(Store *storePtr, Files *files, std::shared_ptr<AssistantModel> modelPtr, Request request) {
  // Runs in a fixed order: check the request, read the attached files, gather what is known of the
  // person and the shop, get the answer, make the PDF, and only then charge and record in one
  // transaction. The request and the shared model pointer were taken by value, which keeps them
  // alive while the coroutine is suspended; the store and the file store are plain pointers and
  // must outlive it.
  Store &store = *storePtr;
  AssistantModel &model = *modelPtr;
  const Request &r = request;
  if (!r.json.isMap()) co_return wallet::refusal(400, QStringLiteral("Kesu could not read that request."));
  const kit::Value &promptValue = r.json["prompt"];
  // A prompt that is not text becomes empty and so gets the same refusal as a blank one.
  const QString prompt = promptValue.isString() ? promptValue.toString() : QString();
  if (prompt.trimmed().isEmpty()) co_return wallet::refusal(400, QStringLiteral("Type a question for Kesu first."));
  // Measured on the prompt as sent, including spaces at its ends, because the untrimmed text is
  // what goes to the model.
  if (prompt.size() > maxPromptChars)
    co_return wallet::refusal(400, QStringLiteral("That message is too long for Kesu. Shorten it and try again."));
  const kit::Value &history = r.json["history"];
  const kit::Value &documents = r.json["documents"];
  // Both fields may be missing or null. Any other type than a list is refused, not taken as empty,
  // so the person does not get an answer that ignored what was sent.
  if ((!history.isNull() && !history.isList()) || (!documents.isNull() && !documents.isList()))
    co_return wallet::refusal(400, QStringLiteral("Kesu could not read that request."));

  AssistantQuestion q;
  q.prompt = prompt;
  const kit::List turns = history.asList();
  const qsizetype turnCount = qsizetype(turns.size());
  // Keeps the latest turns in their original order: with 50 sent the loop starts at 10, with 12 it
  // starts at 0.
  for (qsizetype i = std::max<qsizetype>(0, turnCount - maxHistoryTurns); i < turnCount; ++i) {
    const kit::Map t = turns[size_t(i)].asMap();
    q.history << PriorTurn{t.value(QStringLiteral("role")).asString(), t.value(QStringLiteral("text")).asString().left(maxPromptChars)};
  }
  if (!documents.asList().empty()) {
    auto decoded = inlineFilesOf(documents.asList());
    if (Response *refused = std::get_if<Response>(&decoded)) co_return *refused;
    // Within this block the name files means the decoded attachments and hides the parameter; the
    // PDF step further down uses the file store again.
    const QList<InlineFile> files = std::get<QList<InlineFile>>(std::move(decoded));
    for (const InlineFile &f : files) q.documentNames << f.name;
    auto reading = readInline(files, prompt);
    q.documents = co_await reading;
  }
  q.research = r.json["research"].optBool().value_or(false);
  q.locationText = locationTextOf(r.json["location"]);
  q.person = personOf(store, r.uid);
  // Only the current prompt is parsed for an order, not the history. Without one no shop is looked
  // up, and q.shop also stays empty when no verified business fits the name.
  q.orderRequest = parseOrderRequest(prompt);
  if (q.orderRequest) {
    q.shop = shopNamed(store, q.orderRequest->businessName);
    // Tells the model that the person named their own business. The same flag later keeps an order
    // to oneself from being written.
    q.shopIsOwn = q.shop && q.shop->businessId == r.uid;
  }

  // The answer comes before any charge because its token counts are part of the result.
  const AssistantAnswer answer = model.answer(q);
  kit::List made;
  QString madePath;
  // Without a file store the draft is still answered in text, only with no PDF.
  if (answer.document && files) {
    // A business's drafts are its own papers: a letter on its letterhead in its saved design, the rest
    // under its name and logo. A person without a business gets plain ones.
    const bool hasBusiness = readDocument(store, QStringLiteral("businessProfiles/") + r.uid).has_value();
    ExportedFile pdf;
    if (hasBusiness && answer.document->letter) {
      pdf.bytes = brand_kit::renderLetter(letterContentOf(*answer.document->letter), brand_kit::letterheadOf(store, files, r.uid));
      // The letter renderer hands back bare bytes with no success flag, so success is read from
      // the header that a PDF begins with. Export::pdf in the other branch reports its own.
      pdf.ok = pdf.bytes.startsWith("%PDF");
    } else {
      auto rendering = Export::pdf(answer.answer, hasBusiness ? brand_kit::documentBrandOf(store, files, r.uid)
                                                              : kit::documents::BusinessDocumentBrand{});
      pdf = co_await rendering;
    }
    // A failed rendering is not passed on as an error: the answer goes out and is charged, with an
    // empty documents list.
    if (pdf.ok) {
      // The path holds the owner's id and the time in milliseconds, which keeps two drafts with
      // the same filename apart.
      madePath = QStringLiteral("kesu_documents/%1/%2-%3").arg(r.uid).arg(kit::Clock::nowMs()).arg(answer.document->filename);
      // Stored before the transaction, since the reply built inside it already carries the
      // download link. That is why a refusal has to remove the file again afterwards.
      files->put(madePath, pdf.bytes, FileMetadata{QStringLiteral("application/pdf"), {}, {}});
      made.push_back(kit::Map{{"title", answer.document->title}, {"kind", answer.document->kind},
                              {"url", files->downloadUrl(madePath)}, {"filename", answer.document->filename}});
    }
  }
  // Debit, learned topics, call record, order and task go through this one transaction. The
  // allowance is checked first, so a refusal returns before any of these writes has been made.
  Response reply = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    TokenLedger tokens(tx, r.uid);
    if (!tokens.covers(answer.inputTokens, answer.outputTokens))
      return wallet::refusal(402, outOfTokens, QStringLiteral("AI_INSUFFICIENT_BALANCE"));
    tokens.debit(answer.inputTokens, answer.outputTokens);
    learn(tx, r.uid, answer.topics);
    // What the console's consumption figures count: one record per answered request.
    tx.set(QStringLiteral("assistantCalls/") + wallet::randomId(),
           kit::Map{{"uid", r.uid},
                    {"mode", q.research ? "research" : "chat"},
                    {"inputTokens", answer.inputTokens},
                    {"outputTokens", answer.outputTokens},
                    {"documents", qint64(made.size())},
                    {"createdAt", utcIsoNow()}});
    // Taken after the debit, so it shows what remains once this answer is paid for. The counts of
    // this answer are then added: 900 in and 300 out give a total of 1200.
    kit::Map usage = tokens.usage();
    usage.insert(QStringLiteral("inputTokens"), answer.inputTokens);
    usage.insert(QStringLiteral("outputTokens"), answer.outputTokens);
    usage.insert(QStringLiteral("totalTokens"), answer.inputTokens + answer.outputTokens);
    kit::List sources;
    for (const QString &s : answer.sources) sources.push_back(s);
    kit::List orders;
    // Needs an order proposed by the model, a shop that was found and a buyer who is not its
    // owner. Even then writeOrder may give none, if nothing on the list can still be sold.
    if (answer.order && q.shop && !q.shopIsOwn)
      if (auto order = writeOrder(tx, r.uid, *q.shop, *answer.order)) orders.push_back(*order);
    if (answer.task) writeTask(tx, r.uid, *answer.task);
    return Response::ofJson(kit::Map{{"status", true},
                                     {"answer", answer.answer},
                                     {"source", answer.source},
                                     {"model", "local"},
                                     {"usage", usage},
                                     {"research", q.research},
                                     {"sources", sources},
                                     {"orders", orders},
                                     {"documents", made}});
  });
  // A refused answer leaves no document behind.
  if (reply.status != 200 && !madePath.isEmpty()) files->remove(madePath);
  co_return reply;
}

Response usage(Store &store, const Request &r) {
  return Response::ofJson(kit::Map{{"status", true}, {"usage", usageOf(store, r.uid)}});
}

// Bought tokens, priced and bounded here: the request names only how many. Paid from the wallet in
// whole kobo with the PIN token, once per idempotency key.
Response purchase(Store &store, const Request &r) {
  using namespace wallet;
  // The price is never taken from the request; a cost sent by the app would be ignored.
  const kit::Value &count = r.json["tokens"];
  const TokenTerms &terms = tokenTerms;
  // The type is tested first, so toInt runs only on a real integer. Both limits are themselves
  // allowed amounts.
  if (!count.isInt() || count.toInt() < terms.minTokenPurchase || count.toInt() > terms.maxTokenPurchase) {
    // Fixed to US English so that the limits are grouped with commas, as in 1,000, whatever the
    // machine's own locale.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    return refusal(400, QStringLiteral("Buy between %1 and %2 tokens.")
                            .arg(en.toString(terms.minTokenPurchase), en.toString(terms.maxTokenPurchase)),
                   QStringLiteral("INVALID_AMOUNT"));
  }
  const qint64 tokens = count.toInt();
  const qint64 costKobo = tokenCostKobo(tokens);
  // The key is tied to the person, to this kind of purchase and to the number of tokens.
  const Idempotency idempotency(r.uid, r.json["idempotencyKey"].asString(), QStringLiteral("kesu_tokens"),
                                kit::Map{{"tokens", tokens}});
  if (!idempotency.usable()) return refusal(400, QStringLiteral("This purchase needs an idempotency key."));
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Must come before the PIN step: a repeated request gets the reply kept from the first and
    // neither spends a PIN token nor pays a second time.
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    // Stale and missing tokens share the code PIN_REQUIRED, so the app can ask for the PIN in both
    // cases while the words differ.
    switch (spendPinToken(tx, r.uid, r.json["pinToken"].asString())) {
      case PinTokenCheck::Good:
        break;
      case PinTokenCheck::Stale:
        return refusal(403, pinStale, QStringLiteral("PIN_REQUIRED"));
      case PinTokenCheck::Missing:
        return refusal(403, pinNeeded, QStringLiteral("PIN_REQUIRED"));
    }
    Ledger ledger(tx);
    TokenLedger allowance(tx, r.uid);
    // A balance exactly equal to the cost is enough. The check precedes the posting, so the wallet
    // is not debited beyond what is available.
    if (ledger.available(r.uid) < costKobo)
      return refusal(402, QStringLiteral("Your wallet balance is not enough for %1. Add money and try again.").arg(nairaText(costKobo)),
                     QStringLiteral("AI_INSUFFICIENT_BALANCE"));
    // One reference ties together the posting, the wallet's history entry and the reply.
    const QString reference = newReference(QStringLiteral("KSU"));
    // The two amounts must add up to zero: a cost of 50000 kobo posts -50000 to the wallet and
    // +50000 to the system account.
    ledger.post(QStringLiteral("kesu_tokens"), reference,
                {{walletAccount(r.uid), -costKobo}, {systemAccount(tokensSystemAccount), costKobo}},
                kit::Map{{"from", r.uid}, {"tokens", tokens}});
    // The entry the person sees in the wallet's history. There is no fee, so the total charge
    // equals the amount.
    ledger.record(r.uid, kit::Map{{"direction", "debit"},
                                  {"type", "kesu_tokens"},
                                  {"status", cloud::wallet_status::completed},
                                  {"amountKobo", costKobo},
                                  {"feeKobo", 0},
                                  {"totalChargeKobo", costKobo},
                                  {"reference", reference},
                                  {"counterpartyName", "Kesu tokens"},
                                  {"description", QStringLiteral("%1 Kesu tokens").arg(tokens)},
                                  {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}});
    // In the same transaction as the payment, so money and tokens change together. The reply reads
    // the remaining tokens after this credit and therefore includes it.
    allowance.credit(tokens);
    const kit::Map reply{{"status", true},
                         {"tokens", tokens},
                         {"costKobo", costKobo},
                         {"reference", reference},
                         {"purchasedTokensRemaining", allowance.purchasedRemaining()}};
    // Only a completed purchase is kept. The refusals above return earlier, so someone short of
    // money can top up and try again with the same key.
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

// The topics learned, most asked first, named as their help articles are.
Response profile(Store &store, const Request &r) {
  // Someone who has no profile yet gets an empty one, which leads to the "not noticed anything"
  // summary.
  const kit::Map stored = readDocument(store, QStringLiteral("aiProfiles/") + r.uid).value_or(kit::Map{});
  const bool optOut = stored.value(QStringLiteral("optOut")).asBool();
  QList<std::pair<qint64, QString>> counted;
  const kit::Map counts = stored.value(QStringLiteral("topics")).asMap();
  for (const auto &e : counts) counted << std::pair{e.value.asInt(), e.key};
  // A stable sort keeps topics with equal counts in the order the map gave them, so the list does
  // not shuffle between calls.
  std::stable_sort(counted.begin(), counted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  kit::List topics;
  QStringList titles;
  for (const auto &[n, id] : counted) {
    if (topics.size() >= maxProfileTopics) break;
    // The id serves as the title when no shipped article carries it, so a topic whose article is
    // gone still shows.
    QString title = id;
    for (const HelpArticle &a : HelpCorpus::shipped().articles())
      if (a.id == id) title = a.title;
    topics.push_back(title);
    // Lower case is for the sentence in the summary; the topics list keeps the titles as written.
    titles << title.toLower();
  }
  // Opting out takes precedence over any stored topics.
  const QString summary = optOut ? QStringLiteral("Kesu is not learning from your questions.")
                          : titles.isEmpty() ? QStringLiteral("Kesu has not noticed anything yet.")
                                             : QStringLiteral("You have asked Kesu about ") + titles.join(QStringLiteral(", ")) + u'.';
  return Response::ofJson(kit::Map{{"status", true},
                                   {"optOut", optOut},
                                   {"summary", summary},
                                   {"topics", topics},
                                   {"builtAt", stored.value(QStringLiteral("builtAt")).asString()}});
}

// learnAgain false forgets what was learned and stops learning; true lets it learn again.
Response clearProfile(Store &store, const Request &r) {
  const kit::Value &learnAgain = r.json["learnAgain"];
  // A missing or non-boolean value is refused, because a guess here could wipe the profile or
  // switch learning back on.
  if (!learnAgain.isBool()) return wallet::refusal(400, QStringLiteral("Could not change what Kesu has noticed."));
  // Either choice writes an empty topics map, so counting starts again from zero; only optOut
  // differs. It is the reverse of the request: learnAgain false stores optOut true, which makes
  // learn return early.
  runServerTransaction(store, [&](ServerTransaction &tx) {
    tx.set(QStringLiteral("aiProfiles/") + r.uid,
           kit::Map{{"optOut", !learnAgain.toBool()}, {"topics", kit::Map{}}, {"builtAt", kit::isoUtc(kit::Clock::nowUtc())}});
  });
  return Response::ofJson(kit::Map{{"status", true}, {"optOut", !learnAgain.toBool()}});
}

}  // namespace assistant_chat

void registerAssistantChatRoutes(Router &router, ApiContext &context) {
  using namespace assistant_chat;
  // The handlers copy these pointers and not the context, so the store and the file store must
  // live as long as the routes.
  Store *store = context.store;
  // One model serves all chats. The handler holds a shared pointer and passes a copy to each call,
  // so a chat in progress keeps the model alive.
  std::shared_ptr<AssistantModel> model = std::make_shared<assistant::LocalAssistant>();
  Files *files = context.files;
  router.add("POST", QStringLiteral("/api/ai/chat"), Access::SignedIn,
             [store, files, model](Request r) { return chat(store, files, model, std::move(r)); });
  router.add("GET", QStringLiteral("/api/ai/usage"), Access::SignedIn, [store](const Request &r) { return usage(*store, r); });
  // The only route here that moves money, and the only one wrapped in the account restriction
  // check.
  router.add("POST", QStringLiteral("/api/ai/tokens/purchase"), Access::SignedIn,
             admin::unlessRestricted(store, [store](const Request &r) { return purchase(*store, r); }));
  router.add("GET", QStringLiteral("/api/ai/profile"), Access::SignedIn, [store](const Request &r) { return profile(*store, r); });
  router.add("POST", QStringLiteral("/api/ai/profile/clear"), Access::SignedIn,
             [store](const Request &r) { return clearProfile(*store, r); });
}

}  // namespace cloud::local
