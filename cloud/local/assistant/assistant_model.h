#pragma once
// What answers a chat prompt, behind one interface so that a model service can take the local
// assistant's place. The route gathers what the backend knows of the person and bills the answer; a
// model only composes it and says how many tokens it read and wrote: what it took in to shape the
// answer (history it did not use is not read).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "cloud/local/assistant/file_reading.h"
#include "cloud/local/assistant/order_proposals.h"

namespace cloud::local::assistant {

struct PriorTurn {
  QString role;  // "user" or "assistant"
  QString text;
};

// An open task of the person's planner.
struct OpenTask {
  QString title;
  QDateTime dueAt;  // local time
};

struct SoldProduct {
  QString name;
  qint64 priceKobo = 0;
  bool available = true;
};

// The person's own records as the backend holds them; a part that does not exist is left out.
// The person's own business's counter takings today (West Africa day).
struct TodaySales {
  qint64 paidCount = 0, takenKobo = 0, cashKobo = 0, transferKobo = 0, cardKobo = 0;
  qint64 bookedCount = 0, bookedKobo = 0;
};

struct PersonContext {
  QString displayName;
  std::optional<qint64> walletBalanceKobo;  // none: no wallet yet
  qint64 walletHeldKobo = 0;
  QString businessName;  // empty: no business
  QString businessStatus;
  QList<SoldProduct> products;
  QList<OpenTask> openTasks;  // by due time, the earliest first
  std::optional<TodaySales> salesToday;  // none: no business
};

struct AssistantQuestion {
  QString prompt;
  QList<PriorTurn> history;
  QStringList documentNames;  // files sent inside the prompt
  QList<FileReading> documents;  // what was read in each of them, in the same order
  bool research = false;
  QString locationText;  // "city, state" when the person shared one; empty otherwise
  PersonContext person;
  std::optional<OrderRequest> orderRequest;  // the prompt orders from a business it names
  std::optional<Shop> shop;  // that business, when it is a verified one
  bool shopIsOwn = false;  // that business is the person's own
};

// A document the answer is ready to be printed as: the backend renders the answer's markdown.
// What a letter says, for printing it on the business's own letterhead.
struct LetterParts {
  QString to, subject, body, sender;
  QDate date;
};

struct GeneratedDocument {
  QString title;
  QString kind;  // "letter", or "document"
  QString filename;
  std::optional<LetterParts> letter;
};

// A task the answer puts in the person's planner, written by the backend in the planner's own shape.
struct PlannedTask {
  QString title;
  QDateTime dueAt;  // local time
  bool strategic = false;
};

struct AssistantAnswer {
  QString answer;  // markdown
  QString source;  // what produced it: "help", "draft", "account", "order", "refusal"
  QStringList sources;  // what the answer was taken from, named for the person
  QStringList topics;   // help topics the question was about (what the interest profile learns)
  qint64 inputTokens = 0;
  qint64 outputTokens = 0;
  std::optional<ProposedOrder> order;  // an order to prepare at `shop`, priced by the backend
  std::optional<GeneratedDocument> document;  // a complete draft, as a PDF
  std::optional<PlannedTask> task;  // "remind me to ...": added to the planner with the answer
};

class AssistantModel {
 public:
  virtual ~AssistantModel() = default;
  virtual AssistantAnswer answer(const AssistantQuestion &question) = 0;
};

// The stated counting rule of the local assistant: a text's words times 4/3, rounded up (a word is a run
// of characters between white space). Both directions are counted with it.
qint64 countTokens(const QString &text);

}  // namespace cloud::local::assistant
