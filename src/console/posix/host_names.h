#pragma once
// The POSIX names of the host file layer's flags and errors: the system's own.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
