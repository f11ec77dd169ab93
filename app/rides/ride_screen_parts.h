#pragma once
// The small views of the rider screen: its round and pill buttons, the notice, a suggestion row and the
// label-and-amount lines of a fare, with the colours they share.

#include <QColor>
#include <QString>
#include <QStringList>

#include <exception>

class QPushButton;
class QToolButton;
class QWidget;
struct PlaceSuggestion;

#include <QLabel>

namespace ride_parts {

// One line of text, cut with an ellipsis where it does not fit; text() stays the whole text.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
};

inline const QColor brandBlue{0xFF006D9C};
inline const QColor navy{0xFF114271};
inline const QColor green{0xFF1F9D55};

// A round raised button with the icon in the brand blue.
QToolButton *roundButton(const QString &icon, const QString &tooltip, QWidget *parent);
// A navy pill with a white icon and label.
QPushButton *pillButton(const QString &icon, const QString &label, QWidget *parent);
// A tinted notice with an information icon.
QLabel *notice(QWidget *parent);
QPushButton *suggestionRow(const PlaceSuggestion &suggestion, QWidget *parent);
// A label at the left and an amount at the right; the amount in green when highlighted.
QWidget *line(const QString &label, const QString &amount, bool highlight, QWidget *parent);
// The lines under `box`, each as "label | amount".
QStringList lineTexts(const QWidget *box);
// Deletes every child widget of the box's layout.
void clear(QWidget *box);
// A failure's text with its first "Exception: " taken out.
QString msg(const std::exception_ptr &error);

}  // namespace ride_parts
