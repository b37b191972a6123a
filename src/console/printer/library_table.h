#pragma once
// The table of a client library's functions (the print spooler's), loaded at its first use from
// any thread. A table is never freed: a question given up may still be using it while the program
// ends. Null, for good, when the library or one of its functions is missing.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace console {

template <typename Table>
const Table* library_table(const std::string& file, std::unique_ptr<Table> (*load)(const std::string&)) {
  struct Loaded {
    std::mutex lock;
    std::map<std::string, const Table*> tables;
  };
  static Loaded& loaded = *new Loaded;
  const std::lock_guard<std::mutex> hold(loaded.lock);
  auto at = loaded.tables.find(file);
  if (at == loaded.tables.end()) at = loaded.tables.emplace(file, load(file).release()).first;
  return at->second;
}

}  // namespace console
