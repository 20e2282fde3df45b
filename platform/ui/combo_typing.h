#pragma once
// An editable combo box whose list drops down while the user types, showing the items that begin
// with the text.
class QComboBox;

namespace ui {

// A click outside the open list closes it and still reaches what was clicked, so a button next to
// the box works at the first click.
void dropDownWhileTyping(QComboBox* box);

}  // namespace ui
