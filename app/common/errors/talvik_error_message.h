#pragma once
// A failure in plain words: what the user reads in an error snack bar.

#include <QString>

// Which operation failed; picks the fallback title.
enum class TalvikErrorContext { general, signIn, signUp, passwordReset };

class TalvikErrorMessage {
 public:
  TalvikErrorMessage(QString title, QString message, QString actionLabel)
      : titleText(std::move(title)), messageText(std::move(message)), actionText(std::move(actionLabel)) {}

  const QString &title() const { return titleText; }
  const QString &message() const { return messageText; }
  const QString &actionLabel() const { return actionText; }

  bool operator==(const TalvikErrorMessage &) const = default;

  // The headline used when nothing more specific is known.
  static QString contextTitle(TalvikErrorContext context);

 private:
  QString titleText;
  QString messageText;
  QString actionText;
};
