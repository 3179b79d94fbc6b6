#include "ui/main_window/caption_fit.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <vector>

QRect CaptionRect(const QWidget* control) {
  if (const auto* button = qobject_cast<const QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  }
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->contentsRect();
  return control->rect();
}

int CaptionShortfall(const QWidget* control) {
  QString text;
  if (const auto* button = qobject_cast<const QPushButton*>(control)) text = button->text();
  else if (const auto* label = qobject_cast<const QLabel*>(control)) text = label->text();
  if (text.isEmpty()) return 0;
  return std::max(0, control->fontMetrics().horizontalAdvance(text) - CaptionRect(control).width());
}

namespace {

bool SameRow(const QRect& a, const QRect& b) {
  const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
  return overlap > std::min(a.height(), b.height()) / 4;
}

}  // namespace

void WidenToCaptions(const QList<QWidget*>& controls) {
  struct TItem {
    QWidget* Control;
    QRect Was;
    int Grow;
    int Shift = 0;
  };
  std::vector<TItem> items;
  for (QWidget* control : controls) items.push_back({control, control->geometry(), CaptionShortfall(control)});
  std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.Was.left() < b.Was.left(); });
  for (size_t j = 0; j < items.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      const TItem& left = items[i];
      TItem& right = items[j];
      // Only a control that starts before this one's left edge and shares its row
      // pushes it; what lay between them is taken up first.
      if (left.Was.center().x() >= right.Was.left() || !SameRow(left.Was, right.Was)) continue;
      const int gap = std::max(0, right.Was.left() - left.Was.right() - 1);
      right.Shift = std::max(right.Shift, left.Shift + left.Grow - gap);
    }
  }
  for (const TItem& item : items) {
    if (item.Grow == 0 && item.Shift == 0) continue;
    item.Control->setGeometry(item.Was.translated(item.Shift, 0).adjusted(0, 0, item.Grow, 0));
  }
}
