// Writing into a file that is kept open, through the same fault-injection hook as AtomicFile
// (set_write_hook in paths.h).
#pragma once
#include <cstddef>
#include <system_error>

namespace plat {

// Writes every byte at fd's offset through the write hook; a write that makes no progress is a
// full disk. False with ec set.
bool write_all(int fd, const void* data, std::size_t size, std::error_code& ec);

}  // namespace plat
