// The one way tests include cpp-httplib. The system's library is built with
// TLS, zlib and brotli support; its compile definitions come with the link
// target, so every translation unit sees the same class layouts.
#pragma once

#include <httplib.h>
