// The item line: a parameters file's values, written and read as DOS BASIC's WRITE # and INPUT # do.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/error.h"
#include "console/files/dos_files.h"
#include "console/files/host_io.h"
#include "console/files/internal.h"

namespace console {

using namespace detail;

namespace {

constexpr int overflow = 6;  // the BASIC run time's overflow, fatal to the trap

int16_t item_integer(std::string_view text) {
  double v = std::nearbyint(text_value(text));  // halves go to the even neighbour
  if (!std::isfinite(v) || v < -32768.0 || v > 32767.0) report_error(overflow);
  return static_cast<int16_t>(v);
}

}  // namespace

std::string int_to_bytes(int16_t value) {
  uint16_t u = static_cast<uint16_t>(value);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

int16_t bytes_to_int(std::string_view bytes) {
  // Missing bytes count as 00h, as a record read past the end of its file does.
  uint16_t lo = bytes.size() > 0 ? static_cast<uint8_t>(bytes[0]) : 0;
  uint16_t hi = bytes.size() > 1 ? static_cast<uint8_t>(bytes[1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void write_items(std::string_view dos_path, const std::vector<Item>& items, SourcePlace where) try {
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ',';
    if (const auto* s = std::get_if<std::string>(&items[i])) {
      line += '"';
      line += *s;
      line += '"';
    } else {
      line += std::to_string(std::get<int16_t>(items[i]));
    }
  }
  line += "\r\n";

  std::string host = map_path(dos_path);
  int fd = open_or_create(host, O_WRONLY | O_TRUNC);
  try {
    write_all(fd, line, -1);
  } catch (const Error&) {
    host_io().close(fd);
    throw;
  }
  sync_data(fd);
  close_checked(fd);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::vector<Item> read_items(std::string_view dos_path, const std::vector<ItemKind>& kinds,
                             SourcePlace where) try {
  std::string host = map_path(dos_path);
  HostIo& io = host_io();
  const int fd = open_host(host, O_RDONLY);
  if (fd < 0) {
    if (fd == -ENOENT) report_error(err::file_not_found);
    raise_open_error(-fd);
  }
  std::string data;
  char chunk[4096];
  for (;;) {
    const int64_t r = io.read(fd, chunk, sizeof chunk);
    if (r < 0) {
      io.close(fd);
      raise_read_error(static_cast<int>(-r));
    }
    if (r == 0) break;
    data.append(chunk, static_cast<std::size_t>(r));
  }
  io.close(fd);
  // A DOS end-of-file mark ends the text, as it does for DOS programs that wrote one.
  if (std::size_t eof = data.find('\x1a'); eof != std::string::npos) data.resize(eof);

  auto line_end = [&](std::size_t p) { return data[p] == '\r' || data[p] == '\n'; };
  // Steps over the comma or line end (CR LF, CR or LF) that ends an item.
  auto take_separator = [&](std::size_t& p) {
    if (p >= data.size()) return;
    if (data[p] == '\r' && p + 1 < data.size() && data[p + 1] == '\n') {
      p += 2;
    } else {
      ++p;
    }
  };

  std::vector<Item> items;
  std::size_t p = 0;
  for (ItemKind kind : kinds) {
    while (p < data.size() && (data[p] == ' ' || data[p] == '\t')) ++p;
    if (p >= data.size()) report_error(err::input_past_end);
    std::string text;
    if (data[p] == '"') {
      std::size_t close = data.find('"', p + 1);
      if (close == std::string::npos) close = data.size();
      text = data.substr(p + 1, close - p - 1);
      p = std::min(close + 1, data.size());
      // Anything between the closing quote and the separator is not part of the item.
      while (p < data.size() && data[p] != ',' && !line_end(p)) ++p;
    } else {
      std::size_t start = p;
      while (p < data.size() && data[p] != ',' && !line_end(p)) ++p;
      text = data.substr(start, p - start);
    }
    take_separator(p);
    if (kind == ItemKind::integer) {
      items.emplace_back(item_integer(text));
    } else {
      items.emplace_back(std::move(text));
    }
  }
  return items;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

}  // namespace console
