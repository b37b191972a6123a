// The field editor: one field of the form edited in place, overwrite only, with the lock indicator.
#include <algorithm>

#include "editor/editor.h"
#include "editor/text.h"

namespace editor {

namespace {

constexpr double lock_check_seconds = 0.1;

// Lock state: bit 0 Num Lock, bit 1 Caps Lock.
int lock_state(console::Console& c) {
  return (console::keyboard_flags(c) & 0x60) / 32;
}

std::string lock_indicator(int state) {
  const std::string block(1, '\xDB');
  switch (state) {
    case 1:
      return block + block + block + block + "NUM";
    case 2:
      return "CAP" + block + block + block + block;
    case 3:
      return "CAP" + block + "NUM";
    default:
      return repeated('\xDB', 7);
  }
}

bool is_blank_at(const std::string& w, int position) {
  return position >= 1 && position <= static_cast<int>(w.size()) && w[position - 1] == ' ';
}

}  // namespace

void print_bar_text(console::Console& c, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch != '|') out += ch;
  }
  console::write_text(c, out);
}

// C is the cursor cell (1 = first) and P the text length. Keys that would act outside the field are
// ignored and P never falls below 0, so W is always exactly WID characters.
FieldEditResult edit_field(ui::Context& ctx, EditorState& es, int row, int column, int width,
                           std::string_view initial_text) {
  auto& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  const int wid = std::max(width, 1);

  if (console::key_waiting(c)) console::poll_key(c);
  std::string w(initial_text.substr(0, static_cast<std::size_t>(wid)));
  w.resize(static_cast<std::size_t>(wid), ' ');
  // The edit loop passes the field's cells and the one after them, so P starts one past the width.
  int p = static_cast<int>(std::min<std::size_t>(initial_text.size(), static_cast<std::size_t>(wid) + 1));
  int cur = 1;

  FieldEditResult result;
  auto finish = [&](bool special, int code) {
    console::set_colours(c, fg, bg);
    console::move_cursor(c, row, column);
    console::set_cursor(c, std::nullopt, 13);
    console::write_text(c, w);
    result.text = w.substr(0, static_cast<std::size_t>(std::clamp(p, 0, wid)));
    result.ended_by_special_key = special;
    result.key_code = code;
    return result;
  };

  bool redraw = true;
  for (;;) {
    if (redraw) {
      console::set_colours(c, bg, fg);
      console::set_cursor(c, 1, 6, 7);
      console::move_cursor(c, row, column);
      console::write_text(c, w);
      redraw = false;
    }
    console::move_cursor(c, row, column + cur - 1);

    std::string key;
    for (;;) {
      key = console::poll_key(c);
      const int state = lock_state(c);
      if (state != es.lock_state_shown) {
        console::move_cursor(c, 25, 73);
        console::write_text(c, lock_indicator(state));
        es.lock_state_shown = state;
        console::tone(c, 400 + 32 * state, 0.3);
        key.clear();
        console::move_cursor(c, row, column + cur - 1);
        continue;
      }
      if (!key.empty()) break;
      console::wait_for_key(c, lock_check_seconds);
    }

    const auto code = static_cast<uint8_t>(key[0]);
    if (code == console::key_code::ctrl_c) {
      result.text = w;
      result.ended_by_special_key = false;
      result.key_code = 0;
      return result;
    }

    if (code != 0 || key.size() < 2) {
      if (code == console::key_code::enter) return finish(false, 0);
      if (code == console::key_code::escape) return finish(true, console::key_code::escape);
      if (code >= 32 && code <= 126 && cur >= 1 && cur <= wid) {
        if (cur == 1) {
          w.assign(static_cast<std::size_t>(wid), ' ');
          w[0] = static_cast<char>(code);
          p = 1;
        } else {
          w[cur - 1] = static_cast<char>(code);
        }
        ++cur;
        if (cur > p) p = cur - 1;
        if (wid <= 2 && p >= wid) return finish(false, 0);
        redraw = true;
      } else if (code == console::key_code::backspace && cur > 1 && cur <= wid + 1) {
        w.erase(static_cast<std::size_t>(cur - 2), 1);
        w += ' ';
        p = std::max(p - 1, 0);
        --cur;
        redraw = true;
      }
      continue;
    }

    const auto scan_code = static_cast<uint8_t>(key[1]);
    switch (scan_code) {
      case console::scan::right:
        if (cur < p - 1) ++cur;
        break;
      case console::scan::left:
        if (cur > 1) --cur;
        break;
      case console::scan::del:
        if (cur >= 1 && cur <= wid) {
          w.erase(static_cast<std::size_t>(cur - 1), 1);
          w += ' ';
          p = std::max(p - 1, 0);
          redraw = true;
        }
        break;
      case console::scan::home:
        cur = 1;
        break;
      case console::scan::end:
        // End goes to the cell before the text's last character; with a text of one character or
        // none that would be left of the field, so the cursor stays on the first cell.
        cur = std::max(p - 1, 1);
        break;
      case console::scan::ctrl_end:
        if (cur >= 1 && cur <= wid + 1) {
          for (int k = cur; k <= wid; ++k) w[k - 1] = ' ';
          p = cur - 1;
          redraw = true;
        }
        break;
      case console::scan::ctrl_right:
        // The cursor can go one cell past the text length, at most two cells right of the field.
        if (cur == p + 1 || cur >= wid + 2) return finish(true, scan_code);
        do {
          ++cur;
        } while (cur != p + 1 && !is_blank_at(w, cur - 1) && cur < wid + 2);
        break;
      case console::scan::ctrl_left:
        if (cur == 1) return finish(true, scan_code);
        do {
          --cur;
        } while (cur != 1 && !is_blank_at(w, cur - 1));
        break;
      default:
        return finish(true, scan_code);
    }
  }
}

}  // namespace editor
