// Linked into the fuzz targets whose inputs become data files: every file service of the process
// runs on the file system in memory from before the first input, so an execution costs no system
// calls and no flush to a disk, while the code above the host file interface runs unchanged.
#include "console/files/host_io.h"
#include "console/memory/memory_host_io.h"

namespace {

struct InMemoryFiles {
  console::MemoryHostIo memory;
  InMemoryFiles() { console::set_host_io(&memory); }
  ~InMemoryFiles() { console::set_host_io(nullptr); }
};

const InMemoryFiles in_memory_files;

}  // namespace
