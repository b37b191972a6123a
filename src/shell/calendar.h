#pragma once
// Today's date in words for the menus' top line. The text is checked on the way and only replaced
// when the date passes the check.
#include <string>
#include <string_view>

#include "ui/context.h"

namespace shell {

// Checks the "mm-dd-yyyy" text of the system date and, when it passes, replaces date_text with the
// date in words. Returns whether it passed; a failing date leaves date_text as it was.
bool apply_date(std::string_view today, std::string& date_text);

// Reads today's date from the console and applies it to ctx.date_text.
void update_date_text(ui::Context& ctx);

}  // namespace shell
