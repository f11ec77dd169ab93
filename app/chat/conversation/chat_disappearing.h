#pragma once
// The disappearing-message timer of the conversation composer: its choices, their words, and the sheet
// that picks one.

#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

// Off, 5 minutes, 1 hour, 24 hours, 7 days; none stands for Off.
inline constexpr std::array<std::optional<std::chrono::seconds>, 5> disappearChoices{
    std::nullopt, std::chrono::seconds(300), std::chrono::seconds(3600), std::chrono::seconds(86400),
    std::chrono::seconds(604800)};

// Closes its route with the chosen number of seconds, 0 for Off.
class DisappearingSheet : public QWidget {
  Q_OBJECT
 public:
  DisappearingSheet(std::optional<std::chrono::seconds> current, bool privateChat, QWidget *parent = nullptr);
  // "5 minutes", "1 hour", "24 hours", "7 days".
  static QString label(std::chrono::seconds duration);
};
