#pragma once
// The business workspace: the home shell's business tab, or a page opened for one business.

#include <QWidget>

#include <optional>

class KesuBusinessContextScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { tab, page };
  explicit KesuBusinessContextScreen(std::optional<QString> businessId = std::nullopt, Form form = Form::page,
                                     QWidget *parent = nullptr);
  const std::optional<QString> &businessId() const { return business; }
  Form form() const { return shownAs; }

 private:
  std::optional<QString> business;
  Form shownAs;
};
