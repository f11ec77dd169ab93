#pragma once
// The assistant this cloud runs without a language model: it answers from the help articles (BM25),
// from the person's own records and by filling document templates from what the prompt says, and
// says in words that it cannot do anything else.

#include <QDate>
#include <QMap>

#include "cloud/local/assistant/assistant_model.h"
#include "cloud/local/assistant/help_corpus.h"

namespace cloud::local::assistant {

// A line of an invoice or quotation as the prompt gave it: "3 bags of rice at 25,000".
struct DraftItem {
  QString name;
  qint64 quantity = 1;
  qint64 unitKobo = 0;
};

// What a drafting prompt said, field by field.
struct DraftFields {
  QString kind;  // "invoice", "quotation", "letter", "memo", "reminder"; empty: not a drafting prompt
  QString to;
  QString from;
  QString subject;
  QString due;   // due date, validity or the reminder's time, as written
  QString body;  // what the letter, memo or reminder is about
  QList<DraftItem> items;
  qint64 vatBasisPoints = 0;  // "add 7.5% VAT": 750; 0 when the prompt asks for none
};

// Reads the drafting intent and its fields from a prompt. Fields may be written as "to: Bola" lines or
// in the sentence ("an invoice for Bola Stores for 2 chairs at 15000, due Friday"). A prompt that gives
// the business's details and a "Customer request:" line (as the business document writer sends) is read
// for its fields from the request alone, the business's name as the sender; its instructions are never
// taken for a field.
DraftFields parseDraft(const QString &prompt);

// What "remind me to ..." asks for: the task's title, its due time when the prompt names one, whether
// it is marked important. `pastTime`: the time named has already gone.
struct ReminderRequest {
  QString title;
  std::optional<QDateTime> dueAt;  // local time
  bool pastTime = false;
  bool strategic = false;
};
// None when the prompt is not a "remind me" request. Times read: "today", "tonight", "tomorrow", a
// weekday (the next one, today while the time is still ahead), "5 March" or "March 5"; "at 9",
// "9:30", "9.30pm", "3pm"; "in 20 minutes", "in 2 hours". A day without a time means 09:00; a time
// without a day the next time it comes.
std::optional<ReminderRequest> reminderOf(const QString &prompt, const QDateTime &now);

// A naira amount of the prompt ("25,000", "1500.50") in kobo; none when it is not one.
std::optional<qint64> koboOfText(const QString &text);
// "NGN 25,000.00"
QString ngn(qint64 kobo);

class LocalAssistant : public AssistantModel {
 public:
  explicit LocalAssistant(const HelpCorpus &corpus = HelpCorpus::shipped()) : corpus(corpus) {}
  AssistantAnswer answer(const AssistantQuestion &question) override;

  // The markdown of a filled template; `today` dates it.
  static QString draft(const DraftFields &fields, const PersonContext &person, const QDate &today);

 private:
  std::optional<AssistantAnswer> fromHelp(const AssistantQuestion &q) const;
  const HelpCorpus &corpus;
};

}  // namespace cloud::local::assistant
