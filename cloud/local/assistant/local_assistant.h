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
};

// Reads the drafting intent and its fields from a prompt. Fields may be written as "to: Bola" lines or
// in the sentence ("an invoice for Bola Stores for 2 chairs at 15000, due Friday").
DraftFields parseDraft(const QString &prompt);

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
