#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Where a button's or a label's caption is drawn (the button's frame left out), and
// how many pixels wider that would have to be for the whole caption at the control's
// font: 0 when it fits, and for every other kind of control.
QRect CaptionRect(const QWidget* control);
int CaptionShortfall(const QWidget* control);

// Widens every control whose caption does not fit by its shortfall, and moves the
// controls on its row to the right of it by as much as they would otherwise be
// covered (a control further away takes up what lies between). Rows are controls
// whose heights overlap by more than a quarter of the lower one; controls of the
// design that share a border stay so. Nothing moves when every caption fits.
void WidenToCaptions(const QList<QWidget*>& controls);
