// The import journal's bytes (integers low byte first):
//   "VLRIMP1" LF           8 bytes, the kind of file and its version ("VLRIMP2" LF: with replaced
//                          records)
//   length                 4 bytes, of the whole journal, checksum included
//   slot count             2 bytes, RECORD.IDX entry 1 before the batch
//   first slot             2 bytes
//   N                      2 bytes, then N record numbers of 2 bytes; the i-th (from 0) has slot first + i
//   RECORD.IDX             1 byte existed (0 or 1), 4 bytes length
//   AIRCRAFT.DAT           1 byte existed, 4 bytes length, then its old bytes from the first slot's
//                          start to that length (none when the first slot starts beyond it)
//   R                      version 2 only: 2 bytes, then R replaced records: 2 bytes number, 2 bytes
//                          slot, its 236 old bytes
//   L                      2 bytes, then L letter indexes: 1 byte name length, the name, 1 byte
//                          existed, 4 bytes length, that many bytes (the whole old file)
//   checksum               4 bytes, CRC-32 of every byte before it
#include "store/import_journal.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "store/data_base_image.h"
#include "store/data_files.h"

namespace store {

bool import_unfinished(const console::Directory& dir) {
  return console::file_exists(dir.file(import_journal_name));
}

}  // namespace store

namespace store::detail {

namespace {

// The two versions differ in their last byte before the LF.
constexpr std::string_view magic = "VLRIMP1\n", magic_with_replaced = "VLRIMP2\n";

uint32_t crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<uint8_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads the journal's fields in order; any read past the end marks the whole read failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == bytes_.size(); }
  uint32_t number(int bytes) {
    uint32_t v = 0;
    if (!take(static_cast<std::size_t>(bytes))) return 0;
    const std::size_t from = at_ - static_cast<std::size_t>(bytes);
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[from + static_cast<std::size_t>(i)])) << (8 * i);
    return v;
  }
  std::string text(std::size_t n) {
    if (!take(n)) return {};
    return std::string(bytes_.substr(at_ - n, n));
  }
  bool flag() {
    const uint32_t v = number(1);
    if (v > 1) ok_ = false;
    return v == 1;
  }

 private:
  bool take(std::size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) return ok_ = false;
    at_ += n;
    return true;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::size_t first_slot_start(const ImportJournal& j) {
  return static_cast<std::size_t>(j.first_slot - 1) * record_length;
}

// Writes `bytes` into a file from record `first` on, in records of `length` bytes, and each replaced
// slot's old bytes into it, then cuts the file to `size` bytes (which also cuts the blanks that pad
// a short last record).
void put_back(const std::string& path, std::string_view bytes, int length, long first, int64_t size,
              const std::vector<ImportJournal::Replaced>& replaced = {}) {
  console::RecordFile f = console::open_record_file(path, std::max(length, 1));
  console::set_field_list(f, {std::max(length, 1)});
  for (const ImportJournal::Replaced& r : replaced) {
    console::set_field(f, 1, r.before);
    console::write_record(f, r.slot);
  }
  const auto step = static_cast<std::size_t>(std::max(length, 1));
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    console::set_field(f, 1, bytes.substr(at, step));
    console::write_record(f, first + static_cast<long>(at / step));
  }
  console::truncate_file(f, size);
  console::close_file(f);
}

void remove_if_there(const std::string& path) {
  if (console::file_exists(path)) console::delete_files(path);
}

}  // namespace

std::string import_journal_bytes(const ImportJournal& j) {
  std::string out(j.replaced.empty() ? magic : magic_with_replaced);
  put(out, 0, 4);  // the length, once known
  put(out, static_cast<uint16_t>(j.slot_count), 2);
  put(out, static_cast<uint16_t>(j.first_slot), 2);
  put(out, static_cast<uint32_t>(j.numbers.size()), 2);
  for (int16_t n : j.numbers) put(out, static_cast<uint16_t>(n), 2);
  put(out, j.record_index.existed, 1);
  put(out, j.record_index.length, 4);
  put(out, j.data.existed, 1);
  put(out, j.data.length, 4);
  out += j.data_tail;
  if (!j.replaced.empty()) {
    put(out, static_cast<uint32_t>(j.replaced.size()), 2);
    for (const ImportJournal::Replaced& r : j.replaced) {
      put(out, static_cast<uint16_t>(r.number), 2);
      put(out, static_cast<uint16_t>(r.slot), 2);
      out += r.before;
    }
  }
  put(out, static_cast<uint32_t>(j.letters.size()), 2);
  for (const ImportJournal::Letter& l : j.letters) {
    put(out, static_cast<uint32_t>(l.name.size()), 1);
    out += l.name;
    put(out, l.existed, 1);
    put(out, static_cast<uint32_t>(l.bytes.size()), 4);
    out += l.bytes;
  }
  std::string length;
  put(length, static_cast<uint32_t>(out.size() + 4), 4);
  out.replace(magic.size(), 4, length);
  put(out, crc32(out), 4);
  return out;
}

std::optional<ImportJournal> read_import_journal(std::string_view bytes) {
  if (bytes.size() < magic.size() + 8) return std::nullopt;
  const std::string_view kind = bytes.substr(0, magic.size());
  if (kind != magic && kind != magic_with_replaced) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader r(bytes);
  r.text(magic.size());
  if (r.number(4) != bytes.size()) return std::nullopt;
  {
    Reader sum(bytes.substr(body.size()));
    if (sum.number(4) != crc32(body)) return std::nullopt;
  }
  ImportJournal j;
  j.slot_count = static_cast<int16_t>(r.number(2));
  j.first_slot = static_cast<int16_t>(r.number(2));
  j.numbers.resize(r.number(2));
  for (int16_t& n : j.numbers) {
    n = static_cast<int16_t>(r.number(2));
    if (!is_record_number(n)) return std::nullopt;
  }
  j.record_index.existed = r.flag();
  j.record_index.length = r.number(4);
  j.data.existed = r.flag();
  j.data.length = r.number(4);
  // The batch's slots lie in 2..32767 whatever a damaged count said.
  if (j.first_slot < 2 ||
      j.first_slot - 1 + static_cast<long>(j.numbers.size()) > std::numeric_limits<int16_t>::max())
    return std::nullopt;
  if (j.data.length > first_slot_start(j)) j.data_tail = r.text(j.data.length - first_slot_start(j));
  if (kind == magic_with_replaced) {
    j.replaced.resize(r.number(2));
    for (ImportJournal::Replaced& rep : j.replaced) {
      rep.number = static_cast<int16_t>(r.number(2));
      rep.slot = static_cast<int16_t>(r.number(2));
      rep.before = r.text(record_length);
      // A replaced slot is one of the old file's, below the batch's new ones.
      if (!is_record_number(rep.number) || rep.slot < 2 || rep.slot >= j.first_slot ||
          static_cast<std::size_t>(rep.slot) * record_length > j.data.length)
        return std::nullopt;
    }
    if (j.replaced.empty()) return std::nullopt;
  }
  j.letters.resize(r.number(2));
  for (ImportJournal::Letter& l : j.letters) {
    l.name = r.text(r.number(1));
    l.existed = r.flag();
    l.bytes = r.text(r.number(4));
  }
  r.number(4);  // the checksum
  if (!r.ok() || !r.at_end()) return std::nullopt;
  return j;
}

std::optional<std::string> taken_back_record_index(const ImportJournal& j, std::optional<std::string> now) {
  if (!j.record_index.existed) return std::nullopt;
  std::string bytes = now.value_or("");
  for (std::size_t i = 0; i < j.numbers.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(j.numbers[i] - 1) * 2;
    if (entry_of(bytes, j.numbers[i]) == j.first_slot + static_cast<long>(i) && at + 2 <= bytes.size())
      bytes.replace(at, 2, 2, '\0');
  }
  if (bytes.size() < 2) bytes.resize(2, '\0');
  bytes.replace(0, 2, console::int_to_bytes(j.slot_count));
  // The batch only ever lengthens the file: a journal that says otherwise is not this file's.
  bytes.resize(std::min<std::size_t>(j.record_index.length, bytes.size()));
  return bytes;
}

std::optional<std::string> taken_back_data(const ImportJournal& j, std::optional<std::string> now) {
  if (!j.data.existed) return std::nullopt;
  std::string bytes = now.value_or("");
  bytes.resize(std::min<std::size_t>(first_slot_start(j), j.data.length), '\0');
  bytes += j.data_tail;
  bytes.resize(j.data.length, '\0');
  for (const ImportJournal::Replaced& r : j.replaced)
    bytes.replace(static_cast<std::size_t>(r.slot - 1) * record_length, record_length, r.before);
  return bytes;
}

void take_back(DataBaseImage& image, const ImportJournal& j) {
  for (const ImportJournal::Letter& l : j.letters) {
    for (FileImage& f : image.letters) {
      if (f.name != l.name) continue;
      f.bytes.reset();
      if (l.existed) f.bytes = l.bytes;
    }
  }
  image.record_index.bytes = taken_back_record_index(j, std::move(image.record_index.bytes));
  image.data.bytes = taken_back_data(j, std::move(image.data.bytes));
}

void write_import_journal(const console::Directory& dir, const ImportJournal& j) {
  const std::string bytes = import_journal_bytes(j);
  const std::string path = dir.file(import_journal_name);
  try {
    console::RecordFile f = console::open_record_file(path, static_cast<int>(bytes.size()));
    console::set_field_list(f, {static_cast<int>(bytes.size())});
    console::set_field(f, 1, bytes);
    console::write_record(f, 1);
    console::close_file(f);
  } catch (const console::Error&) {
    // Nothing was written to the data base yet: a journal cut off is only in the way.
    try {
      remove_if_there(path);
    } catch (const console::Error&) {
      // Then check finds it torn, and repair removes it.
    }
    throw;
  }
}

void take_back_import(const console::Directory& dir, const ImportJournal& j) {
  for (const ImportJournal::Letter& l : j.letters) {
    const std::string path = dir.file(l.name);
    if (l.existed) {
      put_back(path, l.bytes, static_cast<int>(l.bytes.size()), 1, static_cast<int64_t>(l.bytes.size()));
    } else {
      remove_if_there(path);
    }
  }
  const std::string index_path = record_index_path(dir);
  if (const std::optional<std::string> index =
          taken_back_record_index(j, console::read_host_file(console::map_path(index_path)))) {
    put_back(index_path, *index, static_cast<int>(index->size()), 1, static_cast<int64_t>(index->size()));
  } else {
    remove_if_there(index_path);
  }
  if (j.data.existed) {
    put_back(data_path(dir), j.data_tail, record_length, j.first_slot, j.data.length, j.replaced);
  } else {
    remove_if_there(data_path(dir));
  }
}

void remove_import_journal(const console::Directory& dir) {
  console::remove_host_file(dir.host_file(import_journal_name));
}

}  // namespace store::detail
