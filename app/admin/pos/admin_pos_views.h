#pragma once
// The desk's shared pieces: how long ago, naira with two decimals, the status colours, pills and
// chips, the one-field prompt, a failure shown with its server sentence, and the terminal row.

#include <QDateTime>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "app/admin/pos/admin_pos_desk.h"
#include "kit/task.h"
#include "kit/value.h"

class QLabel;
class QVBoxLayout;

namespace admin_pos {

inline const QColor green{0x1F, 0x9D, 0x55};
inline const QColor amber{0xF5, 0x9E, 0x0B};
inline const QColor blue{0x25, 0x63, 0xEB};
inline const QColor red{0xDC, 0x26, 0x26};
QColor grey();

// "never", "just now", "5 min ago", "3 h ago", "2 d ago", else "d MMM, HH:mm".
QString when(const std::optional<QDateTime> &time, const QDateTime &now = QDateTime::currentDateTime());
// "₦1,500.00".
QString naira(qint64 kobo);
// The digits of a typed amount as whole naira (0 when none or too long), in kobo.
qint64 typedNairaAsKobo(const QString &typed);

QColor terminalStatusColour(const QString &status);
QString flagLabel(const QString &flag);
QColor flagColour(const QString &flag);
QString planLabel(const QString &plan);

// The column a desk sheet lays its content in, scrolling inside `sheet` when taller than the window.
QVBoxLayout *sheetColumn(QWidget *sheet, int spacing);

// A rounded label in `colour` on the colour at 12 %.
QLabel *pill(const QString &text, const QColor &colour, QWidget *parent, int pointSize = 9);

// A one-line prompt of at most 300 characters: the trimmed text once saved, none when cancelled.
kit::Task<std::optional<QString>> ask(QWidget *context, QString title, QString label, QString hint = {},
                                      QString initial = {});
// The failure's own sentence, its first "Exception: " taken out, and the error snack bar showing it.
QString failureText(const std::exception_ptr &error);
void showFailure(QWidget *context, const std::exception_ptr &error);
// One desk action: `busy` on while `call` runs, a refusal shown as above. The server's answer, or none
// when it was refused or the view has gone meanwhile.
kit::Task<std::optional<kit::Map>> perform(QWidget *view, std::function<void(bool)> busy, kit::Task<kit::Map> call);

}  // namespace admin_pos

// One terminal as a card; a click opens its sheet.
class AdminPosTerminalRow : public QFrame {
  Q_OBJECT
 public:
  AdminPosTerminalRow(PosTerminalView terminal, AdminPosDesk desk, QWidget *parent = nullptr);
  const PosTerminalView &terminal() const { return view; }
  // The texts of the title and the two lines under it, and the chips' labels.
  QString titleText() const;
  QString identityText() const;
  QString weekText() const;
  QStringList chipTexts() const;
  void open();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  PosTerminalView view;
  AdminPosDesk desk;
  QLabel *title, *identity, *week;
  QStringList chips;
};
