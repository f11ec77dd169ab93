/*
 * Answers one question at a time with fixed rules, patterns and templates instead of a language
 * model. LocalAssistant::answer() walks a chain of branches and the first that matches produces
 * the Markdown, so the order of the branches is part of the behaviour. parseDraft() and
 * reminderOf() turn free text into fields; draft(), reminderAnswer() and the other answer builders
 * turn fields and account data into text. The clock is read in answer() and passed down, so the
 * helpers depend on their arguments alone for the date. Money stays in whole kobo as qint64 until
 * ngn() prints it, and reminders and orders are returned as data beside the text.
 */
#include "cloud/local/assistant/local_assistant.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace drafting {

using Rx = QRegularExpression;
constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;

// How sure retrieval must be before an article answers: below it the words only brushed the corpus.
constexpr double helpThreshold = 2.0;

// Folds synonyms and case so that later code can compare with one spelling per kind. draft()
// treats a kind it does not recognise as a reminder, so an unfolded "quote" would come out as a
// reminder and not as a quotation.
QString kindOf(const QString &word) {
  const QString w = word.toLower();
  if (w == QLatin1String("quote")) return QStringLiteral("quotation");
  if (w == QLatin1String("memorandum")) return QStringLiteral("memo");
  return w;
}

// Trims twice because the first trim exposes trailing punctuation and the second removes the space
// that stood before it: " Bola Stores ,. " becomes "Bola Stores ,.", then "Bola Stores ", then
// "Bola Stores". Punctuation at the front is kept.
QString cleanField(QString v) {
  v = v.trimmed();
  while (!v.isEmpty() && QStringLiteral(".,;:").contains(v.back())) v.chop(1);
  return v.trimmed();
}

// Finds every "count name at price" in the text. "3 x chairs at 15,000" gives the name "chairs",
// quantity 3 and a unit price of 1,500,000 kobo. A count and a name without "at" or "@" and a
// price are not an item.
QList<DraftItem> itemsOf(const QString &text) {
  // In the price, the form grouped with commas comes before the plain digits. With the plain form
  // first, "15,000" would match as 15 and leave the rest of the number behind.
  static const Rx item(QStringLiteral(R"((\d+)\s*(?:x\s+|×\s*)?([A-Za-z][A-Za-z0-9 '&-]*?)\s+(?:at|@)\s*(?:NGN|₦|N)?\s*((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d{1,2})?)(?:\s*each)?)"),
                       caseless);
  QList<DraftItem> out;
  auto it = item.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    const auto kobo = koboOfText(m.captured(3));
    // toLongLong() gives 0 for a run of digits too long for a qint64, and the lower bound in the
    // next check then rejects it. A rejected entry is skipped on its own; the other items in the
    // text are still kept.
    const qint64 qty = m.captured(1).toLongLong();
    if (!kobo || qty < 1 || qty > 1'000'000) continue;
    out << DraftItem{cleanField(m.captured(2)), qty, *kobo};
  }
  return out;
}

// `words` is a list of alternatives placed straight into the pattern. The match is case-sensitive
// because a capital letter is what marks a name: in "for 2 chairs to Bola Stores", "for" is passed
// over since a digit follows, and "to" gives "Bola Stores". A lower-case word other than "and" or
// "of" ends the name.
QString nameAfter(const QString &text, const char *words) {
  const Rx rx(QStringLiteral(R"(\b(?:%1)\s+((?:[A-Z][\w&'.-]*)(?:\s+(?:[A-Z][\w&'.-]*|&|and|of))*))").arg(QLatin1String(words)));
  const auto m = rx.match(text);
  QString name = m.hasMatch() ? cleanField(m.captured(1)) : QString();
  // "... for Bola Stores for 2 chairs": a trailing joining word is not part of the name.
  static const Rx tail(QStringLiteral(R"(\s+(?:&|and|of)$)"));
  // In "to Bola and 2 chairs" the pattern takes "Bola and" before the digit stops it, and this
  // leaves "Bola". An empty name passes through unchanged.
  return name.remove(tail);
}

QString tableRow(const QStringList &cells) { return u"| "_s + cells.join(QStringLiteral(" | ")) + u" |"_s; }

// Returns the value, or "[placeholder]" when it is empty, and in that case also records the
// placeholder in `missing`. draft() lists what was recorded on its last line, so a field shown
// without this call has to be added to `missing` by hand.
QString orPlaceholder(const QString &value, const QString &placeholder, QStringList &missing) {
  if (!value.isEmpty()) return value;
  missing << placeholder;
  return u"["_s + placeholder + u"]"_s;
}

// The locale is fixed to English so that month names do not follow the language of the machine.
QString longDate(const QDate &d) { return QLocale(QLocale::English).toString(d, QStringLiteral("d MMMM yyyy")); }

// The number is worked out from the content, not from a counter: prefix, date, then four
// upper-case hex digits of a hash over recipient, subject, due date and items. Asking again with
// the same details on the same day gives the same number, while another quantity or price feeds
// the hash differently. The sender and the VAT rate are not part of the hash.
QString documentNumber(const QString &prefix, const DraftFields &f, const QDate &today) {
  QByteArray seed = (f.to + f.subject + f.due).toUtf8();
  for (const DraftItem &i : f.items) seed += i.name.toUtf8() + QByteArray::number(i.quantity) + QByteArray::number(i.unitKobo);
  const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(4).toUpper();
  return prefix + u'-' + today.toString(QStringLiteral("yyyyMMdd")) + u'-' + QString::fromLatin1(digest);
}

// "7.5%" of 750 basis points.
QString percentOf(qint64 basisPoints) {
  // Two decimals are always written first, so there is a point for the loop to stop at: 750 goes
  // "7.50", "7.5", and 1000 goes "10.00", "10.", "10". Without the point the loop would also eat
  // the zero of 10.
  QString text = QString::number(double(basisPoints) / 100, 'f', 2);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text + u'%';
}

// Returns the Markdown table and sets `total` to the amount due in kobo, VAT included. Whatever
// `total` held before is overwritten, and it is 0 for an empty list, where a row of placeholders
// stands in for the items.
QString itemsTable(const QList<DraftItem> &items, qint64 vatBasisPoints, qint64 &total) {
  QStringList lines{tableRow({"Item", "Qty", "Unit price", "Amount"}), QStringLiteral("|---|---:|---:|---:|")};
  total = 0;
  for (const DraftItem &i : items) {
    const qint64 line = i.quantity * i.unitKobo;
    total += line;
    lines << tableRow({i.name, QString::number(i.quantity), ngn(i.unitKobo), ngn(line)});
  }
  if (items.isEmpty()) lines << tableRow({"[item]", "[qty]", "[unit price]", "[amount]"});
  // The rate is in hundredths of a percent, hence the division by 10000. Two chairs at NGN 15,000
  // make 3,000,000 kobo; at 750 basis points the VAT is (3,000,000 * 750 + 5000) / 10000 = 225,000
  // kobo, or NGN 2,250.00, and the total becomes NGN 32,250.00.
  if (vatBasisPoints > 0 && !items.isEmpty()) {
    // VAT on the subtotal, to the nearest kobo (half a kobo up).
    const qint64 vat = (total * vatBasisPoints + 5000) / 10000;
    // This row has to be written before the VAT is added, because `total` still holds the bare
    // subtotal here.
    lines << tableRow({"Subtotal", "", "", ngn(total)});
    lines << tableRow({u"VAT ("_s + percentOf(vatBasisPoints) + u")"_s, "", "", ngn(vat)});
    total += vat;
  }
  lines << tableRow({"**Total**", "", "", items.isEmpty() ? QStringLiteral("**[total]**") : u"**"_s + ngn(total) + u"**"_s});
  return lines.join(u'\n');
}

// A sender named in the prompt wins over the business name, and that over the person's own name.
// Both draft() and documentOf() ask here, so the Markdown and the letter's parts name the same
// sender. The result can be empty, which draft() turns into a placeholder.
QString senderOf(const DraftFields &f, const PersonContext &p) {
  if (!f.from.isEmpty()) return f.from;
  if (!p.businessName.isEmpty()) return p.businessName;
  return p.displayName;
}

QString refusalText(const AssistantQuestion &q) {
  QStringList parts;
  parts << QStringLiteral(
      "I am Talvik's local assistant, and there is no language model behind me on this machine, so I cannot "
      "answer that.");
  if (q.research)
    parts << QStringLiteral("Research mode needs a web search, and this assistant has no web access.");
  parts << QStringLiteral(
      "What I can do: answer questions about using Talvik from its help articles (sending money, bills, "
      "products, statuses and more), tell you about your own wallet and business, draft an invoice, "
      "quotation, letter, memo or reminder from the details you give me, and put a task in your planner when "
      "you say \u201cremind me to\u201d with a day or a time.");
  return parts.join(u' ');
}

// Whether the prompt is written in a language other than English: mostly in another script (Adlam,
// Arabic, ...), with the marks of Yoruba, Igbo or Hausa spelling, or in more common words of Yoruba, Hausa,
// Igbo or French than of English.
bool outsideEnglish(const QString &prompt) {
  qsizetype latin = 0, other = 0;
  // Counts whole code points and not UTF-16 units: Adlam lies outside the basic plane, so each of
  // its letters is a surrogate pair in a QString and neither half would count as a letter.
  for (const char32_t c : prompt.toUcs4()) {
    if (!QChar::isLetter(c)) continue;
    // Dotted and hooked letters of Nigerian spelling: ẹ ọ ṣ ị ụ ɓ ɗ ƙ ƴ.
    if ((c >= 0x1EB8 && c <= 0x1EB9) || (c >= 0x1ECA && c <= 0x1ECD) || (c >= 0x1EE4 && c <= 0x1EE5) ||
        (c >= 0x1E62 && c <= 0x1E63) || c == 0x0253 || c == 0x0257 || c == 0x0199 || c == 0x01B4 || c == 0x0181 ||
        c == 0x018A || c == 0x0198)
      return true;
    if (QChar::script(c) == QChar::Script_Latin) ++latin;
    else ++other;
  }
  // Digits, spaces and signs were skipped, so a prompt such as "5,000?" has zero on both sides and
  // carries on to the word test. A few foreign letters within a mostly Latin prompt do not decide
  // it either.
  if (other > latin) return true;
  static const QSet<QString> english{
      "the", "a", "an", "is", "are", "was", "what", "how", "my", "i", "to", "of", "and", "in", "for", "do",
      "can", "you", "me", "much", "did", "this", "it", "please", "help", "with", "on", "at", "from", "today",
      "sell", "send", "money", "show", "tell", "who", "why", "when", "where", "which", "write", "make", "have"};
  static const QSet<QString> other_{
      // Yoruba
      "bawo", "kini", "nibo", "jowo", "owo", "mo", "fe", "elo", "melo", "ejo", "se", "ni", "mi", "omo", "oja",
      // Hausa
      "ina", "yaya", "nawa", "kudi", "sannu", "wane", "yaushe", "zan", "kuma", "nake", "son", "don", "na", "ne",
      // Igbo
      "kedu", "ego", "biko", "ole", "nke", "ihe", "ebee", "onye", "gi", "ka", "m",
      // French
      "je", "est", "les", "des", "une", "pour", "avec", "comment", "pourquoi", "combien", "mon", "vous", "nous",
      "bonjour", "merci", "quoi", "suis", "faire", "argent", "le", "la", "du", "au", "mes"};
  static const Rx word(QStringLiteral(R"([^\W\d_]+)"));
  // A word found in the English list is not looked up in the other one, and words in neither list
  // count for nothing. "Kudi nawa ne" scores 0 against 3 and is taken as not English.
  qsizetype ours = 0, theirs = 0;
  for (auto it = word.globalMatch(prompt.toLower()); it.hasNext();) {
    const QString w = it.next().captured(0);
    if (english.contains(w)) ++ours;
    else if (other_.contains(w)) ++theirs;
  }
  // Two hits are needed because some listed words are also English, such as "son", "don" and
  // "comment". "How much did my son pay" has one such hit against four English words, so it stays
  // English.
  return theirs >= 2 && theirs > ours;
}

const QString englishOnly = QStringLiteral(
    "I can only answer in English on this machine, so I did not understand that question. Please ask it again in "
    "English.");

// The counter's takings today, for the owner of the business the prompt asks about.
AssistantAnswer salesAnswer(const QString &prompt, const PersonContext &p) {
  AssistantAnswer a;
  a.source = QStringLiteral("account");
  if (!p.salesToday || p.businessName.isEmpty()) {
    a.answer = QStringLiteral("You have no business on Talvik yet. Open **Profile**, then **Business**, to create one.");
    return a;
  }
  static const Rx named(QStringLiteral(R"(\b(?:did|has|have|does)\s+(.+?)\s+(?:sell|sold|make|made|take|took)\b)"), caseless);
  static const Rx own(QStringLiteral(R"(^(?:i|we|my|our|me|the|this|it)\b)"), caseless);
  // If the prompt names no seller in this form, the question is taken to be about the asker's own
  // business and the check is skipped.
  if (const auto m = named.match(prompt); m.hasMatch()) {
    const QString who = m.captured(1).trimmed();
    const QString mine = comparableName(p.businessName), asked = comparableName(who);
    // The spaces around both names make this a match on whole words: an asked name "bola" is found
    // in "bola stores", while "bol" is not. It works one way, so asking for a longer name than the
    // business has does not count as its own.
    const bool isOwn = own.match(who).hasMatch() || asked == mine || (u' ' + mine + u' ').contains(u' ' + asked + u' ');
    if (!isOwn) {
      a.answer = u"I can only tell you the sales of your own business, **"_s + p.businessName + u"**."_s;
      return a;
    }
  }
  const TodaySales &t = *p.salesToday;
  a.sources << u"Counter sales of "_s + p.businessName;
  QStringList md;
  if (t.paidCount == 0) {
    md << u"**"_s + p.businessName + u"** has recorded no paid sales at the counter today."_s;
  } else {
    md << u"**"_s + p.businessName + u"** sold **"_s + ngn(t.takenKobo) + u"** at the counter today, in "_s +
              (t.paidCount == 1 ? u"1 paid sale"_s : QString::number(t.paidCount) + u" paid sales"_s) + u"."_s;
    QStringList how;
    if (t.cashKobo > 0) how << ngn(t.cashKobo) + u" in cash"_s;
    if (t.transferKobo > 0) how << ngn(t.transferKobo) + u" by transfer"_s;
    if (t.cardKobo > 0) how << ngn(t.cardKobo) + u" by card"_s;
    // With a single way of paying, the split would just repeat the total given in the first
    // sentence, so it is left out.
    if (how.size() > 1) md << QString() << u"Of that, "_s + how.join(QStringLiteral(", ")) + u"."_s;
  }
  // Credit sales are reported apart from the paid ones, so they still appear on a day with no paid
  // sales at all.
  if (t.bookedCount > 0)
    md << QString() << u"Sold on credit and still owed: "_s + ngn(t.bookedKobo) + u" ("_s +
                           (t.bookedCount == 1 ? u"1 sale"_s : QString::number(t.bookedCount) + u" sales"_s) + u")."_s;
  a.answer = md.join(u'\n');
  return a;
}

// The files sent inside the message, answered from what was read in them; what the person asked picks
// the sentences. The text read is what the answer took in.
AssistantAnswer filesAnswer(const AssistantQuestion &q) {
  AssistantAnswer a;
  QStringList unread;
  // Names and readings are matched by position, and the loop stops at the shorter list so that
  // neither index runs past its end.
  for (qsizetype i = 0; i < q.documentNames.size() && i < q.documents.size(); ++i) {
    const FileReading &r = q.documents[i];
    if (r.problem.isEmpty()) {
      a.sources << u"Your file: "_s + q.documentNames[i];
      // answer() later adds the prompt's own tokens on top of this sum, so the count covers both
      // the files and the question.
      a.inputTokens += r.tokens;
    } else {
      unread << u"- **"_s + q.documentNames[i] + u"**: "_s + r.problem;
    }
  }
  // Each readable file has added one source, so an empty list means that none could be read. The
  // reasons in `unread` are used for this refusal alone; otherwise the complete lists go to
  // readingAnswer().
  if (a.sources.isEmpty()) {
    a.source = QStringLiteral("refusal");
    a.answer = (q.documentNames.size() == 1 ? u"I could not read your file."_s : u"I could not read any of your files."_s) +
               u"\n\n"_s + unread.join(u'\n');
    return a;
  }
  a.source = QStringLiteral("files");
  a.answer = readingAnswer(q.documentNames, q.documents);
  return a;
}

// A draft with nothing left to fill in is ready to print.
std::optional<GeneratedDocument> documentOf(const DraftFields &f, const PersonContext &p, const QString &markdown,
                                           const QDate &today) {
  // The text searched for here is the start of the line that draft() appends when a field is
  // missing, so the two wordings must change together. Passing this test also means that the
  // fields used in the titles below were filled in, and so none of them ends in an empty name.
  if (markdown.contains(QStringLiteral("_Fill in: "))) return std::nullopt;
  GeneratedDocument d;
  const QString kind = f.kind;
  if (kind == QLatin1String("invoice")) d.title = u"Invoice for "_s + f.to;
  else if (kind == QLatin1String("quotation")) d.title = u"Quotation for "_s + f.to;
  else if (kind == QLatin1String("letter")) d.title = u"Letter to "_s + f.to;
  else if (kind == QLatin1String("memo")) d.title = u"Memo: "_s + f.subject;
  else d.title = u"Reminder: "_s + f.body;
  d.title = d.title.left(120);
  d.kind = kind == QLatin1String("letter") ? QStringLiteral("letter") : QStringLiteral("document");
  d.filename = u"kesu-"_s + kind + u'-' + today.toString(QStringLiteral("yyyyMMdd")) + u".pdf"_s;
  // A letter carries its parts as separate fields besides the Markdown; the other kinds leave
  // `letter` unset. The date is the one given to draft(), so both show the same day.
  if (kind == QLatin1String("letter")) d.letter = LetterParts{f.to, f.subject, f.body, senderOf(f, p), today};
  return d;
}

// An order prepared at a business the prompt named, from its own product list.
AssistantAnswer orderAnswer(const AssistantQuestion &q) {
  // Needs q.orderRequest to be set, since it is dereferenced without a test; answer() checks it
  // before calling. An unknown shop, the asker's own shop and a request with no matching product
  // each return early with an explanation.
  AssistantAnswer a;
  a.source = QStringLiteral("order");
  const OrderRequest &request = *q.orderRequest;
  if (!q.shop) {
    a.answer = u"I could not find a verified business called **"_s + request.businessName +
               u"** on Talvik, so I cannot prepare that order. Check the name on the business's page; only "
               u"verified businesses sell through Talvik."_s;
    return a;
  }
  const Shop &shop = *q.shop;
  a.sources << u"Products of "_s + shop.businessName;
  if (q.shopIsOwn) {
    a.answer = u"**"_s + shop.businessName + u"** is your own business, and you cannot buy from it."_s;
    return a;
  }
  const ProposedOrder order = proposeOrder(request, shop);
  QStringList md;
  if (order.lines.isEmpty()) {
    md << u"**"_s + shop.businessName + u"** does not sell "_s + QStringList(order.unmatched).join(QStringLiteral(", ")) +
              u" on Talvik."_s;
    if (shop.products.isEmpty()) {
      md << QString() << QStringLiteral("It has no products for sale right now.");
    } else {
      md << QString() << QStringLiteral("What it sells:") << QString() << tableRow({"Product", "Price"}) << QStringLiteral("|---|---:|");
      for (const ShopProduct &p : shop.products) md << tableRow({p.name, ngn(p.priceKobo)});
    }
    a.answer = md.join(u'\n');
    return a;
  }
  md << u"I prepared an order at **"_s + shop.businessName + u"** from its product list:"_s << QString();
  md << tableRow({"Item", "Qty", "Unit price", "Amount"}) << QStringLiteral("|---|---:|---:|---:|");
  for (const ProposedLine &l : order.lines)
    md << tableRow({l.name, QString::number(l.quantity), ngn(l.unitKobo), ngn(l.quantity * l.unitKobo)});
  md << tableRow({"**Total**", "", "", u"**"_s + ngn(order.totalKobo()) + u"**"_s});
  if (!order.unmatched.isEmpty())
    md << QString() << u"Not on its list, so left out: "_s + order.unmatched.join(QStringLiteral(", ")) + u"."_s;
  md << QString() << QStringLiteral("Nothing is paid yet: check the order below and pay it with your PIN if it is right.");
  a.answer = md.join(u'\n');
  // Set on this path alone, so the early returns above give an answer with text but no order to
  // pay.
  a.order = order;
  return a;
}

// The open tasks, the earliest due first, with the ones already late marked.
QString plannerAnswer(const QList<OpenTask> &tasks, const QDateTime &now) {
  // The tasks are shown in the order they come in; nothing is sorted here, so the earliest comes
  // first only if the list was built that way.
  if (tasks.isEmpty()) return QStringLiteral("You have no open tasks in your planner.");
  constexpr qsizetype shown = 20;
  // Counts over the whole list and not just the rows shown. With 25 open tasks the table has 20
  // rows, the closing line says 5 more, and the overdue figure in the heading can include some of
  // those 5. A task without a valid due time is never overdue.
  qsizetype late = 0;
  for (const OpenTask &t : tasks)
    if (t.dueAt.isValid() && t.dueAt < now) ++late;
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  QStringList md;
  QString head = tasks.size() == 1 ? u"You have 1 open task in your planner"_s
                                   : u"You have "_s + QString::number(tasks.size()) + u" open tasks in your planner"_s;
  if (late > 0) head += u", "_s + QString::number(late) + u" overdue"_s;
  md << head + u":"_s << QString() << tableRow({"Task", "Due", "Status"}) << QStringLiteral("|---|---|---|");
  for (qsizetype i = 0; i < tasks.size() && i < shown; ++i) {
    const OpenTask &t = tasks[i];
    const bool overdue = t.dueAt.isValid() && t.dueAt < now;
    QString title = t.title.isEmpty() ? u"(untitled)"_s : t.title;
    // A bar inside a title would start a new cell and push the due time and status out of their
    // columns.
    title.replace(u'|', u'/');
    md << tableRow({title, t.dueAt.isValid() ? en.toString(t.dueAt, QStringLiteral("ddd d MMM yyyy, h:mm AP")) : u"no due time"_s,
                    overdue ? u"**overdue**"_s : u"open"_s});
  }
  if (tasks.size() > shown) md << QString() << u"And "_s + QString::number(tasks.size() - shown) + u" more in your planner."_s;
  return md.join(u'\n');
}

// The answer to "remind me to ...": the task it adds, or what Kesu still needs to add one.
AssistantAnswer reminderAnswer(const ReminderRequest &r) {
  AssistantAnswer a;
  a.source = QStringLiteral("planner");
  a.sources << QStringLiteral("Your Talvik planner");
  // reminderOf() capitalises the title, so its first letter is lowered again to fit mid-sentence:
  // "Call Ade" gives "Remind me to call Ade on Thursday at 9". The test for an empty title comes
  // first because at(0) needs a character.
  const QString example = u"\u201cRemind me to "_s + (r.title.isEmpty() ? u"call the bank"_s : r.title.at(0).toLower() + r.title.mid(1)) +
                          u" on Thursday at 9\u201d"_s;
  // The order of these tests matters. reminderOf() leaves `dueAt` empty both for a time that has
  // passed and for no time at all, so `pastTime` has to be looked at before `dueAt`. The last
  // branch is the one that sets `task`; the others just ask for what is missing.
  if (r.title.isEmpty()) {
    a.answer = u"Tell me what to remember, for example "_s + example + u"."_s;
  } else if (r.pastTime) {
    a.answer = u"That time has already passed. Tell me a later day and time, for example "_s + example + u"."_s;
  } else if (!r.dueAt) {
    a.answer = u"When should I remind you? Tell me a day and a time, for example "_s + example + u"."_s;
  } else {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    a.answer = u"Added to your planner: **"_s + r.title + u"**, due "_s +
               en.toString(*r.dueAt, QStringLiteral("dddd d MMMM yyyy 'at' h:mm AP")) +
               u". I will remind you then and follow up until it is done."_s;
    if (r.strategic) a.answer += QStringLiteral(" It is marked strategic, so I follow it up firmly.");
    a.answer += QStringLiteral(" Open **Planner** to change it.");
    a.task = PlannedTask{r.title, *r.dueAt, r.strategic};
  }
  return a;
}

}  // namespace drafting

// Returns nothing when the prompt has no "remind me" or opens as a question, such as "How do I
// ...". Otherwise it returns a request even if the title or the time is missing, so that
// reminderAnswer() can ask for it. "Remind me to call the bank on Thursday at 9" gives the title
// "Call the bank" and the coming Thursday at 09:00.
std::optional<ReminderRequest> reminderOf(const QString &prompt, const QDateTime &now) {
  using drafting::caseless;
  using drafting::Rx;
  static const Rx question(QStringLiteral(R"(^\s*(how|what|why|where|when|which|can i|do i)\b)"), caseless);
  static const Rx ask(QStringLiteral(R"(\bremind\s+me\b(?:\s+(?:to|about|that|of)\b)?)"), caseless);
  const auto asked = ask.match(prompt);
  if (question.match(prompt).hasMatch() || !asked.hasMatch()) return std::nullopt;
  QString rest = prompt.mid(asked.capturedEnd());
  ReminderRequest out;
  static const Rx important(QStringLiteral(R"(\b(important|urgent|strategic)\b)"), caseless);
  // Checked on the words after "remind me", before anything is cut from them. The word itself
  // stays in the title.
  out.strategic = important.match(rest).hasMatch();

  // Each time phrase found is taken out of the title.
  auto take = [&rest](const Rx &rx) {
    // The match holds its own copy of the text, so its captures can still be read after `rest` has
    // changed. A space takes the place of the phrase so that the words on either side do not run
    // together.
    const QRegularExpressionMatch m = rx.match(rest);
    if (m.hasMatch()) rest.replace(m.capturedStart(), m.capturedLength(), QStringLiteral(" "));
    return m;
  };
  // The position of a name in this list is the index into monthOfAbbreviation further down, so a
  // change to one needs the same change in the other. "may" stands once, as its short form is the
  // same word.
  static const QString months = QStringLiteral(
      "january|february|march|april|may|june|july|august|september|october|november|december|jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec");
  static const Rx span(QStringLiteral(R"(\bin\s+(\d{1,3})\s*(minutes?|mins?|hours?|hrs?)\b)"), caseless);
  static const Rx dayWord(QStringLiteral(R"(\b(?:on\s+)?(?:next\s+)?(today|tonight|tomorrow|monday|tuesday|wednesday|thursday|friday|saturday|sunday)\b)"),
                          caseless);
  static const Rx dayMonth(QStringLiteral(R"(\b(?:on\s+)?(?:the\s+)?(\d{1,2})(?:st|nd|rd|th)?\s+(?:of\s+)?(%1)\b)").arg(months), caseless);
  static const Rx monthDay(QStringLiteral(R"(\b(?:on\s+)?(%1)\s+(\d{1,2})(?:st|nd|rd|th)?\b)").arg(months), caseless);
  // Three forms with their own groups: 1 to 3 for a time with am or pm, 4 and 5 for "at 9" or "at
  // 9:30", 6 and 7 for a bare "14:30". A number alone is not a time, so "buy 3 chairs" keeps its
  // 3.
  static const Rx clock(QStringLiteral(R"(\b(?:at\s+)?(\d{1,2})(?:[:.](\d{2}))?\s*(am|pm)\b|\bat\s+(\d{1,2})(?:[:.](\d{2}))?\b|\b(\d{1,2}):(\d{2})\b)"),
                        caseless);

  std::optional<qint64> inMinutes;
  if (const auto m = take(span); m.hasMatch()) inMinutes = m.captured(1).toLongLong() * (m.captured(2).startsWith(u'h', Qt::CaseInsensitive) ? 60 : 1);
  std::optional<QDate> day;
  std::optional<int> weekday;  // 1 Monday .. 7 Sunday
  bool tonight = false;
  bool namedDay = false;  // today, tonight or tomorrow: a time before now has passed
  bool dated = false;     // a day of a month: before now means next year's
  const QDate today = now.date();
  if (const auto m = take(dayWord); m.hasMatch()) {
    const QString w = m.captured(1).toLower();
    static const QStringList weekdays{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    if (w == QLatin1String("tomorrow")) day = today.addDays(1);
    else if (w == QLatin1String("today") || w == QLatin1String("tonight")) day = today;
    else weekday = int(weekdays.indexOf(w)) + 1;
    tonight = w == QLatin1String("tonight");
    namedDay = bool(day);
  } else {
    // Tried when no day word was found. "5 May" is looked for first, then "May 5", where the two
    // groups come the other way round and are read in swapped order.
    QRegularExpressionMatch onDate = take(dayMonth);
    QString dayText = onDate.captured(1), monthText = onDate.captured(2);
    if (!onDate.hasMatch()) {
      onDate = take(monthDay);
      dayText = onDate.captured(2);
      monthText = onDate.captured(1);
    }
    if (onDate.hasMatch()) {
      const int month = int(months.split(u'|').indexOf(monthText.toLower()));
      // For example "sept" and "sep" sit at positions 19 and 20 of the list, and both entries here
      // are 9.
      static const int monthOfAbbreviation[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 6, 7, 8, 9, 9, 10, 11, 12};
      // A day the month does not have (31 April) names no day.
      if (const QDate d(today.year(), monthOfAbbreviation[month], dayText.toInt()); d.isValid()) {
        day = d;
        dated = true;
      }
    }
  }
  std::optional<QTime> time;
  if (const auto m = take(clock); m.hasMatch()) {
    // The group that is filled tells which form matched, and its number is also the hour's group,
    // with the minutes in the group after it.
    const int form = m.captured(1).isEmpty() ? (m.captured(4).isEmpty() ? 6 : 4) : 1;
    int hour = m.captured(form).toInt();
    const int minute = m.captured(form + 1).isEmpty() ? 0 : m.captured(form + 1).toInt();
    if (form == 1) {
      // On the 12-hour clock 12 counts as 0, hence the remainder: 12 am is 0, 12 pm is 12 and 3 pm
      // is 15. An hour outside 1 to 12 becomes 99, which the range check below rejects.
      const bool pm = m.captured(3).toLower() == QLatin1String("pm");
      if (hour < 1 || hour > 12) hour = 99;
      else hour = hour % 12 + (pm ? 12 : 0);
    } else if (form == 4 && hour >= 1 && hour <= 6) {
      hour += 12;  // "at 3" in a working day is the afternoon
    }
    // An impossible time such as "25:00" leaves `time` empty. With a day named, the default hour
    // is used; with nothing else named, no due time is set and the answer asks for one.
    if (hour <= 23 && minute <= 59) time = QTime(hour, minute);
  }

  // The title: the first clause left, its loose joining words dropped.
  static const Rx clause(QStringLiteral(R"([,;!?]|\.(?:\s|$))"));
  // A full stop ends the clause only before a space or at the end, so "1.5" in a title is not cut
  // in two.
  rest = rest.left(rest.indexOf(clause) < 0 ? rest.size() : rest.indexOf(clause));
  static const Rx loose(QStringLiteral(R"(\s+(?:on|at|by|in|and)\s*$)"), caseless);
  rest = rest.simplified();
  // Cutting out times can leave joining words at the end, perhaps several, so they are dropped one
  // per round. The added leading space lets the pattern match a title that is nothing but "and",
  // which then becomes empty.
  for (QString padded = u' ' + rest; loose.match(padded).hasMatch(); padded = u' ' + rest) rest = padded.remove(loose).simplified();
  rest = drafting::cleanField(rest);
  // Cuts to 120 UTF-16 units, or to 119 when the last one kept would be the first half of a
  // surrogate pair, which would leave a broken character.
  if (rest.size() > 120) rest.truncate(rest.at(119).isHighSurrogate() ? 119 : 120);
  if (!rest.isEmpty()) rest[0] = rest[0].toUpper();
  out.title = rest;

  // A span such as "in 2 hours" outranks any day or clock time also found, and is counted from the
  // present moment.
  if (inMinutes) {
    out.dueAt = now.addSecs(*inMinutes * 60);
  } else if (day || weekday || time) {
    QDate on = day.value_or(today);
    // Days ahead to the named weekday, from 0 to 6. On a Wednesday (3), Friday gives (5 - 3 + 7) %
    // 7 = 2 and Monday gives (1 - 3 + 7) % 7 = 5. The same weekday gives 0, and if that time has
    // passed the step below moves it on a week.
    if (weekday) on = today.addDays((*weekday - today.dayOfWeek() + 7) % 7);
    QDateTime due(on, time.value_or(tonight ? QTime(20, 0) : QTime(9, 0)));
    // What happens to a time already gone depends on how it was named. At 15:00, "at 9 am" moves
    // to tomorrow, but "today at 9 am" cannot move and is reported as past. A weekday moves by a
    // week, and in June "5 March" moves to next year.
    if (due <= now) {
      if (weekday) due = due.addDays(7);
      else if (dated) due = due.addYears(1);
      else if (!namedDay) due = due.addDays(1);
      else out.pastTime = true;
    }
    if (!out.pastTime) out.dueAt = due;
  }
  return out;
}

using namespace drafting;

// An estimate that counts four tokens for three words, rounded up: 1 word gives 2, 3 words give 4,
// and empty text gives 0.
qint64 countTokens(const QString &text) {
  static const Rx space(QStringLiteral(R"(\s+)"));
  const QStringList words = text.split(space, Qt::SkipEmptyParts);
  return (qint64(words.size()) * 4 + 2) / 3;
}

// Reads naira as kobo without floating point, so no amount is changed by rounding. "15,000.5"
// becomes "15000" and "50", which is 1,500,050 kobo; the fraction is filled up on the right
// because .5 means fifty kobo. Commas in the wrong place, as in "1,50", or more than 12 whole
// digits give no value. The digit limit keeps the result well inside a qint64.
std::optional<qint64> koboOfText(const QString &text) {
  static const Rx shape(QStringLiteral(R"(^(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d{1,2}))?$)"));
  const auto m = shape.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  QString whole = m.captured(1);
  whole.remove(u',');
  if (whole.size() > 12) return std::nullopt;
  QString fraction = m.captured(2);
  while (fraction.size() < 2) fraction += u'0';
  return whole.toLongLong() * 100 + fraction.toLongLong();
}

// The locale is fixed so that thousands are grouped with commas on every machine. 1,500,050 kobo
// prints as "NGN 15,000.50", and the kobo are padded to two digits so that 5 kobo reads ".05".
QString ngn(qint64 kobo) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  return u"NGN "_s + en.toString(kobo / 100) + u'.' + QStringLiteral("%1").arg(kobo % 100, 2, 10, QLatin1Char('0'));
}

// Returns the fields with an empty `kind` when the prompt does not ask for a document, and
// answer() takes that as the sign to try its other branches. Fields given outright by a label are
// read first, and the searches in free text fill just those still empty.
DraftFields parseDraft(const QString &prompt) {
  DraftFields f;
  static const Rx question(QStringLiteral(R"(^\s*(how|what|why|where|when|which|can i|do i)\b)"), caseless);
  static const Rx kindWord(QStringLiteral(R"(\b(invoice|quotation|quote|letter|memo|memorandum|reminder)\b)"), caseless);
  static const Rx verb(QStringLiteral(R"(\b(draft|write|make|create|prepare|generate|compose|need|give me|set)\b)"), caseless);
  static const Rx leading(QStringLiteral(R"(^\s*(?:an?\s+)?(invoice|quotation|quote|letter|memo|memorandum|reminder)\b)"), caseless);
  static const Rx remindMe(QStringLiteral(R"(\bremind\s+me\b)"), caseless);
  // The business writer's form: its details, the customer's request, then how to write. Only the request
  // says what goes into the document.
  static const Rx requestLine(QStringLiteral(R"((?:^|\n)\s*Customer request\s*:\s*([^\n]*(?:\n(?![A-Z][A-Za-z ]{1,30}:)[^\n]+)*))"),
                              caseless);
  static const Rx businessLine(QStringLiteral(R"((?:^|\n)\s*Business name\s*:\s*([^\n]*))"), caseless);
  if (const auto request = requestLine.match(prompt); request.hasMatch()) {
    const auto opening = kindWord.match(prompt.left(request.capturedStart()));
    QString asked = request.captured(1).trimmed();
    // The form may name the document above the request and not in it. With "quotation" in the
    // opening and "3 chairs at 15,000" as the request, the text parsed is "Create a quotation: 3
    // chairs at 15,000", which has the verb and the kind word that the checks below look for.
    if (opening.hasMatch() && !kindWord.match(asked).hasMatch()) asked = u"Create a "_s + opening.captured(1) + u": "_s + asked;
    DraftFields own = parseDraft(asked);
    // The inner call can still come back without a kind, for instance when the request says "the
    // invoice for Ade" with no verb. Its other fields are then empty as well, and the draft shows
    // placeholders for them.
    if (own.kind.isEmpty() && opening.hasMatch()) own.kind = kindOf(opening.captured(1));
    if (own.from.isEmpty()) own.from = cleanField(businessLine.match(prompt).captured(1));
    return own;
  }
  const auto kind = kindWord.match(prompt);
  if (question.match(prompt).hasMatch()) return f;
  // "Remind me" is enough by itself. The other kinds need a verb such as "write", or a prompt that
  // opens with the kind, so "my invoice is late" does not start a draft.
  if (remindMe.match(prompt).hasMatch()) f.kind = QStringLiteral("reminder");
  else if (kind.hasMatch() && (verb.match(prompt).hasMatch() || leading.match(prompt).hasMatch())) f.kind = kindOf(kind.captured(1));
  else return f;

  // "key: value" lines (or parts between semicolons) say a field outright.
  static const Rx labelled(QStringLiteral(R"((?:^|[\n;])\s*(to|from|client|customer|bill to|subject|re|about|due|valid until|when|items?)\s*:\s*([^\n;]+))"),
                           caseless);
  // Labelled parts are cut from this copy so that the free-text searches do not read them again,
  // while the matching runs over the untouched `prompt`. If a label is repeated the last value
  // wins, except that items add up.
  QString rest = prompt;
  auto it = labelled.globalMatch(prompt);
  while (it.hasNext()) {
    const auto m = it.next();
    const QString key = m.captured(1).toLower();
    const QString value = cleanField(m.captured(2));
    if (key == QLatin1String("to") || key == QLatin1String("client") || key == QLatin1String("customer") || key == QLatin1String("bill to")) f.to = value;
    else if (key == QLatin1String("from")) f.from = value;
    else if (key == QLatin1String("subject") || key == QLatin1String("re")) f.subject = value;
    else if (key == QLatin1String("about")) f.body = value;
    else if (key == QLatin1String("due") || key == QLatin1String("valid until") || key == QLatin1String("when")) f.due = value;
    else f.items << itemsOf(value);
    rest.replace(m.captured(0), QStringLiteral("\n"));
  }

  static const Rx vat(QStringLiteral(R"((\d{1,2}(?:\.\d{1,2})?)\s*%\s*(?:VAT|value added tax|tax)\b|\b(?:VAT|tax)\s*(?:of|at|:)?\s*(\d{1,2}(?:\.\d{1,2})?)\s*%)"),
                       caseless);
  if (const auto m = vat.match(rest); m.hasMatch()) {
    const QString rate = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    // Rounded because a decimal rate is not exact in binary: 1.15 * 100 comes out just under 115
    // and would be cut to 114. A rate of 7.5 gives 750. The phrase is then taken out of `rest` so
    // that later searches do not meet the percentage.
    f.vatBasisPoints = std::llround(rate.toDouble() * 100);
    rest.replace(m.capturedStart(), m.capturedLength(), QStringLiteral(" "));
  }
  if (f.items.isEmpty()) f.items = itemsOf(rest);
  if (f.to.isEmpty()) f.to = nameAfter(rest, "for|to|bill");
  if (f.from.isEmpty()) f.from = nameAfter(rest, "from");
  if (f.due.isEmpty()) {
    static const Rx due(QStringLiteral(R"(\b(?:due|valid until|valid till|by|on|at)\s+([^,;.\n]+))"), caseless);
    // Only after the items: "2 chairs at 15000" is a price, not a time.
    QString tail = rest;
    // From "2 chairs at 15000 by Friday" this removes "at 15000", and the due date found is
    // "Friday". Left in, "15000 by Friday" would pass as a date because it starts with a digit.
    static const Rx priced(QStringLiteral(R"(\bat\s*(?:NGN|₦|N)?\s*\d[\d,]*(?:\.\d{1,2})?(?:\s*each)?)"), caseless);
    tail.remove(priced);
    // A due date names a day: "at top-tier quality" or "by hand" is not one.
    static const Rx day(QStringLiteral(
        R"(^(?:\d|today|tonight|tomorrow|next|this|end of|the end|within|in \d|mon|tue|wed|thu|fri|sat|sun|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|receipt|delivery))"),
                        caseless);
    auto dues = due.globalMatch(tail);
    // Goes through the candidates until one begins like a day, so in "by hand, by Friday" the
    // first is passed over and the second is used.
    while (dues.hasNext()) {
      const auto m = dues.next();
      const QString value = cleanField(m.captured(1));
      if (day.match(value).hasMatch()) {
        f.due = value;
        break;
      }
    }
  }
  if (f.body.isEmpty()) {
    static const Rx about(QStringLiteral(R"(\b(?:about|regarding|concerning|to say that|saying)\s+([^\n;]+))"), caseless);
    // The task is matched as briefly as possible up to a closing "on", "at" or "by" phrase, so
    // "remind me to pay rent on Friday" gives the body "pay rent". The pattern must reach the end
    // of the text, which is why it is run on the trimmed copy.
    static const Rx remind(QStringLiteral(R"(\bremind\s+me\s+(?:to|about)\s+(.+?)(?:\s+(?:on|at|by)\s+[^,;\n]+)?$)"), caseless);
    const auto r = remind.match(rest.trimmed());
    if (f.kind == QLatin1String("reminder") && r.hasMatch()) f.body = cleanField(r.captured(1));
    else if (const auto a = about.match(rest); a.hasMatch()) f.body = cleanField(a.captured(1));
  }
  // A letter or memo without a subject borrows the start of its body: "about the late delivery"
  // gives the body "the late delivery" and the subject "The late delivery".
  if (f.subject.isEmpty() && !f.body.isEmpty() && (f.kind == QLatin1String("letter") || f.kind == QLatin1String("memo"))) {
    f.subject = f.body.left(80);
    if (!f.subject.isEmpty()) f.subject[0] = f.subject[0].toUpper();
  }
  return f;
}

// Writes the document in one pass and collects the missing fields on the way, so the closing line
// lists them in the order they were met. An unknown kind falls into the last branch and comes out
// as a reminder.
QString LocalAssistant::draft(const DraftFields &f, const PersonContext &p, const QDate &today) {
  QStringList missing;
  QStringList md;
  const QString sender = orPlaceholder(senderOf(f, p), QStringLiteral("your name"), missing);
  if (f.kind == QLatin1String("invoice") || f.kind == QLatin1String("quotation")) {
    const bool invoice = f.kind == QLatin1String("invoice");
    qint64 total = 0;
    md << (invoice ? QStringLiteral("# Invoice") : QStringLiteral("# Quotation")) << QString();
    // The two spaces at the end of this and the following lines are Markdown line breaks; without
    // them the fields would run together into one paragraph.
    md << u"**"_s + (invoice ? u"Invoice no."_s : u"Quotation no."_s) + u":** "_s +
              documentNumber(invoice ? u"INV"_s : u"QUO"_s, f, today) + u"  "_s;
    md << u"**Date:** "_s + longDate(today) + u"  "_s;
    md << u"**From:** "_s + sender + u"  "_s;
    md << u"**"_s + (invoice ? u"Bill to"_s : u"Prepared for"_s) + u":** "_s + orPlaceholder(f.to, QStringLiteral("customer"), missing);
    md << QString() << itemsTable(f.items, f.vatBasisPoints, total) << QString();
    // itemsTable() writes its own placeholder row and does not know about `missing`, so the gap is
    // recorded here. Without this an invoice with no items could count as complete.
    if (f.items.isEmpty()) missing << QStringLiteral("items with quantities and prices");
    md << u"**"_s + (invoice ? u"Due date"_s : u"Valid until"_s) + u":** "_s +
              orPlaceholder(f.due, invoice ? QStringLiteral("due date") : QStringLiteral("validity date"), missing);
    md << QString()
       << (invoice ? QStringLiteral("Please pay to the sender's Talvik wallet and quote the invoice number.")
                   : QStringLiteral("Prices are in naira. This quotation is not an invoice."));
  } else if (f.kind == QLatin1String("letter")) {
    md << QStringLiteral("# Letter") << QString() << sender + u"  "_s << longDate(today) << QString();
    md << u"Dear "_s + orPlaceholder(f.to, QStringLiteral("recipient"), missing) + u","_s << QString();
    md << u"**Re: "_s + orPlaceholder(f.subject, QStringLiteral("subject"), missing) + u"**"_s << QString();
    md << (f.body.isEmpty() ? orPlaceholder({}, QStringLiteral("what the letter says"), missing)
                            : u"I am writing to you about "_s + f.body + u"."_s);
    md << QString() << QStringLiteral("Yours sincerely,") << QString() << sender;
  } else if (f.kind == QLatin1String("memo")) {
    // A Markdown table needs a header row, so an empty one stands above the memo's fields.
    md << QStringLiteral("# Memo") << QString() << QStringLiteral("| | |") << QStringLiteral("|---|---|");
    md << tableRow({"**To**", orPlaceholder(f.to, QStringLiteral("recipients"), missing)});
    md << tableRow({"**From**", sender});
    md << tableRow({"**Date**", longDate(today)});
    md << tableRow({"**Subject**", orPlaceholder(f.subject, QStringLiteral("subject"), missing)});
    // The full stop is added only to a body that has text. Added to an empty one it would make the
    // field look filled in, and no placeholder would be shown.
    md << QString() << orPlaceholder(f.body.isEmpty() ? QString() : f.body + u"."_s, QStringLiteral("the memo's message"), missing);
  } else {
    md << QStringLiteral("# Reminder") << QString();
    md << u"**What:** "_s + orPlaceholder(f.body, QStringLiteral("what to remember"), missing) + u"  "_s;
    md << u"**When:** "_s + orPlaceholder(f.due, QStringLiteral("date and time"), missing) + u"  "_s;
    md << u"**For:** "_s + (f.to.isEmpty() ? sender : f.to) + u"  "_s;
    md << u"**Written:** "_s + longDate(today);
    md << QString() << QStringLiteral("This is a written reminder: Kesu does not set alarms or send notifications for it.");
  }
  if (!missing.isEmpty()) md << QString() << u"_Fill in: "_s + missing.join(QStringLiteral(", ")) + u"._"_s;
  return md.join(u'\n');
}

std::optional<AssistantAnswer> LocalAssistant::fromHelp(const AssistantQuestion &q) const {
  const QList<HelpHit> hits = corpus.search(q.prompt, 3);
  // The hits come best first, so a weak first hit means that the rest are weak too. Returning
  // nothing lets answer() go on to its refusal.
  if (hits.isEmpty() || hits.front().score < helpThreshold) return std::nullopt;
  const HelpArticle &top = *hits.front().article;
  AssistantAnswer a;
  a.source = QStringLiteral("help");
  QStringList md{u"Here is what the Talvik help says about **"_s + top.title + u"**:"_s, QString(), top.body};
  a.sources << u"Talvik help: "_s + top.title;
  a.topics << top.id;
  QStringList also;
  // Related articles must pass the threshold and also reach 60% of the best score. With a best
  // score of 5.0 they need 3.0; with 2.5 the threshold of 2.0 is the stricter limit.
  for (qsizetype i = 1; i < hits.size(); ++i)
    if (hits[i].score >= helpThreshold && hits[i].score >= 0.6 * hits.front().score) also << hits[i].article->title;
  if (!also.isEmpty()) md << QString() << u"See also: "_s + also.join(QStringLiteral(", ")) + u"."_s;
  md << QString() << u"_Source: Talvik help, \u201c"_s + top.title + u"\u201d._"_s;
  a.answer = md.join(u'\n');
  return a;
}

AssistantAnswer LocalAssistant::answer(const AssistantQuestion &q) {
  AssistantAnswer a;
  const QString prompt = q.prompt.trimmed();
  static const Rx balance(QStringLiteral(R"(\b(my|wallet)\b.*\b(balance|wallet|money)\b|\bhow much\b.*\b(have|left)\b)"), caseless);
  static const Rx business(QStringLiteral(R"(\bmy\s+(business|products?|shop|store|items|menu)\b|\bwhat do i sell\b)"), caseless);
  static const Rx planner(QStringLiteral(R"(\bmy\s+(tasks?|planner|to-?dos?|schedule)\b)"), caseless);
  static const Rx howTo(QStringLiteral(R"(^\s*(how|where|can i)\b)"), caseless);
  static const Rx salesToday(QStringLiteral(R"(\b(sell|sold|sales|takings|made|took in)\b)"), caseless);
  static const Rx today(QStringLiteral(R"(\btoday\b)"), caseless);
  static const Rx exportAsked(QStringLiteral(R"(\b(export|save|download|convert|turn)\b.*\b(pdf|word|docx?|slides?|powerpoint|pptx)\b)"),
                              caseless);
  // Narrower than `howTo`: "How much did Bola Stores sell today" starts with "how" but asks for a
  // figure, so for sales only forms such as "how do" or "how to" count as asking for instructions.
  static const Rx askedHowTo(QStringLiteral(R"(^\s*(how\s+(do|can|to|should|would)|where|can i)\b)"), caseless);

  // Parsed before the chain starts because several branches depend on the kind. "Write a memo
  // about sales today" has the words of a sales question, but its kind is set, so it becomes a
  // draft.
  const DraftFields fields = parseDraft(prompt);
  // Files come before the language check, so a question in another language that is sent with a
  // file is still answered from the file.
  if (!q.documents.isEmpty()) {
    a = filesAnswer(q);
  } else if (outsideEnglish(prompt)) {
    a.source = QStringLiteral("refusal");
    a.answer = englishOnly;
  } else if (fields.kind.isEmpty() && salesToday.match(prompt).hasMatch() && today.match(prompt).hasMatch() &&
             !askedHowTo.match(prompt).hasMatch()) {
    a = salesAnswer(prompt, q.person);
  } else if (const std::optional<ReminderRequest> reminder = reminderOf(prompt, kit::Clock::now())) {
    // This branch stands before the drafts, so a prompt with "remind me" becomes a planner task,
    // while "write a reminder" goes on to the template below.
    a = reminderAnswer(*reminder);
  } else if (!fields.kind.isEmpty()) {
    a.source = QStringLiteral("draft");
    // Read once and handed to both calls, so that the document number, the written date and the
    // file name agree even around midnight. It is the UTC day, and within this block the name
    // hides the `today` pattern above.
    const QDate today = kit::Clock::nowUtc().date();
    a.answer = draft(fields, q.person, today);
    a.sources << u"Talvik "_s + fields.kind + u" template"_s;
    a.document = documentOf(fields, q.person, a.answer, today);
  } else if (q.orderRequest) {
    a = orderAnswer(q);
  } else if (planner.match(prompt).hasMatch()) {
    a.source = QStringLiteral("account");
    a.sources << QStringLiteral("Your Talvik planner");
    a.answer = plannerAnswer(q.person.openTasks, kit::Clock::now());
  } else if (balance.match(prompt).hasMatch() && !howTo.match(prompt).hasMatch()) {
    a.source = QStringLiteral("account");
    a.sources << QStringLiteral("Your Talvik wallet");
    // Tests whether there is a balance at all, not whether it is zero: an empty wallet still gets
    // its NGN 0.00 answer.
    if (!q.person.walletBalanceKobo) {
      a.answer = QStringLiteral("You have no Talvik wallet yet. Open **Wallet** to set it up and add money.");
    } else {
      a.answer = u"Your Talvik wallet balance is **"_s + ngn(*q.person.walletBalanceKobo) + u"**."_s;
      if (q.person.walletHeldKobo > 0)
        a.answer += u" Of that, "_s + ngn(q.person.walletHeldKobo) + u" is held for payouts that have not settled."_s;
    }
  } else if (business.match(prompt).hasMatch() && !howTo.match(prompt).hasMatch()) {
    a.source = QStringLiteral("account");
    if (q.person.businessName.isEmpty()) {
      a.answer = QStringLiteral("You have no business on Talvik yet. Open **Profile**, then **Business**, to create one.");
    } else {
      a.sources << u"Your business: "_s + q.person.businessName;
      QStringList md{u"**"_s + q.person.businessName + u"** ("_s +
                     (q.person.businessStatus.isEmpty() ? u"not verified"_s : q.person.businessStatus) + u")"_s};
      if (q.person.products.isEmpty()) {
        md << QString() << QStringLiteral("You have no products listed yet.");
      } else {
        md << QString() << tableRow({"Product", "Price", "Available"}) << QStringLiteral("|---|---:|---|");
        for (const SoldProduct &s : q.person.products)
          md << tableRow({s.name, ngn(s.priceKobo), s.available ? u"yes"_s : u"no"_s});
      }
      a.answer = md.join(u'\n');
    }
  } else if (exportAsked.match(prompt).hasMatch() && !howTo.match(prompt).hasMatch()) {
    // The app exports an earlier answer itself; a request that reaches here had none to export.
    a.source = QStringLiteral("refusal");
    a.answer = QStringLiteral(
        "I export an answer of this conversation: ask for it right after the answer (\"export that as a PDF\"), or "
        "open **Export** under the answer and choose PDF, Word or Slides.");
  } else if (auto help = fromHelp(q)) {
    a = *help;
  } else {
    a.source = QStringLiteral("refusal");
    a.answer = refusalText(q);
  }
  // No answer here is shaped by the conversation before it, so the history is not counted as read.
  a.inputTokens += countTokens(q.prompt);
  // Counted after the chain because several branches replace the whole answer, which would wipe a
  // count made earlier, and because the text must be final.
  a.outputTokens = countTokens(a.answer);
  return a;
}

}  // namespace cloud::local::assistant
