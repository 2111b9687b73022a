// The captions, accessible names and hints of the main window's and the network view's
// controls, the same in the window and the page: written once here, translated where shown.
#pragma once

#include <cstddef>
#include <string_view>

// A control by its name (the page's id and the window's member, where the window has one): its
// caption, its accessible name and its hint, each "" where the control shows none of its own.
// The same texts may stand under two controls (a label's hint and its box's), as the window
// shows them.
struct ControlText {
  const char* Id;
  const char* Caption;
  const char* Name;
  const char* Hint;
};

extern const ControlText kControlTexts[];
extern const std::size_t kControlTextCount;

// The control's caption, accessible name and hint as written (Czech, marked for the catalogue),
// to be translated where shown (Tr, Tq); "" for a control the table lacks or a text it leaves
// empty.
std::string_view ControlCaption(std::string_view id);
std::string_view ControlName(std::string_view id);
std::string_view ControlHint(std::string_view id);
