#pragma once
// An editable combo box whose list drops down while the user types, showing the items that begin
// with the text.
class QComboBox;

namespace ui {

// The list is no taller than its entries. A click outside them (on the list's frame or beside the
// list) closes it and still reaches what was clicked, so a button next to the box works at the
// first click.
void dropDownWhileTyping(QComboBox* box);

}  // namespace ui
