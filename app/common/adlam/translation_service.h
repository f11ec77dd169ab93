#pragma once
// Translation between English and Adlam through the backend, and the user's choice of automatic
// translation. One service for the process.

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

#include "kit/notifier.h"
#include "kit/task.h"

enum class TranslateKind { feedPost, feedComment, flowTitle, flowComment, chat, compose };
enum class TranslateTo { english, adlam };

QString translateKindName(TranslateKind kind);  // "feed_post", ... as the backend names them

class TranslationService {
 public:
  static constexpr auto autoTranslateKey = "translate_adlam_automatically";

  static TranslationService &instance();

  // False until ensureLoaded() has read the stored choice.
  kit::ValueNotifier<bool> &autoTranslate() { return autoFlag; }
  // Reads the stored choice once per process; failures leave it false.
  void ensureLoaded();
  void setAutoTranslate(bool value);

  // The target `text` should go to: English for text holding Adlam; Adlam, when `allowEnglishToAdlam`, for
  // English of more than one word once links and mentions are set aside; none otherwise.
  static std::optional<TranslateTo> directionFor(const QString &text, bool allowEnglishToAdlam);

  // The translated text. Answers are kept per target, per chat-or-other context and per exact text; a
  // second ask while the first runs waits for the same request. A failure is not kept.
  kit::Task<QString> translate(QString text, TranslateTo to, TranslateKind kind);

  // How many requests went to the backend (each miss of the memory is one).
  int requestsSent() const { return sent; }

 private:
  struct Pending;
  TranslationService() = default;
  kit::Task<void> fetch(QString key, QString text, TranslateTo to, TranslateKind kind, std::shared_ptr<Pending> pending);

  kit::ValueNotifier<bool> autoFlag{false};
  bool loaded = false;
  QHash<QString, QString> answers;
  QHash<QString, std::shared_ptr<Pending>> running;
  int sent = 0;
};
