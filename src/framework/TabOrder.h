#pragma once
// Keyboard tab order that follows the controls' places on screen.
class QWidget;

// True for a form (a top-level widget) or a panel.
bool IsTabContainer(const QWidget* Control);
// Numbers the tab stops and containers among Container's children by their
// position, row-wise (top, then left) or column-wise (left, then top), each
// container numbering its own children; the order is kept in the widget
// property "TabOrder" and applied to the focus chain.
void SetTabStopOrderForContainer(QWidget* Container, bool ColumnWise);
// The number given by SetTabStopOrderForContainer, -1 when none.
int TabOrderOf(const QWidget* Control);
