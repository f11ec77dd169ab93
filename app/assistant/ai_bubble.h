#pragma once
// One message of the assistant chat: the user's question, or Kesu's answer with its research sources,
// the orders and documents that came with it, a top-up when it failed for lack of tokens, the tokens it
// used and the export menu (preview, PDF, Word, slides, copy). Also the thinking bubble that stands
// under the last message while an answer is awaited.

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/assistant/ai_message.h"
#include "app/assistant/ai_service.h"
#include "app/theme/box_decoration.h"
#include "kit/task.h"

class QLabel;
class QMenu;
class QVariantAnimation;

// The research sources of an answer; only web addresses open, in the browser.
class KesuResearchSources : public QFrame {
  Q_OBJECT
 public:
  explicit KesuResearchSources(const QStringList &sources, QWidget *parent = nullptr);
  // The host of a web address, else the whole text.
  static QString labelOf(const QString &source);
  // Only http and https addresses with a host are opened.
  static bool opensInBrowser(const QString &source);
  QList<QPushButton *> buttons() const { return links; }

 private:
  QList<QPushButton *> links;
};

class AiBubble : public QFrame {
  Q_OBJECT
 public:
  // `navigate`: given when the message carries a map link.
  explicit AiBubble(const AiMessage &message, std::function<void()> navigate = {}, QWidget *parent = nullptr);

  const AiMessage &message() const { return shown; }

  // "250 tokens used · Exports are free"; empty when the answer counted nothing.
  static QString usageLabel(const AiMessage &message);
  // An invoice, quotation, quote, receipt or proforma gets no slides.
  static bool isFinancialDocument(const QString &text);

  enum class Export { pdf, word, slides };
  kit::Task<void> exportAs(Export kind);
  kit::Task<void> preview();
  void copyText();
  bool busy() const { return exportingPdf || exportingWord || exportingSlides || previewing; }

  QPushButton *exportButton() const { return exportMenuButton; }
  QMenu *exportMenu() const { return menu; }
  QLabel *usageLine() const { return usage; }
  QPushButton *topUpButton() const { return topUp; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void refreshMenuButton();
  kit::Task<void> shareExport(QByteArray bytes, QString fileName, QString mimeType, QString readyText);
  kit::Task<void> saveExport(QByteArray bytes, QString fileName, QString mimeType, QString readyText);
  bool &flagOf(Export kind);

  AiMessage shown;
  AiService service;
  BoxDecoration look;
  QColor accent;
  bool exportingPdf = false;
  bool exportingWord = false;
  bool exportingSlides = false;
  bool previewing = false;
  QPushButton *exportMenuButton = nullptr;
  QMenu *menu = nullptr;
  QLabel *usage = nullptr;
  QPushButton *topUp = nullptr;
};

// "Kesu is thinking" with Kesu's avatar and three dots that pulse one after another.
class KesuThinkingBubble : public QFrame {
  Q_OBJECT
 public:
  explicit KesuThinkingBubble(const QString &label, QWidget *parent = nullptr);
  void setLabel(const QString &label);
  QString label() const;
  // The opacity of dot `k` (0, 1, 2) at the cycle's phase `t` (0 to 1).
  static double dotOpacity(double t, int k);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QLabel *text = nullptr;
  QWidget *dots = nullptr;
  QVariantAnimation *cycle = nullptr;
  double phase = 0;
};
